/*
 * Deletes a profile's SQLite database with its side files, then its attachment folder; a database
 * file that cannot be deleted is logged and the rest still goes.
 */
#include "services/profiles/profile_files.h"

#include "platform/files/paths.h"
#include "services/attachments/attachment_storage_service.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfileFiles, "quillora.profiles.files")

using quillora::platform::Paths;

void ProfileFiles::remove(const StudentProfile &profile)
{
    const QString fileName = profile.dbFileName();
    remove(fileName, AttachmentStorageService::profileSegmentForDbFile(fileName));
}

void ProfileFiles::remove(const QString &dbFileName, const QString &attachmentSegment)
{
    // A refused name skips only the database files; the attachment folder is still deleted below.
    if (const std::optional<QString> path = Paths::childPath(Paths::databasesDir(), dbFileName)) {
        // For "a.db" this tries a.db, a.db-wal, a.db-shm and a.db-journal; a stale journal could
        // be replayed into a new database of that name.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            QFile file(*path + suffix);
            if (file.exists() && !file.remove())
                qCWarning(lcProfileFiles).noquote() << "File del profilo non eliminato: " + dbFileName + suffix;
        }
    } else {
        qCWarning(lcProfileFiles).noquote() << "File del profilo rifiutato: " + dbFileName.left(64);
    }
    AttachmentStorageService::instance().deleteProfileDir(attachmentSegment);
}
