/*
 * Passes app links between processes over a local socket, so that a second start on the same data
 * folder can hand over its link and end. A start first tries forwardToRunningInstance, and only
 * when that returns false does it call listen and become the receiver. There, acceptConnections
 * cuts each client's bytes into lines and emits linkReceived for those that parse as app links.
 * The socket path, fixed at construction, is shared by both sides; when it is empty, forwarding
 * and listening both return false.
 */
#include "main/link_forwarding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcLinks, "quillora.links")

namespace quillora {

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 2000;
// A link is short; a client that sends more than this is not the app.
constexpr qint64 kMaxLineBytes = 8192;
} // namespace

LinkForwarding::LinkForwarding(QString socketName, QObject *parent) : QObject(parent), m_socketName(socketPath(socketName))
{
}

QString LinkForwarding::socketPath(const QString &socketName)
{
    // Qt answers the runtime folder only when it belongs to this user with mode 0700 (it makes
    // one when none is set), and nothing otherwise.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A slash is refused because it could lead the path out of the private folder.
    if (folder.isEmpty() || socketName.isEmpty() || socketName.contains(QLatin1Char('/'))) {
        qCWarning(lcLinks) << "No private runtime folder for the link socket; links are not forwarded";
        return QString();
    }
    return QDir(folder).filePath(socketName);
}

LinkForwarding::~LinkForwarding() = default;

QString LinkForwarding::socketNameFor(const QString &dataDirOption)
{
    if (dataDirOption.isEmpty())
        return kSocketName;
    const QByteArray folder = QDir(dataDirOption).absolutePath().toUtf8();
    // The hex digest keeps the folder's own slashes out of the name, which socketPath would
    // refuse, and its 12 digits keep the name short.
    return kSocketName + QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(12));
}

std::optional<QUrl> LinkForwarding::linkFromArguments(const QStringList &positional, const QString &openUrl,
    QString *error)
{
    std::optional<QUrl> link;
    if (!openUrl.isEmpty()) {
        const QUrl url(openUrl, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != kScheme) {
            *error = QStringLiteral("--open-url wants a %1: link, got \"%2\"").arg(kScheme, openUrl);
            return std::nullopt;
        }
        link = url;
    }
    for (const QString &argument : positional) {
        const QUrl url(argument, QUrl::StrictMode);
        // A second link is refused too, whether the first came from --open-url or from an earlier
        // argument.
        if (!url.isValid() || url.scheme() != kScheme || link) {
            *error = QStringLiteral("unexpected argument: %1").arg(argument);
            return std::nullopt;
        }
        link = url;
    }
    // Callers tell "no link given" from "bad argument" by the error text alone, since both return
    // nullopt.
    error->clear();
    return link;
}

bool LinkForwarding::forwardToRunningInstance(const std::optional<QUrl> &link) const
{
    if (m_socketName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    // Without a link the connection alone is the message: the running app emits activated for it.
    if (link) {
        socket.write(link->toString(QUrl::FullyEncoded).toUtf8() + '\n');
        // The wait also returns false when nothing is left to write, so only bytes still pending
        // count as a failure.
        if (!socket.waitForBytesWritten(kWriteTimeoutMs) && socket.bytesToWrite() > 0) {
            qCWarning(lcLinks) << "The running app did not take the link";
            return false;
        }
    }
    socket.disconnectFromServer();
    // The socket is a local object, so closing has to finish before it goes out of scope.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return true;
}

bool LinkForwarding::listen()
{
    if (m_server)
        return true;
    if (m_socketName.isEmpty())
        return false;
    auto *server = new QLocalServer(this);
    // Must be set before listen, which creates the socket with these access rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketName)) {
        // A socket file left by an app that did not end cleanly: nobody answered on it (the caller
        // tried to forward first), so it can go.
        QLocalServer::removeServer(m_socketName);
        if (!server->listen(m_socketName)) {
            qCWarning(lcLinks) << "Cannot listen for links:" << server->errorString();
            delete server;
            return false;
        }
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &LinkForwarding::acceptConnections);
    return true;
}

void LinkForwarding::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        const auto takeLine = [this](const QByteArray &bytes) {
            const QString line = QString::fromUtf8(bytes).trimmed();
            if (line.isEmpty())
                return;
            const QUrl url(line, QUrl::StrictMode);
            if (url.isValid() && url.scheme() == kScheme)
                emit linkReceived(url);
            else
                qCInfo(lcLinks) << "Ignored a forwarded line that is not an app link";
        };
        const auto readLines = [socket, buffer, takeLine] {
            buffer->append(socket->readAll());
            qsizetype end;
            // One read may hold several lines or part of one: "a\nb\nqu" yields "a" and "b" and
            // leaves "qu" for the next read.
            while ((end = buffer->indexOf('\n')) >= 0) {
                takeLine(buffer->left(end));
                buffer->remove(0, end + 1);
            }
            if (buffer->size() > kMaxLineBytes) {
                // Cleared before the abort, because the disconnect runs finish, which would
                // otherwise take the oversized rest as a last line.
                buffer->clear();
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readLines);
        // A last line without its line break still counts once the other side has closed.
        const auto finish = [socket, buffer, readLines, takeLine] {
            readLines();
            takeLine(std::exchange(*buffer, QByteArray()));
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::disconnected, this, finish);
        emit activated();
        // Data or a disconnect that came before the connects above gives no further signal, so
        // both are handled here by hand.
        if (socket->state() == QLocalSocket::UnconnectedState)
            finish();
        else if (socket->bytesAvailable() > 0)
            readLines();
    }
}

} // namespace quillora
