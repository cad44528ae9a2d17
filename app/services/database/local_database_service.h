#pragma once

#include "classes/scholastic_period.h"
#include "models/grade_system.h"
#include "services/database/sql.h"
#include "services/database/tx.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

class AppLocalizations;

// The single access point to the active student profile's SQLite database: resolves and opens
// the file lazily at schema version 16, creates or upgrades it, switches files between profiles
// and records changes for the cloud in the outbox table, in the same transaction as the write.
class LocalDatabaseService {
public:
    static constexpr int kSchemaVersion = 16;
    static inline const QString kDefaultFileName = QStringLiteral("school.db");

    static LocalDatabaseService &instance();

    // The open connection of the active file; opens (creating or upgrading) it on first use.
    // Throws DatabaseError when the file cannot be opened, created or upgraded; the next call
    // tries again.
    QSqlDatabase database();

    // Makes another file the active one. The old connection is closed and removed, so its file can
    // be deleted afterwards. The same name keeps the open connection.
    void setActiveDbFile(const QString &fileName);
    QString activeDbFileName() const;
    QString activeDbPath() const;
    // Closes the active connection (it reopens on the next database() call).
    void close();

    // True when the store holds any grade, event, period, timetable, cell, annotation or legacy
    // event row; the seeded subjects alone do not count.
    bool hasExistingUserData();

    // A new local id: max(now in ms, last id + 1, highest id of the table + 1), so ids are unique
    // and increasing even when the clock goes back.
    qint64 newLocalId(const QSqlDatabase &db, const QString &table);

    // Appends one change to the outbox ("events"/"votes"/... , "upsert"/"delete"). Call it inside
    // the Tx of the write it records. Remote applies simply do not call it.
    void enqueueOutbox(const QSqlDatabase &db, const QString &entityType, const QString &action,
        const QString &remoteId, const QVariantMap &payload);

    // The catalog of the device language (not the app language): names of seeded subjects and
    // default periods. English when the device language has no catalog.
    static const AppLocalizations &l10n();

    // Schema helpers shared with the upgrade path.
    static void onCreate(const QSqlDatabase &db);
    static bool tableExists(const QSqlDatabase &db, const QString &table);
    static bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column);
    // A whole number from an int, or from text with optional sign, decimal or 0x-hex digits;
    // nullopt for anything else.
    static std::optional<qint64> tryParseInt(const QVariant &value);

    // Brings a file written by an earlier version (1-15) to version 16 (local_database_upgrade.cpp).
    static void onUpgrade(const QSqlDatabase &db, int oldVersion);
    // Seeds the 25 default subjects, skipping ids already taken (default_subjects.cpp).
    static void insertDefaultSubjects(const QSqlDatabase &db);

    // Default subjects and subject names (default_subjects.cpp)
    // Seeds the default subjects when the subjects table is empty; open or query errors pass.
    void initializeDefaultSubjectsIfNeeded();
    // Replaces the subject list by the given rows (as Subject::toMap gives them) in one
    // transaction: a given subject whose name equals a stored one (ignoring case), or that names
    // the same catalog subject, takes over that row and its id; others are inserted; the rest is
    // deleted. Every change leaves an outbox row. Errors roll everything back and pass.
    void overrideSubjects(const QList<QVariantMap> &subjects);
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
    // Stores the period (a new id when it has none) and returns its id.
    qint64 insertScholasticPeriod(const ScholasticPeriod &period);
    // Throws std::invalid_argument for a period without id.
    void updateScholasticPeriod(const ScholasticPeriod &period);
    void archiveScholasticPeriod(qint64 id);
    void unarchiveScholasticPeriod(qint64 id);
    // Removes the period; its grades and events move to the period that now holds their date.
    void deleteScholasticPeriod(qint64 id);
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

private:
    LocalDatabaseService() = default;
    QString resolveDatabasePath() const;
    QSqlDatabase initDatabase();

    QString m_dbFileName;
    QString m_connectionName;
    qint64 m_lastId = 0;
    int m_connectionSerial = 0;
};
