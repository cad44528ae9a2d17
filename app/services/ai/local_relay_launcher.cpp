#include "services/ai/local_relay_launcher.h"

#include "platform/cloud/local/local_cloud.h"

#include <QCoreApplication>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcRelayLauncher, "quillora.ai.relay_launcher")

using quillora::platform::LocalCloud;

namespace {

constexpr qsizetype kMaxVerifyAnswer = 8 * 1024;
// Checks of a running stand-in this process started that fail, other than by timing out, one after
// the other before it is taken for gone.
constexpr int kFailuresInARow = 3;

struct Seams {
    LocalRelayLauncher::Timing timing;
    QString program;
    std::function<void()> slownessObserver;
};

Seams &seams()
{
    static Seams all;
    return all;
}

void noticeSlowness()
{
    if (seams().slownessObserver)
        seams().slownessObserver();
}

QCoro::Task<> idle(std::chrono::milliseconds time)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(time);
    co_await timer;
}

// The stand-in this process started.
struct StartedStandIn {
    QProcess *process = nullptr;
    QUrl endpoint;
    QString apiKey;
    bool quitHooked = false;
    bool starting = false;
};

StartedStandIn &started()
{
    static StartedStandIn standIn;
    return standIn;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// The body of a complete "200" answer, none otherwise.
std::optional<QByteArray> okBody(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0 || !(answer.startsWith("HTTP/1.1 200 ") || answer.startsWith("HTTP/1.0 200 ")))
        return std::nullopt;
    return answer.mid(end + 4);
}

// Starts a stand-in for the cloud folder on `port` (0: any free one) and reads the port it took.
QCoro::Task<std::optional<QUrl>> startStandIn(quint16 port)
{
    const QString program = seams().program.isEmpty()
        ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillora-relay"))
        : seams().program;
    if (!QFileInfo(program).isExecutable()) {
        qCWarning(lcRelayLauncher).noquote() << "Relay locale non trovato: " + program;
        co_return std::nullopt;
    }
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments({QStringLiteral("--cloud-dir"), LocalCloud::configuredFolder(), QStringLiteral("--port"),
                           QString::number(port), QStringLiteral("--exit-with-stdin")});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QIODevice::ReadWrite);
    // A start on a busy phone or a crowded machine may take long: it is waited for while the
    // program runs (the wait ends at once when it exits), up to a generous cap.
    const std::chrono::milliseconds startWait = seams().timing.startWait;
    const bool running = co_await qCoro(process).waitForStarted(startWait);
    QElapsedTimer waited;
    waited.start();
    bool toldSlow = false;
    std::optional<quint16> bound;
    while (running && !bound && waited.elapsed() < startWait.count()) {
        if (!toldSlow && waited.elapsed() >= seams().timing.slowStart.count()) {
            toldSlow = true;
            qCInfo(lcRelayLauncher).noquote()
                << QStringLiteral("Il relay locale non è ancora pronto dopo %1 s: attendo").arg(waited.elapsed() / 1000);
            noticeSlowness();
        }
        if (process->canReadLine()) {
            // "quillora-relay listening on 127.0.0.1:PORT"
            const QByteArray line = process->readLine().trimmed();
            const qsizetype colon = line.lastIndexOf(':');
            bool numeric = false;
            const uint value = colon > 0 ? line.mid(colon + 1).toUInt(&numeric) : 0;
            if (line.startsWith("quillora-relay listening on ") && numeric && value > 0 && value <= 65535)
                bound = quint16(value);
            continue;
        }
        if (process->state() != QProcess::Running)
            break;
        // Woken at least when the start is to be told slow.
        const qint64 until = toldSlow ? startWait.count() : std::min<qint64>(startWait.count(), seams().timing.slowStart.count());
        const std::chrono::milliseconds left(std::max<qint64>(1, until - waited.elapsed()));
        co_await qCoro(process).waitForReadyRead(left);
    }
    if (!bound) {
        qCWarning(lcRelayLauncher) << "Avvio del relay locale non riuscito";
        process->closeWriteChannel();
        process->kill();
        process->waitForFinished(1000);
        delete process;
        co_return std::nullopt;
    }
    // Only its first line was wanted; nothing it prints later may fill the pipe.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    StartedStandIn &standIn = started();
    standIn.process = process;
    standIn.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(*bound));
    if (!standIn.quitHooked && QCoreApplication::instance()) {
        standIn.quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { LocalRelayLauncher::stopStarted(); });
    }
    qCInfo(lcRelayLauncher).noquote() << QStringLiteral("Relay locale avviato sulla porta %1").arg(*bound);
    // A copy made here: this compiler moves from a member named in co_return, which would empty
    // the address kept for the next request.
    std::optional<QUrl> result = standIn.endpoint;
    co_return result;
}

} // namespace

QCoro::Task<bool> LocalRelayLauncher::isListening(QUrl endpoint)
{
    QTcpSocket socket;
    socket.connectToHost(endpoint.host(), quint16(endpoint.port(80)));
    const std::chrono::milliseconds connectTime(500);
    const bool connected = co_await qCoro(socket).waitForConnected(connectTime);
    socket.abort();
    co_return connected;
}

namespace {

enum class Check {
    // The listener answered the nonce with the proof for the key.
    Proven,
    // No whole answer within the check's time: a listener that is busy, or one that hangs.
    TimedOut,
    // Nothing listens, the connection ended without a whole answer, or the answer was no proof.
    Failed,
};

QCoro::Task<Check> check(QUrl endpoint, QString apiKey)
{
    QByteArray nonceBytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonceBytes.data()), nonceBytes.size() / 4);
    const QByteArray nonce = nonceBytes.toHex();
    const quint16 port = quint16(endpoint.port(80));
    const qint64 checkTime = seams().timing.checkTime.count();
    QElapsedTimer waited;
    waited.start();

    QTcpSocket socket;
    socket.connectToHost(endpoint.host(), port);
    const std::chrono::milliseconds connectTime(checkTime);
    if (!co_await qCoro(socket).waitForConnected(connectTime)) {
        // A refused connection is told at once; one still on its way is a busy machine.
        const bool refused = socket.state() == QAbstractSocket::UnconnectedState;
        socket.abort();
        co_return refused ? Check::Failed : Check::TimedOut;
    }
    // Nothing secret goes out: the nonce is fresh and the answer is checked here.
    socket.write("GET /verify HTTP/1.1\r\nHost: " + endpoint.host().toUtf8() + ':' + QByteArray::number(port)
                 + "\r\nX-Relay-Nonce: " + nonce + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    bool ended = false;
    while (waited.elapsed() < checkTime) {
        answer += socket.read(kMaxVerifyAnswer + 1 - answer.size());
        if (answer.size() > kMaxVerifyAnswer)
            co_return Check::Failed;
        if (socket.bytesAvailable() > 0)
            continue;
        if (socket.state() != QAbstractSocket::ConnectedState) {
            ended = true;
            break;
        }
        const std::chrono::milliseconds left(std::max<qint64>(1, checkTime - waited.elapsed()));
        co_await qCoro(socket).waitForReadyRead(left);
    }
    socket.abort();
    const std::optional<QByteArray> body = okBody(answer);
    const QByteArray proof = body ? QJsonDocument::fromJson(*body).object().value(QStringLiteral("proof")).toString().toLatin1()
                                  : QByteArray();
    if (sameBytes(proof, AiRelaySettings::standInProof(apiKey, nonce, port)))
        co_return Check::Proven;
    // An answer cut off by the time is no wrong answer.
    co_return ended ? Check::Failed : Check::TimedOut;
}

enum class Health {
    // It proved the key.
    Answers,
    // Its process runs but every check timed out or failed within the wait: kept, asked again
    // by the next request.
    Busy,
    // Its process ended, or its checks failed (not by timing out) several times in a row.
    Gone,
};

// Checks the stand-in this process started until it proves the key, while its process runs: a
// check that times out is tried again, up to the busy wait.
QCoro::Task<Health> checkStarted(QString apiKey)
{
    QElapsedTimer waited;
    waited.start();
    int failures = 0;
    bool toldSlow = false;
    for (;;) {
        const StartedStandIn &standIn = started();
        if (!standIn.process || standIn.process->state() != QProcess::Running) {
            qCWarning(lcRelayLauncher) << "Il relay locale si è chiuso";
            co_return Health::Gone;
        }
        const QUrl endpoint = standIn.endpoint;
        const Check result = co_await check(endpoint, apiKey);
        if (result == Check::Proven)
            co_return Health::Answers;
        if (result == Check::Failed) {
            if (++failures >= kFailuresInARow) {
                qCWarning(lcRelayLauncher).noquote()
                    << QStringLiteral("Il relay locale non ha dato la prova della chiave %1 volte di seguito").arg(failures);
                co_return Health::Gone;
            }
        } else {
            failures = 0;
            noticeSlowness();
            if (!toldSlow) {
                toldSlow = true;
                qCInfo(lcRelayLauncher) << "Il relay locale risponde lentamente: attendo";
            }
        }
        if (waited.elapsed() >= seams().timing.busyWait.count()) {
            qCWarning(lcRelayLauncher).noquote()
                << QStringLiteral("Il relay locale non ha risposto in %1 s: resta avviato, riprovo alla prossima richiesta")
                       .arg(waited.elapsed() / 1000);
            co_return Health::Busy;
        }
        const std::chrono::milliseconds between = seams().timing.checkPause;
        co_await idle(between);
    }
}

// Waits while another request starts a stand-in; the start itself ends within its own wait.
QCoro::Task<> waitForStart()
{
    QElapsedTimer waited;
    waited.start();
    const qint64 cap = 2 * seams().timing.startWait.count() + 30000;
    while (started().starting && waited.elapsed() < cap) {
        const std::chrono::milliseconds tick(50);
        co_await idle(tick);
    }
}

} // namespace

QCoro::Task<bool> LocalRelayLauncher::verify(QUrl endpoint, QString apiKey)
{
    const Check result = co_await check(endpoint, apiKey);
    co_return result == Check::Proven;
}

QCoro::Task<std::optional<QUrl>> LocalRelayLauncher::ensureRunning(AiRelaySettings settings)
{
    if (!settings.localStandIn)
        co_return settings.endpoint;
    if (settings.apiKey.isEmpty())
        co_return std::nullopt;
    // Another request may be starting a stand-in whenever this one waits: it then looks again.
    for (int round = 0; round < 4; ++round) {
        co_await waitForStart();
        StartedStandIn &standIn = started();
        if (standIn.process && standIn.apiKey == settings.apiKey) {
            const QString key = settings.apiKey;
            const Health health = co_await checkStarted(key);
            if (health == Health::Answers) {
                const QUrl own = started().endpoint;
                co_return own;
            }
            if (health == Health::Busy)
                co_return std::nullopt;
            if (started().starting)
                continue;
        }
        const bool listening = co_await isListening(settings.endpoint);
        if (listening && co_await verify(settings.endpoint, settings.apiKey))
            co_return settings.endpoint;
        if (started().starting)
            continue;
        if (listening)
            qCWarning(lcRelayLauncher).noquote()
                << QStringLiteral("Sulla porta %1 risponde un servizio che non conosce la chiave del relay locale "
                                  "(un altro programma, o il relay di un'altra cartella cloud): non riceve nulla, "
                                  "avvio un relay locale su un'altra porta")
                       .arg(settings.endpoint.port());

        started().starting = true;
        stopStarted();
        const quint16 port = listening ? 0 : quint16(settings.endpoint.port());
        std::optional<QUrl> endpoint = co_await startStandIn(port);
        // Taken in the meantime: any free port then.
        if (!endpoint && port != 0) {
            const quint16 anyPort = 0;
            endpoint = co_await startStandIn(anyPort);
        }
        if (!endpoint) {
            started().starting = false;
            co_return std::nullopt;
        }
        started().apiKey = settings.apiKey;
        // Checked while the requests that came meanwhile still wait: they get it once it proved
        // the key.
        const QString key = settings.apiKey;
        const Health health = co_await checkStarted(key);
        started().starting = false;
        if (health == Health::Answers) {
            const QUrl ours = *endpoint;
            co_return ours;
        }
        if (health == Health::Gone) {
            qCWarning(lcRelayLauncher) << "Il relay locale avviato non conosce la chiave: fermato";
            stopStarted();
        }
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

void LocalRelayLauncher::setTiming(const Timing &timing)
{
    seams().timing = timing;
}

LocalRelayLauncher::Timing LocalRelayLauncher::timing()
{
    return seams().timing;
}

void LocalRelayLauncher::setProgram(const QString &program)
{
    seams().program = program;
}

void LocalRelayLauncher::setSlownessObserver(std::function<void()> observer)
{
    seams().slownessObserver = std::move(observer);
}

QList<uint> LocalRelayLauncher::loopbackListenerOwners(const QByteArray &table, quint16 port, bool v6)
{
    // Each line: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...",
    // addresses in hex as the kernel stores them, state 0A = listening.
    QList<uint> owners;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8 || fields.at(3) != "0A")
            continue;
        const QList<QByteArray> local = fields.at(1).split(':');
        bool numeric = false;
        if (local.size() != 2 || local.at(1).toUInt(&numeric, 16) != port || !numeric)
            continue;
        const QByteArray address = local.at(0).toUpper();
        // 127.0.0.0/8 (the first octet is the last byte), every address, ::1, and 127.x mapped to v6.
        const bool takesLoopback = v6
            ? (address == "00000000000000000000000001000000" || address == "00000000000000000000000000000000"
               || (address.startsWith("0000000000000000FFFF0000") && address.endsWith("7F")))
            : (address.endsWith("7F") || address == "00000000");
        if (!takesLoopback)
            continue;
        const uint uid = fields.at(7).toUInt(&numeric);
        if (numeric)
            owners.append(uid);
    }
    return owners;
}

bool LocalRelayLauncher::loopbackListenerIsOurs(quint16 port)
{
    QList<uint> owners;
    for (const auto &[path, v6] : {std::pair{"/proc/net/tcp", false}, std::pair{"/proc/net/tcp6", true}}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            owners += loopbackListenerOwners(file.readAll(), port, v6);
    }
    const uint self = ::geteuid();
    return !owners.isEmpty() && std::all_of(owners.cbegin(), owners.cend(), [self](uint uid) { return uid == self; });
}

std::optional<qint64> LocalRelayLauncher::startedProcessId()
{
    const StartedStandIn &standIn = started();
    if (!standIn.process || standIn.process->state() != QProcess::Running)
        return std::nullopt;
    return standIn.process->processId();
}

void LocalRelayLauncher::stopStarted()
{
    StartedStandIn &standIn = started();
    QProcess *process = standIn.process;
    if (!process)
        return;
    standIn.process = nullptr;
    standIn.endpoint.clear();
    standIn.apiKey.clear();
    // Its standard input closing ends it; a stand-in that does not end is made to.
    process->closeWriteChannel();
    if (!process->waitForFinished(2000)) {
        process->terminate();
        if (!process->waitForFinished(1000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
    delete process;
    qCInfo(lcRelayLauncher) << "Relay locale fermato";
}
