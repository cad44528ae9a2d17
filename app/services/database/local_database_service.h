#pragma once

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

private:
    LocalDatabaseService() = default;
    QString resolveDatabasePath() const;
    QSqlDatabase initDatabase();

    QString m_dbFileName;
    QString m_connectionName;
    qint64 m_lastId = 0;
    int m_connectionSerial = 0;
};
