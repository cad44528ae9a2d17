#pragma once

#include "models/student_profile.h"

// Returns the device to a single, empty root profile, so that another cloud account's data can
// come down in its place: every other profile's database file and attachment folder are deleted,
// the root profile's store is emptied (no seed, no outbox rows), its attachments removed and the
// event reminders cancelled, and the registry holds the root profile alone, active.
//
// The sync engine must be stopped before: it keeps connections to the profiles' files.
class LocalProfilesReset {
public:
    LocalProfilesReset() = delete;

    // A file of a newer version (the registry or the root's database) is kept aside rather than
    // opened, and a damaged one is kept aside when it is opened (see LocalDatabaseService): the
    // replacement never fails on local damage. Answers the root profile now active. The root profile keeps its name, colour and school
    // level but its times become unknown (0), so the account's own root profile document wins
    // over it when the registry merges the cloud's profiles. A failure of the root wipe passes as
    // DatabaseError with nothing deleted and the previously active file active again; failures to
    // delete files are logged and skipped.
    static StudentProfile resetAll();
};
