// The relay stand-in's refusals and its write switches, over HTTP on a free loopback port.

#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "relay_server.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {
const QString kKey = QStringLiteral("STANDIN_TESTKEY1");
}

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

    struct Reply {
        int status = 0;
        QJsonObject body;
    };

    Reply post(const QByteArray &body, const QString &key, const QString &token)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/chat").arg(m_port)));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("X-API-KEY", key.toUtf8());
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(m_network.post(request, body));
        await([](QNetworkReply *r) -> QCoro::Task<> { co_await qCoro(r).waitForFinished(); }(reply.get()));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }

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

    QList<CloudDocumentSnapshot> messages()
    {
        return await(m_app->documents().query(
                         CloudQuery(QStringLiteral("users/%1/chats/%2/messages").arg(m_uid, m_chatId))))
            .documents;
    }

private slots:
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

    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        const QString key = kind == 0 ? QStringLiteral("WRONGKEY_STANDIN") : kKey;
        const QString token = kind == 1 ? QString() : kind == 2 ? QStringLiteral("forged") : m_token;
        const QByteArray body = kind == 3 ? QByteArray("{chat")
            : kind == 4                   ? turn(m_chatId + QStringLiteral("/messages"))
            : kind == 5                   ? turn(QStringLiteral("nochat"))
                                          : turn(m_chatId);
        const Reply reply = post(body, key, token);
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.body.value(QStringLiteral("reply")).toString().isEmpty());
        QVERIFY(messages().isEmpty());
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
        const QList<CloudDocumentSnapshot> written = messages();
        QCOMPARE(written.size(), 1);
        const QVariantMap message = written.first().data;
        QCOMPARE(message.value(QStringLiteral("sender")).toString(), QStringLiteral("ai"));
        QCOMPARE(message.value(QStringLiteral("type")).toString(), type);
        const QString resultId = message.value(QStringLiteral("metadata")).toMap().value(QStringLiteral("relatedResultId")).toString();
        QCOMPARE(resultId.isEmpty(), tool.isEmpty());
        if (!resultId.isEmpty()) {
            const CloudDocumentSnapshot result = await(m_app->documents().get(
                QStringLiteral("users/%1/ai_results/%2").arg(m_uid, resultId)));
            QVERIFY(result.data.value(QStringLiteral("data")).toMap().size() > 0);
        }
    }

    void writeSwitches()
    {
        m_relay->switches().write = RelaySwitches::Write::Never;
        QCOMPARE(post(turn(m_chatId), kKey, m_token).status, 200);
        QVERIFY(messages().isEmpty());

        m_relay->switches().write = RelaySwitches::Write::AfterReply;
        QCOMPARE(post(turn(m_chatId), kKey, m_token).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(messages().size(), 1, 3000);
    }
};

QTEST_GUILESS_MAIN(TestRelayServer)
#include "tst_relay_server.moc"
