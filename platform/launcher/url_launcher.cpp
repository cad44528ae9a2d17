/*
 * Opens web, mail and telephone links through the desktop, after a scheme check and a trim of mail
 * links. launch() first asks isOpenable(), then requires a GUI application, and hands on only what
 * withSafeFields() returns. The launcher in use sits in a process-wide slot that setInstance() can
 * replace.
 */
#include "platform/launcher/url_launcher.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLauncher, "quillora.launcher")

namespace quillora::platform {

namespace {
std::unique_ptr<UrlLauncher> &urlLauncherSlot()
{
    static std::unique_ptr<UrlLauncher> launcher = std::make_unique<DesktopUrlLauncher>();
    return launcher;
}
} // namespace

bool UrlLauncher::isOpenable(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
        QStringLiteral("tel")};
    // A relative address has an empty scheme, which is not in the list, so it is refused like
    // "file" is.
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

QUrl UrlLauncher::withSafeFields(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return url;
    static const QStringList keptFields{QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("cc"),
        QStringLiteral("bcc")};
    QStringList fields;
    // The query stays encoded while it is split, so a "%26" inside a subject remains part of its
    // value and does not start a new field.
    const QStringList query = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &field : query) {
        // Field names are compared as the mail program reads them: decoded, in any case.
        const QString name = QUrl::fromPercentEncoding(field.section(QLatin1Char('='), 0, 0).toUtf8()).trimmed().toLower();
        // The field is kept in its original spelling and order: "subject=Hi&attach=x&CC=y" becomes
        // "subject=Hi&CC=y".
        if (keptFields.contains(name))
            fields << field;
    }
    QUrl safe = url;
    // Only the query was filtered, so a fragment is dropped whole.
    safe.setFragment(QString());
    if (fields.isEmpty())
        safe.setQuery(QString());
    else
        safe.setQuery(fields.join(QLatin1Char('&')), QUrl::StrictMode);
    return safe;
}

UrlLauncher &UrlLauncher::instance()
{
    return *urlLauncherSlot();
}

void UrlLauncher::setInstance(std::unique_ptr<UrlLauncher> launcher)
{
    urlLauncherSlot() = launcher ? std::move(launcher) : std::make_unique<DesktopUrlLauncher>();
}

bool DesktopUrlLauncher::launch(const QUrl &url, Mode)
{
    // The desktop has one way to open an address; both modes use it.
    if (!isOpenable(url)) {
        qCInfo(lcLauncher) << "Not opened, scheme not allowed:" << url.scheme();
        return false;
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(withSafeFields(url));
}

} // namespace quillora::platform
