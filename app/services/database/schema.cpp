/*
 * Supplies the SQLite statements that create the local tables and their indexes; nothing here runs
 * them. Each statement says IF NOT EXISTS, so it can run again on a store that already has the
 * object, but SQLite then compares the name alone: a column added to the text here does not reach
 * a table that already exists. The tables must be created before either index list runs, since
 * CREATE INDEX fails on a missing table.
 */
#include "services/database/schema.h"

namespace schema {

const char *const kCreateSubjects =
    "CREATE TABLE IF NOT EXISTS subjects ("
    "id INTEGER NOT NULL UNIQUE, subject TEXT NOT NULL, color INTEGER NOT NULL, weight INTEGER DEFAULT 1, "
    "iconName TEXT, createdAt INTEGER, updatedAt INTEGER, remoteId TEXT, deletedAt INTEGER, "
    "PRIMARY KEY(id AUTOINCREMENT))";

// A null subjectId is allowed and ties the event to no subject, so no subject's deletion cascades
// to it. The cascade acts on a real DELETE with foreign keys enabled on the connection; filling
// deletedAt on the subject is an update and leaves its events alone. periodId has no foreign key,
// so SQLite neither checks it nor clears it when the period goes.
const char *const kCreateDiary =
    "CREATE TABLE IF NOT EXISTS diary ("
    "id INTEGER NOT NULL UNIQUE, date INTEGER NOT NULL, category TEXT NOT NULL, subjectId INTEGER, "
    "periodId INTEGER, notes TEXT, hasTutorAiDocuments INTEGER NOT NULL DEFAULT 0, "
    "hasAttachments INTEGER NOT NULL DEFAULT 0, done INTEGER NOT NULL DEFAULT 0, "
    "scheduled INTEGER NOT NULL DEFAULT 0, important INTEGER NOT NULL DEFAULT 0, localNotification INTEGER, "
    "title TEXT, reminder TEXT, reactions TEXT, organizer INTEGER, remoteId TEXT, updatedAt INTEGER, "
    "deletedAt INTEGER, linkedEventId TEXT, notificationTime TEXT, duration INTEGER, links TEXT, "
    "FOREIGN KEY(subjectId) REFERENCES subjects(id) ON DELETE CASCADE, "
    "PRIMARY KEY(id AUTOINCREMENT))";

const char *const kCreateTimetables =
    "CREATE TABLE IF NOT EXISTS timetables ("
    "id INTEGER NOT NULL UNIQUE, title TEXT, active INTEGER NOT NULL DEFAULT 0, remoteId TEXT, "
    "updatedAt INTEGER, deletedAt INTEGER, "
    "PRIMARY KEY(id AUTOINCREMENT))";

const char *const kCreateTimetableHours =
    "CREATE TABLE IF NOT EXISTS timetable_hours ("
    "timetableId INTEGER NOT NULL, day INTEGER NOT NULL, hour INTEGER NOT NULL, teacher TEXT, "
    "subjectId INTEGER, practice INTEGER NOT NULL DEFAULT 0, classroom TEXT, start_time TEXT, "
    "end_time TEXT, remoteId TEXT, updatedAt INTEGER, deletedAt INTEGER, "
    "FOREIGN KEY(timetableId) REFERENCES timetables(id) ON DELETE CASCADE, "
    "FOREIGN KEY(subjectId) REFERENCES subjects(id) ON DELETE CASCADE, "
    "PRIMARY KEY(day, hour))";

// Unlike an event, a vote must have a subject. An insert that omits countsInAverage gets 1, while
// an omitted weight stays null, so readers must handle null.
const char *const kCreateVotes =
    "CREATE TABLE IF NOT EXISTS votes ("
    "id INTEGER NOT NULL UNIQUE, subjectId INTEGER NOT NULL, category TEXT NOT NULL, vote REAL NOT NULL, "
    "date INTEGER NOT NULL, periodId INTEGER, notes TEXT, weight INTEGER, "
    "countsInAverage INTEGER NOT NULL DEFAULT 1, remoteId TEXT, updatedAt INTEGER, deletedAt INTEGER, "
    "PRIMARY KEY(id AUTOINCREMENT), "
    "FOREIGN KEY(subjectId) REFERENCES subjects(id) ON DELETE CASCADE)";

const char *const kCreateAnnotations =
    "CREATE TABLE IF NOT EXISTS annotations ("
    "id INTEGER NOT NULL UNIQUE, title TEXT, subjectId INTEGER, text TEXT, share INTEGER NOT NULL DEFAULT 0, "
    "FOREIGN KEY(subjectId) REFERENCES subjects(id) ON DELETE CASCADE, "
    "PRIMARY KEY(id AUTOINCREMENT))";

// "from" and "to" are SQL keywords and need their quotes in every statement. Writers should supply
// the id: AUTOINCREMENT continues above the largest id used, so after 50,000,000,000 an omitted id
// becomes 50,000,000,001, which periodMakerOf reads as fillIn.
const char *const kCreateScholasticPeriods =
    "CREATE TABLE IF NOT EXISTS scholastic_periods ("
    "id INTEGER NOT NULL UNIQUE, \"from\" INTEGER NOT NULL, \"to\" INTEGER NOT NULL, name TEXT, "
    "archived INTEGER DEFAULT 0, grade_system TEXT, remoteId TEXT, updatedAt INTEGER, deletedAt INTEGER, "
    "PRIMARY KEY(id AUTOINCREMENT))";

// The link to the event is the text of its remote id, without a foreign key, so deleting a diary
// row leaves its attachment rows in place.
const char *const kCreateEventAttachments =
    "CREATE TABLE IF NOT EXISTS event_attachments ("
    "id INTEGER NOT NULL UNIQUE, eventRemoteId TEXT NOT NULL, fileName TEXT NOT NULL, "
    "relativePath TEXT NOT NULL, mimeType TEXT NOT NULL, sizeBytes INTEGER NOT NULL, storagePath TEXT, "
    "remoteId TEXT, createdAt INTEGER, updatedAt INTEGER, deletedAt INTEGER, "
    "PRIMARY KEY(id AUTOINCREMENT))";

// Ids grow with each insert and are not reused, so ordering by id gives the order of the writes.
// remoteId refuses null, so a record needs its remote id before its change can be queued. Several
// rows may name the same record.
const char *const kCreateSyncOutbox =
    "CREATE TABLE IF NOT EXISTS sync_outbox ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, entityType TEXT NOT NULL, action TEXT NOT NULL, "
    "remoteId TEXT NOT NULL, payload TEXT NOT NULL, createdAt INTEGER NOT NULL, "
    "retryCount INTEGER NOT NULL DEFAULT 0, lastError TEXT)";

QStringList creationIndexes()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_diary_date ON diary (date)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_diary_category ON diary (category)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_diary_done ON diary (done)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_diary_subjectId ON diary (subjectId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attachments_eventRemoteId ON event_attachments (eventRemoteId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attachments_updatedAt ON event_attachments (updatedAt)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_timetable_hours_day ON timetable_hours (day)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_timetable_hours_timetableId ON timetable_hours (timetableId)"),
    };
}

// None of these is UNIQUE, so the store accepts two rows with one remote id. idx_outbox_record
// helps a search by entityType, alone or with remoteId, but its column order does not suit one by
// remoteId alone.
QStringList lookupIndexes()
{
    // A pulled document finds its local row by remote id, and an outbox row of the same record
    // holds it back: without these, each document of a restore read a whole table.
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_subjects_remoteId ON subjects (remoteId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_diary_remoteId ON diary (remoteId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_votes_remoteId ON votes (remoteId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_timetables_remoteId ON timetables (remoteId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_periods_remoteId ON scholastic_periods (remoteId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attachments_remoteId ON event_attachments (remoteId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_outbox_record ON sync_outbox (entityType, remoteId)"),
    };
}

} // namespace schema
