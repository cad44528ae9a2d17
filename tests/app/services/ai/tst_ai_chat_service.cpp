// The AI client against the relay stand-in (in this process, on a free loopback port) and the
// local cloud in memory.

#include "cloud_await.h"
#include "app_localizations.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "platform/cloud/local/local_cloud.h"
#include "recording_storage.h"
#include "redux/app_store.h"
#include "relay_server.h"
#include "services/ai/ai_chat_service.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QImage>
#include <QNetworkInterface>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// The relay is started with this key and serviceAt sends it, so requests match unless a test
// supplies another one. The redirect test also searches for it in the raw bytes a listener
// received.
const QString kKey = QStringLiteral("TESTKEY_RELAYONE");

LocalCloudOptions memoryCloud()
{
    LocalCloudOptions options;
    options.passwordHashRounds = 1000;
    return options;
}

// The default character is a single UTF-16 unit, so pad(50) is a string of exactly 50 units and
// the title rows can count up to the cut.
QString pad(int n, QChar c = u'a')
{
    return QString(n, c);
}

// A listener that answers every request with the same bytes (sent in pieces when `repeat` is
// set: a body without end) and keeps what it was sent.
class CannedListener : public QObject {
public:
    // Port 0 lets the system pick a free port, which port() then reports, so several listeners can
    // run side by side. The address can be changed because one test has to listen outside
    // loopback.
    CannedListener(QByteArray answer, bool repeat = false, const QHostAddress &address = QHostAddress::LocalHost)
        : m_answer(std::move(answer)), m_repeat(repeat)
    {
        m_server.listen(address, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied on each signal.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    // A request can arrive in pieces. Nothing is answered until the blank line
                    // that ends the headers has been seen, and the property on the socket keeps a
                    // body arriving later from triggering a second answer.
                    if (!received.contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(m_answer);
                    if (!m_repeat)
                        return;
                    // The timer belongs to the socket and goes with it, so no tick can write to a
                    // deleted socket.
                    auto *more = new QTimer(socket);
                    connect(more, &QTimer::timeout, socket, [socket] {
                        // Each tick adds 256 KiB while less than 1 MiB is still queued, so under
                        // 1.25 MiB waits in memory even when the client has stopped reading.
                        if (socket->bytesToWrite() < 1024 * 1024)
                            socket->write(QByteArray(256 * 1024, 'x'));
                    });
                    more->start(1);
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Raw request bytes, headers and bodies alike; those of several connections are joined in the
    // order they were read.
    QByteArray received;
    // Counts accepted connections, including one that sends nothing, so 0 means that the client
    // did not get as far as connecting.
    int connections = 0;

private:
    QTcpServer m_server;
    QByteArray m_answer;
    bool m_repeat = false;
};

} // namespace

// Each test runs against a fresh setup from init: a cloud in memory, one signed-in app, a relay on
// the same cloud, and the service under test. A question goes from the service to the relay over
// HTTP, while the answer is written to the shared cloud and comes back through a message stream.
// Tests therefore check both the returned AiResponse and what the cloud or the relay has recorded.
// Tests that need another endpoint, key or time-out build a second service on the same app.
class TestAiChatService : public QObject {
    Q_OBJECT

    std::shared_ptr<LocalCloud> m_cloud;
    // The services reach this through a callback that dereferences it when called, so a test can
    // put another app in its place without rebuilding the service.
    std::unique_ptr<CloudApp> m_app;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<AiChatService> m_service;
    // Kept so that a test can build its own service for the same relay with other settings.
    QUrl m_endpoint;
    QString m_uid;
    // Holds the files a test saves. cleanup leaves it alone, and the next init replaces it.
    std::unique_ptr<TempDataDir> m_data;

    // The endpoint is captured by value, so the service can outlive the argument. Nothing is
    // checked here, which lets a test pass in an address the service has to refuse.
    std::unique_ptr<AiChatService> serviceAt(const QUrl &endpoint)
    {
        return std::make_unique<AiChatService>([this]() -> CloudApp & { return *m_app; }, [endpoint] {
            AiRelaySettings settings;
            settings.endpoint = endpoint;
            settings.apiKey = kKey;
            return settings;
        });
    }

    // Creates the chat through m_service even when the test then sends through another service;
    // both work on the same cloud, so the id holds for either. It makes no request to the relay:
    // tests that call it once and send once expect a request count of 1.
    QString newChat(const QString &first = QStringLiteral("Photosynthesis in plants"))
    {
        return *await(m_service->createChat(first, m_uid)).id;
    }

    // A body that is no JSON object gives an empty object, so a lookup in it yields an undefined
    // value and the comparison fails in the ordinary way.
    QJsonObject lastBody() const { return QJsonDocument::fromJson(m_relay->lastBody()).object(); }

    // HTTP header names ignore case, hence the comparison. The first match wins, and a header that
    // is absent looks the same as one with an empty value.
    QByteArray lastHeader(const QByteArray &name) const
    {
        for (const auto &[key, value] : m_relay->lastHeaders()) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }

private slots:
    // The order matters: the app comes from the cloud, the relay needs the cloud, and the endpoint
    // is unknown until the relay is listening. The service comes last because it needs that
    // endpoint.
    void init()
    {
        m_data = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_data->path());
        // The store is shared by the whole process and one test switches it to pt_BR, so the
        // language is set again before each test.
        AppStore::instance().dispatch(SetAppLang(QStringLiteral("en")));
        m_cloud = LocalCloud::open(memoryCloud());
        m_app = m_cloud->createApp(QStringLiteral("device"));
        m_uid = await(m_app->auth().signInAnonymously()).uid;
        // The relay works on the same cloud as the app, which is how an answer it writes shows up
        // in the streams the service opens.
        m_relay = std::make_unique<RelayServer>(m_cloud, kKey);
        const quint16 port = m_relay->listenOnLoopback(0);
        // Port 0 means that the relay could not listen. Failing here keeps the test function from
        // running with no service.
        QVERIFY(port != 0);
        m_endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        m_service = serviceAt(m_endpoint);
    }

    // Takes things down in the reverse of their dependence: the service uses the app through its
    // callback, and the app comes from the cloud. Dropping the clock last ends any FakeClock a
    // test has installed, so a frozen or shifted time does not carry over.
    void cleanup()
    {
        m_service.reset();
        m_relay.reset();
        m_app.reset();
        m_cloud.reset();
        Clock::setInstance(nullptr);
    }

    // The refusal comes before any network traffic, as the request count of 0 shows. The reason
    // travels in data under error_code while text stays empty, leaving the wording to the caller.
    void withoutUserNoRequestIsMade()
    {
        await(m_app->auth().signOut());
        const AiResponse response = await(m_service->generateAIResponse(QStringLiteral("c1"), QStringLiteral("hi")));
        QCOMPARE(response.type, QStringLiteral("error"));
        QCOMPARE(response.text, QString());
        QCOMPARE(response.data, QVariantMap({{QStringLiteral("error_code"), QStringLiteral("unauthenticated")}}));
        QCOMPARE(m_relay->requestCount(), 0);
    }

    // Each row changes one thing: rows with a status keep mode 0, and rows with a mode keep status
    // 0. An answer with a status other than 200 gives server_error, even 201, whereas a 200 whose
    // body cannot be used gives unknown. Text from a failed answer is passed on trimmed, so "
    // Busy  " becomes "Busy" and three spaces become nothing.
    void failuresBecomeErrorCodes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorReply");
        QTest::addColumn<int>("mode"); // 0 normal, 1 hang, 2 drop, 3 not JSON, 4 non-text reply, 5 wrong key
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");

        QTest::newRow("201 is no success") << 201 << QString() << 0 << "server_error" << "";
        QTest::newRow("500 with a padded reply") << 500 << "  Busy  " << 0 << "server_error" << "Busy";
        QTest::newRow("500 with a blank reply") << 500 << "   " << 0 << "server_error" << "";
        QTest::newRow("no answer within the time-out") << 0 << QString() << 1 << "timeout" << "";
        QTest::newRow("dropped connection") << 0 << QString() << 2 << "no_connection" << "";
        QTest::newRow("200 that is no JSON") << 0 << QString() << 3 << "unknown" << "";
        QTest::newRow("200 whose reply is a number") << 0 << QString() << 4 << "unknown" << "";
        QTest::newRow("wrong API key") << 0 << QString() << 5 << "server_error" << "Invalid API key";
    }

    void failuresBecomeErrorCodes()
    {
        QFETCH(int, status);
        QFETCH(QString, errorReply);
        QFETCH(int, mode);
        QFETCH(QString, code);
        QFETCH(QString, text);

        // Created through m_service with the right key and before the switches are turned, so the
        // failure can come from the send alone.
        const QString chatId = newChat();
        // A reference into the running relay: the changes below take effect without a restart, and
        // the next init brings a new relay with its switches untouched.
        RelaySwitches &switches = m_relay->switches();
        switches.status = status;
        switches.errorReply = errorReply;
        switches.hang = mode == 1;
        switches.dropConnection = mode == 2;
        if (mode == 3)
            switches.replyFormat = RelaySwitches::ReplyFormat::NotJson;
        if (mode == 4)
            switches.replyFormat = RelaySwitches::ReplyFormat::NonTextReply;
        AiChatService service([this]() -> CloudApp & { return *m_app; }, [this, mode] {
            AiRelaySettings settings;
            settings.endpoint = m_endpoint;
            settings.apiKey = mode == 5 ? QStringLiteral("WRONGKEY_RELAYXX") : kKey;
            return settings;
        });
        // Just the hanging row gets a short limit, so that it ends after a second. The others get
        // a minute, so that a slow machine cannot turn their own failure into a timeout.
        service.setRequestTimeout(std::chrono::milliseconds(mode == 1 ? 1000 : 60000));

        const AiResponse response = await(service.generateAIResponse(chatId, QStringLiteral("hi")));
        QCOMPARE(response.type, QStringLiteral("error"));
        QCOMPARE(response.text, text);
        QCOMPARE(response.data, QVariantMap({{QStringLiteral("error_code"), code}}));
        // Exactly one request means that a failed send is not repeated by the service, whether it
        // was answered, dropped or timed out.
        QCOMPARE(m_relay->requestCount(), 1);
    }

    void closedPortIsNoConnection()
    {
        // Listening on port 0 finds a free port and closing releases it again, which leaves a port
        // number where a connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        const std::unique_ptr<AiChatService> service = serviceAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        const AiResponse response = await(service->generateAIResponse(QStringLiteral("c1"), QStringLiteral("hi")));
        QCOMPARE(response.data, QVariantMap({{QStringLiteral("error_code"), QStringLiteral("no_connection")}}));
    }

    // A redirect is an answer, not an instruction: the key and the token never follow it.
    void redirectsAreNotFollowed()
    {
        // A proper success of 13 body bytes. If the client did follow the redirect, the result
        // would no longer be server_error and the connection count would not be 0.
        CannedListener elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"reply\":\"x\"}");
        const QByteArray location = QStringLiteral("http://127.0.0.1:%1/chat").arg(elsewhere.port()).toUtf8();
        // Status 307 asks the client to repeat the same method and body at the new address, so
        // following it would send the whole POST again.
        CannedListener redirecting("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location
                                   + "\r\nContent-Length: 0\r\n\r\n");
        const std::unique_ptr<AiChatService> service = serviceAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(redirecting.port())));
        const AiResponse response = await(service->generateAIResponse(newChat(), QStringLiteral("hi")));
        QCOMPARE(response.data, QVariantMap({{QStringLiteral("error_code"), QStringLiteral("server_error")}}));
        // Shows that the request with its key did go out to the first address. Without this, zero
        // connections at the other one could simply mean that nothing was sent.
        QVERIFY(redirecting.received.contains(kKey.toUtf8()));
        QCOMPARE(elsewhere.connections, 0);
    }

    // The key and the token cross the network only over https: plain http only to loopback.
    void plainHttpOnlyOnLoopback()
    {
        QVERIFY(AiRelaySettings::isAllowedEndpoint(QUrl(QStringLiteral("https://relay.example.org/api"))));
        QVERIFY(AiRelaySettings::isAllowedEndpoint(QUrl(QStringLiteral("http://127.0.0.1:8731"))));
        QVERIFY(AiRelaySettings::isAllowedEndpoint(QUrl(QStringLiteral("http://localhost:8731"))));
        QVERIFY(AiRelaySettings::isAllowedEndpoint(QUrl(QStringLiteral("http://[::1]:8731"))));
        QVERIFY(!AiRelaySettings::isAllowedEndpoint(QUrl(QStringLiteral("http://relay.example.org"))));
        QVERIFY(!AiRelaySettings::isAllowedEndpoint(QUrl(QStringLiteral("ftp://127.0.0.1"))));

        // A relay on this machine's own network address is reached over the network.
        QHostAddress lan;
        // Keeps the last IPv4 address found that is not loopback. Without one, the test is skipped
        // from there on, after the address rules above have already been checked.
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                lan = address;
        }
        if (lan.isNull())
            QSKIP("no network address besides loopback");
        // Bound to the network address itself and ready to answer with a success, so a request
        // that got through would show in both checks below.
        CannedListener listener("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"reply\":\"x\"}", false, lan);
        const std::unique_ptr<AiChatService> service =
            serviceAt(QUrl(QStringLiteral("http://%1:%2").arg(lan.toString()).arg(listener.port())));
        const AiResponse response = await(service->generateAIResponse(newChat(), QStringLiteral("hi")));
        // The refusal is reported as unknown, not as no_connection, because no connection was
        // attempted.
        QCOMPARE(response.data, QVariantMap({{QStringLiteral("error_code"), QStringLiteral("unknown")}}));
        QCOMPARE(listener.connections, 0);
    }

    // A reply past its cap is given up as soon as it is past it, announced or not.
    void oversizedRepliesAreCut_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("endless");
        // Announced, then nothing more: the announcement alone decides.
        QTest::newRow("400 MB announced") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 419430400\r\n\r\n{\"reply\":\"") << false;
        QTest::newRow("no length, no end") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"reply\":\"") << true;
    }

    // The announced length is 419430400 bytes, which is 400 * 1024 * 1024, but the listener sends
    // just the start of the body and then falls silent. The endless row names no length, so there
    // the client has to count what it receives.
    void oversizedRepliesAreCut()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, endless);
        CannedListener listener(answer, endless);
        const std::unique_ptr<AiChatService> service = serviceAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(listener.port())));
        // The time-out is twice the 10 seconds allowed below. Giving up by time-out would
        // therefore take too long and also report timeout instead of unknown, so passing means
        // that the cap ended the request.
        service->setRequestTimeout(std::chrono::milliseconds(20000));
        const quillora::test::ProgressClock took;
        const AiResponse response = await(service->generateAIResponse(newChat(), QStringLiteral("hi")));
        QCOMPARE(response.data, QVariantMap({{QStringLiteral("error_code"), QStringLiteral("unknown")}}));
        QVERIFY(took.elapsedMs() < 10000);
    }

    // One POST with the relay's headers and a body in the relay's key order; the tool is sent
    // trimmed, the language reduced to a supported code.
    void requestCarriesTheTurn()
    {
        // Set after the service was built, so the test also shows that the language is looked up
        // later than that. pt_BR has to come out as pt in the header and in the body.
        AppStore::instance().dispatch(SetAppLang(QStringLiteral("pt_BR")));
        const QString chatId = newChat();
        const AiResponse response = await(m_service->generateAIResponse(
            chatId, QStringLiteral("Risolvi 2x = 4"), QStringLiteral(" solve_exercise "), QStringList()));
        QCOMPARE(response.type, QStringLiteral("text"));
        QCOMPARE(response.text, AppLocalizations::forLanguage(QStringLiteral("pt")).aiExerciseSolutionTitle());
        QCOMPARE(response.data, QVariantMap());

        QCOMPARE(m_relay->requestCount(), 1);
        // Compared as bytes, not as parsed JSON, because a QJsonObject sorts its keys and would
        // hide a change of order. An empty image list is still sent, as [].
        const QByteArray expected = "{\"chat_id\":\"" + chatId.toUtf8()
            + "\",\"messages\":[{\"role\":\"user\",\"content\":\"Risolvi 2x = 4\"}],\"image_urls\":[],"
              "\"context\":{\"language\":\"pt\",\"forced_tool\":\"solve_exercise\"}}";
        QCOMPARE(m_relay->lastBody(), expected);
        QCOMPARE(lastHeader("Accept-Language"), QByteArray("pt"));
        QCOMPARE(lastHeader("Accept"), QByteArray("application/json"));
        QCOMPARE(lastHeader("Content-Type"), QByteArray("application/json"));
        QCOMPARE(lastHeader("X-API-KEY"), kKey.toUtf8());
        QCOMPARE(lastHeader("Authorization"), "Bearer " + await(m_app->auth().idToken(false)).toUtf8());

        // A tool of spaces only is not sent at all.
        await(m_service->generateAIResponse(chatId, QStringLiteral("ciao"), QStringLiteral("   ")));
        // Asks whether the key is present, since an empty string under forced_tool would still be
        // a tool sent to the relay.
        QVERIFY(!lastBody().value(QStringLiteral("context")).toObject().contains(QStringLiteral("forced_tool")));
    }

    void languageIsReducedToASupportedCode_data()
    {
        // Both separators end the language part, so pt_BR gives pt and zh-Hant gives zh, while "
        // DE " is trimmed and lowered to de. A well-formed code that is not supported, such as sv,
        // falls back to en just as a blank one does.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("region") << "pt_BR" << "pt";
        QTest::newRow("script subtag") << "zh-Hant" << "zh";
        QTest::newRow("upper case, spaces") << " DE " << "de";
        QTest::newRow("unsupported") << "sv" << "en";
        QTest::newRow("blank") << "" << "en";
    }

    void languageIsReducedToASupportedCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(AiChatService::normalizeLanguage(code), expected);
    }

    // The answer arrives through the chat's message stream, not the HTTP reply; the generated
    // document is an AI result the message refers to.
    void learningMaterialsArriveOnTheStream()
    {
        const QString chatId = newChat(QStringLiteral("The water cycle"));
        // Opened before the question is stored, so both the question and the answer reach it as
        // updates while it is open.
        std::unique_ptr<AiMessageStream> stream = m_service->getChatMessages(m_uid, chatId);
        const AiMessage sent = await(m_service->addMessage(chatId, QStringLiteral("The water cycle"), m_uid));
        QVERIFY(sent.id.has_value());

        const AiResponse response = await(m_service->generateAIResponse(
            chatId, QStringLiteral("The water cycle"), QStringLiteral("create_learning_materials")));
        QCOMPARE(response.text, QStringLiteral("Study materials generated"));

        // The send can finish before the stream has caught up, so the check keeps the event loop
        // running until two messages are there or 20 seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(stream->messages().size(), 2, 20000);
        const AiMessage &first = stream->messages().at(0);
        const AiMessage &answer = stream->messages().at(1);
        QCOMPARE(first.id, sent.id);
        QCOMPARE(answer.sender, QStringLiteral("ai"));
        QCOMPARE(answer.type, QStringLiteral("flashcards"));
        // The message does not carry the document itself. It names it by this id, which
        // getAiResult then looks up under the same user.
        const QString resultId = answer.metadata.value(QStringLiteral("relatedResultId")).toString();
        QVERIFY(!resultId.isEmpty());

        const std::optional<QVariantMap> data = await(m_service->getAiResult(m_uid, resultId));
        QVERIFY(data.has_value());
        QVERIFY(!data->value(QStringLiteral("flashcards")).toList().isEmpty());
        QVERIFY(data->contains(QStringLiteral("mind_map")));

        // The documents view of the same chat holds only the document.
        std::unique_ptr<AiMessageStream> documents = m_service->watchChatDocuments(chatId, m_uid);
        // Waits until the first messages have been delivered. The size check after it does not
        // wait, so the order of the two lines matters.
        QTRY_VERIFY_WITH_TIMEOUT(documents->hasMessages(), 20000);
        QCOMPARE(documents->messages().size(), 1);
        QCOMPARE(documents->messages().first().id, answer.id);

        // Missing and malformed ids give none.
        QVERIFY(!await(m_service->getAiResult(m_uid, QStringLiteral("missing"))).has_value());
        QVERIFY(!await(m_service->getAiResult(m_uid, QStringLiteral("../chats"))).has_value());
    }

    // The relay writes its answer in the earlier layout, and the reader still has to deliver type
    // and relatedResultId in the same places. One message is expected, not two, because the
    // question is never stored with addMessage here.
    void olderMessageLayoutsAreRead()
    {
        m_relay->switches().legacyDocuments = true;
        const QString chatId = newChat();
        std::unique_ptr<AiMessageStream> stream = m_service->getChatMessages(m_uid, chatId);
        await(m_service->generateAIResponse(chatId, QStringLiteral("Rivers"), QStringLiteral("create_summary")));
        QTRY_COMPARE_WITH_TIMEOUT(stream->messages().size(), 1, 20000);
        const AiMessage &answer = stream->messages().first();
        QCOMPARE(answer.type, QStringLiteral("summary"));
        QVERIFY(!answer.metadata.value(QStringLiteral("relatedResultId")).toString().isEmpty());
    }

    // The cut falls at 50 UTF-16 units, and the dots are added on top of that when something was
    // left out: 50 characters stay as they are, 51 become 50 plus "...".
    void chatTitles_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("title");
        QTest::newRow("empty") << "" << "New chat";
        QTest::newRow("50 characters") << pad(50) << pad(50);
        QTest::newRow("51 characters") << pad(51) << pad(50) + "...";
        // An emoji across the cut stays whole: it is left out rather than halved.
        QTest::newRow("pair across the cut") << pad(49) + QStringLiteral("😀😀") << pad(49) + "...";
        // Each emoji takes two units. After 48 letters the first one fills units 49 and 50 and
        // fits exactly; after 49 letters it would fill 50 and 51, so the title in the row above
        // ends at 49.
        QTest::newRow("pair before the cut") << pad(48) + QStringLiteral("😀😀") << pad(48) + QStringLiteral("😀") + "...";
    }

    void chatTitles()
    {
        QFETCH(QString, first);
        QFETCH(QString, title);
        QCOMPARE(AiChatService::titleFor(first, QStringLiteral("en")), title);
    }

    // A chat image is read only after its size: an object over 16 MB is refused unread.
    void chatImagesOverTheCapAreNotFetched()
    {
        QStringList calls;
        // Takes over the app from init and wraps it. The service built earlier uses the wrapper
        // from here on, because its callback looks at m_app on each call.
        m_app = std::make_unique<RecordingApp>(std::move(m_app), calls);
        const QString folder = QStringLiteral("users/%1/ai_chats/c1/").arg(m_uid);
        await(m_app->storage().putData(folder + "small.jpg", QByteArray(1000, 'x'), QStringLiteral("image/jpeg")));
        // One byte over the cap: 16 * 1024 * 1024 + 1 = 16777217. The content does not matter,
        // since the size alone has to decide.
        await(m_app->storage().putData(folder + "big.jpg", QByteArray(16 * 1024 * 1024 + 1, 'x'), QStringLiteral("image/jpeg")));

        QCOMPARE(await(m_service->readChatImage(folder + "small.jpg")).size(), 1000);
        QCOMPARE(calls, (QStringList{"getMetadata", "getData"}));
        calls.clear();
        QVERIFY_THROWS_EXCEPTION(CloudException, await(m_service->readChatImage(folder + "big.jpg")));
        // The metadata call appears without a getData after it, so the refusal came before any
        // content was read.
        QCOMPARE(calls, QStringList{"getMetadata"});
    }

    // An image-only message: the photo is uploaded (shrunk) under the chat, the message keeps its
    // URL and the chat shows the image placeholder.
    void imageMessageUploadsThePhoto()
    {
        const QString chatId = newChat();
        // Larger than what is uploaded: 1600 x 1200 scaled by 0.64 gives the 1024 x 768 expected
        // below, with the proportions kept.
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        const QString picked = m_data->file(QStringLiteral("photo.jpg"));
        QVERIFY(photo.save(picked, "JPEG"));
        // Lies in the app's temporary folder under a cropped_ name, unlike the picked photo in the
        // data folder. That difference decides which of the two files may be deleted after the
        // send.
        const QString cropped = QDir(Paths::temporaryDir()).filePath(QStringLiteral("cropped_1.jpg"));
        QVERIFY(photo.save(cropped, "JPEG"));

        const AiMessage message = await(m_service->addMessage(chatId, QString(), m_uid, QStringList{picked, cropped}));
        QCOMPARE(message.content, QString());
        QCOMPARE(message.imageUrls.size(), 2);
        QVERIFY(message.imageUrls.first().startsWith(
            QStringLiteral("quillora-cloud://storage/users/%1/ai_chats/%2/").arg(m_uid, chatId)));
        // Reads the stored bytes back from the cloud through the message's own URL, so this checks
        // the URL as well as the size of the picture.
        const QImage uploaded = QImage::fromData(m_cloud->readDownloadUrl(message.imageUrls.first()));
        QCOMPARE(uploaded.size(), QSize(1024, 768));

        const CloudDocumentSnapshot chat = await(m_app->documents().get(QStringLiteral("users/%1/chats/%2").arg(m_uid, chatId)));
        QCOMPARE(chat.data.value(QStringLiteral("lastMessage")).toString(), QStringLiteral("📷 Image"));
        QCOMPARE(chat.data.value(QStringLiteral("messageCount")).toLongLong(), 1);
        // The compressed copies and the app's own crop are gone; the student's photo stays.
        QCOMPARE(QDir(Paths::temporaryDir()).entryList(QDir::Files), QStringList());
        QVERIFY(QFile::exists(picked));

        // The relay receives the same URL.
        await(m_service->generateAIResponse(chatId, QString(), std::nullopt, message.imageUrls));
        QCOMPARE(lastBody().value(QStringLiteral("image_urls")).toArray().first().toString(), message.imageUrls.first());
    }

    // Another account that knows the chat id (and the clock) cannot take the photo's name first.
    void photoNamesCannotBeTakenByAnotherAccount()
    {
        // A fixed time lets the second account work out the very millisecond that addMessage will
        // see, which is the hardest case for names built from the time.
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0))));
        const QString chatId = newChat();
        std::unique_ptr<CloudApp> intruder = m_cloud->createApp(QStringLiteral("intruder"));
        const QString other = await(intruder->auth().signInAnonymously()).uid;
        // The second account owns a chat with the same id under its own user, so a rule that
        // merely looks for a chat of that id would let it in.
        await(intruder->documents().set(QStringLiteral("users/%1/chats/%2").arg(other, chatId),
                                        {{QStringLiteral("title"), QStringLiteral("same id")}}));
        const qint64 ms = Clock::instance().nowMs();
        // Occupies the names for this millisecond with index 0 and 1 in the layout that has no
        // user in its path.
        for (int i = 0; i < 2; ++i)
            await(intruder->storage().putData(QStringLiteral("ai_chats/%1/%2_%3.jpg").arg(chatId).arg(ms).arg(i), "x",
                                              QStringLiteral("image/jpeg")));

        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        const QString picked = m_data->file(QStringLiteral("photo.jpg"));
        QVERIFY(photo.save(picked, "JPEG"));
        const AiMessage message = await(m_service->addMessage(chatId, QString(), m_uid, QStringList{picked}));
        // The content stored by the other account is a single letter and cannot be decoded as an
        // image, so getting 64 x 48 back proves that the URL leads to the user's own photo.
        QCOMPARE(QImage::fromData(m_cloud->readDownloadUrl(message.imageUrls.first())).size(), QSize(64, 48));
    }

    // Which addresses in a message are the chat's own photos.
    void chatImagePaths_data()
    {
        // Every row is judged for user u1 and chat c1, and an empty path stands for a refusal. The
        // query part is dropped from an accepted path. In the escaping row %2E%2E decodes to "..",
        // so looking at the raw text would not be enough; the deeper row shows that a file has to
        // lie directly in the chat's folder.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("own photo") << "quillora-cloud://storage/users/u1/ai_chats/c1/5_0.jpg?token=t" << "users/u1/ai_chats/c1/5_0.jpg";
        QTest::newRow("earlier layout") << "quillora-cloud://storage/ai_chats/c1/5_0.jpg?token=t" << "ai_chats/c1/5_0.jpg";
        QTest::newRow("another chat") << "quillora-cloud://storage/users/u1/ai_chats/c2/5_0.jpg?token=t" << "";
        QTest::newRow("another account") << "quillora-cloud://storage/users/u2/ai_chats/c1/5_0.jpg?token=t" << "";
        QTest::newRow("escaping the folder") << "quillora-cloud://storage/users/u1/ai_chats/c1/%2E%2E/x.jpg" << "";
        QTest::newRow("deeper") << "quillora-cloud://storage/users/u1/ai_chats/c1/a/b.jpg" << "";
        QTest::newRow("another host") << "quillora-cloud://elsewhere/users/u1/ai_chats/c1/5_0.jpg" << "";
        QTest::newRow("web") << "https://example.org/users/u1/ai_chats/c1/5_0.jpg" << "";
        QTest::newRow("local file") << "file:///users/u1/ai_chats/c1/5_0.jpg" << "";
    }

    void chatImagePaths()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QCOMPARE(AiChatService::chatImagePath(url, QStringLiteral("u1"), QStringLiteral("c1")).value_or(QString()), path);
    }

    // A send that fails before its message is stored (after its photos were uploaded) leaves the
    // app's own photos in place for the retry and none of them in the cloud; once the message is
    // stored it stands, whatever becomes of the chat's summary, and the photos go.
    void aFailedSendLeavesNoPhotoInTheCloud_data()
    {
        // Names the write that is cut off, while the second column says whether the message has
        // been stored by then and therefore whether addMessage is to succeed.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("stored");
        QTest::newRow("message write") << "message" << false;
        QTest::newRow("chat update") << "chat" << true;
    }
    void aFailedSendLeavesNoPhotoInTheCloud()
    {
        QFETCH(QString, failing);
        QFETCH(bool, stored);
        const QString chatId = newChat();
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        // Both files lie in the temporary folder under cropped_ names, so they count as the app's
        // own and are removed once the message stands.
        const QStringList images{QDir(Paths::temporaryDir()).filePath(QStringLiteral("cropped_2.jpg")),
            QDir(Paths::temporaryDir()).filePath(QStringLiteral("cropped_3.jpg"))};
        for (const QString &shot : images)
            QVERIFY(photo.save(shot, "JPEG"));
        const QString photos = QStringLiteral("users/%1/ai_chats/%2/").arg(m_uid, chatId);
        const QString chatPath = QStringLiteral("users/%1/chats/%2").arg(m_uid, chatId);

        CloudFaults faults;
        // Limited to document calls, so the uploads succeed and there is something in storage to
        // take back when the message write fails.
        faults.services = CloudService::Documents;
        bool failed = false;
        faults.beforeCall = [&](const QStringList &paths) {
            // A message path begins with the chat's path, so the chat row compares the whole path;
            // a prefix test would also hit the message write.
            const bool target = failing == QLatin1String("message") ? paths.first().contains(QLatin1String("/messages"))
                                                                    : paths.first() == chatPath;
            // The flag makes the fault strike once. The retry below therefore succeeds without
            // removing the faults first.
            if (target && !failed) {
                failed = true;
                throw CloudException(CloudService::Documents, QStringLiteral("unavailable"), QStringLiteral("Cut off."));
            }
        };
        // Installed after newChat, since creating the chat writes the same document and would
        // otherwise use up the one failure.
        LocalCloudApp::from(*m_app)->setFaults(faults);
        if (stored) {
            const AiMessage message = await(m_service->addMessage(chatId, QStringLiteral("Two shots"), m_uid, images));
            // Without this the row would also pass if the fault had never struck, because the send
            // is expected to succeed here.
            QVERIFY(failed);
            QCOMPARE(message.imageUrls.size(), 2);
            QCOMPARE(m_cloud->storedObjects(photos).size(), 2);
            for (const QString &shot : images)
                QVERIFY(!QFile::exists(shot));
            return;
        }
        QVERIFY_THROWS_EXCEPTION(std::exception, await(m_service->addMessage(chatId, QStringLiteral("Two shots"), m_uid, images)));
        QCOMPARE(m_cloud->storedObjects(photos), QStringList());
        for (const QString &shot : images)
            QVERIFY2(QFile::exists(shot), "a photo went with the failed send");

        // The same files are sent again. Two stored objects, not four, show that the failed
        // attempt left nothing behind.
        const AiMessage message = await(m_service->addMessage(chatId, QStringLiteral("Two shots"), m_uid, images));
        QCOMPARE(message.imageUrls.size(), 2);
        QCOMPARE(m_cloud->storedObjects(photos).size(), 2);
        for (const QString &shot : images)
            QVERIFY(!QFile::exists(shot));
    }

    // The relay stamps its answer with the cloud's time; a phone whose clock runs ahead of the
    // cloud still sees the answer under the question.
    void answerStandsUnderTheQuestionWhateverThePhonesClock()
    {
        // Two days ahead is far more than any delay in the test. If the question were sorted by
        // the phone's time and the answer by the cloud's, the answer would come first and the
        // checks at the end would fail.
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime::currentDateTime().addDays(2)));
        const QString chatId = newChat(QStringLiteral("Clocks"));
        std::unique_ptr<AiMessageStream> stream = m_service->getChatMessages(m_uid, chatId);
        const QString question = QStringLiteral("Why do clocks drift?");
        const AiMessage sent = await(m_service->addMessage(chatId, question, m_uid));
        const std::optional<QString> noTool;
        const AiResponse response = await(m_service->generateAIResponse(chatId, question, noTool));
        QVERIFY(response.type != QLatin1String("error"));
        QTRY_COMPARE_WITH_TIMEOUT(stream->messages().size(), 2, 20000);
        QCOMPARE(stream->messages().at(0).id, sent.id);
        QCOMPARE(stream->messages().at(1).sender, QStringLiteral("ai"));
    }

    // Chats updated at the same moment are paged without a repeat or a gap.
    void chatPagesNeverRepeat()
    {
        // The pointer is kept to move the time later on, while setInstance takes ownership. It
        // must not be used after the clock is replaced.
        auto *clock = new FakeClock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        Clock::setInstance(std::unique_ptr<Clock>(clock));
        QSet<QString> created;
        for (int i = 0; i < 7; ++i) {
            // Chats 0 to 3 share 10:00 and chats 4 to 6 share 10:01, so four chats with equal
            // times have to be split over pages of three.
            if (i == 4)
                clock->advanceMs(60000);
            created.insert(newChat(QStringLiteral("chat %1").arg(i)));
        }
        QSet<QString> seen;
        std::optional<AiChatCursor> cursor;
        QList<AiChat> page;
        int pages = 0;
        // Seven chats come as 3, 3 and 1, and the empty fourth page ends the loop. The second page
        // stops among the chats of 10:00, so the time alone cannot tell the cursor where to go on.
        // The limit of 10 pages keeps a paging error from looping for ever.
        do {
            page = await(m_service->getUserChats(3, m_uid, cursor));
            for (const AiChat &chat : std::as_const(page)) {
                QVERIFY2(!seen.contains(*chat.id), "a chat came twice");
                seen.insert(*chat.id);
            }
            if (!page.isEmpty())
                cursor = AiChatCursor::after(page.last());
            ++pages;
        } while (!page.isEmpty() && pages < 10);
        // Comparing the whole sets finds a chat that was skipped; the check inside the loop finds
        // one that was repeated.
        QCOMPARE(seen, created);
        // Newest first: the first page starts with the three chats of the later minute.
        const QList<AiChat> first = await(m_service->getUserChats(3, m_uid));
        for (const AiChat &chat : first)
            QCOMPARE(chat.updatedAt.toDate(), QDateTime(QDate(2026, 3, 2), QTime(10, 1)));
    }

    // A blank event id finds nothing, and the spaces around " ev7 " are ignored, so it finds the
    // chat that was created for ev7.
    void chatOfAnEvent()
    {
        QVERIFY(!await(m_service->getChatForEvent(QStringLiteral("   "), m_uid)).has_value());
        const AiChat chat = await(m_service->createChat(QStringLiteral("Test"), m_uid, QStringLiteral("ev7")));
        const std::optional<AiChat> found = await(m_service->getChatForEvent(QStringLiteral(" ev7 "), m_uid));
        QVERIFY(found.has_value());
        QCOMPARE(found->id, chat.id);
    }

    // Messages are stored under their own paths below the chat, so the test looks for them
    // separately; a missing chat document alone would not prove that they are gone.
    void deletingAChatDeletesItsMessages()
    {
        const QString chatId = newChat();
        await(m_service->addMessage(chatId, QStringLiteral("one"), m_uid));
        await(m_service->addMessage(chatId, QStringLiteral("two"), m_uid));
        await(m_service->deleteChat(m_uid, chatId));
        const CloudQuerySnapshot left = await(m_app->documents().query(
            CloudQuery(QStringLiteral("users/%1/chats/%2/messages").arg(m_uid, chatId))));
        QVERIFY(left.documents.isEmpty());
        QVERIFY(!await(m_app->documents().get(QStringLiteral("users/%1/chats/%2").arg(m_uid, chatId))).exists);
    }
};

// Runs with an event loop but without a GUI: the awaited calls and the QTRY checks need the loop,
// and QImage works without a window system. The moc file is included below because the test class
// is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAiChatService)
#include "tst_ai_chat_service.moc"
