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
    return url.isValid() && schemes.contains(url.scheme().toLower());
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
    return QDesktopServices::openUrl(url);
}

} // namespace quillora::platform
