/*
 * Takes an attachment from a picked file to a saved record with a cloud copy, and back out again.
 * A file is first copied to staging, then commitStaged moves it into the event's folder, inserts
 * its record and starts an upload that nobody waits for; flushPendingUploads later picks up what
 * did not get through. Uploads carry a Profile captured at their start, so a profile switch during
 * a transfer does not redirect the write of the cloud path. Removal handles the local record and
 * file before it waits for the cloud.
 */
#include "services/attachments/attachment_service.h"

#include "components/diary/attachment_rules.h"
#include "pages/diary/event_attachment_actions.h"
#include "platform/cloud/cloud_types.h"
#include "services/attachments/attachment_remote_service.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/database/local_database_service.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcAttachments)

using quillora::platform::CloudException;

namespace {

QString describeAttachmentFailure(const std::exception_ptr &error)
{
    return CloudException::describe(error);
}

// A connection to a profile's database file for one write: the active connection when the file
// is still the active one, else a connection of its own that goes when the object does.
class ProfileConnection {
public:
    // When the active path cannot be read, active stays empty and the constructor goes on to open
    // a connection of its own.
    explicit ProfileConnection(const QString &dbPath)
    {
        LocalDatabaseService &store = LocalDatabaseService::instance();
        QString active;
        try {
            active = store.activeDbPath();
        } catch (const std::exception &) {
        }
        if (!active.isEmpty() && active == dbPath) {
            m_db = store.database();
            return;
        }
        // A profile deleted meanwhile takes its file along: nothing to write then, and no new
        // empty file either.
        if (!QFileInfo::exists(dbPath))
            throw std::runtime_error("database del profilo non trovato");
        // Qt replaces an open connection when another is added under the same name, so each object
        // uses a fresh UUID and several writes can overlap.
        m_name = QStringLiteral("attachments_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_db = LocalDatabaseService::openDatabaseFile(dbPath, m_name);
    }
    ~ProfileConnection()
    {
        // An empty name marks the borrowed active connection, which other code still uses and
        // which must stay open.
        if (m_name.isEmpty())
            return;
        m_db.close();
        // removeDatabase expects that no QSqlDatabase object still refers to the connection, so
        // the member is reset first. Copies taken through db() must not outlive this object for
        // the same reason.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would make two destructors close and remove the same named connection.
    ProfileConnection(const ProfileConnection &) = delete;
    ProfileConnection &operator=(const ProfileConnection &) = delete;

    const QSqlDatabase &db() const { return m_db; }

private:
    QSqlDatabase m_db;
    QString m_name;
};

} // namespace

AttachmentService &AttachmentService::instance()
{
    static AttachmentService service;
    return service;
}

// Captures the folder segment and the database file together, before any wait, so that later steps
// stay with one profile. If the database path cannot be read it stays empty, and a
// ProfileConnection made from it throws.
AttachmentService::Profile AttachmentService::activeProfile()
{
    Profile profile;
    profile.segment = AttachmentStorageService::instance().activeProfileSegment();
    try {
        profile.dbPath = LocalDatabaseService::instance().activeDbPath();
    } catch (const std::exception &) {
    }
    return profile;
}

void AttachmentService::setUploading(const QString &relativePath, bool on)
{
    // Uploads are counted per path because the same file can be in transfer twice. With two
    // running, the count goes 1, 2, 1, 0, and the path leaves the set only when the second one
    // ends.
    int &count = m_uploadCounts[relativePath];
    count += on ? 1 : -1;
    if (count <= 0)
        m_uploadCounts.remove(relativePath);
    QSet<QString> next;
    for (auto it = m_uploadCounts.cbegin(); it != m_uploadCounts.cend(); ++it)
        next.insert(it.key());
    // The signal follows a change of the set, not of a count: a second upload of the same path,
    // from 1 to 2, emits nothing.
    if (next == m_uploading)
        return;
    // Replaced as a whole, so a reader never sees a set being changed.
    m_uploading = next;
    emit uploadingChanged();
}

// Checks the count, the type, the existence and the size before anything is copied, so a refused
// file leaves nothing in staging. The picked name, not the source path, decides the accepted type,
// the extension and the MIME type.
QCoro::Task<StagedAttachment> AttachmentService::stage(QString sourceFile, int existingCount, QString pickedName)
{
    if (existingCount >= attachment_rules::kMaxAttachmentsPerEvent)
        throw AttachmentException(AttachmentError::limitReached);
    if (!isAllowedAttachment(pickedName))
        throw AttachmentException(AttachmentError::unsupportedType);
    const QFileInfo info(sourceFile);
    if (!info.exists())
        throw AttachmentException(AttachmentError::ioFailure);
    const qint64 length = info.size();
    // The limit itself is excluded: a file of exactly kMaxAttachmentBytes is refused and one byte
    // less passes.
    if (length >= attachment_rules::kMaxAttachmentBytes)
        throw AttachmentException(AttachmentError::tooLarge);
    StagedAttachment staged;
    staged.file = AttachmentStorageService::instance().copyToStaging(sourceFile, attachmentExtensionOf(pickedName));
    staged.fileName = pickedName;
    staged.mimeType = attachmentMimeTypeFor(pickedName);
    // The size comes from the staged copy, so the record describes the bytes that were kept even
    // if the source changed after the check.
    staged.sizeBytes = QFileInfo(staged.file).size();
    // The path is the key by which the event actions later find the name, type and size again
    // through stagedFor.
    m_staged.insert(staged.file, staged);
    co_return staged;
}

// Works in two passes: first every file is promoted and recorded, then the uploads start. One bad
// file does not stop the others; its name goes into result.failed. The result tells about local
// saving only, as the uploads may still be running when it is returned.
QCoro::Task<AttachmentCommitResult> AttachmentService::commitStaged(QList<StagedAttachment> staged, QString eventRemoteId)
{
    AttachmentStorageService &storage = AttachmentStorageService::instance();
    LocalDatabaseService &db = LocalDatabaseService::instance();
    const Profile profile = activeProfile();
    AttachmentCommitResult result;
    QList<EventAttachment> saved;
    for (const StagedAttachment &file : std::as_const(staged)) {
        // The entry goes before the outcome is known, so a file that fails to commit is forgotten
        // as well and has to be staged again.
        m_staged.remove(file.file);
        try {
            EventAttachment attachment;
            attachment.eventRemoteId = eventRemoteId;
            attachment.fileName = file.fileName;
            attachment.relativePath = storage.promoteFromStaging(file.file, eventRemoteId);
            attachment.mimeType = file.mimeType;
            attachment.sizeBytes = file.sizeBytes;
            try {
                saved << db.insertAttachment(attachment);
            } catch (...) {
                // The record is not there: its file does not stay in the event's folder either.
                storage.deleteLocal(attachment.relativePath);
                // Passed on to the outer handler, which does the logging and counts the file as
                // failed in one place.
                throw;
            }
        } catch (const std::exception &e) {
            qCWarning(lcAttachments).noquote()
                << QStringLiteral("Errore commit allegato ") + file.fileName + QStringLiteral(": ") + QString::fromUtf8(e.what());
            result.failed << file.fileName;
            // After a failed promotion the copy may still lie in staging, and no entry in m_staged
            // leads to it any more.
            if (storage.isStagedFile(file.file))
                QFile::remove(file.file);
        }
    }
    for (const EventAttachment &attachment : std::as_const(saved)) {
        // Not awaited; a failure is logged inside and retried later.
        auto uploading = [](AttachmentService *self, Profile target, EventAttachment a) -> QCoro::Task<void> {
            // The lambda captures nothing on purpose: captures live in the lambda object, which is
            // gone after each loop turn, while parameters are copied into the coroutine and last
            // until the upload ends.
            const QString failureLog = QStringLiteral("Upload allegato fallito");
            co_await self->uploadIn(target, a, failureLog);
        }(this, profile, attachment);
    }
    co_return result;
}

void AttachmentService::discardStaged(const StagedAttachment &staged)
{
    discardStagedFile(staged.file);
}

void AttachmentService::discardStagedFile(const QString &file)
{
    m_staged.remove(file);
    // Only a file of the staging folder is ever deleted here.
    if (AttachmentStorageService::instance().isStagedFile(file))
        QFile::remove(file);
}

// This is no coroutine itself: it reads the active profile at the moment of the call and returns
// the task of uploadIn.
QCoro::Task<std::optional<EventAttachment>> AttachmentService::uploadIfNeeded(EventAttachment attachment)
{
    const QString failureLog = QStringLiteral("Upload allegato fallito");
    return uploadIn(activeProfile(), std::move(attachment), failureLog);
}

// Writes the cloud path into the record as it stands now. The row is read again and only then
// changed, so edits made during the upload are not overwritten with the older attachment. None
// means that the record has no id, is gone or is marked deleted.
std::optional<EventAttachment> AttachmentService::saveStoragePath(const Profile &profile, const EventAttachment &attachment,
    const QString &cloudPath)
{
    const auto id = attachment.intId();
    if (!id)
        return std::nullopt;
    // Throws when the profile's database file no longer exists; uploadIn catches that and logs it
    // as a failed upload.
    ProfileConnection connection(profile.dbPath);
    const auto rows = sql::select(connection.db(), QStringLiteral("SELECT * FROM event_attachments WHERE id = ?"), {*id});
    // Removed while the file was on its way: the row must not come back to life.
    if (rows.isEmpty() || !rows.first().value(QStringLiteral("deletedAt")).isNull())
        return std::nullopt;
    const EventAttachment updated = EventAttachment::fromMap(rows.first()).copyWith(cloudPath);
    LocalDatabaseService::instance().updateAttachment(connection.db(), updated);
    return updated;
}

// Answers the attachment itself when it is already uploaded, the updated record after a successful
// upload, and none otherwise. Failures of the transfer or of saving the path are logged here and
// do not reach the caller, which is what lets commitStaged start it without waiting.
QCoro::Task<std::optional<EventAttachment>> AttachmentService::uploadIn(Profile profile, EventAttachment attachment,
                                                                        QString failureLog)
{
    if (attachment.isUploaded())
        co_return attachment;
    AttachmentRemoteService &remote = AttachmentRemoteService::instance();
    const std::optional<QString> cloudPath = remote.buildStoragePath(attachment.relativePath, profile.segment);
    if (!cloudPath)
        co_return std::nullopt;
    const QString key = attachment.relativePath;
    // From here on each path must reach the matching call with false at the end, or the file would
    // be shown as uploading for good. That is why the block below catches everything instead of
    // returning early.
    setUploading(key, true);
    std::optional<EventAttachment> result;
    std::exception_ptr error;
    try {
        const auto local = AttachmentStorageService::instance().resolve(attachment.relativePath, profile.segment);
        // Without a local file nothing is sent and nothing is logged; the result simply stays
        // none.
        if (local && QFileInfo(*local).isFile()) {
            co_await remote.upload(*local, attachment.mimeType, *cloudPath);
            // The path is saved only after the upload has finished, so a record does not point to
            // an object that never arrived.
            result = saveStoragePath(profile, attachment, *cloudPath);
            if (!result) {
                // The attachment was removed during the upload: its copy goes too.
                co_await remote.remove(*cloudPath);
            }
        }
    } catch (...) {
        error = std::current_exception();
        result.reset();
    }
    if (error)
        qCWarning(lcAttachments).noquote()
            << failureLog + QStringLiteral(" (") + attachment.fileName + QStringLiteral("): ") + describeAttachmentFailure(error);
    setUploading(key, false);
    co_return result;
}

// Collects up to kPendingBatch attachments first and uploads them afterwards. Uploading between
// two pages could change which rows are pending and so shift the offsets.
QCoro::Task<void> AttachmentService::flushPendingUploads()
{
    const Profile profile = activeProfile();
    AttachmentStorageService &storage = AttachmentStorageService::instance();
    QList<EventAttachment> pending;
    try {
        constexpr int page = 100;
        // Pages start at 0, 100, 200 and so on. Records whose local file is missing take no place
        // in the batch, so a full page of them leads on to the next page instead of ending the
        // search.
        for (int offset = 0; pending.size() < kPendingBatch; offset += page) {
            const QList<EventAttachment> rows = LocalDatabaseService::instance().getPendingUploadAttachments(page, offset);
            for (const EventAttachment &attachment : rows) {
                const auto local = storage.resolve(attachment.relativePath, profile.segment);
                // The batch size is tested again here because one page can hold more usable rows
                // than there are places left.
                if (local && QFileInfo(*local).isFile() && pending.size() < kPendingBatch)
                    pending.append(attachment);
            }
            // A page with fewer than 100 rows is the last one; a full page may be followed by
            // another, possibly empty.
            if (rows.size() < page)
                break;
        }
    } catch (const std::exception &e) {
        qCWarning(lcAttachments).noquote() << QStringLiteral("Lettura allegati pendenti fallita: ") + QString::fromUtf8(e.what());
        co_return;
    }
    for (const EventAttachment &attachment : std::as_const(pending)) {
        const Profile where = profile;
        const EventAttachment one = attachment;
        const QString failureLog = QStringLiteral("Retry upload fallito");
        // Waiting inside the loop keeps the retries one after another. A failed transfer gives
        // none instead of throwing, so the next attachment still gets its turn.
        co_await uploadIn(where, one, failureLog);
    }
}

// Looks for the file on disk and turns to the cloud only when it is not there. The result holds
// either a path with the failure none, or no path with the reason.
QCoro::Task<AttachmentFileResult> AttachmentService::ensureLocalFile(EventAttachment attachment)
{
    AttachmentStorageService &storage = AttachmentStorageService::instance();
    const Profile profile = activeProfile();
    // Only a file of the record's own event folder, of an accepted type, is fetched or opened
    // (records stored before that rule included).
    if (!isOwnAttachmentPath(attachment.eventRemoteId, attachment.relativePath))
        co_return AttachmentFileResult{std::nullopt, AttachmentOpenFailure::noCopyAvailable};
    std::optional<QString> local;
    try {
        local = storage.resolve(attachment.relativePath, profile.segment);
    } catch (const std::exception &e) {
        qCWarning(lcAttachments).noquote() << QStringLiteral("Accesso al file locale fallito (") + attachment.fileName
                + QStringLiteral("): ") + QString::fromUtf8(e.what());
        co_return AttachmentFileResult{std::nullopt, AttachmentOpenFailure::noCopyAvailable};
    }
    // A path that does not lie in the profile's folder has no copy here and never gets one.
    if (!local)
        co_return AttachmentFileResult{std::nullopt, AttachmentOpenFailure::noCopyAvailable};
    // An existing local file ends the search without any cloud request, whether or not the
    // attachment was uploaded.
    if (QFileInfo(*local).isFile())
        co_return AttachmentFileResult{local, AttachmentOpenFailure::none};
    if (!attachment.isUploaded())
        co_return AttachmentFileResult{std::nullopt, AttachmentOpenFailure::noCopyAvailable};
    std::exception_ptr error;
    try {
        // The record's own path: the file of its relative path, in its event's folder.
        const QString fileName = attachment.relativePath.section(QLatin1Char('/'), -1);
        // For "ev1/f1.pdf" the name is "f1.pdf". The target rebuilt from the event id and this
        // name must equal the path resolved above; if they differ, nothing is downloaded.
        const auto target = storage.fileForEvent(attachment.eventRemoteId, fileName, profile.segment);
        if (!target || *target != *local)
            co_return AttachmentFileResult{std::nullopt, AttachmentOpenFailure::noCopyAvailable};
        if (co_await AttachmentRemoteService::instance().download(*attachment.storagePath, *target))
            co_return AttachmentFileResult{target, AttachmentOpenFailure::none};
        // A download that answers false found no object or no storage and is reported as no copy;
        // one that throws is reported as downloadFailed below.
        co_return AttachmentFileResult{std::nullopt, AttachmentOpenFailure::noCopyAvailable};
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcAttachments).noquote()
        << QStringLiteral("Download allegato fallito (") + attachment.fileName + QStringLiteral("): ") + describeAttachmentFailure(error);
    co_return AttachmentFileResult{std::nullopt, AttachmentOpenFailure::downloadFailed};
}

// Deletes the record first and the file second, and answers the cloud path that the caller still
// has to delete. With the record already marked deleted, the check for other users of the file is
// not meant to count this one. A failure to delete the record goes to the caller before the file
// is touched, while a failure with the file is ignored.
std::optional<QString> AttachmentService::removeLocally(const EventAttachment &attachment)
{
    LocalDatabaseService &store = LocalDatabaseService::instance();
    store.softDeleteAttachment(attachment);
    try {
        // A file that another live record names is that record's and stays.
        if (!store.isAttachmentFileInUse(attachment.relativePath))
            AttachmentStorageService::instance().deleteLocal(attachment.relativePath);
    } catch (const std::exception &) {
    }
    if (attachment.isUploaded())
        return attachment.storagePath;
    return std::nullopt;
}

// An error from the local removal reaches the caller and the cloud is then left alone; an error
// from the cloud is dropped.
QCoro::Task<void> AttachmentService::remove(EventAttachment attachment)
{
    const std::optional<QString> cloudPath = removeLocally(attachment);
    if (!cloudPath)
        co_return;
    try {
        co_await AttachmentRemoteService::instance().remove(*cloudPath);
    } catch (...) {
        // The record is deleted; a cloud copy left behind is only unused space.
    }
}

QCoro::Task<void> AttachmentService::removeAllForEvent(QString eventRemoteId)
{
    QList<EventAttachment> attachments;
    try {
        attachments = LocalDatabaseService::instance().getAttachmentsForEvent(eventRemoteId);
    } catch (const std::exception &e) {
        qCWarning(lcAttachments).noquote() << QStringLiteral("Lettura allegati di ") + eventRemoteId
                + QStringLiteral(" fallita: ") + QString::fromUtf8(e.what());
        co_return;
    }
    // Every database and file step runs before the first wait for the cloud, so a profile switch
    // meanwhile cannot send a delete into the other profile's database.
    QStringList cloudPaths;
    for (const EventAttachment &attachment : std::as_const(attachments)) {
        try {
            // The handler sits inside the loop, so one record that cannot be deleted is logged and
            // the rest go on. Its cloud path is not collected, so the cloud copy stays with the
            // record.
            if (const auto path = removeLocally(attachment))
                cloudPaths << *path;
        } catch (const std::exception &e) {
            qCWarning(lcAttachments).noquote() << QStringLiteral("Rimozione allegato fallita (") + attachment.fileName
                    + QStringLiteral("): ") + QString::fromUtf8(e.what());
        }
    }
    AttachmentStorageService::instance().deleteEventDir(eventRemoteId);
    for (const QString &path : std::as_const(cloudPaths)) {
        // Each path has its own handler, so a failed cloud delete does not keep the following ones
        // from being tried.
        try {
            co_await AttachmentRemoteService::instance().remove(path);
        } catch (...) {
        }
    }
}

// The folder segment is derived from the name of the given database file and not from the active
// profile, so the file is looked for in the profile that the delete belongs to.
void AttachmentService::removeLocalFileOfRemoteDelete(const QString &dbPath, const QString &relativePath)
{
    AttachmentStorageService::instance().deleteLocal(
        relativePath, AttachmentStorageService::profileSegmentForDbFile(QFileInfo(dbPath).fileName()));
}

// Fills the hooks of EventAttachmentActions, through which file paths stand in for
// StagedAttachment values. The lambdas capture nothing and fetch the service on each call.
void AttachmentService::installEventActions()
{
    EventAttachmentActions &actions = EventAttachmentActions::instance();
    actions.commitStaged = [](QStringList files, QString eventRemoteId) -> QCoro::Task<int> {
        AttachmentService &service = AttachmentService::instance();
        QList<StagedAttachment> staged;
        int unknown = 0;
        for (const QString &file : std::as_const(files)) {
            if (const auto known = service.stagedFor(file)) {
                staged << *known;
            } else {
                // Not a file this run staged: nothing to record for it.
                ++unknown;
                service.discardStagedFile(file);
            }
        }
        const AttachmentCommitResult result = co_await service.commitStaged(staged, eventRemoteId);
        // The answer is the number of files that were not saved: with three files, one unknown and
        // one failing to commit, it is 1 + 1 = 2.
        co_return unknown + int(result.failed.size());
    };
    actions.discardStaged = [](QString file) { AttachmentService::instance().discardStagedFile(file); };
    actions.removeAllForEvent = [](QString eventRemoteId) -> QCoro::Task<void> {
        co_await AttachmentService::instance().removeAllForEvent(eventRemoteId);
    };
}
