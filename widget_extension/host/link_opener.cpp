/*
 * Checks the link's scheme, then tries the local socket, and starts the program when no connection
 * is made or the write does not finish. The socket steps block the calling thread, with waits of
 * up to 500, 1000 and 1000 ms.
 */
#include "link_opener.h"

#include <QLocalSocket>
#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcLinks, "vistrel.links")

namespace vistrel {

LinkOpener::LinkOpener(QString socketName, QString appProgram, QStringList appArguments)
    : m_socketName(std::move(socketName)), m_appProgram(std::move(appProgram)), m_appArguments(std::move(appArguments))
{
}

LinkOpener::Outcome LinkOpener::open(const QUrl &link) const
{
    if (!link.isValid() || link.scheme() != QLatin1String(kAppLinkScheme)) {
        qCWarning(lcLinks) << "not an app link, not opened:" << link.scheme();
        return Outcome::NotOurs;
    }
    // Full encoding keeps a line break inside the link percent-encoded, so the text stays one line
    // for the reader.
    const QString text = link.toString(QUrl::FullyEncoded);

    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (socket.waitForConnected(500)) {
        socket.write(text.toUtf8() + '\n');
        // waitForBytesWritten() also returns false when nothing is left to write, so an empty
        // buffer counts as written.
        const bool written = socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
        socket.disconnectFromServer();
        // The disconnect may already be complete here; only a socket still closing is waited for.
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
        if (written) {
            qCInfo(lcLinks) << "forwarded" << text;
            return Outcome::Forwarded;
        }
        qCWarning(lcLinks) << "the running app did not take the link; starting it";
    }

    const QStringList arguments = m_appArguments + QStringList{QStringLiteral("--open-url"), text};
    if (!QProcess::startDetached(m_appProgram, arguments)) {
        qCWarning(lcLinks) << "could not start" << m_appProgram;
        return Outcome::Failed;
    }
    qCInfo(lcLinks) << "started" << m_appProgram << "with" << text;
    return Outcome::Started;
}

} // namespace vistrel
