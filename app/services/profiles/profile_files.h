#pragma once

#include "models/student_profile.h"

#include <QString>

// The files a student profile owns on the device: its database file (with the journal files
// SQLite keeps beside it) in the databases folder and its attachment folder. Removing them is
// done once the profile is deleted and no longer in use; nothing else is touched.
class ProfileFiles {
public:
    ProfileFiles() = delete;

    // Removes the profile's database file and attachment folder when they exist. A file name
    // that is not a plain name in the databases folder is refused (logged); failures to delete
    // are logged and skipped.
    static void remove(const StudentProfile &profile);
    // The same for a database file name and an attachment folder segment given directly.
    static void remove(const QString &dbFileName, const QString &attachmentSegment);
};
