#pragma once

#include <QStringList>

// The statements that create a version-16 database, in the order they run.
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

} // namespace schema
