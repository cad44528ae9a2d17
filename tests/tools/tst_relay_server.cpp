// The relay stand-in's refusals and its write switches, over HTTP on a free loopback port.

#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "relay_server.h"
#include "services/ai/ai_relay_settings.h"

#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {
// The relay is built with this key in init(), so a request is accepted only when it sends the same
// one.
const QString kKey = QStringLiteral("STANDIN_TESTKEY1");
}

// Every test runs on its own cloud, user, chat and relay, made in init(). That is what lets a test
// take an empty or one-element messages() as proof of what the relay wrote during that test alone.
class TestRelayServer : public QObject {
    Q_OBJECT

    std::shared_ptr<LocalCloud> m_cloud;
    std::unique_ptr<CloudApp> m_app;
    std::unique_ptr<RelayServer> m_relay;
    QNetworkAccessManager m_network;
    QString m_uid;
    QString m_token;
    QString m_chatId;
    quint16 m_port = 0;

    // The status stays 0 when no HTTP answer came, and the body is empty when the answer was not a
    // JSON object.
    struct Reply {
        int status = 0;
        QJsonObject body;
    };

    // An empty token leaves the Authorization header out altogether, which is how the "no token"
    // case is made.
    Reply post(const QByteArray &body, const QString &key, const QString &token)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/chat").arg(m_port)));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("X-API-KEY", key.toUtf8());
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // The caller owns a reply from QNetworkAccessManager, hence the unique_ptr. It has to
        // outlive the await, because the coroutine works on the bare pointer.
        std::unique_ptr<QNetworkReply> reply(m_network.post(request, body));
        await([](QNetworkReply *r) -> QCoro::Task<> { co_await qCoro(r).waitForFinished(); }(reply.get()));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }

    // Builds a valid chat request with one user message. Without a tool the forced_tool field is
    // absent, not empty.
    QByteArray turn(const QString &chatId, const QString &tool = QString())
    {
        QJsonObject context{{QStringLiteral("language"), QStringLiteral("it")}};
        if (!tool.isEmpty())
            context.insert(QStringLiteral("forced_tool"), tool);
        return QJsonDocument(QJsonObject{
                                 {QStringLiteral("chat_id"), chatId},
                                 {QStringLiteral("messages"),
                                  QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                         {QStringLiteral("content"), QStringLiteral("Le frazioni")}}}},
                                 {QStringLiteral("image_urls"), QJsonArray()},
                                 {QStringLiteral("context"), context}})
            .toJson(QJsonDocument::Compact);
    }

    // Sends `head` (and nothing else) on a raw connection; the status of what comes back within
    // `waitMs` (a limit for a crowded machine: the answer ends the wait), 0 when nothing complete came.
    int rawStatus(const QByteArray &head, int waitMs = 30000)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        // -1 tells a connection that was never made from one that got no complete answer.
        if (!socket.waitForConnected(30000))
            return -1;
        socket.write(head);
        QByteArray answer;
        QElapsedTimer waited;
        waited.start();
        // The wait goes through qWait, which keeps the event loop turning, so that a server object
        // in this thread can take the connection and answer. Reading ends at the blank line that
        // closes the headers.
        while (!answer.contains("\r\n\r\n") && waited.elapsed() < waitMs) {
            QTest::qWait(20);
            answer += socket.readAll();
        }
        // The status follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 403 ..." gives 403.
        return answer.contains("\r\n\r\n") ? answer.mid(9, 3).toInt() : 0;
    }

    // Reads the chat's messages as the signed-in user, straight from the cloud and not through the
    // relay, so it shows what was really stored.
    QList<CloudDocumentSnapshot> messages()
    {
        return await(m_app->documents().query(
                         CloudQuery(QStringLiteral("users/%1/chats/%2/messages").arg(m_uid, m_chatId))))
            .documents;
    }

private slots:
    // The order matters: the uid from the sign-in is part of the chat's path, and the relay needs
    // the cloud to exist. Port 0 asks the system for a free port, so runs side by side do not
    // collide; a returned 0 means that listening failed.
    void init()
    {
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        m_cloud = LocalCloud::open(options);
        m_app = m_cloud->createApp(QStringLiteral("device"));
        m_uid = await(m_app->auth().signInAnonymously()).uid;
        m_token = await(m_app->auth().idToken(false));
        m_chatId = await(m_app->documents().add(QStringLiteral("users/%1/chats").arg(m_uid),
                                                {{QStringLiteral("userId"), m_uid}, {QStringLiteral("title"), QStringLiteral("t")}}));
        m_relay = std::make_unique<RelayServer>(m_cloud, kKey);
        m_port = m_relay->listenOnLoopback(0);
        QVERIFY(m_port != 0);
    }

    // Taken down in the reverse order of init(), so the relay and the app go before the cloud they
    // were made from.
    void cleanup()
    {
        m_relay.reset();
        m_app.reset();
        m_cloud.reset();
    }

    void refusals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong key") << 0 << 403;
        QTest::newRow("no token") << 1 << 401;
        QTest::newRow("forged token") << 2 << 401;
        QTest::newRow("not JSON") << 3 << 400;
        QTest::newRow("chat id with a slash") << 4 << 400;
        QTest::newRow("unknown chat") << 5 << 404;
    }

    // Each kind spoils one part of the request and leaves the others valid, so the status can only
    // come from that part. Kind 1, for example, sends the right key and a good body without a
    // token, and has to get 401.
    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        const QString key = kind == 0 ? QStringLiteral("WRONGKEY_STANDIN") : kKey;
        const QString token = kind == 1 ? QString() : kind == 2 ? QStringLiteral("forged") : m_token;
        // Kind 4 appends "/messages" to a real chat id, which would point to a path below the
        // chat; it is refused as malformed with 400, whereas an id that is well formed but unknown
        // gets 404.
        const QByteArray body = kind == 3 ? QByteArray("{chat")
            : kind == 4                   ? turn(m_chatId + QStringLiteral("/messages"))
            : kind == 5                   ? turn(QStringLiteral("nochat"))
                                          : turn(m_chatId);
        const Reply reply = post(body, key, token);
        QCOMPARE(reply.status, status);
        // A refusal too carries a text under reply, so a client has something to show.
        QVERIFY(!reply.body.value(QStringLiteral("reply")).toString().isEmpty());
        QVERIFY(messages().isEmpty());
    }

    // A request is judged on its headers: a wrong key, a missing or oversized length are refused
    // before any of the body is taken (the client here announces a huge body and sends none of it).
    void refusedOnTheHeaders_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        const QByteArray post = "POST /chat HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
        // 314572800 is 300 * 1024 * 1024. The key is judged before the length: the same announced
        // size gives 403 with the wrong key and 413 with the right one, and a chunked request
        // gives 403 without a key and 411 with it.
        QTest::newRow("wrong key, 300 MB announced")
            << post + "X-API-KEY: WRONGKEY_STANDIN\r\nContent-Length: 314572800\r\n\r\n" << 403;
        QTest::newRow("no key, chunked")
            << post + "Transfer-Encoding: chunked\r\n\r\n" << 403;
        QTest::newRow("right key, 300 MB announced")
            << post + "X-API-KEY: " + kKey.toUtf8() + "\r\nContent-Length: 314572800\r\n\r\n" << 413;
        QTest::newRow("right key, chunked")
            << post + "X-API-KEY: " + kKey.toUtf8() + "\r\nTransfer-Encoding: chunked\r\n\r\n" << 411;
        // These headers never reach their closing blank line, so the limit has to act while they
        // are still coming in; waiting for their end would leave the request without an answer.
        QTest::newRow("endless headers") << post + QByteArray(RelayServer::kMaxHeaderBytes + 10, 'a') << 431;
    }

    void refusedOnTheHeaders()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QCOMPARE(rawStatus(head), status);
        QVERIFY(messages().isEmpty());
    }

    // The stand-in proves it knows its key for a client's nonce, bound to the port it was reached
    // on; it never sends the key itself.
    void provesItKnowsTheKey()
    {
        // 32 bytes in hex make a nonce of 64 characters.
        const QByteArray nonce = QByteArray(32, 'a').toHex();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(30000));
        socket.write("GET /verify HTTP/1.1\r\nHost: x\r\nX-Relay-Nonce: " + nonce + "\r\n\r\n");
        QByteArray answer;
        // The expression runs anew on each try and adds what has arrived since, so an answer in
        // several pieces is gathered whole. The closing brace marks the end of the JSON body.
        QTRY_VERIFY((answer += socket.readAll()).contains("}"));
        QVERIFY(answer.startsWith("HTTP/1.1 200"));
        QVERIFY(!answer.contains(kKey.toUtf8()));
        const QJsonObject body = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(body.value(QStringLiteral("proof")).toString().toLatin1(), AiRelaySettings::standInProof(kKey, nonce, m_port));
        // The next port gives another proof for the same key and nonce, so a proof made for one
        // port does not fit a relay on another.
        QVERIFY(AiRelaySettings::standInProof(kKey, nonce, m_port + 1) != AiRelaySettings::standInProof(kKey, nonce, m_port));
        QCOMPARE(rawStatus("GET /verify HTTP/1.1\r\nX-Relay-Nonce: short\r\n\r\n"), 400);
    }

    // Each tool gives its kind of message; a document is an AI result the message refers to.
    void answersByTool_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("replyKey");
        QTest::newRow("plain") << "" << "text" << "";
        QTest::newRow("summary") << "create_summary" << "summary" << "";
        QTest::newRow("materials") << "create_learning_materials" << "flashcards" << "learning_materials";
        QTest::newRow("exercise") << "solve_exercise" << "exercise" << "exercise_solution";
    }

    void answersByTool()
    {
        QFETCH(QString, tool);
        QFETCH(QString, type);
        QFETCH(QString, replyKey);
        const Reply reply = post(turn(m_chatId, tool), kKey, m_token);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.body.value(QStringLiteral("reply")).isString());
        if (!replyKey.isEmpty())
            QVERIFY(reply.body.value(replyKey).isObject());
        // Counted right after the reply with no waiting, so by default the message has to be
        // stored before the reply goes out.
        const QList<CloudDocumentSnapshot> written = messages();
        QCOMPARE(written.size(), 1);
        const QVariantMap message = written.first().data;
        QCOMPARE(message.value(QStringLiteral("sender")).toString(), QStringLiteral("ai"));
        QCOMPARE(message.value(QStringLiteral("type")).toString(), type);
        const QString resultId = message.value(QStringLiteral("metadata")).toMap().value(QStringLiteral("relatedResultId")).toString();
        // Only a turn with a tool refers to a result: the plain one must have no id, the other
        // three must have one that leads to a document with data in it.
        QCOMPARE(resultId.isEmpty(), tool.isEmpty());
        if (!resultId.isEmpty()) {
            const CloudDocumentSnapshot result = await(m_app->documents().get(
                QStringLiteral("users/%1/ai_results/%2").arg(m_uid, resultId)));
            QVERIFY(result.data.value(QStringLiteral("data")).toMap().size() > 0);
        }
    }

    // Both turns go to the same chat, so the final count of 1 also shows that the first turn left
    // nothing behind later on.
    void writeSwitches()
    {
        m_relay->switches().write = RelaySwitches::Write::Never;
        QCOMPARE(post(turn(m_chatId), kKey, m_token).status, 200);
        QVERIFY(messages().isEmpty());

        m_relay->switches().write = RelaySwitches::Write::AfterReply;
        QCOMPARE(post(turn(m_chatId), kKey, m_token).status, 200);
        // With this setting the reply may arrive before the message is stored, so the count is
        // awaited instead of read once.
        QTRY_COMPARE_WITH_TIMEOUT(messages().size(), 1, 20000);
    }
};

QTEST_GUILESS_MAIN(TestRelayServer)
#include "tst_relay_server.moc"
