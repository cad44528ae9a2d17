/*
 * Builds the paths of attachment files from profile segments, event ids and file names, and
 * copies, moves and deletes the files behind them. Paths grow one segment at a time through
 * Paths::childPath, and an empty result at one step ends the operation: it answers none, does
 * nothing or throws. A picked file is first copied by copyToStaging into the active profile's
 * staging folder; promoteFromStaging then moves it to its event's folder and answers the relative
 * path that resolve later turns back into a full one. Lookups and deletions start from
 * profileRootPath, which creates nothing, while the writing paths also create the folders they
 * need.
 */
#include "services/attachments/attachment_storage_service.h"

#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "services/attachments/attachment_types.h"
#include "services/database/local_database_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcAttachments, "quillora.attachments")

using quillora::platform::Clock;
using quillora::platform::Paths;

namespace {

// Removes a folder and its content when it exists; failures are only logged.
void removeAttachmentFolder(const std::optional<QString> &path)
{
    if (!path)
        return;
    QDir dir(*path);
    if (!dir.exists())
        return;
    // removeRecursively goes on past an entry it cannot delete and then answers false, so the
    // folder may be left partly emptied.
    if (!dir.removeRecursively())
        qCInfo(lcAttachments).noquote() << QString::fromLatin1("Cartella allegati non rimossa del tutto: ") + *path;
}

// Creates the folder and hands the same path back. An empty path stays empty, so callers can wrap
// this around a childPath result without testing it first.
std::optional<QString> ensuredAttachmentFolder(const std::optional<QString> &path)
{
    if (!path || !Paths::makeOwnerOnlyPath(*path))
        return std::nullopt;
    return path;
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
    // For "school_ab12.db" the 14 characters less 7 for the prefix and 3 for the suffix leave 4,
    // "ab12". "school.db" has no underscore, fails the prefix test and gets "root".
    if (dbFileName.startsWith(prefix) && dbFileName.endsWith(suffix) && dbFileName.size() >= prefix.size() + suffix.size())
        return dbFileName.mid(prefix.size(), dbFileName.size() - prefix.size() - suffix.size());
    return QStringLiteral("root");
}

QString AttachmentStorageService::activeProfileSegment() const
{
    const QString file = LocalDatabaseService::instance().activeDbFileName();
    return profileSegmentForDbFile(file.isEmpty() ? LocalDatabaseService::kDefaultFileName : file);
}

// Only works out the path and leaves the disk as it is, so looking up or deleting an attachment
// does not create a profile folder as a side effect.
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

std::optional<QString> AttachmentStorageService::profileRoot(const QString &segment)
{
    return ensuredAttachmentFolder(profileRootPath(segment));
}

std::optional<QString> AttachmentStorageService::stagingDir()
{
    const auto root = profileRootPath(activeProfileSegment());
    return ensuredAttachmentFolder(root ? Paths::childPath(*root, kStagingDir) : std::nullopt);
}

// Nothing is awaited in here, so the removal is over by the time the caller gets the task.
QCoro::Task<void> AttachmentStorageService::clearStaging()
{
    const auto root = profileRootPath(activeProfileSegment());
    removeAttachmentFolder(root ? Paths::childPath(*root, kStagingDir) : std::nullopt);
    co_return;
}

QString AttachmentStorageService::newFileId(const QString &extension)
{
    // Time 1700000000000, random number 255 and extension "pdf" give "1700000000000_ff.pdf". The
    // random part stays below 268435455, at most seven hex digits. Whether the name is free is not
    // checked here.
    QString id = QString::number(Clock::instance().nowMs()) + QLatin1Char('_')
        + QString::number(m_random.bounded(268435455U), 16);
    if (!extension.isEmpty())
        id += QLatin1Char('.') + extension;
    return id;
}

QString AttachmentStorageService::copyToStaging(const QString &sourceFile, const QString &extension)
{
    // Only a regular file is read: a folder, a device or a pipe could block or never end.
    const QFileInfo info(sourceFile);
    if (!info.exists() || !info.isFile())
        throw AttachmentException(AttachmentError::ioFailure);
    const auto staging = stagingDir();
    const auto target = staging ? Paths::childPath(*staging, newFileId(extension)) : std::nullopt;
    if (!target)
        throw AttachmentException(AttachmentError::ioFailure);
    QFile in(sourceFile);
    QFile out(*target);
    // NewOnly asks for a file that does not exist yet, so a file id already in use ends as
    // ioFailure and the other staged copy is not overwritten.
    if (!in.open(QIODevice::ReadOnly) || !Paths::openOwnerOnly(out, QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AttachmentException(AttachmentError::ioFailure);
    // The size was checked before, but the file may have grown since: the copy itself stops at
    // the limit.
    qint64 total = 0;
    std::optional<AttachmentError> failure;
    QByteArray chunk;
    while (!failure) {
        chunk = in.read(64 * 1024);
        // read answers an empty array both at the end of the file and on an error; only error()
        // tells a complete copy from a broken one.
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                failure = AttachmentError::ioFailure;
            break;
        }
        // The chunk is counted before it is written, so the one that reaches the limit is not
        // written. A file of 10485759 bytes passes; one of 10485760 is refused.
        total += chunk.size();
        if (total >= kMaxFileBytes)
            failure = AttachmentError::tooLarge;
        else if (out.write(chunk) != chunk.size())
            failure = AttachmentError::ioFailure;
    }
    // Closed before the removal below, because some platforms refuse to delete an open file.
    out.close();
    if (failure) {
        QFile::remove(*target);
        throw AttachmentException(*failure);
    }
    return *target;
}

bool AttachmentStorageService::isStagedFile(const QString &path) const
{
    const auto root = profileRootPath(activeProfileSegment());
    const auto staging = root ? Paths::childPath(*root, kStagingDir) : std::nullopt;
    if (!staging || path.isEmpty())
        return false;
    // The path is rebuilt from the staging folder and the bare file name, then compared with the
    // cleaned absolute path. A file in a subfolder of staging, or one reached through ".." outside
    // it, gives a different text and is refused. Existence is not tested.
    const auto inside = Paths::childPath(*staging, QFileInfo(path).fileName());
    return inside && *inside == QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString AttachmentStorageService::promoteFromStaging(const QString &stagedFile, const QString &eventRemoteId)
{
    // Keeps a path outside staging from being moved into an event's folder and so vanishing from
    // its own place.
    if (!isStagedFile(stagedFile))
        throw std::runtime_error("not a staged file");
    const auto root = profileRoot();
    const auto eventDir = ensuredAttachmentFolder(root ? Paths::childPath(*root, eventRemoteId) : std::nullopt);
    if (!eventDir)
        throw std::runtime_error("event folder not available");
    const QString fileId = QFileInfo(stagedFile).fileName();
    const auto target = Paths::childPath(*eventDir, fileId);
    if (!target)
        throw std::runtime_error("invalid file id");
    // Neither rename nor copy replaces an existing target. If the event already has a file with
    // this id, both fail, the method throws and the staged copy stays where it was.
    if (!QFile::rename(stagedFile, *target)) {
        // Another volume or a busy file: copy it, then let the staged copy go.
        if (!QFile::copy(stagedFile, *target))
            throw std::runtime_error("cannot move the staged file");
        QFile::remove(stagedFile);
    }
    return eventRemoteId + QLatin1Char('/') + fileId;
}

// Turns "ev1\a.pdf" into "ev1/a.pdf"; "a.pdf" and "ev1/x/a.pdf" are refused for having one and
// three parts. The "/root" folder below serves only to test each part, and the joined path is
// dropped.
std::optional<QString> AttachmentStorageService::normalizedRelativePath(const QString &relativePath)
{
    const QStringList parts = QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    // Each part must be one plain name that stays inside a folder it is joined to.
    for (const QString &part : parts)
        if (!Paths::childPath(QStringLiteral("/root"), part))
            return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

std::optional<QString> AttachmentStorageService::resolve(const QString &relativePath, const QString &segment) const
{
    const auto normalized = normalizedRelativePath(relativePath);
    const auto root = profileRootPath(segment);
    if (!normalized || !root)
        return std::nullopt;
    // Normalizing has left exactly two parts, so both indexes exist.
    const QStringList parts = normalized->split(QLatin1Char('/'));
    const auto eventDir = Paths::childPath(*root, parts.at(0));
    return eventDir ? Paths::childPath(*eventDir, parts.at(1)) : std::nullopt;
}

std::optional<QString> AttachmentStorageService::fileForEvent(const QString &eventRemoteId, const QString &fileName,
    const QString &segment)
{
    const auto root = profileRoot(segment);
    const auto eventDir = root ? Paths::childPath(*root, eventRemoteId) : std::nullopt;
    const auto file = eventDir ? Paths::childPath(*eventDir, fileName) : std::nullopt;
    // The file name has been accepted before the event folder is made, so a refused name leaves no
    // empty event folder behind.
    if (!file || !ensuredAttachmentFolder(eventDir))
        return std::nullopt;
    return file;
}

void AttachmentStorageService::deleteLocal(const QString &relativePath, const QString &segment)
{
    const auto file = resolve(relativePath, segment);
    if (!file)
        return;
    const QFileInfo info(*file);
    // Only a file (or a link, which goes without its target) is deleted, never a folder.
    if (info.isSymLink() || info.isFile())
        QFile::remove(*file);
}

void AttachmentStorageService::deleteEventDir(const QString &eventRemoteId, const QString &segment)
{
    const auto root = profileRootPath(segment);
    // An event id equal to the staging folder's name would otherwise delete the picked files still
    // waiting for their event.
    if (!root || eventRemoteId == kStagingDir)
        return;
    removeAttachmentFolder(Paths::childPath(*root, eventRemoteId));
}

void AttachmentStorageService::deleteProfileDir(const QString &segment)
{
    removeAttachmentFolder(profileRootPath(segment));
}

void AttachmentStorageService::deleteActiveProfileDir()
{
    // The segment is read at this moment, so this must run while the profile to delete is still
    // the active one.
    deleteProfileDir(activeProfileSegment());
}
