#include "platform/files/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    dataDirSlot() = QDir(dir).absolutePath();
}

QString Paths::dataDir()
{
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
    if (!joined.startsWith(cleanRoot + QLatin1Char('/')))
        return std::nullopt;
    return joined;
}

QString Paths::ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

} // namespace quillora::platform
