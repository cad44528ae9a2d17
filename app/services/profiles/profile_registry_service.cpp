#include "services/profiles/profile_registry_service.h"

#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/database/database_files.h"
#include "services/database/database_notices.h"
#include "services/database/sql.h"
#include "services/database/store_changes.h"
#include "services/database/tx.h"
#include "utils/value_readers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>

#include <limits>

Q_LOGGING_CATEGORY(lcProfiles, "quillora.profiles")

using quillora::platform::Paths;
using quillora::platform::Preferences;

namespace {

const char *const kCreateProfiles = "CREATE TABLE IF NOT EXISTS profiles ("
                                    "id TEXT PRIMARY KEY, "
                                    "name TEXT NOT NULL, "
                                    "avatarEmoji TEXT, "
                                    "colorValue INTEGER NOT NULL, "
                                    "schoolLevel TEXT, "
                                    "isLegacyRoot INTEGER NOT NULL DEFAULT 0, "
                                    "setupComplete INTEGER NOT NULL DEFAULT 0, "
                                    "createdAt INTEGER NOT NULL, "
                                    "updatedAt INTEGER NOT NULL, "
                                    "deletedAt INTEGER, "
                                    "remoteId TEXT)";

// Profile changes made here that the cloud has not taken yet; the sync engine empties it.
// "fields" lists the columns the change set (a JSON array; empty: a creation of the root profile
// that yields to the account's document); NULL: the whole profile.
const char *const kCreateOutbox = "CREATE TABLE IF NOT EXISTS profile_outbox ("
                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "profileId TEXT NOT NULL, "
                                  "createdAt INTEGER NOT NULL, "
                                  "retryCount INTEGER NOT NULL DEFAULT 0, "
                                  "lastError TEXT, "
                                  "fields TEXT)";

// The columns of a profile a change can set and the cloud document holds; the id, the remote
// id, the change time (the cloud's) and the root flag (this device's) are not among them.
const QStringList &profileFields()
{
    static const QStringList fields{
        QStringLiteral("name"), QStringLiteral("avatarEmoji"), QStringLiteral("colorValue"),
        QStringLiteral("schoolLevel"), QStringLiteral("setupComplete"), QStringLiteral("createdAt"),
        QStringLiteral("deletedAt"),
    };
    return fields;
}

// Outboxes made before changes named their fields get the column; their rows stand for the
// whole profile. Errors are logged and ignored: such a change then goes up whole.
void ensureOutboxFieldsColumn(const QSqlDatabase &db)
{
    try {
        for (const QVariantMap &column : sql::select(db, QStringLiteral("PRAGMA table_info(profile_outbox)"))) {
            if (column.value(QStringLiteral("name")).toString() == QLatin1String("fields"))
                return;
        }
        sql::exec(db, QStringLiteral("ALTER TABLE profile_outbox ADD COLUMN fields TEXT"));
    } catch (const DatabaseError &e) {
        qCWarning(lcProfiles).noquote() << "profile_outbox fields check failed: " + e.message();
    }
}

// The fields whose values differ between two rows of one profile.
QStringList changedFields(const QVariantMap &before, const QVariantMap &after)
{
    QStringList changed;
    for (const QString &field : profileFields()) {
        const QVariant was = before.value(field);
        const QVariant now = after.value(field);
        const bool same = record_values::isNull(was) ? record_values::isNull(now) : was == now;
        if (!same)
            changed.append(field);
    }
    return changed;
}

// Registries made before profiles had a set-up state get the column; the profiles they already
// hold count as set up. Errors here are logged and ignored: the registry stays usable.
void ensureSetupCompleteColumn(const QSqlDatabase &db)
{
    try {
        const QList<QVariantMap> columns = sql::select(db, QStringLiteral("PRAGMA table_info(profiles)"));
        for (const QVariantMap &column : columns) {
            if (column.value(QStringLiteral("name")).toString() == QLatin1String("setupComplete"))
                return;
        }
        Tx tx(db);
        sql::exec(db, QStringLiteral("ALTER TABLE profiles ADD COLUMN setupComplete INTEGER NOT NULL DEFAULT 0"));
        sql::exec(db, QStringLiteral("UPDATE profiles SET setupComplete = 1"));
        tx.commit();
    } catch (const DatabaseError &e) {
        qCWarning(lcProfiles).noquote() << "setupComplete check failed: " + e.message();
    }
}

// Only "root" is the root profile and it is never deleted: rows that cloud documents made
// otherwise before that rule are set right. Errors are logged and ignored.
void repairRootProfile(const QSqlDatabase &db)
{
    try {
        sql::exec(db, QStringLiteral("UPDATE profiles SET isLegacyRoot = 0 WHERE isLegacyRoot <> 0 AND id <> 'root'"));
        sql::exec(db, QStringLiteral("UPDATE profiles SET isLegacyRoot = 1, deletedAt = NULL "
                                     "WHERE id = 'root' AND (isLegacyRoot <> 1 OR deletedAt IS NOT NULL)"));
    } catch (const DatabaseError &e) {
        qCWarning(lcProfiles).noquote() << "root profile check failed: " + e.message();
    }
}

// Refuses an id that cannot name a profile's file and cloud document.
void requireProfileId(const QString &id)
{
    if (!ProfileRegistryService::isValidProfileId(id))
        throw DatabaseError(("not a profile id: " + id.left(64)).toStdString());
}

// The profiles of registry rows. A row whose id is no profile id (stored before ids were
// checked) names no file and no cloud document: it is left out, as if it were not there.
QList<StudentProfile> profilesFrom(const QList<QVariantMap> &rows)
{
    QList<StudentProfile> profiles;
    for (const QVariantMap &row : rows) {
        if (ProfileRegistryService::isValidProfileId(row.value(QStringLiteral("id")).toString()))
            profiles.append(StudentProfile::fromMap(row));
    }
    return profiles;
}

std::optional<StudentProfile> firstProfile(const QList<QVariantMap> &rows)
{
    const QList<StudentProfile> profiles = profilesFrom(rows);
    if (profiles.isEmpty())
        return std::nullopt;
    return profiles.first();
}

// Says once per open how many rows the lists leave out for their ids. Errors are logged and
// ignored.
void reportInvalidIds(const QSqlDatabase &db)
{
    try {
        int invalid = 0;
        for (const QVariantMap &row : sql::select(db, QStringLiteral("SELECT id FROM profiles"))) {
            if (!ProfileRegistryService::isValidProfileId(row.value(QStringLiteral("id")).toString()))
                ++invalid;
        }
        if (invalid > 0)
            qCWarning(lcProfiles).noquote() << QStringLiteral("Profili con id non valido ignorati: %1").arg(invalid);
    } catch (const DatabaseError &e) {
        qCWarning(lcProfiles).noquote() << "profile id check failed: " + e.message();
    }
}

} // namespace

ProfileRegistryService &ProfileRegistryService::instance()
{
    // Never destroyed: the SQL driver registry it closes against is gone at exit.
    static ProfileRegistryService *service = new ProfileRegistryService(kFileName);
    return *service;
}

ProfileRegistryService::ProfileRegistryService(QString fileName)
    : m_fileName(std::move(fileName))
{
    static int serial = 0;
    m_connection = m_fileName == kFileName ? QStringLiteral("quillora_profiles")
                                           : QStringLiteral("quillora_profiles_%1").arg(++serial);
}

ProfileRegistryService::~ProfileRegistryService()
{
    close();
}

bool ProfileRegistryService::isValidProfileId(const QString &id)
{
    // An added profile's id is "p_" and its creation time in milliseconds (13 digits today, 16
    // well past any real clock), so "school_" + id + ".db" stays a short plain file name.
    // Anchored at the very end: "$" alone would let a final newline through.
    static const QRegularExpression added(QRegularExpression::anchoredPattern(QStringLiteral("p_[0-9]{1,16}")));
    return id == QLatin1String("root") || added.match(id).hasMatch();
}

QSqlDatabase ProfileRegistryService::database()
{
    if (!m_connectionName.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            return db;
    }
    return open();
}

QString ProfileRegistryService::filePath() const
{
    return QFileInfo(QDir(Paths::databasesDir()).filePath(m_fileName)).absoluteFilePath();
}

QMetaObject::Connection ProfileRegistryService::followProfiles(QObject *receiver, std::function<void()> reload)
{
    return StoreChanges::follow(
        receiver, [](const QString &path) { return path == instance().filePath(); }, {"profiles"}, std::move(reload));
}

QSqlDatabase ProfileRegistryService::open()
{
    close();
    const QString path = QDir(Paths::databasesDir()).filePath(m_fileName);
    QSqlDatabase db;
    try {
        db = database_files::open(path, m_connection, kSchemaVersion, true);
    } catch (const DatabaseTooNewError &) {
        // Left exactly as it is for the newer version that wrote it.
        DatabaseNotices::instance().report(path, DatabaseNotice::Kind::newerVersion);
        throw;
    } catch (const DatabaseDamagedError &e) {
        // Kept aside (never deleted); a new registry starts, the root profile is made again at
        // start and the account's profiles come back through sync.
        const std::optional<QString> keptAs = database_files::moveAside(path);
        if (!keptAs)
            throw;
        qCWarning(lcProfiles).noquote() << "Registro profili danneggiato messo da parte come " + *keptAs + ": "
                + QString::fromUtf8(e.what());
        db = database_files::open(path, m_connection, kSchemaVersion, true);
        DatabaseNotices::instance().report(path, DatabaseNotice::Kind::damagedKeptAside, *keptAs);
    }
    try {
        sql::exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        const int version = sql::scalar(db, QStringLiteral("PRAGMA user_version")).value_or(0).toInt();
        // A registry that lost its table gets it again, empty: the root profile is made again at
        // start and the account's profiles come back through sync.
        const bool profilesMissing = version > 0
            && !sql::scalar(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'profiles'")).has_value();
        sql::exec(db, QString::fromLatin1(kCreateProfiles));
        if (profilesMissing) {
            qCWarning(lcProfiles) << "Tabella profiles mancante, ricreata";
            DatabaseNotices::instance().report(path, DatabaseNotice::Kind::repaired);
        }
        ensureSetupCompleteColumn(db);
        sql::exec(db, QString::fromLatin1(kCreateOutbox));
        ensureOutboxFieldsColumn(db);
        repairRootProfile(db);
        reportInvalidIds(db);
        if (version < kSchemaVersion)
            sql::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    } catch (const DatabaseError &) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
    m_connectionName = m_connection;
    StoreChanges::watch(db);
    return db;
}

void ProfileRegistryService::close()
{
    if (m_connectionName.isEmpty() && !QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connectionName.clear();
}

QList<StudentProfile> ProfileRegistryService::listProfiles()
{
    return profilesFrom(sql::select(
        database(), QStringLiteral("SELECT * FROM profiles WHERE deletedAt IS NULL ORDER BY isLegacyRoot DESC, createdAt ASC")));
}

std::optional<StudentProfile> ProfileRegistryService::getProfile(const QString &id)
{
    if (!isValidProfileId(id))
        return std::nullopt;
    return firstProfile(sql::select(database(), QStringLiteral("SELECT * FROM profiles WHERE id = ? LIMIT 1"), {id}));
}

std::optional<StudentProfile> ProfileRegistryService::getRootProfile()
{
    return firstProfile(sql::select(
        database(), QStringLiteral("SELECT * FROM profiles WHERE isLegacyRoot = 1 AND deletedAt IS NULL LIMIT 1")));
}

std::optional<QString> ProfileRegistryService::getActiveProfileId() const
{
    const Preferences &prefs = Preferences::instance();
    if (!prefs.contains(kActiveProfileKey))
        return std::nullopt;
    const QString id = prefs.getString(kActiveProfileKey);
    // A stored id that is no profile id counts as none: the root profile takes its place.
    if (!isValidProfileId(id)) {
        qCWarning(lcProfiles).noquote() << "Profilo attivo ignorato, id non valido: " + id.left(64);
        return std::nullopt;
    }
    return id;
}

void ProfileRegistryService::setActiveProfileId(const QString &id)
{
    requireProfileId(id);
    Preferences::instance().setString(kActiveProfileKey, id);
}

std::optional<StudentProfile> ProfileRegistryService::getActiveProfile()
{
    if (const std::optional<QString> id = getActiveProfileId()) {
        const std::optional<StudentProfile> active = getProfile(*id);
        if (active && !active->deletedAt)
            return active;
    }
    return getRootProfile();
}

int ProfileRegistryService::countActiveProfiles()
{
    // The profiles the list shows: a row left out for its id does not count.
    return int(listProfiles().size());
}

QList<StudentProfile> ProfileRegistryService::listDeletedProfiles()
{
    return profilesFrom(sql::select(
        database(), QStringLiteral("SELECT * FROM profiles WHERE deletedAt IS NOT NULL ORDER BY createdAt ASC")));
}

void ProfileRegistryService::write(const QSqlDatabase &db, const StudentProfile &profile)
{
    sql::insert(db, QStringLiteral("profiles"), profile.toMap(), sql::Conflict::Replace);
}

void ProfileRegistryService::queue(const QSqlDatabase &db, const QString &profileId, const std::optional<QStringList> &fields)
{
    QVariantMap row{{QStringLiteral("profileId"), profileId}, {QStringLiteral("createdAt"), QDateTime::currentMSecsSinceEpoch()}};
    // The root profile's id follows from a rule: every device makes it at its first start, so the
    // account may hold it already, as another device left it. Its whole row goes up as a creation
    // that sets no field: it makes the cloud document when there is none (the push falls back to
    // the whole profile) and otherwise yields to it, so the pulled document gives every field no
    // change made here set.
    std::optional<QStringList> listed = fields;
    if (!listed && profileId == QLatin1String("root"))
        listed = QStringList();
    if (listed)
        row.insert(QStringLiteral("fields"), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(*listed)).toJson(QJsonDocument::Compact)));
    sql::insert(db, QStringLiteral("profile_outbox"), row);
}

std::optional<QStringList> ProfileRegistryService::pendingFields(const QSqlDatabase &db, const QString &profileId,
                                                                 std::optional<qint64> upTo)
{
    QStringList fields;
    const QList<QVariantMap> rows = sql::select(db,
        QStringLiteral("SELECT fields FROM profile_outbox WHERE profileId = ? AND id <= ?"),
        {profileId, upTo.value_or(std::numeric_limits<qint64>::max())});
    if (rows.isEmpty())
        return QStringList();
    for (const QVariantMap &row : rows) {
        const QVariant listed = row.value(QStringLiteral("fields"));
        if (listed.isNull())
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(listed.toString().toUtf8());
        if (!doc.isArray())
            return std::nullopt;
        for (const QJsonValue &value : doc.array()) {
            const QString field = value.toString();
            if (profileFields().contains(field) && !fields.contains(field))
                fields.append(field);
        }
    }
    return fields;
}

void ProfileRegistryService::upsertProfile(const StudentProfile &profile)
{
    requireProfileId(profile.id);
    const QSqlDatabase db = database();
    Tx tx(db);
    const std::optional<StudentProfile> before = getProfile(profile.id);
    write(db, profile);
    // A new profile goes up whole; a stored one as the fields this write changed, so that a row
    // built from an older copy does not bring back what another device set meanwhile.
    if (!before) {
        queue(db, profile.id, std::nullopt);
    } else {
        const QStringList changed = changedFields(before->toMap(), profile.toMap());
        if (!changed.isEmpty())
            queue(db, profile.id, changed);
    }
    tx.commit();
}

void ProfileRegistryService::softDeleteProfile(const QString &id, qint64 nowMs)
{
    requireProfileId(id);
    const QSqlDatabase db = database();
    Tx tx(db);
    sql::update(db, QStringLiteral("profiles"),
                {{QStringLiteral("deletedAt"), nowMs}, {QStringLiteral("updatedAt"), nowMs}},
                QStringLiteral("id = ?"), {id});
    queue(db, id, QStringList{QStringLiteral("deletedAt")});
    tx.commit();
}

bool ProfileRegistryService::mergeRemoteProfiles(const QList<StudentProfile> &profiles)
{
    const QSqlDatabase db = database();
    bool changed = false;
    Tx tx(db);
    for (const StudentProfile &remote : profiles) {
        if (!isValidProfileId(remote.id)) {
            qCWarning(lcProfiles).noquote() << "Profilo remoto ignorato, id non valido: " + remote.id.left(64);
            continue;
        }
        // A change made here that has not reached the cloud keeps the fields it set; the
        // document gives the others. A change of the whole profile keeps it all.
        const std::optional<QStringList> pending = pendingFields(db, remote.id, std::nullopt);
        if (!pending)
            continue;
        const std::optional<StudentProfile> local = getProfile(remote.id);
        QVariantMap mergedRow = remote.toMap();
        if (local) {
            const QVariantMap localRow = local->toMap();
            mergedRow.insert(QStringLiteral("isLegacyRoot"), localRow.value(QStringLiteral("isLegacyRoot")));
            for (const QString &field : *pending)
                mergedRow.insert(field, localRow.value(field));
        }
        const StudentProfile merged = StudentProfile::fromMap(mergedRow);
        if (local && local->toMap() == merged.toMap())
            continue;
        write(db, merged);
        // The echo of a change made here differs only in its time (the cloud's instead of the
        // device's): nothing the screens show.
        if (!local || local->copyWith({.updatedAt = merged.updatedAt}).toMap() != merged.toMap())
            changed = true;
    }
    tx.commit();
    return changed;
}

std::optional<StudentProfile> ProfileRegistryService::profileOfDocument(const QString &documentId, const QVariantMap &data)
{
    // Every profile document this app writes names its profile in its body as well.
    if (record_values::isNull(data.value(QStringLiteral("id"))) && record_values::isNull(data.value(QStringLiteral("remoteId"))))
        return std::nullopt;
    if (!isValidProfileId(documentId)) {
        qCWarning(lcProfiles).noquote() << "Profilo remoto ignorato, id non valido: " + documentId.left(64);
        return std::nullopt;
    }
    for (const QString &field : {QStringLiteral("id"), QStringLiteral("remoteId")}) {
        const QVariant named = data.value(field);
        if (!record_values::isNull(named) && (!record_values::isText(named) || named.toString() != documentId)) {
            qCWarning(lcProfiles).noquote() << "Profilo remoto " + documentId + " ignorato: " + field + " diverso dal suo posto";
            return std::nullopt;
        }
    }
    QVariantMap named = data;
    named.insert(QStringLiteral("id"), documentId);
    return StudentProfile::fromRemoteMap(named);
}

void ProfileRegistryService::resetToRoot(const StudentProfile &root)
{
    requireProfileId(root.id);
    const QSqlDatabase db = database();
    Tx tx(db);
    // With a WHERE clause, so SQLite deletes row by row and the change notice names the tables.
    sql::exec(db, QStringLiteral("DELETE FROM profiles WHERE 1"));
    sql::exec(db, QStringLiteral("DELETE FROM profile_outbox WHERE 1"));
    write(db, root);
    tx.commit();
    setActiveProfileId(root.id);
}

QList<ProfileRegistryService::PendingChange> ProfileRegistryService::pendingProfileChanges()
{
    const QSqlDatabase db = database();
    QList<PendingChange> changes;
    const QList<QVariantMap> rows = sql::select(db,
        QStringLiteral("SELECT profileId, MAX(id) AS upTo, MAX(retryCount) AS retries FROM profile_outbox "
                       "GROUP BY profileId ORDER BY MIN(id) ASC"));
    for (const QVariantMap &row : rows) {
        PendingChange change;
        change.profileId = row.value(QStringLiteral("profileId")).toString();
        change.upTo = row.value(QStringLiteral("upTo")).toLongLong();
        change.retryCount = row.value(QStringLiteral("retries")).toInt();
        change.profile = getProfile(change.profileId);
        change.fields = pendingFields(db, change.profileId, change.upTo);
        changes.append(change);
    }
    return changes;
}

void ProfileRegistryService::markProfileChangeSent(const QString &profileId, qint64 upTo)
{
    sql::remove(database(), QStringLiteral("profile_outbox"), QStringLiteral("profileId = ? AND id <= ?"),
        {profileId, upTo});
}

void ProfileRegistryService::markProfileChangeFailed(const QString &profileId, qint64 upTo, const QString &error)
{
    sql::exec(database(),
        QStringLiteral("UPDATE profile_outbox SET retryCount = retryCount + 1, lastError = ? WHERE profileId = ? AND id <= ?"),
        {error, profileId, upTo});
}

void ProfileRegistryService::queueProfiles(const QStringList &ids)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    for (const QString &id : ids) {
        if (getProfile(id))
            queue(db, id, std::nullopt);
    }
    tx.commit();
}
