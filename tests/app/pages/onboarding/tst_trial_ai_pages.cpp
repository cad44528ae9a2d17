// The study-material and camera try-outs of the AI trial without QML, against the relay stand-in
// and the local cloud in memory, on a clock that stands still until a case moves it: the prepared
// material, generated material merged with its stored result, the camera's permission answers, a
// photo solved through the relay, and the limits that end a wait the relay never answers.
#include "screen_fixture.h"

#include "cloud_await.h"
#include "l10n_qml.h"
#include "pages/onboarding/trial_camera_flow_page.h"
#include "pages/onboarding/trial_material_page.h"
#include "platform/camera/camera.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "relay_server.h"
#include "services/ai/ai_chat_service.h"
#include "test_database.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace quillora::platform;
using namespace quillora::test;
using namespace std::chrono_literals;

namespace {

// Notes that the app logged a line containing `part` (QtTest's own handler still gets every line).
class LogWatch {
public:
    // The text and the flag are set before the handler is installed, so the first line it receives
    // is already judged by this watch's text. All state is static because Qt takes a plain
    // function pointer as handler; two watches alive at once would overwrite each other's text and
    // flag, so use one at a time.
    explicit LogWatch(const QString &part)
    {
        s_part = part;
        s_seen = false;
        s_previous = qInstallMessageHandler(&LogWatch::handle);
    }
    // Puts the earlier handler back at the end of the scope, also when a failed check leaves the
    // test function early.
    ~LogWatch() { qInstallMessageHandler(s_previous); }
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;
    bool seen() const { return s_seen; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(s_part))
            s_seen = true;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QString s_part;
    // Atomic because Qt calls the handler on whichever thread logs, while the test reads the flag
    // from its own.
    static inline std::atomic<bool> s_seen = false;
    static inline QtMessageHandler s_previous = nullptr;
};

// init() gives this key to the relay and also writes it to the settings file, so both sides agree
// on it.
const QString kKey = QStringLiteral("TESTKEY_TRIALAI1");

// An empty id leaves the field at its default, which is how the "no id yet" rows describe a
// message that has not received one. The sender is "ai" unless a row says otherwise.
AiMessage aiMessage(const QString &id, const QString &type, const QVariantMap &metadata = {},
                    const QString &content = QString(), const QString &sender = QStringLiteral("ai"))
{
    AiMessage m;
    if (!id.isEmpty())
        m.id = id;
    m.type = type;
    m.metadata = metadata;
    m.content = content;
    m.sender = sender;
    return m;
}

// What a page showed, as its viewer saw it.
struct Shown {
    // Counted rather than kept as a flag, so that a case can tell shown once from shown twice, and
    // from not shown at all.
    int times = 0;
    QVariantMap data;
};

} // namespace

// Each case, and each data row, gets its own database, signed-in cloud, relay and settings file
// from init(). The page under test finds the relay through that file and talks to it over
// loopback, so replies arrive in real time. The time limits follow the database's clock instead,
// which moves only when a case advances it. A case therefore waits for real events with QTRY
// macros or short qWait calls and jumps over the long limits.
class TestTrialAiPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::shared_ptr<LocalCloud> m_cloud;
    std::unique_ptr<RelayServer> m_relay;
    // Filled in by installSignedInCloud; textOnlyAnswerIsShownAsTheReply needs it to find the
    // user's chats.
    QString m_uid;
    QString m_photo;

    static TrialMaterialPageState::Timing quickMaterial()
    {
        TrialMaterialPageState::Timing timing;
        timing.preparedMaterial = 20ms;
        timing.messageCycle = 10ms;
        timing.deadlineCheck = 10ms;
        return timing; // the 45 s limit stays: the cases move the clock past it
    }

    // Shortens only the two intervals. The limit for an answer keeps its default, which
    // unansweredPhotoEndsInTheErrorStateAtTheLimit passes by moving the clock.
    static TrialCameraFlowPageState::Timing quickCamera()
    {
        TrialCameraFlowPageState::Timing timing;
        timing.messageCycle = 10ms;
        timing.deadlineCheck = 10ms;
        return timing;
    }

    // Works for both page types, since each has a setViewer taking the same kind of coroutine. The
    // viewer returns at once, as if the student closed the result immediately, so the page can go
    // on to finish. It keeps a reference to `shown`, which must stay alive while the page can
    // still show something.
    template <typename Page>
    static void showInto(Page &page, Shown &shown)
    {
        page.setViewer([&shown](QVariantMap data) -> QCoro::Task<void> {
            ++shown.times;
            shown.data = data;
            co_return;
        });
    }

    // A body that is not a JSON object gives an empty map, so a check on one of its keys fails
    // instead of crashing.
    QVariantMap lastRequest() const
    {
        return QJsonDocument::fromJson(m_relay->lastBody()).object().toVariantMap();
    }

private slots:
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    // The order matters: the relay is built on the cloud, and its port is known only once it
    // listens, so the settings file that names the port comes after both.
    void init()
    {
        m_db = std::make_unique<TestDatabase>(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        m_cloud = installSignedInCloud(&m_uid);
        m_relay = std::make_unique<RelayServer>(m_cloud, kKey);
        const quint16 port = m_relay->listenOnLoopback();
        QVERIFY(port != 0);
        QFile file(QDir(Paths::dataDir()).filePath(AiRelaySettings::kSettingsFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"url", QStringLiteral("http://127.0.0.1:%1").arg(port)}, {"apiKey", kKey}}).toJson());
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Closing flushes the buffered text; until then a page could read an incomplete settings
        // file.
        file.close();
        m_photo = QDir(Paths::temporaryDir()).filePath(QStringLiteral("exercise.jpg"));
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::white);
        QVERIFY(photo.save(m_photo, "JPEG"));
        // The photo cases set no permission of their own, so they rely on this default letting the
        // camera open.
        CameraPermission::setInstance(std::make_unique<FakeCameraPermission>());
    }

    // Takes things down in the reverse order of init(): the relay goes before the cloud it was
    // given, and the cloud is removed as backend before this fixture drops its own reference to
    // it.
    void cleanup()
    {
        CameraPermission::setInstance(nullptr);
        m_relay.reset();
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        m_db.reset();
    }

    // ---- Study material ----

    void preparedTopicShowsThePreparedMaterialWithoutTheRelay()
    {
        TrialMaterialPageState page;
        page.setTiming(quickMaterial());
        Shown shown;
        showInto(page, shown);
        QSignalSpy finished(&page, &TrialMaterialPageState::finished);
        page.setSubject(QVariantMap{{"id", "bio"}, {"name", "Biology"}});
        // Choosing a subject fills in its name as the topic. The padded text set next must still
        // count as that topic, and the title checked below has lost the spaces.
        QCOMPARE(page.topic(), QStringLiteral("Biology"));
        page.setTopic(QStringLiteral("  Biology "));
        page.generate();
        // The loading state is already set when generate() returns, so it can be checked without
        // waiting.
        QCOMPARE(page.flowState(), QStringLiteral("loading"));
        QCOMPARE(page.loadingMessage(), TrialMaterialPageState::loadingMessages().first());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(m_relay->requestCount(), 0);
        QCOMPARE(shown.times, 1);

        const QVariantMap &m = shown.data;
        QCOMPARE(m.value("title").toString(), QStringLiteral("Biology"));
        const QVariantList cards = m.value("flashcards").toList();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.first().toMap().value("question").toString(), QStringLiteral("What is Biology?"));
        const QVariantMap mindMap = m.value("mind_map").toMap();
        QCOMPARE(mindMap.value("central_topic").toString(), QStringLiteral("Biology"));
        const QVariantList branches = mindMap.value("branches").toList();
        QCOMPARE(branches.size(), 3);
        // Both concepts of a branch point at the flashcard with the branch's own index: branch 1,
        // "Structure and Relationships", has [1]. With three branches and three cards each index
        // refers to an existing card.
        for (int b = 0; b < 3; ++b) {
            const QVariantList concepts = branches.at(b).toMap().value("concepts").toList();
            QCOMPARE(concepts.size(), 2);
            for (const QVariant &c : concepts)
                QCOMPARE(c.toMap().value("related_flashcards").toList(), QVariantList{b});
        }
        QCOMPARE(branches.at(1).toMap().value("topic").toString(), QStringLiteral("Structure and Relationships"));

        // Without a subject the prepared topic is the catalog's.
        TrialMaterialPageState bare;
        QCOMPARE(bare.topic(), QStringLiteral("Photosynthesis"));
        bare.setTopic(QStringLiteral("   "));
        bare.generate();
        // A topic of spaces only is ignored: the page stays ready and does not enter the loading
        // state.
        QCOMPARE(bare.flowState(), QStringLiteral("ready"));
    }

    void otherTopicIsGeneratedAndMergedWithItsStoredResult()
    {
        TrialMaterialPageState page;
        page.setTiming(quickMaterial());
        Shown shown;
        showInto(page, shown);
        QSignalSpy finished(&page, &TrialMaterialPageState::finished);
        page.setTopic(QStringLiteral("The French Revolution"));
        page.generate();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(m_relay->requestCount(), 1);
        const QVariantMap request = lastRequest();
        // The tool name is searched for in the whole serialised request, so the check does not
        // depend on which key carries it.
        QVERIFY2(QJsonDocument::fromVariant(request).toJson().contains("create_learning_materials"), m_relay->lastBody());
        // The request text is Italian even though the app's language is English here.
        QVERIFY(QString::fromUtf8(m_relay->lastBody()).contains(QStringLiteral("Genera flashcard e mappa mentale su: The French Revolution")));
        // The message's metadata, with the stored result's flashcards and mind map merged in.
        QCOMPARE(shown.times, 1);
        QVERIFY(shown.data.value("relatedResultId").typeId() == QMetaType::QString);
        QVERIFY(!shown.data.value("flashcards").toList().isEmpty());
        QVERIFY(shown.data.value("mind_map").toMap().contains("branches"));
    }

    void relayErrorEndsInTheErrorStateOnlyAtTheLimit()
    {
        m_relay->switches().status = 500;
        TrialMaterialPageState page;
        page.setTiming(quickMaterial());
        Shown shown;
        showInto(page, shown);
        QSignalSpy finished(&page, &TrialMaterialPageState::finished);
        page.setTopic(QStringLiteral("Volcanoes"));
        // The clock moves only once the page has the relay's reply (see below).
        const LogWatch replied(QStringLiteral("Errore server: 500"));
        page.generate();
        // The count goes up when the relay has the request, which is earlier than the moment the
        // page has the reply. Only the log line on the next check proves the latter, and moving
        // the clock before it could upset the 45 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->requestCount(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(replied.seen(), 20000);
        QTest::qWait(100);
        QCOMPARE(page.flowState(), QStringLiteral("loading")); // the answer may still come
        // 44 seconds are still inside the 45 second limit, and the 50 ms of real time let the 10
        // ms check run several times without ending the wait. The further 1000 ms reach exactly 45
        // seconds, which is enough to end it.
        m_db->clock()->advanceMs(44000);
        QTest::qWait(50);
        QCOMPARE(page.flowState(), QStringLiteral("loading"));
        m_db->clock()->advanceMs(1000);
        QTRY_COMPARE(page.flowState(), QStringLiteral("error"));
        QCOMPARE(shown.times, 0);
        QCOMPARE(finished.size(), 0); // the error's button closes the page

        // Nobody signed in: the error at once, without the relay.
        Cloud::setBackend(nullptr);
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        m_cloud = LocalCloud::open(options);
        Cloud::setBackend(m_cloud);
        TrialMaterialPageState signedOut;
        signedOut.setTopic(QStringLiteral("Volcanoes"));
        // This page has the default timing and the clock is not moved again, so the error cannot
        // come from the 45 second limit.
        signedOut.generate();
        QTRY_COMPARE(signedOut.flowState(), QStringLiteral("error"));
    }

    void materialMessageIsTheFirstGeneratedDocument_data()
    {
        QTest::addColumn<QList<AiMessage>>("messages");
        QTest::addColumn<int>("index");
        const QVariantMap meta{{"title", "x"}};
        // The expected number is the position in the list, not a count: the greeting at 0 is
        // passed over although it has an id and comes from "ai", so the answer is 1.
        QTest::newRow("mindmap without underscore") << QList<AiMessage>{aiMessage("a", "text", {}, "Hi"), aiMessage("b", "mindmap", meta)} << 1;
        QTest::newRow("mind_map") << QList<AiMessage>{aiMessage("a", "mind_map", meta)} << 0;
        QTest::newRow("learning_materials") << QList<AiMessage>{aiMessage("a", "learning_materials")} << 0;
        QTest::newRow("the student's own") << QList<AiMessage>{aiMessage("a", "flashcards", meta, {}, "user")} << -1;
        // Both messages have a fitting type, but the first is skipped for lack of an id, giving 1.
        // Where nothing fits, as in the next row, the result is -1.
        QTest::newRow("no id yet") << QList<AiMessage>{aiMessage({}, "flashcards", meta), aiMessage("b", "flashcards", meta)} << 1;
        QTest::newRow("a summary") << QList<AiMessage>{aiMessage("a", "summary", meta)} << -1;
    }

    void materialMessageIsTheFirstGeneratedDocument()
    {
        QFETCH(QList<AiMessage>, messages);
        QFETCH(int, index);
        QCOMPARE(TrialMaterialPageState::resultIndex(messages), index);
    }

    // ---- Camera ----

    void cameraPermissionAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<bool>("permanent");
        QTest::addColumn<int>("photosTaken");
        using S = CameraPermissionStatus;
        QTest::newRow("granted") << int(S::Granted) << int(S::Granted) << 0 << "ready" << false << 1;
        // Denied still allows asking, so one request is made and its answer decides.
        QTest::newRow("asked and allowed") << int(S::Denied) << int(S::Granted) << 1 << "ready" << false << 1;
        QTest::newRow("asked and refused") << int(S::Denied) << int(S::Denied) << 1 << "permissionDenied" << false << 0;
        QTest::newRow("asked, refused for good") << int(S::Denied) << int(S::PermanentlyDenied) << 1 << "permissionDenied" << true << 0;
        // The fake would answer Granted, but it must not be asked: zero requests, and the page
        // goes straight to the refusal. The restricted row below behaves alike, except that it
        // does not count as permanent.
        QTest::newRow("refused for good") << int(S::PermanentlyDenied) << int(S::Granted) << 0 << "permissionDenied" << true << 0;
        QTest::newRow("restricted") << int(S::Restricted) << int(S::Granted) << 0 << "permissionDenied" << false << 0;
    }

    void cameraPermissionAnswers()
    {
        QFETCH(int, status);
        QFETCH(int, answer);
        QFETCH(int, requests);
        QFETCH(QString, flow);
        QFETCH(bool, permanent);
        QFETCH(int, photosTaken);
        auto owned = std::make_unique<FakeCameraPermission>(CameraPermissionStatus(status), CameraPermissionStatus(answer));
        // Ownership moves into CameraPermission on the next line; this plain pointer is kept to
        // read the counters and change the answers, and is valid until cleanup() replaces the
        // instance.
        FakeCameraPermission *permission = owned.get();
        CameraPermission::setInstance(std::move(owned));
        TrialCameraFlowPageState page;
        int taken = 0;
        page.setPhotoTaker([&taken]() -> QCoro::Task<std::optional<QString>> {
            ++taken;
            co_return std::nullopt; // the student closes the camera
        });
        QSignalSpy finished(&page, &TrialCameraFlowPageState::finished);
        page.openCamera();
        // Waits for either outcome, since the row decides whether the camera opens or the refusal
        // appears.
        QTRY_VERIFY(taken > 0 || page.flowState() == QStringLiteral("permissionDenied"));
        QCOMPARE(permission->requests, requests);
        QCOMPARE(taken, photosTaken);
        if (photosTaken) {
            // No photo: the page closes as not completed.
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().toBool(), false);
            return;
        }
        QCOMPARE(page.flowState(), flow);
        QCOMPARE(page.permanentlyDenied(), permanent);
        QCOMPARE(finished.size(), 0);
        if (permanent) {
            page.openSettings();
            QCOMPARE(permission->settingsOpened, 1);
        } else {
            // "Allow and try again" asks again; allowed this time, the camera opens.
            permission->current = CameraPermissionStatus::Denied;
            permission->answer = CameraPermissionStatus::Granted;
            page.openCamera();
            QTRY_COMPARE(taken, 1);
            QCOMPARE(permission->requests, requests + 1);
        }
    }

    void photoIsSolvedThroughTheRelay()
    {
        TrialCameraFlowPageState page;
        page.setTiming(quickCamera());
        const QString photo = m_photo;
        page.setPhotoTaker([photo]() -> QCoro::Task<std::optional<QString>> { co_return photo; });
        Shown shown;
        showInto(page, shown);
        QSignalSpy finished(&page, &TrialCameraFlowPageState::finished);
        // The states the page went through: the answer may end the wait before the test looks.
        QStringList states;
        // The signal can also come without a new state, so a state is noted only when it differs
        // from the last one. The connection has to exist before openCamera(), or the first states
        // would be lost.
        connect(&page, &TrialCameraFlowPageState::changed, this, [&] {
            if (states.isEmpty() || states.last() != page.flowState())
                states << page.flowState();
        });
        page.openCamera();
        QTRY_VERIFY2(states.contains(QStringLiteral("loading")), qPrintable(states.join(u',')));
        QCOMPARE(page.photo(), photo);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.first().first().toBool(), true);
        const QString body = QString::fromUtf8(m_relay->lastBody());
        QVERIFY2(body.contains(QStringLiteral("solve_exercise")), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("Solve this exercise step by step")), qPrintable(body));
        // Accepts either one entry under "imageUrls" or the word "image" anywhere in the body, so
        // the form in which the photo travels is left open.
        QVERIFY2(lastRequest().value("imageUrls").toList().size() == 1 || body.contains(QStringLiteral("image")), qPrintable(body));
        QCOMPARE(shown.times, 1);
        QVERIFY(!shown.data.value("steps").toList().isEmpty());
    }

    void unansweredPhotoEndsInTheErrorStateAtTheLimit()
    {
        m_relay->switches().status = 500;
        TrialCameraFlowPageState page;
        page.setTiming(quickCamera());
        const QString photo = m_photo;
        page.setPhotoTaker([photo]() -> QCoro::Task<std::optional<QString>> { co_return photo; });
        Shown shown;
        showInto(page, shown);
        // The limit counts from the relay's reply, which may reach the page well after the relay
        // has the request on a crowded machine: the clock moves only once the page has it.
        const LogWatch replied(QStringLiteral("Errore server: 500"));
        page.openCamera();
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->requestCount(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(replied.seen(), 20000);
        QTest::qWait(100);
        QCOMPARE(page.flowState(), QStringLiteral("loading"));
        // 29 seconds leave the page waiting and one more reaches the camera's limit of 30, shorter
        // than the 45 seconds for study material.
        m_db->clock()->advanceMs(29000);
        QTest::qWait(50);
        QCOMPARE(page.flowState(), QStringLiteral("loading"));
        m_db->clock()->advanceMs(1000);
        QTRY_COMPARE(page.flowState(), QStringLiteral("error"));
        QCOMPARE(shown.times, 0);
    }

    // The relay's call failed, yet an answer carried only as text reaches the chat before the
    // limit: it is shown as the solution's reply.
    void textOnlyAnswerIsShownAsTheReply()
    {
        m_relay->switches().status = 500;
        TrialCameraFlowPageState page;
        page.setTiming(quickCamera());
        const QString photo = m_photo;
        page.setPhotoTaker([photo]() -> QCoro::Task<std::optional<QString>> { co_return photo; });
        Shown shown;
        showInto(page, shown);
        QSignalSpy finished(&page, &TrialCameraFlowPageState::finished);
        page.openCamera();
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->requestCount(), 1, 10000);
        QTest::qWait(100);
        // The page has stored its chat by now, and there must be exactly one. Its id and path are
        // needed to place the answer where the page is looking.
        const CloudQuerySnapshot chats = await(Cloud::app().documents().query(CloudQuery("users/" + m_uid + "/chats")));
        QCOMPARE(chats.documents.size(), 1);
        const QVariantMap answer{{"chatId", chats.documents.first().id}, {"content", "x = 4, since 2x = 8."},
                                 {"sender", "ai"}, {"type", "text"}, {"imageUrls", QVariantList()},
                                 {"metadata", QVariantMap()}};
        // Written straight into the chat's messages, past the relay, which answers 500 here. The
        // clock stays still throughout, so the time limit cannot be what finishes the page.
        await(Cloud::app().documents().add(chats.documents.first().path + "/messages", answer));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        // The whole map is compared, so nothing besides the reply may be passed to the viewer.
        QCOMPARE(shown.data, (QVariantMap{{"reply", "x = 4, since 2x = 8."}}));
    }

    void exerciseDataIsFoundWhereverTheAnswerPutsIt_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap solution{{"introduction", "Let x"}, {"steps", QVariantList{1}}};
        // Only the solution comes back; the neighbouring "other" key is dropped.
        QTest::newRow("exercise_solution") << QVariantMap{{"exercise_solution", solution}, {"other", 1}} << solution;
        QTest::newRow("data.exercise_solution") << QVariantMap{{"data", QVariantMap{{"exercise_solution", solution}}}} << solution;
        QTest::newRow("data") << QVariantMap{{"data", solution}} << solution;
        QTest::newRow("the map itself") << solution << solution;
        // A "data" value that is not a map cannot hold a solution, so the whole map is returned
        // unchanged.
        QTest::newRow("a text under data") << QVariantMap{{"data", "x"}} << QVariantMap{{"data", "x"}};
    }

    void exerciseDataIsFoundWhereverTheAnswerPutsIt()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QVariantMap, expected);
        QCOMPARE(TrialCameraFlowPageState::extractExerciseData(map), expected);
    }

    void exerciseAnswerIsTheFirstGeneratedReply_data()
    {
        QTest::addColumn<QList<AiMessage>>("messages");
        QTest::addColumn<int>("index");
        // The student's own message is skipped, and type "exercise" is enough even with no text
        // and no metadata.
        QTest::newRow("exercise") << QList<AiMessage>{aiMessage("a", "text", {}, {}, "user"), aiMessage("b", "exercise")} << 1;
        QTest::newRow("text only") << QList<AiMessage>{aiMessage("a", "text", {}, "x = 2")} << 0;
        // Plain text counts only when it has content; the row above differs from this one in
        // nothing else.
        QTest::newRow("empty text") << QList<AiMessage>{aiMessage("a", "text")} << -1;
        // Metadata makes a summary acceptable here, whereas the material page's resultIndex gives
        // -1 for the same type with metadata.
        QTest::newRow("any metadata") << QList<AiMessage>{aiMessage("a", "summary", {{"k", 1}})} << 0;
        QTest::newRow("no id yet") << QList<AiMessage>{aiMessage({}, "exercise")} << -1;
    }

    void exerciseAnswerIsTheFirstGeneratedReply()
    {
        QFETCH(QList<AiMessage>, messages);
        QFETCH(int, index);
        QCOMPARE(TrialCameraFlowPageState::resultIndex(messages), index);
    }
};

QTEST_MAIN(TestTrialAiPages)
#include "tst_trial_ai_pages.moc"
