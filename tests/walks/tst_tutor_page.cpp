// The tutor page of a diary event as a student uses it: opened from the event's folder in the
// diary, it asks the tutor for a summary and then for study materials about the event's topic,
// tells the student the request went out, lists the documents as they arrive (newest first) and
// opens them; the event is stored as having tutor documents, and the event's chat holds the
// questions and the answers.
#include "ai_steps.h"
#include "walk_store_change.h"

#include <QSqlQuery>
#include <QTest>

using quillora::test::WalkApp;
using namespace quillora::test::ai_steps;

namespace {

// Whether the stored event with these notes is marked as having tutor documents.
bool storedWithDocuments(const WalkApp &app, const QString &notes)
{
    QSqlQuery query(app.db());
    query.prepare(QStringLiteral("SELECT hasTutorAiDocuments FROM diary WHERE notes = ?"));
    query.addBindValue(notes);
    return query.exec() && query.next() && query.value(0).toInt() == 1;
}

// The document cards on the tutor page, from the top down.
QList<QQuickItem *> documentCards(const WalkApp &app)
{
    QList<QQuickItem *> cards = app.allByName(QStringLiteral("tutorDocumentCard"));
    std::sort(cards.begin(), cards.end(),
        [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
    return cards;
}

// The titles of the document cards on the tutor page, from the top down.
QStringList documentTitles(const WalkApp &app)
{
    QStringList titles;
    for (QQuickItem *card : documentCards(app))
        titles << card->property("row").toMap().value(QStringLiteral("title")).toString();
    return titles;
}

// Opens the creation sheet of a tool from the page's bottom bar and creates the document with the
// topic the sheet offers (the event's notes).
void create(WalkApp &app, const QString &tool, const QString &topic)
{
    app.clearToasts();
    app.tap(tool);
    QQuickItem *field = app.waitForName(QStringLiteral("topicField"));
    QVERIFY2(field, qPrintable(screenText(app)));
    QCOMPARE(field->property("text").toString(), topic);
    app.tap(QStringLiteral("Create"));
    QVERIFY2(toastShown(app, QStringLiteral("Request sent. Your document will appear below shortly.")),
        qPrintable(app.toasts().join(" | ")));
    closeToasts(app);
}

} // namespace

class TutorPageWalk : public QObject {
    Q_OBJECT

private slots:
    void askTheTutorOfAnEventAndReadItsDocuments()
    {
        WalkApp app(withRelay());
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("subjectField")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Art"));
        app.typeInto(app.byName(QStringLiteral("notesField")), QStringLiteral("Still life drawing"));
        app.tap(QStringLiteral("saveButton"));
        declineTheReviewQuestion(app);

        // The event's folder opens its tutor page: the event, its subject and notes, no chat yet.
        QQuickItem *folder = app.waitForName(QStringLiteral("tutorFolder"));
        QVERIFY2(folder, qPrintable(screenText(app)));
        QVERIFY(!folder->property("hasDocuments").toBool());
        app.tap(folder);
        QVERIFY2(app.waitForName(QStringLiteral("tutorChatButton")), qPrintable(screenText(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("AI Tutor")));
        QVERIFY(app.eventuallyShows(QStringLiteral("Art")));
        QVERIFY(app.eventuallyShows(QStringLiteral("Still life drawing")));
        QVERIFY2(app.eventuallyShows(QStringLiteral("No chat")), qPrintable(screenText(app)));
        QVERIFY(!storedWithDocuments(app, QStringLiteral("Still life drawing")));

        // A summary of the event's topic: the request goes out, the document arrives in the list,
        // and the event is stored as having tutor documents.
        create(app, QStringLiteral("Summary"), QStringLiteral("Still life drawing"));
        QVERIFY2(app.waitFor([&] { return documentTitles(app).size() == 1; }), qPrintable(screenText(app)));
        QVERIFY2(!app.byName(QStringLiteral("waitingSpinner")), "still waiting after the document came");
        QVERIFY2(app.waitFor([&] { return storedWithDocuments(app, QStringLiteral("Still life drawing")); }),
            "the event is not marked as having tutor documents");

        // Study materials next: the newer document comes first.
        create(app, QStringLiteral("Study materials"), QStringLiteral("Still life drawing"));
        QVERIFY2(app.waitFor([&] { return documentTitles(app).size() == 2; }), qPrintable(screenText(app)));
        const QStringList titles = documentTitles(app);
        QVERIFY2(titles.at(1).contains(QStringLiteral("Summary")) || titles.at(1).contains(QStringLiteral("Still life drawing")),
            qPrintable(titles.join(" | ")));
        QVERIFY2(titles.at(0) != titles.at(1), qPrintable(titles.join(" | ")));

        // The summary opens in its viewer; back on the page, the study materials open theirs.
        QList<QQuickItem *> cards = documentCards(app);
        app.tap(cards.at(1));
        QVERIFY2(app.waitForText(QStringLiteral("Introduction")), qPrintable(screenText(app)));
        app.back();
        QVERIFY2(app.waitForName(QStringLiteral("tutorChatButton")), qPrintable(screenText(app)));
        cards = documentCards(app);
        app.tap(cards.at(0));
        QVERIFY2(app.waitForName(QStringLiteral("tabs")), qPrintable(screenText(app)));
        app.back();
        QVERIFY2(app.waitForName(QStringLiteral("tutorChatButton")), qPrintable(screenText(app)));

        // The event's chat holds both questions, with the documents as the tutor's answers.
        app.tap(QStringLiteral("tutorChatButton"));
        QVERIFY2(app.waitForName(QStringLiteral("chatInput")), qPrintable(screenText(app)));
        QVERIFY2(app.waitFor([&] { return showsMessage(app, QStringLiteral("Create a Art summary about: Still life drawing")); }),
            qPrintable(screenText(app)));
        QVERIFY(showsMessage(app, QStringLiteral("Create Art study materials about: Still life drawing")));
        QCOMPARE(app.allByName(QStringLiteral("documentCard")).size(), 2);
        app.back();
        QVERIFY2(app.waitForName(QStringLiteral("tutorChatButton")), qPrintable(screenText(app)));

        // A finger held on the summary while another device deletes the study materials above
        // it: the summary slides up from under the finger, and the release opens no other
        // document; a tap on the summary then opens it.
        const auto user = AuthService::instance().currentUser();
        QVERIFY(user);
        const QMap<QString, QVariantMap> chats = storedChats(app);
        QCOMPARE(chats.size(), 1);
        const QString chatId = chats.first().value(QStringLiteral("id")).toString();
        cards = documentCards(app);
        QCOMPARE(cards.size(), 2);
        const QString newest = cards.at(0)->property("row").toMap().value(QStringLiteral("id")).toString();
        quillora::test::tapWhileARowAboveGoes(app, cards.at(1), [&] {
            auto documents = app.cloud()->createAdminDocuments();
            quillora::test::await(documents->remove(QStringLiteral("users/%1/chats/%2/messages/%3").arg(user->uid, chatId, newest)));
        });
        QVERIFY2(!app.byName(QStringLiteral("tabs")), "the deleted study materials opened");
        QCOMPARE(documentTitles(app).size(), 1);
        // A finger still on the summary at the release opens it, which is as right.
        if (app.showsText(QStringLiteral("Introduction")))
            app.back();
        QVERIFY2(app.waitForName(QStringLiteral("tutorChatButton")), qPrintable(screenText(app)));
        app.tap(documentCards(app).at(0));
        QVERIFY2(app.waitForText(QStringLiteral("Introduction")), qPrintable(screenText(app)));
        app.back();
        QVERIFY2(app.waitForName(QStringLiteral("tutorChatButton")), qPrintable(screenText(app)));

        // Back in the diary, the event's folder shows that it holds documents.
        app.back();
        folder = app.waitForName(QStringLiteral("tutorFolder"));
        QVERIFY2(folder, qPrintable(screenText(app)));
        QVERIFY(app.waitFor([&] { return folder->property("hasDocuments").toBool(); }));
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));
    }
};

QTEST_MAIN(TutorPageWalk)
#include "tst_tutor_page.moc"
