#pragma once

#include <QCoro/QCoroTask>
#include <QRandomGenerator>
#include <QString>
#include <optional>

// The attachment files of the student profiles on this device, under
// {documents}/attachments/{profile segment}: committed files in one folder per event
// ({eventRemoteId}/{fileId}), and picked files in "_staging" until their event is saved.
//
// Relative paths and event ids may come from other devices through the cloud, so every path is
// built from single plain segments and must stay inside its profile folder; anything else
// resolves to nothing and is never written or deleted. Operations that outlive a profile switch
// take the segment they started with.
class AttachmentStorageService {
public:
    static inline const QString kAttachmentsDir = QStringLiteral("attachments");
    static inline const QString kStagingDir = QStringLiteral("_staging");
    // Files are copied and downloaded only below this size.
    static constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;

    static AttachmentStorageService &instance();

    // "root" for "school.db"; the text between "school_" and ".db" for "school_<id>.db"; "root"
    // for any other name.
    static QString profileSegmentForDbFile(const QString &dbFileName);
    // The segment of the active database file ("school.db" when none was set).
    QString activeProfileSegment() const;

    // {documents}/attachments/{segment}, created when missing; none when the segment is not one
    // plain folder name or the folder cannot be made.
    std::optional<QString> profileRoot(const QString &segment);
    std::optional<QString> profileRoot() { return profileRoot(activeProfileSegment()); }
    // The active profile's staging folder, created when missing.
    std::optional<QString> stagingDir();
    // Deletes the active profile's staging folder with its content. Errors are ignored.
    QCoro::Task<void> clearStaging();

    // "{ms}_{hex}.{extension}" ("." and the extension only when there is one).
    QString newFileId(const QString &extension);
    // Copies a regular file into the staging folder under a new file id. Throws
    // AttachmentException: tooLarge when the copy reaches the size limit, ioFailure otherwise.
    QString copyToStaging(const QString &sourceFile, const QString &extension);
    // Whether the path is a file directly inside the active profile's staging folder.
    bool isStagedFile(const QString &path) const;
    // Moves a staged file into {profile root}/{eventRemoteId} and answers
    // "{eventRemoteId}/{fileId}". Throws std::runtime_error.
    QString promoteFromStaging(const QString &stagedFile, const QString &eventRemoteId);

    // "{eventRemoteId}/{fileId}" when the text is exactly two plain segments ("\" counts as "/").
    static std::optional<QString> normalizedRelativePath(const QString &relativePath);
    // The local file of a relative path (it may not exist); none for a path that is not two
    // plain segments.
    std::optional<QString> resolve(const QString &relativePath, const QString &segment) const;
    std::optional<QString> resolve(const QString &relativePath) const { return resolve(relativePath, activeProfileSegment()); }
    // {profile root}/{eventRemoteId}/{fileName}, its folder created when missing; none for names
    // that are not plain segments.
    std::optional<QString> fileForEvent(const QString &eventRemoteId, const QString &fileName, const QString &segment);

    // Deletions: each deletes when the target exists and ignores every error.
    void deleteLocal(const QString &relativePath, const QString &segment);
    void deleteLocal(const QString &relativePath) { deleteLocal(relativePath, activeProfileSegment()); }
    void deleteEventDir(const QString &eventRemoteId, const QString &segment);
    void deleteEventDir(const QString &eventRemoteId) { deleteEventDir(eventRemoteId, activeProfileSegment()); }
    void deleteProfileDir(const QString &segment);
    // Deletes the active profile's attachment folder with everything in it.
    void deleteActiveProfileDir();

private:
    AttachmentStorageService() = default;
    // {documents}/attachments/{segment}; none when the segment is not one plain folder name.
    static std::optional<QString> profileRootPath(const QString &segment);

    QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
};
