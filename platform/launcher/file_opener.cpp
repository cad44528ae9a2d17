/*
 * Asks the desktop to open a local file and reports the outcome as a Result. The checks in open()
 * run in order and the first that fails decides the type string. The opener comes from a
 * process-wide slot, which falls back to the desktop one when given null.
 */
#include "platform/launcher/file_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace quillora::platform {

namespace {
std::unique_ptr<FileOpener> &fileOpenerSlot()
{
    static std::unique_ptr<FileOpener> opener = std::make_unique<DesktopFileOpener>();
    return opener;
}
} // namespace

FileOpener &FileOpener::instance()
{
    return *fileOpenerSlot();
}

void FileOpener::setInstance(std::unique_ptr<FileOpener> opener)
{
    fileOpenerSlot() = opener ? std::move(opener) : std::make_unique<DesktopFileOpener>();
}

FileOpener::Result DesktopFileOpener::open(const QString &path, const QString &)
{
    // A folder is not a file either, so it is also answered with "fileNotFound".
    if (!QFileInfo(path).isFile())
        return {false, QStringLiteral("fileNotFound"), QStringLiteral("The file does not exist.")};
    // QDesktopServices needs a QGuiApplication; under a plain QCoreApplication, or with no
    // application object, the cast gives null and the call ends here.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {false, QStringLiteral("noAppToOpen"), QStringLiteral("No desktop to open the file.")};
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return {false, QStringLiteral("noAppToOpen"), QStringLiteral("No application opens this file.")};
    return {true, QStringLiteral("done"), QString()};
}

} // namespace quillora::platform
