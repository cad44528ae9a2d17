#pragma once

#include "classes/event_attachment.h"
#include "classes/event_diary.h"
#include "classes/scholastic_period.h"
#include "classes/timetable.h"
#include "classes/vote.h"
#include "models/grade_system.h"
#include "services/database/sql.h"
#include "services/database/tx.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <functional>

class AppLocalizations;

// The single access point to the active student profile's SQLite database: resolves and opens
// the file lazily at schema version 17, creates or upgrades it, switches files between profiles
// and records changes for the cloud in the outbox table, in the same transaction as the write.
class LocalDatabaseService {
public:
    static constexpr int kSchemaVersion = 17;
    static inline const QString kDefaultFileName = QStringLiteral("school.db");

    static LocalDatabaseService &instance();

    // The open connection of the active file; opens (creating or upgrading) it on first use.
    // A file that cannot be read as a database, or that lacks a table's key, is kept aside under a
    // new name and a new file takes its place (reported to DatabaseNotices and to the damaged-file
    // hook); a file that lacks other tables or columns gets them, its rows kept (reported the
    // same way). A file of a
    // newer version throws DatabaseTooNewError and stays untouched. Throws DatabaseError when the
    // file cannot be opened, created or upgraded otherwise; the next call tries again.
    QSqlDatabase database();

    // Makes another file the active one. The old connection is closed and removed, so its file can
    // be deleted afterwards. The same name keeps the open connection.
    void setActiveDbFile(const QString &fileName);
    QString activeDbFileName() const;
    QString activeDbPath() const;
    // Closes the active connection (it reopens on the next database() call).
    void close();
    // Opens a connection named connectionName to the database file at path, creating or upgrading
    // it to the current schema the same way as the active file (with verify, after SQLite's
    // integrity check). Throws DatabaseError (nothing stays registered under the name), among
    // them DatabaseDamagedError and DatabaseTooNewError; a file of a newer version is not
    // written. A file of the current version that lacks tables or columns gets them made again
    // (repaired set to true), or throws DatabaseDamagedError when a table lacks its key. The
    // caller closes and removes the connection.
    static QSqlDatabase openDatabaseFile(
        const QString &path, const QString &connectionName, bool verify = false, bool *repaired = nullptr);
    // Called with the file name after a damaged active file was kept aside and replaced by a new
    // one, or had missing tables or columns made again (sync then takes the profile's records from
    // the account again). A failing hook is logged and ignored.
    void setDamagedFileReplacedHook(std::function<void(const QString &fileName)> hook);

    // True when the store holds any grade, event, period, timetable, cell, annotation or legacy
    // event row; the seeded subjects alone do not count.
    bool hasExistingUserData();

    // A new local id: max(now in ms, last id + 1, highest id of the table + 1), so ids are unique
    // and increasing even when the clock goes back. A stored id beyond the range of record ids
    // does not count.
    qint64 newLocalId(const QSqlDatabase &db, const QString &table);
    // Forgets the last id given out, so that the next new id comes from the clock and the table
    // again: for a process that starts over on a new data folder (each case of a test run), whose
    // ids must not follow those given out for the files of the folder before.
    void forgetIssuedIds();

    // Appends one change to the outbox ("events"/"votes"/... , "upsert"/"delete"). Call it inside
    // the Tx of the write it records. Remote applies simply do not call it. A grade, lesson or
    // homework put under a subject whose create waits here (a set-up's choice) carries the time of
    // it in kEnteredAtField: a deletion of that subject made earlier elsewhere does not take it, nor
    // leave it naming a subject that is gone. That change and a subject's deletion also carry the
    // moment on the clock that runs from the device's start (kMadeOnBootField).
    void enqueueOutbox(const QSqlDatabase &db, const QString &entityType, const QString &action,
        const QString &remoteId, const QVariantMap &payload);
    // Which of a record's outbox rows count as its changes waiting to go up: every one, or the
    // writes (every one but its delete).
    enum class WaitingChanges { Any, Writes };
    // Whether a change of the record `remoteId` of the outbox kind `entityType` waits in the outbox.
    static bool hasChangeWaiting(const QSqlDatabase &db, const QString &entityType, const QString &remoteId,
        WaitingChanges which = WaitingChanges::Any);
    // Removes the record's waiting writes (a waiting delete of it stays: it goes up harmlessly);
    // answers how many went.
    static int dropWaitingWrites(const QSqlDatabase &db, const QString &entityType, const QString &remoteId);
    // The field of a grade's, lesson's or homework's document holding when, on its device's clock,
    // the student put it under a subject that device's set-up had chosen and not yet sent.
    static inline const QString kEnteredAtField = QStringLiteral("enteredAt");
    // The fields of an outbox change that hold when it was made on the clock that runs from the
    // device's start (Clock::sinceBoot), where the device tells it: a subject's deletion, and a
    // change carrying kEnteredAtField. Setting the date and time does not move that clock, so the
    // time since the change is known however they were set meanwhile. Taken off before the
    // change goes up.
    static inline const QString kMadeOnBootField = QStringLiteral("madeOnBoot");
    static inline const QString kMadeSinceBootField = QStringLiteral("madeSinceBootMs");
    // The field of an outbox upsert of a period the student confirmed as the region proposed it
    // (insertConfirmedDefaultSet): the student's write, so never dropped as a row the device made
    // by itself, yet made under the ids the rule gives every device, so it goes up as a create
    // does, yielding to the account's copy or deletion. Taken off before the record goes up.
    static inline const QString kConfirmedDefaultField = QStringLiteral("confirmedDefault");
    // An SQL condition on the outbox row named `alias`: a create, or such an upsert.
    static QString yieldingChangeCondition(const QString &alias);
    // Whether an outbox row of `action` and JSON `payload` is one of those.
    static bool isYieldingChange(const QString &action, const QString &payload);

    // The catalog of the device language (not the app language): names of seeded subjects and
    // default periods. English when the device language has no catalog.
    static const AppLocalizations &l10n();

    // Schema helpers shared with the upgrade path.
    static void onCreate(const QSqlDatabase &db);
    // The remote-id lookup indexes, once the tables are complete (new, or upgraded to the end).
    static void createLookupIndexes(const QSqlDatabase &db);
    static bool tableExists(const QSqlDatabase &db, const QString &table);
    // Checks a file that says it is at the current version against the version's tables and
    // columns, with one query. Missing tables are made empty and missing columns added, the rows
    // of the others kept: true then. Throws DatabaseDamagedError when a table lacks its key or
    // what is missing cannot be made.
    static bool completeSchema(const QSqlDatabase &db);
    // Checks a file of this or an earlier version before anything is written to it (the journal
    // mode included): a table it has that lacks its key cannot be brought to this version without
    // risk to its rows, and a view (or index) under a table's name can neither be indexed nor
    // replaced without dropping what it is, so the file counts as damaged (DatabaseDamagedError)
    // and is kept aside exactly as it was found.
    static void checkBeforeWriting(const QSqlDatabase &db);
    static bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column);
    // A whole number from an int, or from text with optional sign, decimal or 0x-hex digits;
    // nullopt for anything else.
    static std::optional<qint64> tryParseInt(const QVariant &value);
    // The id of a row stored without remote id that a remote id names: the whole number whose
    // decimal text the remote id is, exactly ("555"; never "+555", "0555", " 555" or "555.0").
    static std::optional<qint64> idNamedBy(const QString &remoteId);

    // Brings a file written by an earlier version (1-15) to version 16 (local_database_upgrade.cpp).
    static void onUpgrade(const QSqlDatabase &db, int oldVersion);
    // Seeds the 25 default subjects, skipping ids already taken (default_subjects.cpp).
    static void insertDefaultSubjects(const QSqlDatabase &db);

    // Default subjects and subject names (default_subjects.cpp)
    // Seeds the default subjects when the subjects table is empty; open or query errors pass.
    void initializeDefaultSubjectsIfNeeded();
    // A set-up's subject choice (the onboarding's or a new profile's), in one transaction: a
    // given subject whose name equals a stored one (ignoring case), or that names the same
    // catalog subject, takes over that row and its id; others are inserted. A row this device
    // took from the account is left as it is; every other chosen row takes the set-up's values,
    // except those a change the student made of it here and has not sent yet set (a rename, a
    // new colour), and leaves an outbox "create", which goes up only where the account has never
    // had the record (its copy or deletion wins and comes down). The rest is this device's
    // starting list: a row of it goes locally only while the account cannot hold it (never taken from the cloud, no change of it waiting to go up,
    // nothing referring to it), and no delete is ever queued, so a set-up only adds to what the
    // account holds. Errors roll everything back and pass. Answers the stored row id of each
    // given subject, in the given order.
    QList<qint64> overrideSubjects(const QList<QVariantMap> &subjects);
    // The SQL condition, on a subjects row aliased "s", of a row of this device's starting list
    // that the account cannot hold: never taken from the cloud nor written there by this device,
    // no change of it waiting to go up, nothing (grade, lesson, event, note) referring to it.
    static QString startingListCondition(const QSqlDatabase &db);
    // The SQL condition that the account holds or held the subject whose remote id the SQL
    // expression `remoteId` gives, as far as this file knows: its copy or deletion came down, or
    // this device wrote it there (noteSentToAccount), its copy maybe not down yet.
    static QString subjectKnownToAccountCondition(const QSqlDatabase &db, const QString &remoteId);
    // Notes that this device wrote record `remoteId` of kind `entityType` to account `uid` (a
    // create, a change): until the account's copy comes down, that is what tells that the account
    // holds it. Only subjects are noted; other kinds pass.
    static void noteSentToAccount(const QSqlDatabase &db, const QString &uid, const QString &entityType,
        const QString &remoteId);
    // In a profile's file whose subjects the account holds (this file took a subject document or
    // deletion of the account `uid` from the cloud), removes the rows this device seeded by
    // itself that the account lacks: starting-list rows (as above) under a catalogue seed id and a
    // name of that catalogue subject. They were never the account's, so no outbox row is queued:
    // the profile reads as the cloud has it. Answers how many went; errors pass.
    static int dropSeededSubjectsTheAccountLacks(const QSqlDatabase &db, const QString &uid);
    // Whether subject `id` is a row this device seeded by itself and the account cannot hold: a
    // starting-list row (as above) under a catalogue seed id and a name of that catalogue subject.
    static bool isSeededStartingListRow(const QSqlDatabase &db, qint64 id);
    // The stable id of a stored subject id: the catalog key for 1-25, else the id as text.
    static std::optional<QString> subjectIdToString(const QVariant &id);

    // Scholastic periods (local_database_periods.cpp). At most one active (not archived) period
    // covers a day: storing or restoring an active period archives the active ones it overlaps.
    // Database errors reach the caller; every write commits together with its outbox rows.

    // Periods newest start first; only the active ones unless includeArchived.
    QList<ScholasticPeriod> getScholasticPeriods(bool includeArchived = false);
    QList<ScholasticPeriod> getActiveScholasticPeriods();
    std::optional<ScholasticPeriod> getScholasticPeriod(qint64 id);
    // The active period covering the date's day (the latest start when several do).
    std::optional<ScholasticPeriod> getActiveScholasticPeriodForDate(const QDateTime &date);
    // The active period covering the day of `now` (default: the clock's now), else the next one to
    // begin, else the one that began last; none without active periods.
    std::optional<ScholasticPeriod> getCurrentScholasticPeriod(const std::optional<QDateTime> &now = std::nullopt);
    // The active period covering the date's day; when none does, creates one laid out from the
    // nearest period (or 120 days from the date) and trimmed between the active neighbours.
    ScholasticPeriod ensureActivePeriodCoversDate(const QDateTime &date);
    // The same through the given connection (the sync engine's own).
    ScholasticPeriod ensureActivePeriodCoversDate(const QSqlDatabase &db, const QDateTime &date);
    // The grading scale of the date's day without creating anything: the covering active period's,
    // else the one ensureActivePeriodCoversDate would give the period it makes.
    GradeSystem gradeSystemForDate(const QDateTime &date);
    // Stores the period (a new id when it has none) and returns its id.
    qint64 insertScholasticPeriod(const ScholasticPeriod &period);
    qint64 insertScholasticPeriod(const QSqlDatabase &db, const ScholasticPeriod &period);
    // Throws std::invalid_argument for a period without id.
    void updateScholasticPeriod(const ScholasticPeriod &period);
    void archiveScholasticPeriod(qint64 id);
    void unarchiveScholasticPeriod(qint64 id);
    // Removes the period; its grades and events move as movePeriodRecords says.
    void deleteScholasticPeriod(qint64 id);
    // Moves the events and grades of a deleted period to the period a save of each would give it
    // (an event: the covering active period, else the nearest one; a grade: the covering active
    // period, else one made to cover its day) and queues only that change of period for the
    // cloud, so every device and a restore find them. The records of an archived period go to
    // the archived period covering their day, else to one made archived. A made period has the
    // id coverPeriodId gives. Returns how many moved.
    int movePeriodRecords(const QSqlDatabase &db, qint64 periodId, bool wasArchived = false);
    // The period's days, once `oldFirst` to `oldLast`, changed (here or on another device): its
    // events and grades of a day it no longer holds move as movePeriodRecords moves a deleted
    // period's, in the caller's transaction, the change going up; a period made for them takes
    // the id a save of their day would give it (fillInPeriodId). Returns how many moved.
    int moveRecordsOffLeftDays(const QSqlDatabase &db, qint64 periodId, QDate oldFirst, QDate oldLast);
    // The id of the period made to cover the moved records of deleted period `deletedPeriodId`
    // from `start` to `end`: the same on every device, apart from ids taken from the clock and
    // from the school-year semesters' ids.
    static qint64 coverPeriodId(qint64 deletedPeriodId, QDate start, QDate end, int attempt = 0);
    // The id of the period made to cover a day, from its first and last day, and of the default
    // period `index` of a new file's set of default periods, from the first and last days of every
    // period of the set (see rule_ids.h for the ranges). A made period's `attempt` (here and in
    // coverPeriodId) counts the earlier ids of its days already held by records that no longer
    // hold the day (0: the first id).
    static qint64 fillInPeriodId(QDate start, QDate end, int attempt = 0);
    static qint64 defaultPeriodId(int index, const QList<QPair<QDate, QDate>> &set);
    // Stores the periods of a set the student confirmed as the region proposed it (the school
    // year's default set, untouched) under the ids the rule gives that set (defaultPeriodId), so
    // that it meets another device's default set as two default sets do. Each goes up as the
    // student's write, so it is never dropped as a row the device made by itself, and as a create
    // of that id, so that another device's copy the account holds (renamed there, maybe) or its
    // deletion there wins (kConfirmedDefaultField). False, storing
    // nothing, when this file holds one of those ids or knows the account's record or deletion
    // of one: storing over it would bring back or overwrite what stands (the caller then stores
    // the periods as the student's own).
    bool insertConfirmedDefaultSet(const QList<ScholasticPeriod> &set);
    // In a file whose periods the account holds (it took a period document or deletion of the
    // account `uid` from the cloud), removes the periods this device made for itself (its
    // defaults and fill-ins) that the student has not changed and the cloud never had, with their
    // pending creates: they never go up beside the account's. The grades and events in them move
    // as movePeriodRecords says. Answers how many went; errors pass.
    static int dropDeviceOwnPeriodsTheAccountLacks(const QSqlDatabase &db, const QString &uid);
    // Makes the active periods hold one set where rules made overlapping ones (two devices' default
    // periods, a rollover's semester, a fill-in or the period made for moved records beside a
    // period that came down later). Every device decides alike from the periods alone
    // (rule_ids::periodMakerOf): a rule's period that overlaps a student's yields; a semester
    // stands before the other rules' periods (of two overlapping semesters the earlier-starting
    // one stays); of two default sets that overlap, the one whose set number is lower stays whole
    // and the other yields whole; a fill-in or moved-records period yields to any other kept
    // period, the earlier-starting one staying between two of them; a moved-records period also
    // yields to an archived period it lies over (it was made before the year the account closed
    // came down). The student's own periods are never touched, overlapping or not. A yielding
    // period is removed with a delete for the cloud (so the account and a restore hold one set)
    // and its grades and events move as movePeriodRecords says, that change going up. Answers how
    // many periods went.
    static int resolveRulePeriodOverlaps(const QSqlDatabase &db);
    // Grades and events left in an archived period on a day an active semester of the rollover
    // holds (saved offline into a period the account archived meanwhile, or kept in an old period
    // that reached into the new school year) move to the active period a save of each gives now,
    // that change going up. A closed year's days, which no semester holds, keep their records.
    // Answers how many moved; errors pass.
    static int moveNewYearRecordsOutOfArchivedPeriods(const QSqlDatabase &db);
    // A period deleted on one device and brought back by a change another device's student made
    // to it unaware of the deletion: the grades and events that deletion moved into a period made
    // for them go back to it (those of the days it holds), that change going up; the made period
    // stays as the account holds it. Answers how many moved.
    static int returnRecordsToBroughtBackPeriods(const QSqlDatabase &db);
    // Archives every active period (school-year rollover).
    void archiveAllActivePeriods();
    // True when an active period other than excludeId has exactly that name.
    bool checkPeriodNameExists(const QString &name, std::optional<qint64> excludeId = std::nullopt);
    bool hasVotesInScholasticPeriods(const QList<ScholasticPeriod> &periods);
    // Gives the current and the following periods the scale, unless one of them holds a grade.
    bool tryUpdateGradeSystemFromCurrentPeriod(GradeSystem scale);
    // Archives the current period (keeping its grades on the old scale) and continues it from now
    // on with the new scale; false when there is nothing to split or later periods hold grades.
    bool archiveCurrentPeriodAndCreateNewForGradeSystem(GradeSystem scale);
    // Gives events and grades without a period the one that holds their date; returns the count.
    int backfillMissingPeriodIds();
    int backfillMissingPeriodIds(const QSqlDatabase &db);
    void initializeDefaultScholasticPeriodsIfNeeded();

    // Creates the default periods of the current school year when the table has no row at all.
    static void initializeDefaultScholasticPeriods(const QSqlDatabase &db);
    // Among loaded periods, the one whose range, widened by a day on each side, holds the date's
    // day; the latest start wins. Archived periods count.
    static std::optional<qint64> periodIdForDateMs(const QList<ScholasticPeriod> &periods, qint64 dateMs);
    // The name of the default scale of the device locale, with no school level.
    static QString localeDefaultGradeSystemName();
    // Id of the active period covering the day of the date (latest start first), or none.
    static std::optional<qint64> getPeriodIdForDateMs(qint64 dateMs, const QSqlDatabase &db);
    // Id of the active period closest to the date, or none.
    static std::optional<qint64> getNearestPeriodIdForDateMs(qint64 dateMs, const QSqlDatabase &db);
    // The covering period of an event's date, else the nearest active one.
    static std::optional<qint64> resolveEventPeriodIdForDateMs(qint64 dateMs, const QSqlDatabase &db);
    // Archives the active periods other than keepId that share a day with from ... to.
    void archiveOverlappingActivePeriods(const QSqlDatabase &db, qint64 keepId, const QDateTime &from, const QDateTime &to);
    // "9/1/2025 - 12/29/2025": both days in the device locale's numeric date pattern.
    static QString formatPeriodNameFromDates(const QDateTime &start, const QDateTime &end);
    // True when the date's day lies between the days of from and to, both included.
    static bool isDateWithinPeriodInclusive(const QDateTime &date, const QDateTime &from, const QDateTime &to);

    // Record writes, queries and applies of remote changes (local_database_writes.cpp,
    // local_database_queries.cpp, local_database_remote_apply.cpp).
    //
    // Every local write of a synced record commits its row and its outbox row in one transaction
    // and throws DatabaseError when a statement fails (nothing of it stays). Argument errors throw
    // std::invalid_argument, a grade without a period std::logic_error, with the texts callers show.

    // Called after every committed write of diary events (the home-screen widget payload is
    // refreshed from it). A failing hook is logged and ignored; the write stays done.
    void setEventsChangedHook(std::function<void()> hook);
    // Called after a pulled deletion removed an attachment row, with the path of the database
    // file it was removed from and the row's relative path, so the local file goes too. A
    // failing hook is logged and ignored.
    void setAttachmentRemovedRemotelyHook(std::function<void(const QString &dbPath, const QString &relativePath)> hook);

    qint64 insertEvent(const EventDiary &event);
    void updateEvent(const EventDiary &event);
    void deleteEvent(const QString &eventId);
    // Stores the sessions of one study plan in one transaction; their ids in input order.
    QList<qint64> saveStudyPlanSessions(const QList<EventDiary> &sessions);
    void deleteStudyPlanSessions(const QString &parentRemoteId);

    EventAttachment insertAttachment(const EventAttachment &attachment);
    void updateAttachment(const EventAttachment &attachment);
    // The same on a given connection (an upload that started in another profile's file).
    void updateAttachment(const QSqlDatabase &db, const EventAttachment &attachment);
    void softDeleteAttachment(const EventAttachment &attachment);
    // Whether a live (not deleted) attachment row names the file at relativePath: such a file
    // is never deleted for another row.
    static bool isAttachmentFileInUse(const QSqlDatabase &db, const QString &relativePath);
    bool isAttachmentFileInUse(const QString &relativePath) { return isAttachmentFileInUse(database(), relativePath); }
    // Sets diary.hasAttachments of the event from its live attachments; no outbox row.
    void refreshEventAttachmentsFlag(const QString &eventRemoteId);

    qint64 insertVote(const Vote &vote);
    void updateVote(const Vote &vote);
    void deleteVote(qint64 id);

    qint64 insertSubject(const QVariantMap &subject);
    void updateSubject(qint64 id, const QVariantMap &subject);
    // Also deletes the subject's grades and timetable cells, each with its outbox delete.
    void deleteSubject(qint64 id);

    qint64 insertTimetable(const Timetable &timetable);
    void insertOrUpdateTimetableHour(const TimetableHour &cell);
    void deleteTimetableHour(int day, int hour);
    void deleteAllTimetables();

    // Row id of a subject reference ("math", "26", " 7 "); none for none or an unknown key.
    static std::optional<qint64> subjectIdToInt(const std::optional<QString> &subjectId);
    // An opaque 32-bit ARGB colour from an integer, a number or a hex text ("#4CAF50", "0x80FF5722");
    // none when the value does not read as a colour.
    static std::optional<qint64> normalizeOpaqueColor(const QVariant &value);

    std::optional<EventDiary> getEvent(const QString &eventId);
    std::optional<EventDiary> getEventByRemoteId(const QString &remoteId);
    QString resolveEventRemoteId(const QString &eventId);
    // The events of the local calendar day of `day` (local midnight to the next local midnight).
    QList<EventDiary> getEventsByDate(const QDateTime &day);
    // Both ends included.
    QList<EventDiary> getEventsByDateRange(const QDateTime &from, const QDateTime &to);
    // The same on a given connection.
    static QList<EventDiary> getEventsByDateRange(const QSqlDatabase &db, const QDateTime &from, const QDateTime &to);
    // The same from the database file at path, through a read-only connection of the calling
    // thread that is closed before it returns: for readers on other threads. Throws DatabaseError.
    static QList<EventDiary> readEventsByDateRange(const QString &path, const QDateTime &from, const QDateTime &to);
    // Parent event remote id -> its sessions in date order; sessions without a parent are left out.
    QMap<QString, QList<EventDiary>> getAllStudyPlanGroups();
    // "pending", "completed" and "total" events of the current local month.
    QMap<QString, qint64> getHomeworkStatsForMonth();

    QList<EventAttachment> getAttachmentsForEvent(const QString &eventRemoteId);
    // The oldest live attachments whose file is not uploaded yet.
    QList<EventAttachment> getPendingUploadAttachments(int limit = 20, int offset = 0);

    std::optional<Vote> getVote(qint64 id);
    QList<Vote> getAllVotes(std::optional<qint64> periodId = std::nullopt);
    QList<Vote> getVotesBySubject(qint64 subjectId, std::optional<qint64> periodId = std::nullopt);
    // Subject id -> weighted average of its grades that count in the average.
    QMap<qint64, double> getAveragesBySubject(std::optional<qint64> periodId = std::nullopt);
    // The plain mean of the subject averages; none without any.
    std::optional<double> calculateGeneralAverage(std::optional<qint64> periodId = std::nullopt);

    // Subject rows ordered by name, colour made opaque, plus "stableId".
    QList<QVariantMap> getSubjects();
    std::optional<QVariantMap> getSubject(qint64 id);

    std::optional<Timetable> getActiveTimetable();
    std::optional<Timetable> getTimetable(qint64 id);
    QList<TimetableHour> getTimetableHours(qint64 timetableId);
    QList<TimetableHour> getTimetableHoursByDay(qint64 timetableId, int day);

    // Outbox rows (all columns) in the order they were recorded: "createdAt, id".
    QList<QVariantMap> getOutboxEntries(int limit);

    // Applies of cloud documents. They never write outbox rows: the change came from the cloud and
    // must not be sent back. A document with a missing or
    // wrongly typed required field is skipped with a log line and false; a document whose record
    // has a pending outbox row is skipped too (the local change is newer and goes up next).
    // A database failure throws DatabaseError and leaves the previous row in place.
    // The forms without a connection work on the active file; the sync engine passes the
    // connection of the profile it works for.
    bool upsertVoteFromRemote(const QVariantMap &document) { return upsertVoteFromRemote(database(), document); }
    bool upsertEventFromRemote(const QVariantMap &document) { return upsertEventFromRemote(database(), document); }
    bool upsertPeriodFromRemote(const QVariantMap &document) { return upsertPeriodFromRemote(database(), document); }
    bool upsertTimetableFromRemote(const QVariantMap &document) { return upsertTimetableFromRemote(database(), document); }
    bool upsertSubjectFromRemote(const QVariantMap &document) { return upsertSubjectFromRemote(database(), document); }
    bool upsertAttachmentFromRemote(const QVariantMap &document) { return upsertAttachmentFromRemote(database(), document); }
    void deleteVoteFromRemote(const QString &remoteId) { deleteVoteFromRemote(database(), remoteId); }
    void deleteEventFromRemote(const QString &remoteId) { deleteEventFromRemote(database(), remoteId); }
    void deletePeriodFromRemote(const QString &remoteId) { deletePeriodFromRemote(database(), remoteId); }
    void deleteTimetableFromRemote(const QString &remoteId) { deleteTimetableFromRemote(database(), remoteId); }
    void deleteSubjectFromRemote(const QString &remoteId) { deleteSubjectFromRemote(database(), remoteId); }
    void deleteAttachmentFromRemote(const QString &remoteId) { deleteAttachmentFromRemote(database(), remoteId); }
    bool upsertVoteFromRemote(const QSqlDatabase &db, const QVariantMap &document);
    bool upsertEventFromRemote(const QSqlDatabase &db, const QVariantMap &document);
    bool upsertPeriodFromRemote(const QSqlDatabase &db, const QVariantMap &document);
    bool upsertTimetableFromRemote(const QSqlDatabase &db, const QVariantMap &document);
    bool upsertSubjectFromRemote(const QSqlDatabase &db, const QVariantMap &document);
    bool upsertAttachmentFromRemote(const QSqlDatabase &db, const QVariantMap &document);
    void deleteVoteFromRemote(const QSqlDatabase &db, const QString &remoteId);
    void deleteEventFromRemote(const QSqlDatabase &db, const QString &remoteId);
    void deletePeriodFromRemote(const QSqlDatabase &db, const QString &remoteId);
    void deleteTimetableFromRemote(const QSqlDatabase &db, const QString &remoteId);
    void deleteSubjectFromRemote(const QSqlDatabase &db, const QString &remoteId);
    void deleteAttachmentFromRemote(const QSqlDatabase &db, const QString &remoteId);

private:
    std::function<void(const QString &, const QString &)> m_attachmentRemovedRemotelyHook;
    std::function<void(const QString &)> m_damagedFileReplacedHook;
    void callDamagedFileReplacedHook(const QString &path);
    // The scale of a period made for a day: the current period's, else the nearest one's, else the
    // device locale's default.
    GradeSystem newPeriodGradeSystem(const QSqlDatabase &db, const ScholasticPeriod *nearest);
    bool applyPeriodDocument(const QSqlDatabase &db, const QVariantMap &doc);
    // movePeriodRecords's moves, of every record of the period, or with `leftDay` only of the
    // records of the days it tells.
    int moveRecordsOf(const QSqlDatabase &db, qint64 periodId, bool wasArchived, const std::function<bool(QDate)> &leftDay);
    // Makes the period that covers day `d`, laid out from the nearest period and trimmed between
    // the active neighbours. Its id is the first of the rule's (coverPeriodId's for the records of
    // a deleted period, else fillInPeriodId's) that is free or held by a period that holds the
    // day as asked; such a period is given instead.
    ScholasticPeriod makePeriodCovering(const QSqlDatabase &db, QDate d, std::optional<qint64> deletedPeriodId,
        bool archived);
    LocalDatabaseService() = default;
    QString resolveDatabasePath() const;
    QSqlDatabase initDatabase();

    QString m_dbFileName;
    QString m_connectionName;
    qint64 m_lastId = 0;
    int m_connectionSerial = 0;
};
