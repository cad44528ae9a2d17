#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QLocalServer;

namespace quillora {

// One running app per user: a later start hands its link to the running app over a local socket
// (one line of UTF-8 text per link, then the connection closes) and exits.
class LinkForwarding : public QObject {
    Q_OBJECT
public:
    static inline const QString kSocketName = QStringLiteral("quillora-links");
    static inline const QString kScheme = QStringLiteral("quillora");

    // socketName: a plain name, placed in the user's private runtime folder (see socketPath).
    explicit LinkForwarding(QString socketName = kSocketName, QObject *parent = nullptr);

    // The socket of a plain name inside the user's runtime folder, which only the user can enter,
    // so no other local user can take the name first and receive the links. Empty when there is
    // no such folder; the app then runs without forwarding.
    static QString socketPath(const QString &socketName);

    // "quillora-links" for the default data folder; a process started with its own --data-dir (a
    // second simulated device) gets a name of its own derived from that folder.
    static QString socketNameFor(const QString &dataDirOption);
    ~LinkForwarding() override;

    // The link a start was given: a positional argument of the app's scheme, or --open-url's value.
    // Other positional text is not a link: *error names it.
    static std::optional<QUrl> linkFromArguments(const QStringList &positional, const QString &openUrl,
        QString *error);

    // Hands the link (none: just the news of a new start) to a running app; false when none runs.
    bool forwardToRunningInstance(const std::optional<QUrl> &link) const;
    // Starts listening for later starts; false when the name cannot be taken.
    bool listen();

signals:
    // A later start forwarded this link.
    void linkReceived(const QUrl &link);
    // A later start was made (with or without a link).
    void activated();

private:
    void acceptConnections();

    QString m_socketName;
    QLocalServer *m_server = nullptr;
};

} // namespace quillora
