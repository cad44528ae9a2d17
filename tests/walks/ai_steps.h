#pragma once

// Steps the AI walks share: opening the tutor's chat from the diary, asking a question, and the
// review question the app asks once after a first answer.
#include "cloud_await.h"
#include "services/auth/auth_service.h"
#include "services/review/app_review_service.h"
#include "walk.h"

#include <QTest>

#include <algorithm>

namespace quillora::test::ai_steps {

inline QString screenText(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

inline WalkApp::Options withRelay()
{
    WalkApp::Options options;
    options.relay = true;
    return options;
}

// The diary's AI button; ends on the chat's input.
inline void openChat(WalkApp &app)
{
    QVERIFY2(app.waitForName(QStringLiteral("aiButton")), qPrintable(screenText(app)));
    app.tap(QStringLiteral("aiButton"));
    QVERIFY2(app.waitForName(QStringLiteral("chatInput")), "the chat did not open");
}

// After a first answer the app asks once whether the student likes it: this student says no and
// closes the reply. While the question is due, the step waits until the app has asked it (the
// review service counts a question as it opens it) or the send failed with a toast; a question
// that is not due never comes.
inline void declineTheReviewQuestion(WalkApp &app)
{
    const QString question = QStringLiteral("Do you like Quillora?");
    const qsizetype toastsBefore = app.toasts().size();
    if (!AppReviewService::instance().canRequestReview() && !app.showsText(question))
        return;
    app.waitFor([&] {
        return app.showsText(question) || !AppReviewService::instance().canRequestReview() || app.toasts().size() > toastsBefore;
    });
    if (app.toasts().size() > toastsBefore && !app.showsText(question))
        return;
    // Counted: it is on its way.
    if (!app.waitForText(question))
        return;
    app.tap(QStringLiteral("Not really"));
    // The thanks follows while the page that asked is open.
    if (app.waitForText(QStringLiteral("Close")))
        app.tap(QStringLiteral("Close"));
}

// Types the question and sends it; the step ends when the page stopped waiting.
inline void ask(WalkApp &app, const QString &question)
{
    // A toast may still cover the input for a moment.
    app.typeInto(app.waitForName(QStringLiteral("chatInput")), question);
    app.tap(QStringLiteral("sendButton"));
    declineTheReviewQuestion(app);
}

// A message bubble on screen whose text (as written, before it is rendered) contains `part`.
inline bool showsMessage(const WalkApp &app, const QString &part)
{
    const QList<QQuickItem *> bubbles = app.allByName(QStringLiteral("messageText"));
    return std::any_of(bubbles.begin(), bubbles.end(),
        [&](QQuickItem *bubble) { return bubble->property("markdown").toString().contains(part); });
}

// The texts of the message bubbles on screen, from the top of the chat down.
inline QStringList messagesFromTop(const WalkApp &app)
{
    QList<QQuickItem *> bubbles = app.allByName(QStringLiteral("messageText"));
    std::sort(bubbles.begin(), bubbles.end(),
        [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
    QStringList texts;
    for (QQuickItem *bubble : bubbles)
        texts << bubble->property("markdown").toString();
    return texts;
}

// The tutor's answer to this question is on screen (the stand-in's answers repeat the question on
// a line of their own).
inline bool answered(WalkApp &app, const QString &question)
{
    return app.waitFor([&] { return showsMessage(app, question + QLatin1Char('\n')); });
}

// The app reported this failure or outcome with a toast (it may have closed by itself before the
// step that led to it came to rest).
inline bool toastShown(WalkApp &app, const QString &message)
{
    return app.waitFor([&] { return app.toasts().contains(message); });
}

// The student closes the toasts that lie over the bottom of the screen (the chat's input, a
// page's buttons).
inline void closeToasts(WalkApp &app)
{
    app.closeToasts();
}

// The student's chats as the cloud holds them, by the field given (the title, the last message).
inline QMap<QString, QVariantMap> storedChats(const WalkApp &app, const QString &key = QStringLiteral("title"))
{
    QMap<QString, QVariantMap> chats;
    const auto user = AuthService::instance().currentUser();
    if (!user)
        return chats;
    auto documents = app.cloud()->createAdminDocuments();
    const auto snapshot = await(documents->query(platform::CloudQuery(QStringLiteral("users/%1/chats").arg(user->uid))));
    for (const auto &doc : snapshot.documents) {
        QVariantMap data = doc.data;
        data.insert(QStringLiteral("id"), doc.id);
        chats.insert(data.value(key).toString(), data);
    }
    return chats;
}

// How many messages the cloud holds under the chat.
inline int storedMessageCount(const WalkApp &app, const QString &chatId)
{
    const auto user = AuthService::instance().currentUser();
    if (!user)
        return -1;
    auto documents = app.cloud()->createAdminDocuments();
    const auto snapshot
        = await(documents->query(platform::CloudQuery(QStringLiteral("users/%1/chats/%2/messages").arg(user->uid, chatId))));
    return int(snapshot.documents.size());
}

} // namespace quillora::test::ai_steps
