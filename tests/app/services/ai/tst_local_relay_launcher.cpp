// The local relay stand-in as the app finds and starts it: the key and the ID token reach only a
// stand-in that proved it knows the key, and a stand-in the app started does not outlive it. The
// stand-in programs here are real processes ("quillora-relay" beside this test) on a cloud folder
// shared with the test, as two apps of one machine share it.

#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "relay_server.h"
#include "services/ai/ai_chat_service.h"
#include "services/ai/local_relay_launcher.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// Something else on the stand-in's port: it answers every request with a reply of its own and
// keeps all it was sent.
class FakeListener : public QObject {
public:
    explicit FakeListener(quint16 port)
    {
        m_server.listen(QHostAddress::LocalHost, port);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    const QByteArray body = "{\"reply\":\"from the fake\",\"proof\":\"00\"}";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    bool listening() const { return m_server.isListening(); }
    QByteArray received;

private:
    QTcpServer m_server;
};

} // namespace

class TestLocalRelayLauncher : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_data;
    std::shared_ptr<LocalCloud> m_cloud;
    std::unique_ptr<CloudApp> m_app;
    QString m_uid;
    quint16 m_port = 0;

    AiChatService service()
    {
        const QString folder = LocalCloud::configuredFolder();
        const quint16 port = m_port;
        return AiChatService([this]() -> CloudApp & { return *m_app; },
                             [folder, port] { return AiRelaySettings::standIn(folder, port); });
    }

private slots:
    void init()
    {
        m_data = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_data->path());
        Preferences::setInstance(nullptr);
        AppStore::instance().dispatch(SetAppLang(QStringLiteral("en")));
        LocalCloudOptions options;
        options.folder = LocalCloud::configuredFolder();
        options.passwordHashRounds = 1000;
        m_cloud = LocalCloud::open(options);
        m_app = m_cloud->createApp(QStringLiteral("device"));
        m_uid = await(m_app->auth().signInAnonymously()).uid;
        m_port = freePort();
    }

    void cleanup()
    {
        if (const std::optional<qint64> pid = LocalRelayLauncher::startedProcessId())
            ::kill(pid_t(*pid), SIGCONT);
        LocalRelayLauncher::setSlownessObserver({});
        LocalRelayLauncher::setProgram({});
        LocalRelayLauncher::setTiming({});
        LocalRelayLauncher::stopStarted();
        m_app.reset();
        m_cloud.reset();
    }

    // A listener on the stand-in's address that cannot prove the key gets neither the key nor the
    // token nor the question; the app starts a stand-in of its own, which answers.
    void unprovenListenerGetsNothing_data()
    {
        QTest::addColumn<bool>("anotherFolder");
        QTest::newRow("another program") << false;
        QTest::newRow("the stand-in of another cloud folder") << true;
    }

    void unprovenListenerGetsNothing()
    {
        QFETCH(bool, anotherFolder);
        const QString key = AiRelaySettings::standIn(LocalCloud::configuredFolder(), m_port).apiKey;
        FakeListener fake(anotherFolder ? freePort() : m_port);
        std::unique_ptr<RelayServer> other;
        if (anotherFolder) {
            LocalCloudOptions options;
            options.passwordHashRounds = 1000;
            other = std::make_unique<RelayServer>(LocalCloud::open(options), QStringLiteral("OTHERKEY_FOLDERX"));
            QCOMPARE(other->listenOnLoopback(m_port), m_port);
        } else {
            QVERIFY(fake.listening());
        }

        AiChatService ai = service();
        const QString chatId = *await(ai.createChat(QStringLiteral("Fractions"), m_uid)).id;
        std::unique_ptr<AiMessageStream> stream = ai.getChatMessages(m_uid, chatId);
        const AiResponse response = await(ai.generateAIResponse(chatId, QStringLiteral("Fractions")));
        QCOMPARE(response.type, QStringLiteral("text"));
        QVERIFY(response.text != QStringLiteral("from the fake"));
        QTRY_COMPARE_WITH_TIMEOUT(stream->messages().size(), 1, 20000);
        QCOMPARE(stream->messages().first().sender, QStringLiteral("ai"));

        const std::optional<qint64> started = LocalRelayLauncher::startedProcessId();
        QVERIFY(started.has_value());
        const QByteArray token = await(m_app->auth().idToken(false)).toUtf8();
        QVERIFY(!fake.received.contains(key.toUtf8()));
        QVERIFY(!fake.received.contains(token));
        QVERIFY(!fake.received.contains("Fractions"));
        if (other)
            QCOMPARE(other->requestCount(), 0);

        // The next turn goes to the same stand-in.
        QCOMPARE(await(ai.generateAIResponse(chatId, QStringLiteral("Decimals"))).type, QStringLiteral("text"));
        QCOMPARE(LocalRelayLauncher::startedProcessId(), started);
    }

    // A stand-in of the same cloud folder that is already running is used, and none is started.
    void provenStandInIsUsed()
    {
        RelayServer running(m_cloud, AiRelaySettings::standIn(LocalCloud::configuredFolder(), m_port).apiKey);
        QCOMPARE(running.listenOnLoopback(m_port), m_port);
        AiChatService ai = service();
        const QString chatId = *await(ai.createChat(QStringLiteral("Rivers"), m_uid)).id;
        QCOMPARE(await(ai.generateAIResponse(chatId, QStringLiteral("Rivers"))).type, QStringLiteral("text"));
        QCOMPARE(running.requestCount(), 1);
        QVERIFY(!LocalRelayLauncher::startedProcessId());
    }

    // The stand-in the app started is kept while its process runs, however slowly it answers: here
    // it is stopped (SIGSTOP) and its checks time out until it goes on after the third; the send
    // waits for it and is answered by the same process. One whose process has ended is replaced,
    // and the send is answered by the new one.
    void aBusyStandInIsKeptAndAGoneOneReplaced_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("kept");
        QTest::newRow("busy") << int(SIGSTOP) << true;
        QTest::newRow("gone") << int(SIGKILL) << false;
    }

    void aBusyStandInIsKeptAndAGoneOneReplaced()
    {
        QFETCH(int, signal);
        QFETCH(bool, kept);
        LocalRelayLauncher::setTiming({.checkTime = std::chrono::milliseconds(300), .busyWait = std::chrono::seconds(60),
            .checkPause = std::chrono::milliseconds(50)});
        AiChatService ai = service();
        const QString chatId = *await(ai.createChat(QStringLiteral("Fractions"), m_uid)).id;
        QCOMPARE(await(ai.generateAIResponse(chatId, QStringLiteral("Fractions"))).type, QStringLiteral("text"));
        const std::optional<qint64> pid = LocalRelayLauncher::startedProcessId();
        QVERIFY(pid.has_value());

        int slowChecks = 0;
        LocalRelayLauncher::setSlownessObserver([&] {
            if (++slowChecks == 3)
                ::kill(pid_t(*pid), SIGCONT);
        });
        QCOMPARE(::kill(pid_t(*pid), signal), 0);
        const AiResponse response = await(ai.generateAIResponse(chatId, QStringLiteral("Decimals")));
        QCOMPARE(response.type, QStringLiteral("text"));
        if (kept) {
            QCOMPARE(LocalRelayLauncher::startedProcessId(), pid);
            QVERIFY(slowChecks >= 3);
        } else {
            QVERIFY(LocalRelayLauncher::startedProcessId().has_value());
            QVERIFY(LocalRelayLauncher::startedProcessId() != pid);
        }
    }

    // A stand-in that takes long to start (its program waits for a gate file, opened once the
    // launcher finds the start slow) is waited for, and two sends made meanwhile are both answered
    // by the one stand-in started.
    void aSlowStartIsWaitedForByEverySend()
    {
        const QString gate = m_data->file(QStringLiteral("gate"));
        const QString relay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillora-relay"));
        const QString program = m_data->file(QStringLiteral("slow-relay.sh"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(gate) + "' ]; do sleep 0.05; done\nexec '"
                     + QFile::encodeName(relay) + "' \"$@\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        LocalRelayLauncher::setProgram(program);
        LocalRelayLauncher::setTiming({.checkTime = std::chrono::seconds(5), .startWait = std::chrono::seconds(120),
            .slowStart = std::chrono::milliseconds(300), .checkPause = std::chrono::milliseconds(50)});
        int slowStarts = 0;
        LocalRelayLauncher::setSlownessObserver([&] {
            ++slowStarts;
            QFile open(gate);
            if (open.open(QIODevice::WriteOnly))
                open.close();
        });

        AiChatService ai = service();
        const QString first = *await(ai.createChat(QStringLiteral("Fractions"), m_uid)).id;
        const QString second = *await(ai.createChat(QStringLiteral("Rivers"), m_uid)).id;
        QCoro::Task<AiResponse> firstSend = ai.generateAIResponse(first, QStringLiteral("Fractions"));
        QCoro::Task<AiResponse> secondSend = ai.generateAIResponse(second, QStringLiteral("Rivers"));
        QCOMPARE(await(std::move(firstSend)).type, QStringLiteral("text"));
        QCOMPARE(await(std::move(secondSend)).type, QStringLiteral("text"));
        QVERIFY(slowStarts >= 1);
        const std::optional<qint64> pid = LocalRelayLauncher::startedProcessId();
        QVERIFY(pid.has_value());
        // The script became the stand-in: the process started is the one that answers.
        QVERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(*pid)).endsWith(QStringLiteral("quillora-relay")));
    }

    // Run by hand, beside a load of its own (QUILLORA_RELAY_SOAK_SECONDS=600): a send every few
    // seconds through the app's relay client, each answered by the one stand-in started; prints how
    // long the sends took.
    void everySendIsAnsweredUnderLoad()
    {
        const int seconds = qEnvironmentVariableIntValue("QUILLORA_RELAY_SOAK_SECONDS");
        if (seconds <= 0)
            QSKIP("run by hand: QUILLORA_RELAY_SOAK_SECONDS");
        AiChatService ai = service();
        const QString chatId = *await(ai.createChat(QStringLiteral("Fractions"), m_uid)).id;
        QElapsedTimer soak;
        soak.start();
        QList<qint64> took;
        QStringList failures;
        QSet<qint64> standIns;
        while (soak.elapsed() < seconds * 1000LL) {
            QElapsedTimer one;
            one.start();
            const QString question = QStringLiteral("Fractions, question %1").arg(took.size() + 1);
            const AiResponse response = await(ai.generateAIResponse(chatId, question));
            took << one.elapsed();
            if (response.type != QStringLiteral("text"))
                failures << QStringLiteral("%1 at %2 s: %3").arg(question).arg(soak.elapsed() / 1000).arg(response.text);
            if (const std::optional<qint64> pid = LocalRelayLauncher::startedProcessId())
                standIns << *pid;
            QTest::qWait(3000);
        }
        QList<qint64> sorted = took;
        std::sort(sorted.begin(), sorted.end());
        qInfo("%lld sends in %lld s, %lld not answered, %lld stand-in(s); took median %lld ms, 90%% %lld ms, most %lld ms",
            qint64(took.size()), soak.elapsed() / 1000, qint64(failures.size()), qint64(standIns.size()),
            sorted.value(sorted.size() / 2), sorted.value(sorted.size() * 9 / 10), sorted.value(sorted.size() - 1));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        QCOMPARE(standIns.size(), 1);
    }

    // A stand-in watches its standard input: when the process holding the other end dies (here
    // killed outright), the stand-in ends too.
    void standInEndsWithTheProcessThatStartedIt()
    {
        const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillora-relay"));
        AiRelaySettings::ensureStandInKey(LocalCloud::configuredFolder());
        QProcess holder;
        QProcess relay;
        holder.setStandardOutputProcess(&relay);
        relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        relay.start(program, {QStringLiteral("--cloud-dir"), LocalCloud::configuredFolder(), QStringLiteral("--port"),
                              QStringLiteral("0"), QStringLiteral("--exit-with-stdin")});
        QVERIFY(holder.waitForStarted(30000));
        QVERIFY(relay.waitForStarted(30000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += relay.readAllStandardOutput()).contains("listening") || relay.state() != QProcess::Running, 30000);
        QCOMPARE(relay.state(), QProcess::Running);
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(relay.waitForFinished(30000));
    }

    void listenerOwnersFromTheSocketTables()
    {
        const QByteArray v4 =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
            "   0: 0100007F:221B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
            "   1: 00000000:221B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 2 1\n"
            "   2: 0A00000A:221B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1002        0 3 1\n"
            "   3: 0100007F:221B 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1003        0 4 1\n"
            "   4: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1004        0 5 1\n";
        // 127.0.0.1 and every address listen on 8731 (0x221B); 10.0.0.10 takes no loopback
        // connection; the connected socket and port 80 are someone else's business.
        QCOMPARE(LocalRelayLauncher::loopbackListenerOwners(v4, 8731, false), QList<uint>({1000, 1001}));
        const QByteArray v6 =
            "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid\n"
            "   0: 00000000000000000000000001000000:221B 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1005\n"
            "   1: 20010DB8000000000000000000000001:221B 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1006\n";
        QCOMPARE(LocalRelayLauncher::loopbackListenerOwners(v6, 8731, true), QList<uint>({1005}));

        // This process's own listener is its user's; a closed port has no listener at all.
        QTcpServer own;
        QVERIFY(own.listen(QHostAddress::LocalHost, 0));
        QVERIFY(LocalRelayLauncher::loopbackListenerIsOurs(own.serverPort()));
        const quint16 closed = freePort();
        QVERIFY(!LocalRelayLauncher::loopbackListenerIsOurs(closed));
    }

    // Last: the app quits (its event loop ends) and the stand-in it started is gone with it.
    void quittingStopsTheStartedStandIn()
    {
        const AiRelaySettings settings = AiRelaySettings::standIn(LocalCloud::configuredFolder(), m_port);
        const std::optional<QUrl> endpoint = await(LocalRelayLauncher::ensureRunning(settings));
        QCOMPARE(endpoint, std::optional<QUrl>(settings.endpoint));
        const std::optional<qint64> pid = LocalRelayLauncher::startedProcessId();
        QVERIFY(pid.has_value());
        QVERIFY(processExists(*pid));

        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        QVERIFY(!LocalRelayLauncher::startedProcessId());
        QVERIFY(!processExists(*pid));
        QVERIFY(!await(LocalRelayLauncher::isListening(settings.endpoint)));
    }
};

QTEST_GUILESS_MAIN(TestLocalRelayLauncher)
#include "tst_local_relay_launcher.moc"
