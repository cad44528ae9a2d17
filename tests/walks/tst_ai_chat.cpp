// The AI tutor's chat as a student uses it, against the relay stand-in: a question and its answer;
// the relay failing while the chat is open (its own message, a time-out); renaming the chat.
#include "ai_steps.h"

#include "relay_server.h"
#include "services/ai/ai_chat_service.h"

#include <QTest>

using quillora::test::WalkApp;
using namespace quillora::test::ai_steps;

class AiChatWalk : public QObject {
    Q_OBJECT

private slots:
    void askTheTutorAndSeeItsAnswersAndFailures()
    {
        WalkApp app(withRelay());
        openChat(app);
        ask(app, QStringLiteral("Why is the sky blue?"));
        QVERIFY2(app.waitFor([&] { return showsMessage(app, QStringLiteral("Key points:")); }), qPrintable(screenText(app)));
        QVERIFY(answered(app, QStringLiteral("Why is the sky blue?")));

        // The relay answers with an error of its own: the student reads it while the chat is open.
        app.relay()->switches().status = 503;
        app.relay()->switches().errorReply = QStringLiteral("The tutor is resting");
        ask(app, QStringLiteral("And the sunset?"));
        QVERIFY2(toastOnScreen(app, QStringLiteral("The tutor is resting")), qPrintable(app.toasts().join(" | ")));
        QCOMPARE(app.openPopups().size(), 1); // over the chat page, still open
        closeToasts(app);
        QVERIFY(app.byName(QStringLiteral("chatInput")));

        // The relay does not answer in time: the generic failure, no other dialog.
        app.relay()->switches().status = 0;
        app.relay()->switches().errorReply.clear();
        app.relay()->switches().hang = true;
        AiChatService::instance().setRequestTimeout(std::chrono::milliseconds(1500));
        ask(app, QStringLiteral("Still there?"));
        const bool generic = toastOnScreen(app, QStringLiteral("Operation failed. Please try again later."));
        AiChatService::instance().setRequestTimeout(std::chrono::seconds(120));
        app.relay()->switches().hang = false;
        QVERIFY2(generic, qPrintable(app.toasts().join(" | ")));
        QVERIFY2(app.openPopups().size() == 1, qPrintable(screenText(app))); // the chat page alone
        QVERIFY(!app.showsText(QStringLiteral("Service unavailable")));
        closeToasts(app);

        // The next question is answered again.
        ask(app, QStringLiteral("What colour is the ocean?"));
        QVERIFY2(answered(app, QStringLiteral("What colour is the ocean?")),
            qPrintable(screenText(app)));
        QVERIFY(app.qmlProblems().isEmpty());
    }

    // A rename changes the title and nothing else: the chat keeps its count and last message.
    void renameKeepsTheCounters()
    {
        WalkApp app(withRelay());
        openChat(app);
        ask(app, QStringLiteral("Photosynthesis basics"));
        ask(app, QStringLiteral("Role of chlorophyll"));
        QVERIFY(answered(app, QStringLiteral("Role of chlorophyll")));

        // Each answer stands under its own question, whatever the phone's clock says: this
        // device's clock is hours behind the cloud's.
        const QStringList shown = messagesFromTop(app);
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0), QStringLiteral("Photosynthesis basics"));
        QVERIFY2(shown.at(1).contains(QStringLiteral("Photosynthesis basics\n")), qPrintable(shown.join(" | ")));
        QCOMPARE(shown.at(2), QStringLiteral("Role of chlorophyll"));
        QVERIFY2(shown.at(3).contains(QStringLiteral("Role of chlorophyll\n")), qPrintable(shown.join(" | ")));

        app.tap(QStringLiteral("renameButton"));
        QQuickItem *field = app.waitForName(QStringLiteral("renameField"));
        QVERIFY2(field, qPrintable(screenText(app)));
        app.tap(field);
        QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(app.window(), Qt::Key_Backspace);
        app.type(QStringLiteral("Plants"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("chatTitle"))
                                       && app.byName(QStringLiteral("chatTitle"))->property("text") == QStringLiteral("Plants"); }),
            qPrintable(screenText(app)));

        const QMap<QString, QVariantMap> chats = storedChats(app);
        QVERIFY2(chats.contains(QStringLiteral("Plants")), qPrintable(chats.keys().join(" | ")));
        const QVariantMap chat = chats.value(QStringLiteral("Plants"));
        QCOMPARE(chat.value(QStringLiteral("messageCount")).toInt(), 2);
        QCOMPARE(chat.value(QStringLiteral("lastMessage")).toString(), QStringLiteral("Role of chlorophyll"));

        // The history shows the new title with the last question.
        app.tap(QStringLiteral("historyButton"));
        QVERIFY2(app.waitForName(QStringLiteral("chatRow")), qPrintable(screenText(app)));
        QVERIFY(app.showsText(QStringLiteral("Plants")));
        QVERIFY(app.showsText(QStringLiteral("Role of chlorophyll")));
    }
};

QTEST_MAIN(AiChatWalk)
#include "tst_ai_chat.moc"
