#pragma once

#include "classes/event_attachment.h"
#include "services/attachments/attachment_types.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The attachment workflow the screens and the sync engine call: stage a picked file, commit the
// staged files of a saved event, upload them to the cloud (and retry), fetch a file that only
// the cloud has, and remove attachments.
//
// An operation that awaits the cloud keeps the profile it started in (its database file and its
// attachment folder): a profile switch in between never makes it read or write the new profile.
class AttachmentService : public QObject {
    Q_OBJECT

public:
    static constexpr int kPendingBatch = 20;

    static AttachmentService &instance();

    // Copies the picked file into staging. Throws AttachmentException: limitReached when the
    // event already has 10 attachments, unsupportedType for a name with another extension,
    // tooLarge from 10 MiB on, ioFailure when the file cannot be read or copied.
    QCoro::Task<StagedAttachment> stage(QString sourceFile, int existingCount, QString pickedName);
    // Moves the staged files into the event's folder and records them; never fails. The saved
    // ones start uploading without being awaited.
    QCoro::Task<AttachmentCommitResult> commitStaged(QList<StagedAttachment> staged, QString eventRemoteId);
    // Deletes a staged copy; never fails.
    void discardStaged(const StagedAttachment &staged);
    void discardStagedFile(const QString &file);
    // The staged attachment this run made for a staged copy, if any.
    std::optional<StagedAttachment> stagedFor(const QString &file) const { return m_staged.contains(file) ? std::optional(m_staged.value(file)) : std::nullopt; }

    // The attachment with its cloud path after an upload; the same one when it was uploaded
    // already; none when nothing was uploaded (signed out, no local file, a failure).
    QCoro::Task<std::optional<EventAttachment>> uploadIfNeeded(EventAttachment attachment);
    // Uploads the oldest attachments without a cloud copy whose file this device holds (at most
    // kPendingBatch), one after another; attachments that arrived from other devices before their
    // file was uploaded there are not this device's to upload and take no place. Never fails.
    QCoro::Task<void> flushPendingUploads();
    // A local file to open, downloading the cloud copy when there is no local one.
    QCoro::Task<AttachmentFileResult> ensureLocalFile(EventAttachment attachment);
    // Soft-deletes the record (this may fail), then deletes the local file and the cloud copy
    // (their failures are ignored).
    QCoro::Task<void> remove(EventAttachment attachment);
    // Removes every live attachment of the event and its folder; single failures are logged.
    QCoro::Task<void> removeAllForEvent(QString eventRemoteId);

    // Relative paths whose upload is running.
    QSet<QString> uploading() const { return m_uploading; }

    // Makes the event sheet and the day view use this service for staged files and deletions.
    static void installEventActions();
    // Deletes the local file of an attachment whose deletion came from the cloud.
    static void removeLocalFileOfRemoteDelete(const QString &dbPath, const QString &relativePath);

signals:
    void uploadingChanged();

private:
    // The profile an operation works in.
    struct Profile {
        QString segment;
        QString dbPath;
    };
    static Profile activeProfile();

    AttachmentService() = default;
    // A failure is logged as failureLog + "(" + file name + "): " + the error.
    QCoro::Task<std::optional<EventAttachment>> uploadIn(Profile profile, EventAttachment attachment, QString failureLog);
    // Stores the cloud path on the attachment's row in the profile's database; false when the
    // row is gone or was deleted meanwhile.
    static std::optional<EventAttachment> saveStoragePath(const Profile &profile, const EventAttachment &attachment,
        const QString &cloudPath);
    // Soft-deletes the record and deletes the local file; answers the cloud path to delete.
    std::optional<QString> removeLocally(const EventAttachment &attachment);
    void setUploading(const QString &relativePath, bool on);

    QSet<QString> m_uploading;
    QHash<QString, int> m_uploadCounts; // the same file may be uploading twice at once
    QHash<QString, StagedAttachment> m_staged;
};
