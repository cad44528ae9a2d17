#include "widget_host.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWidgetHost, "vistrel.host")

namespace vistrel {

namespace {

// A reload instant that has already passed (on a 25-hour day the provider's day-change mark falls
// before midnight) is retried after this pause instead of at once, so the host never spins.
constexpr qint64 kPastReloadRetryMs = 60 * 1000;
constexpr qint64 kLongestWaitMs = 24LL * 3600 * 1000;
constexpr qint64 kLongestRequestLine = 256;

} // namespace

WidgetHost::WidgetHost(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_reloadTimer, &QTimer::timeout, this, &WidgetHost::reload);
}

// The loader keeps the library loaded for the life of the process: entries and images made by the
// plug-in may outlive this object.
WidgetHost::~WidgetHost() = default;

bool WidgetHost::load(const QString &pluginPath, QString *error)
{
    m_loader.setFileName(pluginPath);
    QObject *instance = m_loader.instance();
    if (!instance) {
        *error = m_loader.errorString();
        return false;
    }
    m_extension = qobject_cast<WidgetExtension *>(instance);
    if (!m_extension) {
        *error = QStringLiteral("%1 is not a widget plug-in").arg(pluginPath);
        return false;
    }
    return true;
}

void WidgetHost::setAppGroupsRoot(const QString &dir)
{
    if (m_extension)
        m_extension->setAppGroupsRoot(dir);
}

void WidgetHost::reload()
{
    if (!m_extension)
        return;
    const QDateTime now = m_clock();
    const WidgetTimeline timeline = m_extension->timeline(now);
    m_entry = timeline.entries.isEmpty() ? m_extension->placeholder(now) : timeline.entries.constFirst();

    m_widgets.clear();
    for (const WidgetFamily family : m_extension->supportedFamilies()) {
        RenderContext context;
        context.family = family;
        context.size = familySize(family);
        context.devicePixelRatio = m_devicePixelRatio;
        m_widgets.append({family, m_extension->render(*m_entry, context), m_extension->tapUrl(*m_entry)});
    }

    m_nextReload = timeline.reloadAfter;
    if (m_nextReload.isValid()) {
        const qint64 wait = now.msecsTo(m_nextReload);
        m_reloadTimer.start(int(wait > 0 ? std::min(wait, kLongestWaitMs) : kPastReloadRetryMs));
        qCInfo(lcWidgetHost) << "rendered" << m_extension->kind() << "next reload at"
                             << m_nextReload.toString(Qt::ISODate);
    } else {
        m_reloadTimer.stop();
    }
    emit reloaded();
}

int WidgetHost::msUntilScheduledReload() const
{
    return m_reloadTimer.isActive() ? m_reloadTimer.remainingTime() : -1;
}

bool WidgetHost::listenForReloadRequests(const QString &serverName, QString *error)
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The name is held either by a running host, which answers, or by a socket file that a host
    // which died left behind, which is removed. (Listening would silently replace either.)
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(200)) {
        *error = QStringLiteral("another widget host already listens on \"%1\"").arg(serverName);
        delete m_server;
        m_server = nullptr;
        return false;
    }
    QLocalServer::removeServer(serverName);
    if (!m_server->listen(serverName)) {
        *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, &WidgetHost::readRequests);
            if (socket->bytesAvailable() > 0)
                readRequests();
        }
    });
    return true;
}

void WidgetHost::readRequests()
{
    bool wanted = false;
    for (QLocalSocket *socket : m_server->findChildren<QLocalSocket *>()) {
        while (socket->canReadLine()) {
            const QString kind = QString::fromUtf8(socket->readLine(kLongestRequestLine)).trimmed();
            if (m_extension && kind == m_extension->kind())
                wanted = true;
        }
        // A client that writes a long line without a break is not one of ours.
        if (socket->bytesAvailable() > kLongestRequestLine)
            socket->abort();
    }
    if (wanted)
        reload();
}

} // namespace vistrel
