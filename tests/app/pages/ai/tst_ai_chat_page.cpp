// The AI chat page, the chat history sheet and the documents page without QML, against the relay
// stand-in (in this process, on a free loopback port) and the local cloud in memory: the wait for
// the tutor's answer, sends with images and tools, the relay's errors, paging and deleting chats,
// and opening documents.
#include "screen_fixture.h"
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "held_uploads.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "pages/ai/ai_chat_page.h"
#include "pages/ai/ai_documents_page.h"
#include "pages/ai/chat_cloud_image.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "relay_server.h"
#include "services/ai/ai_chat_service.h"
#include "test_database.h"
#include "utils/day_watcher.h"
#include "utils/record_list_model.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

const QString kKey = QStringLiteral("TESTKEY_RELAYONE");

QStringList toastMessages(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.at(2).toString();
    return out;
}

} // namespace

class TestAiChatPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::shared_ptr<LocalCloud> m_cloud;
    std::unique_ptr<RelayServer> m_relay;
    QString m_uid;

    CloudDocuments &docs() { return Cloud::app().documents(); }

    void pointRelayAt(const QString &url)
    {
        QFile file(QDir(Paths::dataDir()).filePath(AiRelaySettings::kSettingsFile));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"url", url}, {"apiKey", kKey}}).toJson());
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // A page on a new chat (created through the page, as a first send would).
    std::unique_ptr<AiChatPageState> openPage(AiChatPageArgs args = {})
    {
        auto page = std::make_unique<AiChatPageState>();
        page->setArgs(args);
        page->start();
        return page;
    }

    AiChat storedChat(const QString &id)
    {
        const auto snapshot = await(docs().get("users/" + m_uid + "/chats/" + id));
        QVariantMap data = snapshot.data;
        data.insert("id", id);
        return AiChat::fromJson(data);
    }

    QString writeImage(const QString &name = QStringLiteral("photo.png"))
    {
        const QString path = QDir(Paths::dataDir()).filePath(name);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path);
        return path;
    }

    // Two photos the app took (camera shots in its own temporary folder) and a question, ready to
    // send.
    void composeTwoShots(AiChatPageState &page)
    {
        QImage shot(64, 48, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        for (const QString &name : {QStringLiteral("shot_1.jpg"), QStringLiteral("shot_2.jpg")}) {
            const QString path = QDir(Paths::temporaryDir()).filePath(name);
            QVERIFY(shot.save(path, "JPEG"));
            page.addImage(path);
        }
        page.setInputText(QStringLiteral("load send 1"));
    }

    // The photos the cloud holds for the chat.
    QStringList storedPhotos(const QString &chatId) const
    {
        return m_cloud->storedObjects(QStringLiteral("users/%1/ai_chats/%2/").arg(m_uid, chatId));
    }

private slots:
    void initTestCase()
    {
        L10n::instance()->setLanguage(QStringLiteral("en"));
    }

    void init()
    {
        // A clock that moves only when a test moves it: the answer's wait ends when a test says so.
        m_db = std::make_unique<TestDatabase>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        m_cloud = quillora::test::installSignedInCloud(&m_uid);
        m_relay = std::make_unique<RelayServer>(m_cloud, kKey);
        const quint16 port = m_relay->listenOnLoopback();
        QVERIFY(port != 0);
        pointRelayAt(QStringLiteral("http://127.0.0.1:%1").arg(port));
        AiChatPageState::setAnswerWaitMs(400);
        AiChatPageState::setOfflineCheck([] { return false; });
        AiChatService::instance().setRequestTimeout(std::chrono::seconds(120));
    }

    void cleanup()
    {
        m_relay.reset();
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        AiChatPageState::setAnswerWaitMs(0);
        AiChatPageState::setOfflineCheck(nullptr);
        m_db.reset();
    }

    // Only a new "ai" message ends the wait; the echo of the student's own message never does,
    // and without an answer the wait ends when its time is up.
    void waitEndsOnlyWithTheTutorsAnswer_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<bool>("answered");
        QTest::newRow("written before the reply") << int(RelaySwitches::Write::BeforeReply) << true;
        QTest::newRow("written after the reply") << int(RelaySwitches::Write::AfterReply) << true;
        QTest::newRow("never written") << int(RelaySwitches::Write::Never) << false;
    }
    void waitEndsOnlyWithTheTutorsAnswer()
    {
        QFETCH(int, write);
        QFETCH(bool, answered);
        // Without an answer the wait ends on its own time, which passes only when the test moves
        // the clock.
        AiChatPageState::setAnswerWaitMs(3000);
        // The relay answers only once the wait has been seen.
        m_relay->switches().hold = true;
        m_relay->switches().write = RelaySwitches::Write(write);
        auto page = openPage();
        page->setInputText(QStringLiteral("What is photosynthesis?"));
        QSignalSpy loading(page.get(), &AiChatPageState::loadingChanged);
        auto sending = page->sendMessage();
        QVERIFY(page->loading());

        // The student's message comes back through the stream while the page still waits.
        QTRY_VERIFY(!page->messages().isEmpty());
        QCOMPARE(page->messages().first().sender, QStringLiteral("user"));
        QVERIFY(page->loading());
        QVERIFY(page->inputText().isEmpty());
        // The shown list: newest first, the waiting bubble below the question.
        const ChatMessageModel &rows = *page->messageModel();
        const auto field = [&rows](int row, const char *name) { return rows.rows().at(row).value(QString::fromLatin1(name)); };
        QCOMPARE(rows.count(), 2);
        QCOMPARE(field(0, "kind").toString(), QStringLiteral("waiting"));
        QCOMPARE(field(1, "key").toString(), *page->messages().first().id);
        QVERIFY(field(1, "richText").toString().contains(QStringLiteral("What is photosynthesis?")));

        QTRY_COMPARE(m_relay->heldCount(), 1);
        QVERIFY(page->loading());
        QVERIFY(m_relay->answerHeld());
        if (answered) {
            QTRY_VERIFY(!page->loading());
        } else {
            // The reply came and went without an answer: the page waits until its time is up.
            QTRY_VERIFY(sending.isReady());
            QVERIFY(page->loading());
            m_db->clock()->advanceMs(2999);
            QVERIFY(page->loading());
            m_db->clock()->advanceMs(1);
            QVERIFY(!page->loading());
        }
        QCOMPARE(loading.count(), 2);
        const bool hasAnswer = std::any_of(page->messages().cbegin(), page->messages().cend(),
            [](const AiMessage &m) { return m.sender == QLatin1String("ai"); });
        QCOMPARE(hasAnswer, answered);
        QCOMPARE(m_relay->requestCount(), 1);
        QCOMPARE(rows.count(), answered ? 2 : 1);
        QCOMPARE(field(0, "kind").toString(), QStringLiteral("text"));
        QCOMPARE(field(0, "key").toString(), *page->messages().last().id);
        QCOMPARE(field(0, "sourceIndex").toInt(), page->messages().size() - 1);
    }

    void emptySendDoesNothingAndAnImageAloneIsSent()
    {
        auto page = openPage();
        page->setInputText(QStringLiteral("   "));
        await(page->sendMessage());
        QVERIFY(!page->loading());
        QVERIFY(!page->hasChat());

        page->addImage(writeImage());
        await(page->sendMessage());
        QVERIFY(page->hasChat());
        QVERIFY(page->selectedImages().isEmpty());
        const AiChat stored = storedChat(*page->currentChat()->id);
        QCOMPARE(stored.lastMessage, QStringLiteral("📷 Image"));
        QTRY_VERIFY(!page->messages().isEmpty());
        QCOMPARE(page->messages().first().content, QString());
        QCOMPARE(page->messages().first().imageUrls.size(), 1);
    }

    // A message's photos are shown only from the chat's own storage: an address on the network, a
    // local file or another chat's photo in a message is never loaded.
    void onlyTheChatsOwnPhotosAreShown()
    {
        auto page = openPage();
        page->addImage(writeImage());
        await(page->sendMessage());
        QTRY_VERIFY(!page->messages().isEmpty());
        const AiChat chat = *page->currentChat();
        const QString own = page->messages().first().imageUrls.first();

        const AiChat other = await(AiChatService::instance().createChat(QStringLiteral("other"), m_uid));
        const AiMessage elsewhere = await(AiChatService::instance().addMessage(*other.id, QString(), m_uid, QStringList{writeImage()}));
        AiMessage crafted;
        crafted.chatId = *chat.id;
        crafted.sender = QStringLiteral("ai");
        crafted.content = QStringLiteral("look");
        crafted.imageUrls = {QStringLiteral("http://127.0.0.1:9/x.png"), QStringLiteral("file:///etc/passwd"),
                             elsewhere.imageUrls.first(), own};
        await(docs().add("users/" + m_uid + "/chats/" + *chat.id + "/messages", crafted.toJson()));
        QTRY_VERIFY(std::any_of(page->messages().cbegin(), page->messages().cend(),
                                [](const AiMessage &m) { return m.content == QStringLiteral("look"); }));

        QStringList shown;
        for (const QVariant &row : page->messageRows())
            shown += row.toMap().value(QStringLiteral("imagePaths")).toStringList();
        const QString ownPath = *AiChatService::chatImagePath(own, m_uid, *chat.id);
        QVERIFY(ownPath.startsWith("users/" + m_uid + "/ai_chats/" + *chat.id + "/"));
        QCOMPARE(shown, QStringList({ownPath, ownPath}));

        // The photo item reads it with the student's access; a path outside the chats' photos
        // is refused.
        ChatCloudImage photo;
        photo.setPath(ownPath);
        QTRY_COMPARE(photo.status(), ChatCloudImage::Ready);
        ChatCloudImage outside;
        outside.setPath("users/" + m_uid + "/attachments/notes.png");
        QTRY_COMPARE(outside.status(), ChatCloudImage::Error);
    }

    // What the student sees when the relay fails, and the state given back for a new send.
    void relayErrorsAreReported_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("server text") << "server" << "Busy" << "";
        QTest::newRow("server without text") << "server-empty" << "Operation failed. Please try again later." << "";
        QTest::newRow("no relay") << "closed" << "No connection. Please try again." << "";
        QTest::newRow("time-out") << "hang" << "Operation failed. Please try again later." << "";
    }
    void relayErrorsAreReported()
    {
        QFETCH(QString, failure);
        QFETCH(QString, toast);
        QFETCH(QString, dialog);
        if (failure == QLatin1String("server")) {
            m_relay->switches().status = 500;
            m_relay->switches().errorReply = QStringLiteral("  Busy  ");
        } else if (failure == QLatin1String("server-empty")) {
            m_relay->switches().status = 500;
        } else if (failure == QLatin1String("closed")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            pointRelayAt(QStringLiteral("http://127.0.0.1:%1").arg(port));
        } else {
            m_relay->switches().hang = true;
            AiChatService::instance().setRequestTimeout(std::chrono::milliseconds(300));
        }
        AiChatPageState::setAnswerWaitMs(20000);
        DialogScript dialogs;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        auto page = openPage();
        page->setSelectedTool(QStringLiteral("create_summary"));
        page->setInputText(QStringLiteral("Explain fractions"));
        await(page->sendMessage());

        QCOMPARE(toastMessages(toasts), toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(dialogs.kinds, dialog.isEmpty() ? QStringList() : QStringList{dialog});
        QVERIFY(!page->loading());
        QVERIFY(!page->waitingForAnswer());
        QCOMPARE(page->selectedTool(), QString());
        // The stored message stays in the chat.
        QCOMPARE(storedChat(*page->currentChat()->id).lastMessage, QStringLiteral("Explain fractions"));
    }

    // Photos that take longer to upload than the answer's wait: the composer keeps the message
    // (and sends nothing again) until it is stored, each photo goes up once, and the stored
    // message leaves the composer empty with no error. The answer's wait then starts.
    void aSlowUploadIsSentOnce()
    {
        AiChatPageState::setAnswerWaitMs(0);
        m_relay->switches().write = RelaySwitches::Write::Never;
        auto page = openPage();
        await(page->createNewChat());
        const QString chatId = *page->currentChat()->id;
        const auto uploads = HeldUploads::install(Cloud::app());
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        composeTwoShots(*page);
        auto sending = page->sendMessage();
        QTRY_COMPARE(uploads->puts().size(), 1);

        m_db->clock()->advanceMs(AiChatPageState::kDefaultAnswerWaitMs + 1000);
        QVERIFY(page->loading());
        QVERIFY(page->sending());
        // Taps on Send and on a photo's remove button while the photos are on their way.
        auto again = page->sendMessage();
        QVERIFY(again.isReady());
        page->removeImage(0);
        QCOMPARE(page->selectedImages().size(), 2);
        QCOMPARE(page->inputText(), QStringLiteral("load send 1"));

        uploads->release();
        QTRY_VERIFY(sending.isReady());
        QCOMPARE(uploads->puts().size(), 2);
        QTRY_COMPARE(page->messages().size(), 1);
        const AiMessage stored = page->messages().first();
        QCOMPARE(stored.content, QStringLiteral("load send 1"));
        QCOMPARE(stored.imageUrls.size(), 2);
        QCOMPARE(storedPhotos(chatId).size(), 2);
        QCOMPARE(toastMessages(toasts), QStringList());
        QCOMPARE(page->inputText(), QString());
        QCOMPARE(page->selectedImages(), QStringList());
        QVERIFY(!page->sending());

        // No answer comes: the page waits the answer's whole time from the moment it was stored.
        QVERIFY(page->loading());
        m_db->clock()->advanceMs(AiChatPageState::kDefaultAnswerWaitMs - 1);
        QVERIFY(page->loading());
        m_db->clock()->advanceMs(1);
        QVERIFY(!page->loading());
        QCOMPARE(m_relay->requestCount(), 1);
    }

    // A send that fails before its message is stored leaves none of its photos in the cloud and
    // gives the composer back with the text and the photos, which a second send stores once.
    void aFailedSendLeavesNothingBehindAndKeepsTheComposer_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("second photo's upload") << "upload";
        QTest::newRow("message write") << "message";
    }
    void aFailedSendLeavesNothingBehindAndKeepsTheComposer()
    {
        QFETCH(QString, failure);
        auto page = openPage();
        await(page->createNewChat());
        const QString chatId = *page->currentChat()->id;
        std::shared_ptr<HeldUploads> uploads;
        if (failure == QLatin1String("upload")) {
            uploads = HeldUploads::install(Cloud::app(), false);
            uploads->failUploadEndingWith(QStringLiteral("_1.jpg"));
        } else {
            CloudFaults faults;
            faults.failCode = QStringLiteral("unavailable");
            faults.failCount = 1;
            faults.services = CloudService::Documents;
            faults.pathContains = QStringLiteral("/messages");
            LocalCloudApp::from(Cloud::app())->setFaults(faults);
        }
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        composeTwoShots(*page);
        const QStringList shots = page->selectedImages();
        await(page->sendMessage());

        QCOMPARE(toasts.count(), 1);
        QVERIFY2(toastMessages(toasts).first().startsWith(QStringLiteral("Error sending the message: ")),
                 qPrintable(toastMessages(toasts).first()));
        QCOMPARE(storedPhotos(chatId), QStringList());
        QVERIFY(!page->loading());
        QVERIFY(!page->sending());
        QCOMPARE(page->inputText(), QStringLiteral("load send 1"));
        QCOMPARE(page->selectedImages(), shots);

        LocalCloudApp::from(Cloud::app())->setFaults(CloudFaults());
        await(page->sendMessage());
        // The tutor's answer may come as well.
        QTRY_VERIFY(!page->messages().isEmpty());
        QCOMPARE(std::count_if(page->messages().cbegin(), page->messages().cend(),
                               [](const AiMessage &m) { return m.sender == QLatin1String("user"); }),
                 1);
        QCOMPARE(page->messages().first().imageUrls.size(), 2);
        QCOMPARE(storedPhotos(chatId).size(), 2);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(page->inputText(), QString());
        QCOMPARE(page->selectedImages(), QStringList());
    }

    void offlineShowsTheConnectionDialogWithoutSending()
    {
        AiChatPageState::setOfflineCheck([] { return true; });
        DialogScript dialogs;
        auto page = openPage();
        page->setInputText(QStringLiteral("Hello"));
        await(page->sendMessage());
        QCOMPARE(dialogs.kinds, QStringList{QStringLiteral("mascot")});
        QVERIFY(!page->loading());
        QVERIFY(!page->hasChat());
        QCOMPARE(m_relay->requestCount(), 0);
    }

    // A send whose wait timed out can be followed by another; the first one's late failure then
    // leaves the second one's wait and tool alone.
    void lateResultOfAnEarlierSendLeavesTheNextOneAlone()
    {
        // The relay keeps both turns until the test answers them, so the first one's late error
        // always comes while the second is still waiting, however slow the machine.
        m_relay->switches().hold = true;
        AiChatPageState::setAnswerWaitMs(200);
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        auto page = openPage();
        page->setInputText(QStringLiteral("First question"));
        auto first = page->sendMessage();
        QTRY_COMPARE(m_relay->heldCount(), 1);
        QVERIFY(page->loading());
        m_db->clock()->advanceMs(200); // the wait times out
        QVERIFY(!page->loading());
        QVERIFY(toasts.isEmpty());

        AiChatPageState::setAnswerWaitMs(60000);
        page->setSelectedTool(QStringLiteral("solve_exercise"));
        page->setInputText(QStringLiteral("Second question"));
        auto second = page->sendMessage();
        QVERIFY(page->loading());
        QTRY_COMPARE(m_relay->heldCount(), 2);

        m_relay->switches().status = 500;
        m_relay->switches().errorReply = QStringLiteral("First failed");
        QVERIFY(m_relay->answerHeld());
        QTRY_COMPARE(toastMessages(toasts), QStringList{QStringLiteral("First failed")});
        QVERIFY(page->loading());
        QVERIFY(page->waitingForAnswer());
        QCOMPARE(page->selectedTool(), QStringLiteral("solve_exercise"));

        m_relay->switches().status = 0;
        QVERIFY(m_relay->answerHeld());
        QTRY_VERIFY(!page->loading());
        // The tool goes once the second send has its reply.
        QTRY_COMPARE(page->selectedTool(), QString());
        QCOMPARE(toastMessages(toasts), QStringList{QStringLiteral("First failed")});
    }

    void pickedChatReplacesTheShownOne()
    {
        auto page = openPage();
        page->setInputText(QStringLiteral("Old chat"));
        await(page->sendMessage());
        QTRY_VERIFY(!page->loading());
        const AiChat other = await(AiChatService::instance().createChat(QStringLiteral("Other"), m_uid));
        page->switchToChat(other);
        QCOMPARE(page->chatTitle(), QStringLiteral("Other"));
        QVERIFY(page->messages().isEmpty());
        page->setInputText(QStringLiteral("New question"));
        await(page->sendMessage());
        QTRY_VERIFY(page->messages().size() >= 1);
        QCOMPARE(page->messages().first().chatId, *other.id);
    }

    // The list follows its newest row: a picked chat rests there at once; a student who scrolled
    // up is not pulled down by an answer; a send or the way back follows again.
    void theListFollowsTheNewestUnlessTheStudentReads()
    {
        auto page = openPage();
        QSignalSpy rest(page.get(), &AiChatPageState::restAtNewestRequested);
        QSignalSpy scroll(page.get(), &AiChatPageState::scrollToBottomRequested);
        page->setInputText(QStringLiteral("First question"));
        await(page->sendMessage());
        QTRY_VERIFY(!page->loading());
        QVERIFY(page->followNewest());
        QVERIFY(scroll.count() > 0);

        // Scrolled up to read, then another question is asked from elsewhere (a second device):
        // its rows arrive without pulling the list down.
        page->listScrolled(false);
        QVERIFY(!page->followNewest());
        scroll.clear();
        const AiChat chat = storedChat(page->messages().first().chatId);
        await(AiChatService::instance().addMessage(*chat.id, QStringLiteral("From elsewhere"), m_uid, std::nullopt));
        QTRY_VERIFY(page->messages().size() == 3);
        QCOMPARE(scroll.count(), 0);
        QVERIFY(!page->followNewest());

        page->returnToNewest();
        QVERIFY(page->followNewest());
        QCOMPARE(scroll.count(), 1);

        // A chat picked from the history rests on its newest row, however the list was left.
        page->listScrolled(false);
        rest.clear();
        const AiChat other = await(AiChatService::instance().createChat(QStringLiteral("Other"), m_uid));
        page->switchToChat(other);
        QCOMPARE(rest.count(), 1);
        QVERIFY(page->followNewest());

        // A send follows again.
        page->listScrolled(false);
        page->setInputText(QStringLiteral("Second question"));
        auto sending = page->sendMessage();
        QVERIFY(page->followNewest());
        QTRY_VERIFY(!page->loading());
    }

    // A rename writes the title (trimmed; a blank one changes nothing) and leaves the counters and
    // the last message that the messages sent since the page read the chat have moved on.
    void renameWritesATrimmedTitleAndIgnoresBlanks()
    {
        auto page = openPage();
        await(page->createNewChat());
        const QString id = *page->currentChat()->id;
        page->setInputText(QStringLiteral("What is algebra?"));
        await(page->sendMessage());
        QTRY_VERIFY(!page->loading());
        await(page->renameChat(QStringLiteral("   ")));
        QCOMPARE(storedChat(id).title, QStringLiteral("New chat"));
        await(page->renameChat(QStringLiteral("  Algebra  ")));
        QCOMPARE(page->chatTitle(), QStringLiteral("Algebra"));
        const AiChat stored = storedChat(id);
        QCOMPARE(stored.title, QStringLiteral("Algebra"));
        QCOMPARE(stored.messageCount, qint64(1));
        QCOMPARE(stored.lastMessage, std::optional<QString>(QStringLiteral("What is algebra?")));
    }

    // A summary card with only its introduction inline opens without fetching; one without
    // content fetches the related result and adds it to the data.
    void documentCardFetchesOnlyAMissingPart()
    {
        const AiChat chat = await(AiChatService::instance().createChat(QStringLiteral("Docs"), m_uid));
        await(docs().set("users/" + m_uid + "/ai_results/r1", {{"data", QVariantMap{{"sections", QVariantList{1}}}}}));
        SheetScript sheets;
        AiChatPageArgs args;
        args.existingChat = chat;
        auto page = openPage(args);

        AiMessage inline_;
        inline_.type = QStringLiteral("summary");
        inline_.metadata = {{"relatedResultId", "r1"}, {"introduction", "Intro"}};
        await(page->openSpecialContent(inline_));
        QCOMPARE(sheets.properties.last().value("documentData").toMap().contains("sections"), false);

        AiMessage bare = inline_;
        bare.metadata = {{"relatedResultId", "r1"}};
        await(page->openSpecialContent(bare));
        const QVariantMap data = sheets.properties.last().value("documentData").toMap();
        QCOMPARE(data.value("relatedResultId").toString(), QStringLiteral("r1"));
        QVERIFY(data.contains("sections"));
    }

    // Twelve chats: ten on opening, the other two with "Load more", none twice.
    void historyPagesWithoutDuplicates()
    {
        for (int i = 0; i < 12; ++i)
            await(AiChatService::instance().createChat(QStringLiteral("Chat %1").arg(i), m_uid));
        ChatHistorySheetState sheet;
        await(sheet.loadChats(false));
        QCOMPARE(sheet.chatList().size(), 10);
        QVERIFY(sheet.moreAvailable());
        await(sheet.loadChats(true));
        QCOMPARE(sheet.chatList().size(), 12);
        QVERIFY(!sheet.moreAvailable());
        QSet<QString> ids;
        for (const AiChat &chat : sheet.chatList())
            ids.insert(*chat.id);
        QCOMPARE(ids.size(), 12);
        for (int i = 1; i < sheet.chatList().size(); ++i)
            QVERIFY(sheet.chatList().at(i - 1).updatedAt >= sheet.chatList().at(i).updatedAt);
    }

    // A chat last used at 20:44 reads "Today" that evening; after midnight, six hours later, it
    // is yesterday's, also on a sheet left open across midnight; two dates on, "2d ago", though
    // fewer than 48 hours have passed.
    void historyDayLabelsCountCalendarDays()
    {
        m_db->clock()->set(QDateTime(QDate(2026, 3, 9), QTime(20, 44)));
        DayWatcher::instance().recheck();
        await(AiChatService::instance().createChat(QStringLiteral("Evening chat"), m_uid));
        m_db->clock()->set(QDateTime(QDate(2026, 3, 9), QTime(23, 58)));
        ChatHistorySheetState sheet;
        await(sheet.loadChats(false));
        const auto shownTime = [&] {
            const QModelIndex first = sheet.chatModel()->index(0);
            return sheet.chatModel()->data(first, RecordListModel::RowRole).toMap().value("time").toString();
        };
        QCOMPARE(shownTime(), QStringLiteral("Today, 8:44\u202FPM"));

        m_db->clock()->set(QDateTime(QDate(2026, 3, 10), QTime(2, 44)));
        DayWatcher::instance().recheck();
        QCOMPARE(shownTime(), QStringLiteral("Yesterday"));

        m_db->clock()->set(QDateTime(QDate(2026, 3, 11), QTime(0, 30)));
        DayWatcher::instance().recheck();
        QCOMPARE(shownTime(), QStringLiteral("2d ago"));
    }

    void deletingAChatAsksFirst()
    {
        const AiChat chat = await(AiChatService::instance().createChat(QStringLiteral("To delete"), m_uid));
        ChatHistorySheetState sheet;
        await(sheet.loadChats(false));
        QCOMPARE(sheet.chatList().size(), 1);

        DialogScript dialogs;
        dialogs.answers = {QVariant(false)};
        await(sheet.deleteChat(chat));
        QCOMPARE(sheet.chatList().size(), 1);
        QVERIFY(await(docs().get("users/" + m_uid + "/chats/" + *chat.id)).exists);

        dialogs.answers = {QVariant(true)};
        await(sheet.deleteChat(chat));
        QVERIFY(sheet.chatList().isEmpty());
        QVERIFY(!await(docs().get("users/" + m_uid + "/chats/" + *chat.id)).exists);
    }

    void documentsPageWithoutAccountShowsItsEmptyState()
    {
        await(Cloud::app().auth().signOut());
        AiDocumentsPageState page;
        await(page.load());
        QVERIFY(!page.loading());
        QVERIFY(page.documents().isEmpty());
    }

    void documentsPageOpensTheRelatedResult()
    {
        await(docs().set("users/" + m_uid + "/ai_results/r2", {{"data", QVariantMap{{"steps", QVariantList{}}}}}));
        SheetScript sheets;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        AiDocumentsPageState page;
        AiMessage found;
        found.type = QStringLiteral("exercise");
        found.metadata = {{"relatedResultId", "r2"}, {"title", "Mine"}};
        await(page.openDocument(found));
        QCOMPARE(sheets.properties.last().value("documentData").toMap(), (QVariantMap{{"steps", QVariantList{}}}));

        AiMessage missing = found;
        missing.metadata = {{"relatedResultId", "nope"}, {"title", "Mine"}};
        await(page.openDocument(missing));
        QCOMPARE(sheets.properties.last().value("documentData").toMap(), missing.metadata);

        AiMessage notText = found;
        notText.metadata = {{"relatedResultId", 42}};
        const int opened = sheets.opened.size();
        await(page.openDocument(notText));
        QCOMPARE(sheets.opened.size(), opened);
        QCOMPARE(toastMessages(toasts), QStringList{QStringLiteral("We couldn't open the document. Please try again.")});
    }
};

QTEST_MAIN(TestAiChatPage)
#include "tst_ai_chat_page.moc"
