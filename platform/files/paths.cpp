/*
 * Resolves the app's folders below one data root and tries to create each one when it is asked
 * for. The root sits in a slot shared by the whole process; the folder getters build on dataDir()
 * and pass through ensured(), which makes the folder and narrows its mode. A group id goes through
 * childPath() before it becomes a folder name. The owner-only helpers work on the path or file
 * they are given and do not consult the data root.
 */
#include "platform/files/paths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace quillora::platform {

namespace {
QString &dataDirSlot()
{
    static QString dir;
    return dir;
}
} // namespace

void Paths::setDataDir(const QString &dir)
{
    // Stored as an absolute path, so a later change of the working directory does not move the
    // data.
    dataDirSlot() = QDir(dir).absolutePath();
}

QString Paths::dataDir()
{
    // A reference, so the default found below is written back to the slot and later calls reuse
    // it.
    QString &dir = dataDirSlot();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return ensured(dir);
}

QString Paths::documentsDir()
{
    return ensured(dataDir() + QStringLiteral("/documents"));
}

QString Paths::databasesDir()
{
    return ensured(dataDir() + QStringLiteral("/databases"));
}

QString Paths::temporaryDir()
{
    return ensured(dataDir() + QStringLiteral("/tmp"));
}

QString Paths::appGroupDir(const QString &groupId)
{
    const auto path = childPath(ensured(dataDir() + QStringLiteral("/app_groups")), groupId);
    // Rejected ids, "a/b" as well as "..", all end in the one folder "invalid", so the caller
    // still gets a path.
    return path ? ensured(*path) : ensured(dataDir() + QStringLiteral("/app_groups/invalid"));
}

std::optional<QString> Paths::childPath(const QString &root, const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return std::nullopt;
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString joined = QDir::cleanPath(cleanRoot + QLatin1Char('/') + name);
    // The trailing slash matters: with root "/data/app" a bare prefix test would also accept
    // "/data/app2".
    if (!joined.startsWith(cleanRoot + QLatin1Char('/')))
        return std::nullopt;
    return joined;
}

bool Paths::makeOwnerOnlyPath(const QString &path)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir()) {
        // A folder an earlier version made with the default mode.
        QFile::setPermissions(clean, ownerOnly);
        return true;
    }
    // The missing folders, outermost first, each made with the owner's mode from the start.
    QStringList missing;
    // For "/a/b/c" where only "/a" exists, this collects "/a/b" and then "/a/b/c", the order in
    // which mkdir needs them.
    for (QString at = clean; !at.isEmpty() && !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        // The top of the file system is its own parent; without this stop the walk could repeat it
        // forever.
        if (QFileInfo(at).path() == at)
            break;
    }
    QDir dir;
    for (const QString &folder : std::as_const(missing)) {
        // mkdir also fails when another process made the folder in the meantime, so a folder that
        // is there now counts as success.
        if (!dir.mkdir(folder, ownerOnly) && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(clean).isDir();
}

bool Paths::isRegularFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Paths::openOwnerOnly(QFile &file, QIODevice::OpenMode mode)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(mode, ownerOnly))
        return false;
    // The mode given to open() applies only to a file it creates, so one that already existed is
    // narrowed here. If that fails, the caller gets false while the file is still open.
    return file.setPermissions(ownerOnly);
}

bool Paths::openOwnerOnly(QSaveFile &file)
{
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString Paths::ensured(const QString &path)
{
    // The app's folders are the owner's alone (0700): a folder made here, and once per run a
    // folder found from an earlier version or chosen with --data-dir.
    static QMutex lock;
    static QSet<QString> restricted;
    const bool existed = QFileInfo(path).isDir();
    if (!existed)
        QDir().mkpath(path);
    const QMutexLocker locker(&lock);
    // A folder deleted and made again during the run is restricted again although its path is
    // already in the set, because existed is then false.
    if (!existed || !restricted.contains(path)) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        restricted.insert(path);
    }
    return path;
}

} // namespace quillora::platform
