#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The attachment files of the student profiles on this device, under
// {documents}/attachments/{profile segment}: committed files per event, and picked files in
// "_staging" until their event is saved.
class AttachmentStorageService {
public:
    static inline const QString kAttachmentsDir = QStringLiteral("attachments");
    static inline const QString kStagingDir = QStringLiteral("_staging");

    static AttachmentStorageService &instance();

    // "root" for "school.db"; the text between "school_" and ".db" for "school_<id>.db"; "root"
    // for any other name.
    static QString profileSegmentForDbFile(const QString &dbFileName);
    // The segment of the active database file ("school.db" when none was set).
    QString activeProfileSegment() const;

    // Deletes the active profile's staging folder with its content. Errors are ignored.
    QCoro::Task<void> clearStaging();
    // Deletes the active profile's attachment folder with everything in it. Errors are ignored.
    void deleteActiveProfileDir();
    // Deletes the attachment folder of the profile with that segment. Errors are ignored.
    void deleteProfileDir(const QString &segment);

private:
    AttachmentStorageService() = default;
    // {documents}/attachments/{segment}; none when the segment is not one plain folder name.
    static std::optional<QString> profileRootPath(const QString &segment);
};
