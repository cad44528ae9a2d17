#pragma once

#include <QStringList>

// The statements that create a version-17 database, in the order they run.
namespace schema {

extern const char *const kCreateSubjects;
extern const char *const kCreateDiary;
extern const char *const kCreateTimetables;
extern const char *const kCreateTimetableHours;
extern const char *const kCreateVotes;
extern const char *const kCreateAnnotations;
extern const char *const kCreateScholasticPeriods;
extern const char *const kCreateEventAttachments;
extern const char *const kCreateSyncOutbox;

// The eight indexes of a new file, in order.
QStringList creationIndexes();

// The indexes on the remote ids and on the outbox's record key (version 17), made after the
// tables have every column: the early upgrade steps create tables that still lack remoteId.
QStringList lookupIndexes();

} // namespace schema
