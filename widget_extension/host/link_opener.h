#pragma once

// Opens a widget's tap link in the app, as the system does for a link of the app's own scheme:
// hands it to the running app over its local socket, or starts the app with the link.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vistrel {

inline constexpr char kAppLinkScheme[] = "quillora";
inline constexpr char kAppLinkSocket[] = "quillora-links";

class LinkOpener {
public:
    enum class Outcome { Forwarded, Started, NotOurs, Failed };

    // appArguments come before "--open-url LINK" when the app has to be started.
    LinkOpener(QString socketName, QString appProgram, QStringList appArguments = {});

    // Only links of the app's scheme are opened. A running app receives the link as one line of
    // UTF-8 text ending in a line break; otherwise the app is started with "--open-url LINK".
    Outcome open(const QUrl &link) const;

private:
    QString m_socketName;
    QString m_appProgram;
    QStringList m_appArguments;
};

} // namespace vistrel
