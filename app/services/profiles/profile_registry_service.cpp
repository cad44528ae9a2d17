#include "services/profiles/profile_registry_service.h"

#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/database/sql.h"
#include "services/database/tx.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcProfiles, "quillora.profiles")

using quillora::platform::Paths;
using quillora::platform::Preferences;

namespace {

const QString kConnection = QStringLiteral("quillora_profiles");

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

std::optional<StudentProfile> firstProfile(const QList<QVariantMap> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return StudentProfile::fromMap(rows.first());
}

} // namespace

ProfileRegistryService &ProfileRegistryService::instance()
{
    static ProfileRegistryService service;
    return service;
}

bool ProfileRegistryService::isValidProfileId(const QString &id)
{
    static const QRegularExpression added(QStringLiteral("^p_[0-9]+$"));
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

QSqlDatabase ProfileRegistryService::open()
{
    close();
    const QString path = QDir(Paths::databasesDir()).filePath(kFileName);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QString error = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kConnection);
            throw DatabaseError(("cannot open " + path + ": " + error).toStdString());
        }
    }
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    try {
        sql::exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        const int version = sql::scalar(db, QStringLiteral("PRAGMA user_version")).value_or(0).toInt();
        if (version == 0)
            sql::exec(db, QString::fromLatin1(kCreateProfiles));
        ensureSetupCompleteColumn(db);
        if (version < kSchemaVersion)
            sql::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    } catch (const DatabaseError &) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
        throw;
    }
    m_connectionName = kConnection;
    return db;
}

void ProfileRegistryService::close()
{
    if (m_connectionName.isEmpty() && !QSqlDatabase::contains(kConnection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    m_connectionName.clear();
}

QList<StudentProfile> ProfileRegistryService::listProfiles()
{
    QList<StudentProfile> profiles;
    const QList<QVariantMap> rows = sql::select(
        database(), QStringLiteral("SELECT * FROM profiles WHERE deletedAt IS NULL ORDER BY isLegacyRoot DESC, createdAt ASC"));
    for (const QVariantMap &row : rows)
        profiles.append(StudentProfile::fromMap(row));
    return profiles;
}

std::optional<StudentProfile> ProfileRegistryService::getProfile(const QString &id)
{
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
    return prefs.getString(kActiveProfileKey);
}

void ProfileRegistryService::setActiveProfileId(const QString &id)
{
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
    const std::optional<QVariant> count =
        sql::scalar(database(), QStringLiteral("SELECT COUNT(*) FROM profiles WHERE deletedAt IS NULL"));
    return count && !count->isNull() ? count->toInt() : 0;
}

void ProfileRegistryService::upsertProfile(const StudentProfile &profile)
{
    sql::insert(database(), QStringLiteral("profiles"), profile.toMap(), sql::Conflict::Replace);
}

void ProfileRegistryService::softDeleteProfile(const QString &id, qint64 nowMs)
{
    sql::update(database(), QStringLiteral("profiles"),
                {{QStringLiteral("deletedAt"), nowMs}, {QStringLiteral("updatedAt"), nowMs}},
                QStringLiteral("id = ?"), {id});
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
        const std::optional<StudentProfile> local = getProfile(remote.id);
        if (!local) {
            upsertProfile(remote);
            changed = true;
        } else if (remote.updatedAt > local->updatedAt) {
            upsertProfile(remote.copyWith({.isLegacyRoot = local->isLegacyRoot}));
            changed = true;
        }
    }
    tx.commit();
    return changed;
}

void ProfileRegistryService::resetToRoot(const StudentProfile &root)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    sql::exec(db, QStringLiteral("DELETE FROM profiles"));
    upsertProfile(root);
    tx.commit();
    setActiveProfileId(root.id);
}
