#include "services/ai/local_relay_launcher.h"

#include "platform/cloud/local/local_cloud.h"

#include <QCoreApplication>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcRelayLauncher, "quillora.ai.relay_launcher")

using quillora::platform::LocalCloud;

QCoro::Task<bool> LocalRelayLauncher::isListening(QUrl endpoint)
{
    QTcpSocket socket;
    socket.connectToHost(endpoint.host(), quint16(endpoint.port(80)));
    const bool connected = co_await qCoro(socket).waitForConnected(std::chrono::milliseconds(500));
    socket.abort();
    co_return connected;
}

QCoro::Task<> LocalRelayLauncher::ensureRunning(AiRelaySettings settings)
{
    if (!settings.localStandIn || co_await isListening(settings.endpoint))
        co_return;
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillora-relay"));
    if (!QFileInfo(program).isExecutable()) {
        qCWarning(lcRelayLauncher).noquote() << "Relay locale non trovato: " + program;
        co_return;
    }
    const QStringList arguments{QStringLiteral("--cloud-dir"), LocalCloud::configuredFolder(),
                                QStringLiteral("--port"), QString::number(settings.endpoint.port())};
    if (!QProcess::startDetached(program, arguments)) {
        qCWarning(lcRelayLauncher) << "Avvio del relay locale non riuscito";
        co_return;
    }
    qCInfo(lcRelayLauncher).noquote() << QStringLiteral("Relay locale avviato sulla porta %1").arg(settings.endpoint.port());
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        if (co_await isListening(settings.endpoint))
            co_return;
        QTimer pause;
        pause.start(100);
        co_await pause;
    }
}
