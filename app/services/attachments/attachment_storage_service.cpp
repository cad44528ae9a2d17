#include "services/attachments/attachment_storage_service.h"

#include "platform/files/paths.h"
#include "services/database/local_database_service.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAttachments, "quillora.attachments")

using quillora::platform::Paths;

namespace {

// Removes a folder and its content when it exists; failures are only logged.
void removeFolder(const std::optional<QString> &path)
{
    if (!path)
        return;
    QDir dir(*path);
    if (!dir.exists())
        return;
    if (!dir.removeRecursively())
        qCInfo(lcAttachments).noquote() << QString::fromLatin1("Cartella allegati non rimossa del tutto: ") + *path;
}

} // namespace

AttachmentStorageService &AttachmentStorageService::instance()
{
    static AttachmentStorageService service;
    return service;
}

QString AttachmentStorageService::profileSegmentForDbFile(const QString &dbFileName)
{
    const QString prefix = QStringLiteral("school_");
    const QString suffix = QStringLiteral(".db");
    if (dbFileName.startsWith(prefix) && dbFileName.endsWith(suffix) && dbFileName.size() >= prefix.size() + suffix.size())
        return dbFileName.mid(prefix.size(), dbFileName.size() - prefix.size() - suffix.size());
    return QStringLiteral("root");
}

QString AttachmentStorageService::activeProfileSegment() const
{
    const QString file = LocalDatabaseService::instance().activeDbFileName();
    return profileSegmentForDbFile(file.isEmpty() ? LocalDatabaseService::kDefaultFileName : file);
}

std::optional<QString> AttachmentStorageService::profileRootPath(const QString &segment)
{
    const auto attachments = Paths::childPath(Paths::documentsDir(), kAttachmentsDir);
    if (!attachments)
        return std::nullopt;
    const auto root = Paths::childPath(*attachments, segment);
    if (!root)
        qCWarning(lcAttachments).noquote() << QString::fromLatin1("Profilo allegati rifiutato: ") + segment;
    return root;
}

QCoro::Task<void> AttachmentStorageService::clearStaging()
{
    const auto root = profileRootPath(activeProfileSegment());
    removeFolder(root ? Paths::childPath(*root, kStagingDir) : std::nullopt);
    co_return;
}

void AttachmentStorageService::deleteActiveProfileDir()
{
    removeFolder(profileRootPath(activeProfileSegment()));
}

void AttachmentStorageService::deleteProfileDir(const QString &segment)
{
    removeFolder(profileRootPath(segment));
}
