#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"

#include "app_localizations.h"
#include "models/subject_catalog.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/database_files.h"
#include "services/database/database_notices.h"
#include "services/database/schema.h"
#include "utils/value_readers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcDb, "quillora.db")

using quillora::platform::Clock;
using quillora::platform::DeviceEnvironment;
using quillora::platform::Paths;

LocalDatabaseService &LocalDatabaseService::instance()
{
    static LocalDatabaseService service;
    return service;
}

QString LocalDatabaseService::activeDbFileName() const
{
    return m_dbFileName.isEmpty() ? kDefaultFileName : m_dbFileName;
}

QString LocalDatabaseService::activeDbPath() const
{
    return resolveDatabasePath();
}

void LocalDatabaseService::setActiveDbFile(const QString &fileName)
{
    if (fileName == m_dbFileName)
        return;
    close();
    m_dbFileName = fileName;
}

void LocalDatabaseService::close()
{
    if (m_connectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

QSqlDatabase LocalDatabaseService::database()
{
    if (!m_connectionName.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            return db;
    }
    return initDatabase();
}

// The file lies in the databases folder. A file name that is not a single plain name (profile
// file names come from synced profile ids) is refused rather than joined.
QString LocalDatabaseService::resolveDatabasePath() const
{
    const QString name = activeDbFileName();
    const auto path = Paths::childPath(Paths::databasesDir(), name);
    if (!path)
        throw DatabaseError(("not a database file name: " + name.left(60)).toStdString());
    if (name == kDefaultFileName && !QFile::exists(*path)) {
        // An older installation kept school.db in the documents folder: copy it (with its journal
        // files) into place once; the documents copy stays where it is. Errors are swallowed.
        const QString legacy = Paths::documentsDir() + QStringLiteral("/school.db");
        if (QFile::exists(legacy)) {
            QDir().mkpath(QFileInfo(*path).absolutePath());
            if (!QFile::copy(legacy, *path)) {
                qCWarning(lcDb) << "Copia del database legacy non riuscita";
            } else {
                for (const char *suffix : {"-wal", "-shm", "-journal"}) {
                    const QString side = legacy + QLatin1String(suffix);
                    if (QFile::exists(side))
                        QFile::copy(side, *path + QLatin1String(suffix));
                }
            }
        }
    }
    return *path;
}

QSqlDatabase LocalDatabaseService::initDatabase()
{
    close();
    const QString path = resolveDatabasePath();
    const QString name = QStringLiteral("quillora_db_%1").arg(++m_connectionSerial);
    QSqlDatabase db;
    bool repaired = false;
    try {
        db = openDatabaseFile(path, name, true, &repaired);
    } catch (const DatabaseTooNewError &) {
        // Left exactly as it is: a newer version of the app can still read it.
        DatabaseNotices::instance().report(path, DatabaseNotice::Kind::newerVersion);
        throw;
    } catch (const DatabaseDamagedError &e) {
        // A file that cannot be read would leave every page empty and sync stopped for good: it
        // is kept aside (never deleted) and the profile starts again with a new file, which sync
        // fills from the account.
        const std::optional<QString> keptAs = database_files::moveAside(path);
        if (!keptAs) {
            qCWarning(lcDb).noquote() << QStringLiteral("Database danneggiato non spostato: ") + QString::fromUtf8(e.what());
            throw;
        }
        qCWarning(lcDb).noquote() << QStringLiteral("Database danneggiato messo da parte come ") + *keptAs + QStringLiteral(": ")
                + QString::fromUtf8(e.what());
        db = openDatabaseFile(path, name, true);
        DatabaseNotices::instance().report(path, DatabaseNotice::Kind::damagedKeptAside, *keptAs);
        callDamagedFileReplacedHook(path);
    }
    if (repaired) {
        // What was in the missing tables comes back from the account.
        DatabaseNotices::instance().report(path, DatabaseNotice::Kind::repaired);
        callDamagedFileReplacedHook(path);
    }
    m_connectionName = name;
    return db;
}

void LocalDatabaseService::callDamagedFileReplacedHook(const QString &path)
{
    if (!m_damagedFileReplacedHook)
        return;
    try {
        m_damagedFileReplacedHook(QFileInfo(path).fileName());
    } catch (const std::exception &hookError) {
        qCWarning(lcDb).noquote() << QString::fromUtf8(hookError.what());
    }
}

void LocalDatabaseService::setDamagedFileReplacedHook(std::function<void(const QString &fileName)> hook)
{
    m_damagedFileReplacedHook = std::move(hook);
}

QSqlDatabase LocalDatabaseService::openDatabaseFile(const QString &path, const QString &name, bool verify, bool *repaired)
{
    if (repaired)
        *repaired = false;
    QSqlDatabase db;
    try {
        db = database_files::open(path, name, kSchemaVersion, verify);
    } catch (const DatabaseError &e) {
        qCWarning(lcDb).noquote() << QStringLiteral("Apertura database non riuscita: ") + QString::fromUtf8(e.what());
        throw;
    }
    try {
        // Read before anything is written to the file (the journal mode included), so that a
        // file found damaged is kept aside as it was.
        const int foundVersion = sql::scalar(db, QStringLiteral("PRAGMA user_version")).value_or(0).toInt();
        if (foundVersion > 0)
            checkBeforeWriting(db);
        sql::exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        sql::scalar(db, QStringLiteral("PRAGMA journal_mode = WAL"));
        // Statement journals stay in memory: a large pulled apply otherwise spilled them to a
        // temporary file, a file write inside each row's insert.
        sql::exec(db, QStringLiteral("PRAGMA temp_store = MEMORY"));
        const int version = sql::scalar(db, QStringLiteral("PRAGMA user_version")).value_or(0).toInt();
        if (version < kSchemaVersion) {
            Tx tx(db);
            if (version == 0)
                onCreate(db);
            else
                onUpgrade(db, version);
            createLookupIndexes(db);
            sql::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
            tx.commit();
        } else if (completeSchema(db) && repaired) {
            *repaired = true;
        }
    } catch (const std::exception &e) {
        // A file whose creation or upgrade failed is left as it was (the upgrade's transaction
        // rolled back) and the open is tried again on the next access.
        qCWarning(lcDb).noquote() << QStringLiteral("Apertura database non riuscita: ") + QString::fromUtf8(e.what());
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (dynamic_cast<const DatabaseError *>(&e))
            throw;
        throw DatabaseError(e.what());
    }
    StoreChanges::watch(db);
    return db;
}

void LocalDatabaseService::onCreate(const QSqlDatabase &db)
{
    sql::exec(db, QString::fromLatin1(schema::kCreateSubjects));
    insertDefaultSubjects(db);
    for (const char *statement : {schema::kCreateDiary, schema::kCreateTimetables, schema::kCreateTimetableHours,
             schema::kCreateVotes, schema::kCreateAnnotations, schema::kCreateScholasticPeriods,
             schema::kCreateEventAttachments, schema::kCreateSyncOutbox})
        sql::exec(db, QString::fromLatin1(statement));
    for (const QString &index : schema::creationIndexes())
        sql::exec(db, index);
}

void LocalDatabaseService::createLookupIndexes(const QSqlDatabase &db)
{
    for (const QString &index : schema::lookupIndexes())
        sql::exec(db, index);
}

// SQLite takes table and column names in any case of their ASCII letters, and so do these
// lookups (NOCASE folds exactly those).
bool LocalDatabaseService::tableExists(const QSqlDatabase &db, const QString &table)
{
    return sql::scalar(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
               {table})
        .has_value();
}

bool LocalDatabaseService::hasColumn(const QSqlDatabase &db, const QString &table, const QString &column)
{
    try {
        return sql::scalar(db, QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"),
                   {table, column})
            .has_value();
    } catch (const DatabaseError &) {
        return false;
    }
}

std::optional<qint64> LocalDatabaseService::tryParseInt(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::QString: {
        static const QRegularExpression re(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
        const auto m = re.match(value.toString().trimmed());
        if (!m.hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 magnitude = m.capturedLength(2) > 0 ? m.captured(2).toLongLong(&ok, 16) : m.captured(3).toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return m.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> LocalDatabaseService::idNamedBy(const QString &remoteId)
{
    bool ok = false;
    const qint64 id = remoteId.toLongLong(&ok, 10);
    if (!ok || QString::number(id) != remoteId)
        return std::nullopt;
    return id;
}

bool LocalDatabaseService::hasExistingUserData()
{
    const QSqlDatabase db = database();
    for (const char *table : {"votes", "diary", "scholastic_periods", "timetables", "timetable_hours", "annotations", "events"}) {
        const QString name = QString::fromLatin1(table);
        if (!tableExists(db, name))
            continue;
        const qint64 count = sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + name).value_or(0).toLongLong();
        if (count > 0)
            return true;
    }
    return false;
}

qint64 LocalDatabaseService::newLocalId(const QSqlDatabase &db, const QString &table)
{
    // A row whose id lies beyond the range of record ids (written by a broken or hostile copy)
    // does not count: the next id after it would not fit in 64 bits.
    const qint64 highest = sql::scalar(db, QStringLiteral("SELECT MAX(id) FROM %1 WHERE id <= ?").arg(sql::identifier(table)),
                               {record_values::kLargestRecordId})
                               .value_or(QVariant()).toLongLong();
    const qint64 id = std::max({Clock::instance().nowMs(), m_lastId + 1, highest + 1});
    m_lastId = id;
    return id;
}

void LocalDatabaseService::forgetIssuedIds()
{
    m_lastId = 0;
}

namespace {

// A record the student enters under a subject of this device's starting list makes that subject
// the student's: where it has never gone up (no change of it waits, the cloud never sent it), its
// create is queued ahead of the record's change. The create yields to the account's copy or
// deletion of the subject, so the account keeps what it holds and gets no record without its
// subject.
void enqueueSeededSubjectOf(LocalDatabaseService &service, const QSqlDatabase &db, const QString &entityType,
    const QVariantMap &payload)
{
    static const QStringList kEnteredUnderSubjects{
        QStringLiteral("votes"), QStringLiteral("timetable_hours"), QStringLiteral("events")};
    const QVariant named = payload.value(QStringLiteral("subjectId"));
    if (!kEnteredUnderSubjects.contains(entityType) || record_values::isNull(named))
        return;
    const std::optional<qint64> id = SubjectCatalog::idToInt(record_values::toText(named));
    if (!id || !SubjectCatalog::bySeedId(*id))
        return;
    const QString remoteIdOfRow = QStringLiteral("COALESCE(NULLIF(s.remoteId, ''), CAST(s.id AS TEXT))");
    const QString held = QStringLiteral("EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entityType = 'subjects' AND o.remoteId = %1) OR %2")
                             .arg(remoteIdOfRow, LocalDatabaseService::subjectKnownToAccountCondition(db, remoteIdOfRow));
    const QList<QVariantMap> rows = sql::select(db,
        QStringLiteral("SELECT s.*, %1 AS rid FROM subjects s WHERE s.id = ? AND s.deletedAt IS NULL AND NOT (%2)")
            .arg(remoteIdOfRow, held),
        {*id});
    if (rows.isEmpty())
        return;
    QVariantMap subject = rows.first();
    const QString remoteId = record_values::toText(subject.take(QStringLiteral("rid")));
    subject.insert(QStringLiteral("remoteId"), remoteId);
    service.enqueueOutbox(db, QStringLiteral("subjects"), QStringLiteral("create"), remoteId, subject);
}

// A grade, lesson or homework the student puts under a subject whose create waits here (a
// set-up's choice), or moves to another subject: the subject is then the student's choice on this
// device, and a deletion of it that another device made before this moment, without this change
// in view (and sends later), must not take the record (a grade, a lesson) nor leave it naming a
// subject that is gone (a homework, which a subject's deletion leaves in place). The change
// carries the moment; answers whether it does.
bool markEntryUnderWaitingCreate(const QSqlDatabase &db, const QString &entityType, const QString &action,
    QVariantMap &payload, qint64 nowMs)
{
    static const QStringList kSubjectChildren{QStringLiteral("votes"), QStringLiteral("timetable_hours"), QStringLiteral("events")};
    const QVariant named = payload.value(QStringLiteral("subjectId"));
    if (!kSubjectChildren.contains(entityType) || record_values::isNull(named))
        return false;
    // A homework names its subject by the subject's id as text.
    std::optional<qint64> id = record_values::wholeNumber(named);
    if (!id && record_values::isText(named))
        id = record_values::tryParseInt(named.toString());
    if (!id)
        return false;
    // A change of a stored record that sends its subject moves it there (a write sends only the
    // fields it changed).
    if (action == QLatin1String("update")) {
        payload.insert(LocalDatabaseService::kEnteredAtField, nowMs);
        return true;
    }
    if (!record_values::wholeNumber(named))
        return false;
    if (!sql::scalar(db,
            QStringLiteral("SELECT 1 FROM subjects s JOIN sync_outbox o ON o.entityType = 'subjects' AND o.action = 'create' "
                           "AND o.remoteId = COALESCE(NULLIF(s.remoteId, ''), CAST(s.id AS TEXT)) WHERE s.id = ? LIMIT 1"),
            {*id}))
        return false;
    payload.insert(LocalDatabaseService::kEnteredAtField, nowMs);
    return true;
}

} // namespace

void LocalDatabaseService::enqueueOutbox(const QSqlDatabase &db, const QString &entityType, const QString &action,
    const QString &remoteId, const QVariantMap &change)
{
    const Clock &clock = Clock::instance();
    const qint64 now = clock.nowMs();
    QVariantMap payload = change;
    // Whose time is compared later with another device's: a subject's deletion, and an entry
    // under a subject that deletion may take.
    bool timed = action == QLatin1String("delete") && entityType == QLatin1String("subjects");
    if (action != QLatin1String("delete")) {
        enqueueSeededSubjectOf(*this, db, entityType, payload);
        timed = markEntryUnderWaitingCreate(db, entityType, action, payload, now);
    }
    if (timed) {
        if (const std::optional<quillora::platform::SinceBoot> made = clock.sinceBoot()) {
            payload.insert(kMadeOnBootField, made->bootId);
            payload.insert(kMadeSinceBootField, made->ms);
        }
    }
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact);
    sql::insert(db, QStringLiteral("sync_outbox"),
        {{QStringLiteral("entityType"), entityType},
         {QStringLiteral("action"), action},
         {QStringLiteral("remoteId"), remoteId},
         {QStringLiteral("payload"), QString::fromUtf8(json)},
         {QStringLiteral("createdAt"), now},
         {QStringLiteral("retryCount"), 0},
         {QStringLiteral("lastError"), QVariant()}});
}

bool LocalDatabaseService::hasChangeWaiting(const QSqlDatabase &db, const QString &entityType, const QString &remoteId,
    WaitingChanges which)
{
    const QString statement = which == WaitingChanges::Any
        ? QStringLiteral("SELECT 1 FROM sync_outbox WHERE entityType = ? AND remoteId = ? LIMIT 1")
        : QStringLiteral("SELECT 1 FROM sync_outbox WHERE entityType = ? AND remoteId = ? AND action <> 'delete' LIMIT 1");
    return sql::scalar(db, statement, {entityType, remoteId}).has_value();
}

int LocalDatabaseService::dropWaitingWrites(const QSqlDatabase &db, const QString &entityType, const QString &remoteId)
{
    return sql::remove(db, QStringLiteral("sync_outbox"), QStringLiteral("entityType = ? AND remoteId = ? AND action <> 'delete'"),
        {entityType, remoteId});
}

const AppLocalizations &LocalDatabaseService::l10n()
{
    return AppLocalizations::forLanguage(DeviceEnvironment::instance().languageCode());
}
