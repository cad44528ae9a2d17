// The tutor page of a diary event without QML, against the relay stand-in and the local cloud in
// memory: the event's chat, creating a document and the event's flag in the local database and the
// cloud, deleting documents, and the checks of the creation sheet.
#include "screen_fixture.h"
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "pages/ai/tutor_ai_page.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "relay_server.h"
#include "services/ai/ai_chat_service.h"
#include "services/firestore/firestore_service.h"
#include "test_database.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

const QString kKey = QStringLiteral("TESTKEY_RELAYTWO");

// Takes the third argument of each recorded signal, so the spy has to watch ToastHost::shown.
// Callers compare the whole list, which means that an extra toast fails a case just as a missing
// one does.
QStringList toastMessages(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.at(2).toString();
    return out;
}

} // namespace

class TestTutorAiPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // The relay is built with this same pointer, which is why cleanup() lets go of the relay
    // first.
    std::shared_ptr<LocalCloud> m_cloud;
    std::unique_ptr<RelayServer> m_relay;
    QString m_uid;

    LocalDatabaseService &db() { return LocalDatabaseService::instance(); }

    // The row id exists only after the insert, so it is copied back into the returned event;
    // callers can then dereference event.id without a check.
    EventDiary storedEvent(const QString &notes = QStringLiteral("Chapter 4: fractions"))
    {
        EventDiary event;
        event.category = QStringLiteral("test");
        event.title = QStringLiteral("Math test");
        event.notes = notes;
        event.subjectId = QStringLiteral("math");
        event.date = QDateTime(QDate(2026, 3, 12), QTime(9, 0));
        event.id = QString::number(db().insertEvent(event));
        return event;
    }

    // The event must be set before start(). The wait runs the event loop for at most five seconds,
    // and the page is returned even when loading has not ended by then.
    std::unique_ptr<TutorAiPageState> openPage(const EventDiary &event)
    {
        auto page = std::make_unique<TutorAiPageState>();
        page->setEvent(event);
        page->start();
        const bool loaded = QTest::qWaitFor([&page] { return !page->loading(); }, 5000);
        Q_UNUSED(loaded); // the cases check what the page found
        return page;
    }

    // The cloud copy of the event's flag (none when the event has no cloud document).
    std::optional<bool> cloudFlag(const EventDiary &event)
    {
        // Cloud documents are named by the event's remote id, not by its local row number, so the
        // id is resolved first.
        const QString remoteId = db().resolveEventRemoteId(*event.id);
        const auto snapshot = await(Cloud::app().documents().get("users/" + m_uid + "/" + FirestoreService::kEvents + "/" + remoteId));
        // A missing document gives nullopt, while a document without the field reads as false,
        // because an invalid QVariant converts to false.
        if (!snapshot.exists)
            return std::nullopt;
        return snapshot.data.value("hasTutorAiDocuments").toBool();
    }

private slots:
    // The cases compare English literals as well as catalog texts, so the language is fixed before
    // the first one runs.
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    // The order matters: the cloud exists before the relay that uses it, and the relay listens
    // before the settings file is written, because the file names the port it was given.
    void init()
    {
        m_db = std::make_unique<TestDatabase>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        m_cloud = quillora::test::installSignedInCloud(&m_uid);
        m_relay = std::make_unique<RelayServer>(m_cloud, kKey);
        const quint16 port = m_relay->listenOnLoopback();
        QVERIFY(port != 0);
        QFile file(QDir(Paths::dataDir()).filePath(AiRelaySettings::kSettingsFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"url", QStringLiteral("http://127.0.0.1:%1").arg(port)}, {"apiKey", kKey}}).toJson());
        // The file holds the key, so only its owner may read it. QFile buffers the write; the
        // content is on disk at the latest when the object closes at the end of init(), before a
        // case opens a page.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The wait is static and so shared by all pages; it is set here and in cleanup() so that
        // the 300 ms of one case cannot reach the next.
        TutorAiPageState::setDocumentWaitMs(0);
    }

    // Tears down in the reverse order of init(): the relay holds the cloud, and the global backend
    // is unset before this class drops its own pointer.
    void cleanup()
    {
        m_relay.reset();
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        TutorAiPageState::setDocumentWaitMs(0);
        m_db.reset();
    }

    // A summary asked for on the page shows up as its card and turns the event's flag on, in the
    // database and in the cloud event; deleting the last document turns it off again.
    void documentsKeepTheEventFlagInLine()
    {
        const EventDiary event = storedEvent();
        auto page = openPage(event);
        // Opening the page does not create a chat; the first create() below does, and ties it to
        // the event's id.
        QVERIFY(!page->hasChat());
        SheetScript sheets;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);

        // The padding is deliberate: the relay body checked below has a single space before
        // "Fractions", so the topic must have been trimmed.
        await(page->create(TutorAiPageState::Tool::Summary, QStringLiteral("  Fractions  ")));
        QVERIFY(page->chatHasId());
        QCOMPARE(page->chat()->eventId, event.id);
        // The document arrives through the cloud after create() has returned, so this check and
        // the flag checks retry instead of looking once.
        QTRY_COMPARE(page->documents().size(), 1);
        QCOMPARE(page->documents().first().type, QStringLiteral("summary"));
        QTRY_VERIFY(!page->waitingForDocument());
        QTRY_VERIFY(db().getEvent(*event.id)->hasTutorAiDocuments);
        QTRY_COMPARE(cloudFlag(event), std::optional<bool>(true));
        QCOMPARE(toastMessages(toasts), QStringList{QStringLiteral("Request sent. Your document will appear below shortly.")});
        QVERIFY(m_relay->lastBody().contains("Create a Math summary about: Fractions"));
        QVERIFY(m_relay->lastBody().contains("\"forced_tool\":\"create_summary\""));

        DialogScript dialogs;
        // Scripted "yes" to the question that deleteDocument() asks before it removes anything.
        dialogs.answers = {QVariant(true)};
        await(page->deleteDocument(page->documents().first()));
        QTRY_VERIFY(page->documents().isEmpty());
        QTRY_VERIFY(!db().getEvent(*event.id)->hasTutorAiDocuments);
        // Expects false and not nullopt: the cloud event stays and only its flag changes.
        QTRY_COMPARE(cloudFlag(event), std::optional<bool>(false));
    }

    // The page's copy of the event is as old as the page: the flag is written onto the stored
    // row, so an edit made meanwhile survives.
    void flagWriteKeepsLaterEdits()
    {
        const EventDiary event = storedEvent();
        auto page = openPage(event);
        // The page still holds the notes "Chapter 4: fractions". If syncEventFlag() wrote that
        // copy back whole, the last check would find the old notes.
        db().updateEvent(event.copyWith({.notes = QStringLiteral("Edited meanwhile")}));
        await(page->syncEventFlag(true));
        const EventDiary stored = *db().getEvent(*event.id);
        QVERIFY(stored.hasTutorAiDocuments);
        QCOMPARE(stored.notes, QStringLiteral("Edited meanwhile"));
    }

    void existingChatOfTheEventIsFound()
    {
        const EventDiary event = storedEvent();
        const AiChat chat = await(AiChatService::instance().createChat(QStringLiteral("Math test"), m_uid, event.id));
        auto page = openPage(event);
        // Comparing ids shows that the page found the stored chat; a newly created one with the
        // same title would have a different id.
        QCOMPARE(page->chat()->id, chat.id);
        QTRY_VERIFY(!page->documentsLoading());
        QVERIFY(page->documents().isEmpty());
    }

    // A chat belongs to an event id, so without one create() stops with a toast before the relay
    // is asked, which the request count of 0 proves.
    void eventWithoutIdHasNoChat()
    {
        EventDiary unsaved;
        unsaved.category = QStringLiteral("homework");
        auto page = openPage(unsaved);
        QVERIFY(!page->hasChat());
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        await(page->create(TutorAiPageState::Tool::SolveExercise, QStringLiteral("Equations")));
        QCOMPARE(toastMessages(toasts), QStringList{texts_tutorChatCreateError()});
        QCOMPARE(m_relay->requestCount(), 0);
    }

    // The sheet stays open on a blank topic; a relay error shows its text, or the generic one.
    void createReportsProblems_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("errorReply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("closed");
        QTest::newRow("blank topic") << "   " << "" << "The topic can't be empty." << false;
        QTest::newRow("relay text") << "Volcanoes" << "Quota reached" << "Quota reached" << true;
        // "GENERIC" is only a marker; the test function swaps it for the catalog text.
        QTest::newRow("relay without text") << "Volcanoes" << "" << "GENERIC" << true;
    }
    void createReportsProblems()
    {
        QFETCH(QString, topic);
        QFETCH(QString, errorReply);
        QFETCH(QString, toast);
        QFETCH(bool, closed);
        // Every row makes the relay fail, yet the blank topic never gets that far: its toast comes
        // from the sheet's own check, and the sheet stays open.
        m_relay->switches().status = 500;
        m_relay->switches().errorReply = errorReply;
        auto page = openPage(storedEvent());
        QSignalSpy closing(page.get(), &TutorAiPageState::createSheetCloseRequested);
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        await(page->create(TutorAiPageState::Tool::LearningMaterials, topic));
        if (toast == QLatin1String("GENERIC"))
            toast = L10n::instance()->catalog().tutorAiGenerateError();
        QCOMPARE(toastMessages(toasts), QStringList{toast});
        QCOMPARE(closing.count(), closed ? 1 : 0);
        // A failed request must not leave the page waiting for a document that will not come.
        QVERIFY(!page->waitingForDocument());
    }

    void waitingEndsWhenNoDocumentComes()
    {
        m_relay->switches().write = RelaySwitches::Write::Never;
        TutorAiPageState::setDocumentWaitMs(300);
        auto page = openPage(storedEvent());
        await(page->create(TutorAiPageState::Tool::Summary, QStringLiteral("Rivers")));
        // The relay has replied without a document; the page waits until its time is up, however
        // long the reply took.
        QVERIFY(page->waitingForDocument());
        // Time moves only by hand here: at 299 ms the page still waits, and one more millisecond
        // reaches the 300 set above and ends it.
        m_db->clock()->advanceMs(299);
        QVERIFY(page->waitingForDocument());
        m_db->clock()->advanceMs(1);
        QVERIFY(!page->waitingForDocument());
        QVERIFY(page->documents().isEmpty());
    }

    void relatedResultOpensWithItsData()
    {
        auto page = openPage(storedEvent());
        // The message below names r9 in its metadata, and openDocument() has to fetch this result
        // by that id.
        await(Cloud::app().documents().set("users/" + m_uid + "/ai_results/r9", {{"data", QVariantMap{{"flashcards", QVariantList{}}}}}));
        SheetScript sheets;
        AiMessage document;
        document.id = QStringLiteral("m1");
        document.type = QStringLiteral("learning_materials");
        document.metadata = {{"relatedResultId", "r9"}};
        await(page->openDocument(document));
        // The sheet gets the inner "data" map, not the whole stored document. The extra
        // parentheses keep the commas of the initializer from splitting the macro's arguments.
        QCOMPARE(sheets.properties.last().value("documentData").toMap(), (QVariantMap{{"flashcards", QVariantList{}}}));
    }

private:
    // A function and not a constant, so that the text is read after initTestCase() has set the
    // language.
    static QString texts_tutorChatCreateError() { return L10n::instance()->catalog().tutorAiChatCreateError(); }
};

// The application object made here provides the event loop that the QTRY checks and the awaited
// calls run on. The moc include follows because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestTutorAiPage)
#include "tst_tutor_ai_page.moc"
