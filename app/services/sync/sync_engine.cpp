#include "services/sync/sync_engine.h"

#include "classes/timetable.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"
#include "services/database/tx.h"
#include "services/notification/notification_service.h"
#include "services/profiles/profile_files.h"
#include "services/profiles/profile_registry_service.h"
#include "services/sync/cloud_looks.h"
#include "services/sync/pulled_documents.h"
#include "services/sync/record_parents.h"
#include "services/sync/sent_changes.h"
#include "services/sync/sync_entity.h"
#include "services/sync/yielded_records.h"
#include "utils/value_readers.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

Q_LOGGING_CATEGORY(lcSync, "quillora.sync")

using namespace quillora::platform;

namespace {

const QString kDeletions = QStringLiteral("deletions");
const QString kSubjects = QStringLiteral("subjects");
const QString kAttachments = QStringLiteral("attachments");
const QString kTimetables = QStringLiteral("timetables");
const QString kTimetableHours = QStringLiteral("timetable_hours");
const QString kPeriods = QStringLiteral("periods");
const QString kProfiles = QStringLiteral("profiles");
const QString kEventsPrefix = QStringLiteral("events_");
const QString kVotesPrefix = QStringLiteral("votes_");
// The events of a profile that has no active school period: they carry no period, so no period's
// listener would ever bring them (a student who never set up a school year restoring a backup).
const QString kUnperiodisedEvents = QStringLiteral("events_all");
// The events and grades of every archived period, read together ("events_archived",
// "votes_archived").
const QString kArchivedSuffix = QStringLiteral("archived");
// The events and grades that name no period, while the profile has periods ("events_noperiod",
// "votes_noperiod"): written by a device that had none. No period's listener brings them, and no
// query can ask for a field a document lacks, so their listener reads the whole collection and
// applies only those, and those of the periods archived here, which no listener of their own
// brings; it starts from where this device is already current, not from the start.
const QString kNoPeriodSuffix = QStringLiteral("noperiod");

// How long the UI thread applies pulled documents before it lets other work run (a first
// download of a whole school year is applied in many such slices).
constexpr std::chrono::milliseconds kApplySliceBudget{8};
// A delivery of at most this many documents is applied in the turn that delivered it.
constexpr qsizetype kApplyAtOnce = 200;

// Retry back-off of failing outbox rows and listeners: 5 s, doubling, at most 10 minutes.
constexpr qint64 kBackoffBaseMs = 5000;
constexpr qint64 kBackoffMaxMs = 10 * 60 * 1000;

QString describe(const std::exception_ptr &error)
{
    return CloudException::describe(error);
}

// The collection a listener scope reads.
QString collectionOfScope(const QString &scope)
{
    if (scope.startsWith(kEventsPrefix))
        return FirestoreService::kEvents;
    if (scope.startsWith(kVotesPrefix))
        return FirestoreService::kVotes;
    if (scope == kAttachments)
        return FirestoreService::kAttachments;
    return scope;
}

// "events_12" and "votes_12" count as "events" and "votes" in the progress.
QString entityKeyOfScope(const QString &scope)
{
    if (scope.startsWith(kEventsPrefix))
        return FirestoreService::kEvents;
    if (scope.startsWith(kVotesPrefix))
        return FirestoreService::kVotes;
    return scope;
}

// The archived periods whose documents a read of scope (events_archived, votes_archived) took
// from the position stored beside them: the key of their list.
QString archivedPeriodsKey(const QString &scopeKey, const QString &scope)
{
    return SyncEngine::positionKey(scopeKey, scope) + QStringLiteral("_periods");
}

// Where the read of the archived periods' events or grades (prefix "events_" or "votes_") starts:
// the position the last read reached, unless a period is archived that it did not cover (it was
// active then, or had not come down): from that period's own listener position, or from the
// start when it has none, so that none of its records is passed over.
qint64 archivedReadSinceMs(const Preferences &prefs, const QString &scopeKey, const QString &prefix,
    const QList<qint64> &archived)
{
    const QString scope = prefix + kArchivedSuffix;
    qint64 since = prefs.getInt(SyncEngine::positionKey(scopeKey, scope));
    if (since <= 0)
        return 0;
    const QStringList coveredList = prefs.getStringList(archivedPeriodsKey(scopeKey, scope));
    const QSet<QString> covered(coveredList.cbegin(), coveredList.cend());
    for (const qint64 id : archived) {
        if (!covered.contains(QString::number(id)))
            since = std::min(since, prefs.getInt(SyncEngine::positionKey(scopeKey, prefix + QString::number(id))));
    }
    return std::max<qint64>(since, 0);
}

// The cloud's time (ms) up to which the records that name no period (prefix "events_" or
// "votes_") written before their listener's start have still to be read here; none when nothing is.
QString noPeriodBacklogKey(const QString &scopeKey, const QString &prefix)
{
    return SyncEngine::positionKey(scopeKey, prefix + kNoPeriodSuffix) + QStringLiteral("_before");
}

// Where the read of the records that name no period (prefix "events_" or "votes_") starts: its
// own position, or a later one below which every such record is already stored here (the
// listener of all events applied them all, the read of the archived periods applies all but the
// active periods' records). Without any, from the cloud's time `current` of a delivery of this
// run: the device's reads are current from there, and a restore does not take every event
// twice; the records with no period written before it are left to one read of those alone (the
// time is stored for it until it is done). The start is stored, so a later run goes on from it
// and misses nothing written while the device was off. Nothing without a time to start from.
std::optional<qint64> noPeriodSinceMs(Preferences &prefs, const QString &scopeKey, const QString &prefix,
    const std::optional<CloudTimestamp> &current)
{
    const QString position = SyncEngine::positionKey(scopeKey, prefix + kNoPeriodSuffix);
    const qint64 own = prefs.getInt(position);
    qint64 since = std::max(own, prefs.getInt(SyncEngine::positionKey(scopeKey, prefix + kArchivedSuffix)));
    if (prefix == kEventsPrefix)
        since = std::max(since, prefs.getInt(SyncEngine::positionKey(scopeKey, kUnperiodisedEvents)));
    if (since <= 0) {
        if (!current)
            return std::nullopt;
        since = current->millisecondsSinceEpoch();
        prefs.setInt(noPeriodBacklogKey(scopeKey, prefix), since);
    }
    if (since != own)
        prefs.setInt(position, since);
    return since;
}

// Whether a pulled event or grade names a period that its own listener brings: one not archived
// here (one that names none has the field absent or null).
bool namesAListenedPeriod(const QVariantMap &data, const QSet<qint64> &archivedHere)
{
    const std::optional<qint64> period = record_values::wholeNumber(data.value(QStringLiteral("periodId")));
    return period && !archivedHere.contains(*period);
}

// The periods whose deletion this device took and whose records the cloud may still hold in
// them, written there by a device that had not seen the deletion: read once each, so that such a
// record reaches this device, which no longer listens to the period, and moves on here.
QString gonePeriodsKey(const QString &scopeKey)
{
    return SyncEngine::positionKey(scopeKey, QStringLiteral("gone_periods"));
}

void noteGonePeriods(Preferences &prefs, const QString &scopeKey, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return;
    QStringList list = prefs.getStringList(gonePeriodsKey(scopeKey));
    for (const qint64 id : ids) {
        if (!list.contains(QString::number(id)))
            list.append(QString::number(id));
    }
    prefs.setStringList(gonePeriodsKey(scopeKey), list);
}

void forgetGonePeriod(Preferences &prefs, const QString &scopeKey, const QString &id)
{
    QStringList list = prefs.getStringList(gonePeriodsKey(scopeKey));
    list.removeAll(id);
    if (list.isEmpty())
        prefs.remove(gonePeriodsKey(scopeKey));
    else
        prefs.setStringList(gonePeriodsKey(scopeKey), list);
}

std::optional<CloudTimestamp> timestampOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>())
        return value.value<CloudTimestamp>();
    return std::nullopt;
}

// A JSON number that is whole comes back as an integer (ids and dates are milliseconds).
QVariant wholeNumbers(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Double) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QVariant(qint64(d));
    }
    return value;
}

QVariantMap decodePayload(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::invalid_argument("payload is not a JSON object");
    QVariantMap map = doc.object().toVariantMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = wholeNumbers(it.value());
    return map;
}

// Whether an outbox update changes only columns that follow from others (a dated record's
// period, an event's attachment flag) besides its keys and write time: no student changed the
// record, a rule moved it (its period was deleted) or worked a column out again. Such a change
// never brings back a record the account deleted. A payload that cannot be read counts as a
// student's change.
bool changesOnlyWorkedOutColumns(const QString &payloadText)
{
    static const QSet<QString> workedOut{QStringLiteral("id"), QStringLiteral("remoteId"), QStringLiteral("updatedAt"),
        QStringLiteral("periodId"), QStringLiteral("hasAttachments")};
    QVariantMap payload;
    try {
        payload = decodePayload(payloadText);
    } catch (const std::invalid_argument &) {
        return false;
    }
    return std::all_of(payload.keyBegin(), payload.keyEnd(), [](const QString &key) { return workedOut.contains(key); });
}

// The stored row of a record of the outbox, every column, found by remote id (a row stored without
// one by its local key: the id, or a timetable cell's slot "{timetableId}_{day}_{hour}"); empty
// when the record is not stored or is marked deleted. Database errors reach the caller.
QVariantMap storedRecordRow(const QSqlDatabase &db, SyncEntityType type, const QString &remoteId)
{
    QString table;
    switch (type) {
    case SyncEntityType::events: table = QStringLiteral("diary"); break;
    case SyncEntityType::periods: table = QStringLiteral("scholastic_periods"); break;
    case SyncEntityType::attachments: table = QStringLiteral("event_attachments"); break;
    default: table = syncEntityTypeName(type); break;
    }
    const QString byRemoteId = QStringLiteral("SELECT * FROM %1 WHERE remoteId = ? LIMIT 1").arg(sql::identifier(table));
    QList<QVariantMap> rows = sql::select(db, byRemoteId, {remoteId});
    if (rows.isEmpty() && type == SyncEntityType::timetable_hours) {
        // A cell has no id column: its slot is its key.
        const QStringList parts = remoteId.split(QLatin1Char('_'));
        const auto timetableId = parts.size() == 3 ? record_values::tryParseInt(parts.at(0)) : std::nullopt;
        const auto day = parts.size() == 3 ? record_values::tryParseInt(parts.at(1)) : std::nullopt;
        const auto hour = parts.size() == 3 ? record_values::tryParseInt(parts.at(2)) : std::nullopt;
        if (timetableId && day && hour)
            rows = sql::select(db,
                QStringLiteral("SELECT * FROM timetable_hours WHERE (remoteId IS NULL OR remoteId = '') "
                               "AND timetableId = ? AND day = ? AND hour = ? LIMIT 1"),
                {*timetableId, *day, *hour});
    } else if (rows.isEmpty()) {
        if (const auto number = record_values::tryParseInt(remoteId))
            rows = sql::select(db,
                QStringLiteral("SELECT * FROM %1 WHERE (remoteId IS NULL OR remoteId = '') AND id = ? LIMIT 1")
                    .arg(sql::identifier(table)),
                {*number});
    }
    if (rows.isEmpty() || !record_values::isNull(rows.first().value(QStringLiteral("deletedAt"))))
        return {};
    QVariantMap row = rows.first();
    row.insert(QStringLiteral("remoteId"), remoteId);
    return row;
}

// An outbox row that no retry can send: its payload or kind cannot be read, the cloud refuses
// its values, or the record it would bring back cannot be read here.
class UnsendableRow : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored row a change brings back whole; a row that cannot be read makes the change unsendable.
QVariantMap storedRowToBringBack(const QSqlDatabase &db, SyncEntityType type, const QString &remoteId)
{
    try {
        return storedRecordRow(db, type, remoteId);
    } catch (const DatabaseError &e) {
        throw UnsendableRow("record not readable: " + e.message().toStdString());
    }
}

// A write sent on the condition that its document is as a look found it fails with
// "failed-precondition" where another write landed between the look and it: the document is
// looked at again and the write decided again, at most this many looks in all. After that the
// failure goes back to the outbox, whose row is sent again after its wait.
constexpr int kLooksPerWrite = 3;

bool changedSinceLook(const CloudException &e, const CloudPrecondition &asLooked, int look)
{
    return !asLooked.isNone() && e.code() == QLatin1String("failed-precondition") && look < kLooksPerWrite;
}

// Whether a failed write tells that the cloud did not take it (no connection): the row was not
// sent after all.
bool notTaken(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudException &e) {
        return e.code() == QLatin1String("unavailable");
    } catch (...) {
        return false;
    }
}

// Whether a failed push would fail the same way on every retry (the row is then resolved, not
// kept in front of the record's later changes); a network, quota or sign-in failure may pass.
bool retryCannotHelp(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UnsendableRow &) {
        return true;
    } catch (const std::invalid_argument &) {
        return true;
    } catch (const RecordFormatError &) {
        return true;
    } catch (const CloudException &e) {
        return e.code() == QLatin1String("invalid-argument");
    } catch (...) {
        return false;
    }
}

// The local key of a record for ordering outbox rows: a record's later rows wait for its
// earlier ones. A "delete every cell of timetable T" row ("T_*") orders with every cell of T.
struct RecordKey {
    QString entityType;
    QString remoteId;

    bool isAllCells() const { return entityType == kTimetableHours && remoteId.endsWith(QLatin1String("_*")); }
    QString cellPrefix() const { return remoteId.left(remoteId.size() - 1); }

    bool collidesWith(const RecordKey &other) const
    {
        if (entityType != other.entityType)
            return false;
        if (remoteId == other.remoteId)
            return true;
        if (isAllCells() && other.remoteId.startsWith(cellPrefix()))
            return true;
        return other.isAllCells() && remoteId.startsWith(other.cellPrefix());
    }
};

QString textOf(const QVariant &value)
{
    return record_values::isNull(value) ? QString() : record_values::toText(value);
}

// A record brought back whole after the account deleted it takes, for each plain field of its row
// that no change of it waiting here touches, the value of the deleted document as the account held
// it (`lastCopy`, kept by the deletion's tombstone): another device may have changed that field
// before the deletion, and this device's older copy would undo it. The fields this device's
// student changed keep their values here. A waiting change that cannot be read leaves the row as
// stored.
void takeAccountFields(const QSqlDatabase &db, const QString &entityType, const QString &remoteId, const QVariantMap &lastCopy,
    QVariantMap &stored)
{
    if (lastCopy.isEmpty())
        return;
    QSet<QString> changedHere;
    const QList<QVariantMap> waiting = sql::select(db,
        QStringLiteral("SELECT payload FROM sync_outbox WHERE entityType = ? AND remoteId = ? AND action <> 'delete'"),
        {entityType, remoteId});
    for (const QVariantMap &change : waiting) {
        try {
            const QVariantMap payload = decodePayload(textOf(change.value(QStringLiteral("payload"))));
            for (auto it = payload.cbegin(); it != payload.cend(); ++it)
                changedHere.insert(it.key());
        } catch (const std::invalid_argument &) {
            return;
        }
    }
    static const QSet<QString> ownFields = {QStringLiteral("id"), QStringLiteral("remoteId"), QStringLiteral("createdAt"),
        QStringLiteral("updatedAt"), QStringLiteral("deletedAt")};
    for (auto it = lastCopy.cbegin(); it != lastCopy.cend(); ++it) {
        const QVariant &value = it.value();
        if (ownFields.contains(it.key()) || changedHere.contains(it.key()) || !stored.contains(it.key()))
            continue;
        if (!(record_values::isNull(value) || record_values::isText(value) || record_values::isNumber(value)
                || record_values::isBool(value)))
            continue;
        stored.insert(it.key(), value);
    }
}

} // namespace

// One database the engine works on and the cloud scope its records belong to. The engine opens
// its own connection, so that its writes reach this file whatever the app makes active meanwhile.
struct SyncEngine::Target {
    QString scopeKey;
    CloudScope scope;
    QString connectionName;
    QSqlDatabase db;
    // Outbox rows that failed: when each may be tried again.
    QHash<qint64, qint64> retryAt;

    ~Target()
    {
        if (connectionName.isEmpty())
            return;
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }

    static std::shared_ptr<Target> open(const QString &path, const QString &scopeKey, const CloudScope &scope)
    {
        static int serial = 0;
        auto target = std::make_shared<Target>();
        target->scopeKey = scopeKey;
        target->scope = scope;
        const QString name = QStringLiteral("quillora_sync_%1").arg(++serial);
        target->db = LocalDatabaseService::openDatabaseFile(path, name);
        target->connectionName = name;
        // Every pulled document looks its record up by remote id, and its pending outbox rows by
        // kind and remote id: without these a first download of n records reads n tables whole.
        static const char *const lookups[] = {
            "CREATE INDEX IF NOT EXISTS sync_remote_id_diary ON diary (remoteId)",
            "CREATE INDEX IF NOT EXISTS sync_remote_id_votes ON votes (remoteId)",
            "CREATE INDEX IF NOT EXISTS sync_remote_id_subjects ON subjects (remoteId)",
            "CREATE INDEX IF NOT EXISTS sync_remote_id_periods ON scholastic_periods (remoteId)",
            "CREATE INDEX IF NOT EXISTS sync_remote_id_timetables ON timetables (remoteId)",
            "CREATE INDEX IF NOT EXISTS sync_remote_id_cells ON timetable_hours (remoteId)",
            "CREATE INDEX IF NOT EXISTS sync_remote_id_attachments ON event_attachments (remoteId)",
            "CREATE INDEX IF NOT EXISTS sync_outbox_record ON sync_outbox (entityType, remoteId)",
            // The cloud time of the newest version of each record taken from the cloud (a document
            // or its deletion), per account: what decides whether a later delivery is older.
            "CREATE TABLE IF NOT EXISTS sync_versions (uid TEXT NOT NULL, entityType TEXT NOT NULL, "
            "remoteId TEXT NOT NULL, cloudMs INTEGER NOT NULL, PRIMARY KEY (uid, entityType, remoteId)) WITHOUT ROWID",
            sent_changes::kCreateSending,
            sent_changes::kCreateSender,
        };
        try {
            // One transaction: a first start makes them all with one write to disk.
            Tx tx(target->db);
            for (const char *statement : lookups)
                sql::exec(target->db, QString::fromLatin1(statement));
            tx.commit();
        } catch (const DatabaseError &e) {
            qCWarning(lcSync).noquote() << "Sync: indici non creati: " + e.message();
        }
        return target;
    }
};

// A live query of the run.
struct SyncEngine::Listener {
    QString scope;
    std::optional<qint64> periodId;
    CloudListenerRegistration registration;
    // False after an error or a failed apply, until the listener is opened again.
    bool healthy = false;
    // A delivery of it was applied in this run: this device holds what the account held of its
    // scope then.
    bool delivered = false;
    int failures = 0;
    qint64 retryAtMs = 0;
};

// What one start works for: the account, the active profile's database and scope, its listeners.
struct SyncEngine::Run {
    QString uid;
    QString profileId;
    bool isRoot = true;
    std::shared_ptr<Target> active;
    Preferences *prefs = nullptr;
    std::map<QString, std::unique_ptr<Listener>> listeners;
    // The profile registry's first delivery arrived (or its listener failed).
    bool profilesDelivered = false;
    // Delivered snapshots not yet applied in full, in the order they arrived; while any waits,
    // the next slice is scheduled.
    std::deque<std::shared_ptr<ScopeApply>> applies;
    // The registry's first delivery was applied.
    bool profilesApplied = false;
    // The scope's first upload is decided: the active outbox may go up.
    bool ready = false;
    // The scope's first upload waits for the account's records: a live query failed or had
    // delivered nothing when the start's wait ended.
    bool firstUploadWaits = false;
    // The background part of the start has ended.
    bool startWorkDone = false;
    // The other profile whose database the run works on now.
    QString inactiveBusy;
    // Documents came down since the last look for children whose parent is deleted.
    bool orphansToCheck = true;
    // The records left in periods deleted elsewhere (before such records moved on) were looked for.
    bool strandedMoved = false;
    // The rows this device seeded by itself were looked for after the first delivery of subjects.
    bool seedsChecked = false;
    // The periods this device made for itself were looked for after the first delivery of periods.
    bool periodSeedsChecked = false;
    // The account's periods as they stand came down in this run (their first delivery applied).
    // Until then a period this device does not hold may still come, though its deletion came
    // first: a period another device brought back after it was deleted is in the cloud again.
    bool accountPeriodsIn = false;
    // Archived periods whose events and grades this run has read: they have no listener, one read
    // from the stored position brings what this device lacks.
    QSet<qint64> archivedPulls;
    // The periods archived here, as the last look at the periods found them: the listeners of the
    // records that name no period apply theirs too, so that a change another device makes to an
    // archived period's record arrives while this one runs.
    QSet<qint64> archivedHere;
    // A read of the archived periods' records is on its way.
    bool archivedReading = false;
    // The cloud's time of this run's first delivery: the listeners of the records that name no
    // period start from it when nothing older tells where this device is current.
    std::optional<CloudTimestamp> firstReadTime;
    // A read of the records left in deleted periods is on its way.
    bool goneReading = false;
    // A read of the records with no period written before their listener's start is on its way.
    bool backlogReading = false;

    Listener *listener(const QString &scope)
    {
        const auto it = listeners.find(scope);
        return it == listeners.end() ? nullptr : it->second.get();
    }
};

SyncDevice SyncDevice::system()
{
    SyncDevice device;
    device.currentUid = [] {
        const auto user = AuthService::instance().currentUser();
        return user ? user->uid : QString();
    };
    device.documents = []() -> CloudDocuments & { return Cloud::app().documents(); };
    device.preferences = []() -> Preferences & { return Preferences::instance(); };
    device.registry = []() -> ProfileRegistryService & { return ProfileRegistryService::instance(); };
    device.activeProfile = [] { return ProfileRegistryService::instance().getActiveProfile(); };
    device.databasePath = [](const StudentProfile &profile) -> std::optional<QString> {
        // The active file's path comes from the database service, which also moves an old
        // installation's file into place first.
        LocalDatabaseService &store = LocalDatabaseService::instance();
        if (profile.dbFileName() == store.activeDbFileName()) {
            try {
                return store.activeDbPath();
            } catch (const std::exception &) {
                return std::nullopt;
            }
        }
        return Paths::childPath(Paths::databasesDir(), profile.dbFileName());
    };
    device.removeProfileFiles = [](const StudentProfile &profile) { ProfileFiles::remove(profile); };
    device.updateEventReminders = [](QList<EventDiary> events) {
        return NotificationService::instance().updatePulledEventNotifications(std::move(events));
    };
    device.cancelEventReminders = [](QStringList eventIds) -> QCoro::Task<> {
        NotificationService &notifications = NotificationService::instance();
        for (const QString &id : std::as_const(eventIds)) {
            const QString eventId = id;
            co_await notifications.cancelEventNotification(eventId);
        }
    };
    device.nowMs = [] { return Clock::instance().nowMs(); };
    return device;
}

SyncEngine::SyncEngine(SyncDevice device, QObject *parent)
    : QObject(parent)
    , m_device(std::move(device))
    , m_cloud(m_device.documents)
{
    m_timer.setInterval(m_device.tickInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { auto beat = tick(); });
    m_applyTimer.setSingleShot(true);
    m_applyTimer.setInterval(0);
    connect(&m_applyTimer, &QTimer::timeout, this, [this] {
        if (m_run && !m_run->applies.empty())
            applyPending(m_run);
    });
}

SyncEngine::~SyncEngine()
{
    stop();
}

QString SyncEngine::bootstrapKey(const QString &uid, const QString &scopeKey)
{
    return QStringLiteral("sync_bootstrap_done_v2_") + uid + QLatin1Char('_') + scopeKey;
}

QString SyncEngine::positionKey(const QString &scopeKey, const QString &listenerScope)
{
    return QStringLiteral("sync_last_") + scopeKey + QLatin1Char('_') + listenerScope;
}

QString SyncEngine::profilesPushedKey(const QString &uid)
{
    return QStringLiteral("profiles_pushed_v1_") + uid;
}

bool SyncEngine::isRunning() const
{
    return bool(m_run);
}

QString SyncEngine::runningUid() const
{
    return m_run ? m_run->uid : QString();
}

QString SyncEngine::runningProfileId() const
{
    return m_run ? m_run->profileId : QString();
}

bool SyncEngine::startWorkPending() const
{
    return m_run && !m_run->startWorkDone;
}

QStringList SyncEngine::liveListenerScopes() const
{
    QStringList scopes;
    if (!m_run)
        return scopes;
    for (const auto &[scope, listener] : m_run->listeners) {
        if (listener->healthy)
            scopes.append(scope);
    }
    return scopes;
}

qint64 SyncEngine::nowMs() const
{
    return m_device.nowMs ? m_device.nowMs() : Clock::instance().nowMs();
}

qint64 SyncEngine::backoffMs(int failures) const
{
    const int doublings = std::clamp(failures - 1, 0, 16);
    return std::min(kBackoffMaxMs, kBackoffBaseMs << doublings);
}

// --- Lifecycle ----------------------------------------------------------------------------------

QCoro::Task<> SyncEngine::start()
{
    if (m_startInFlight) {
        const std::shared_ptr<PendingStart> pending = m_startInFlight;
        while (!pending->done)
            co_await m_startWaiters.wait();
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return;
    }
    QPointer<SyncEngine> self(this);
    const auto pending = std::make_shared<PendingStart>();
    m_startInFlight = pending;
    try {
        co_await startInternal();
    } catch (...) {
        pending->error = std::current_exception();
    }
    pending->done = true;
    if (!self)
        co_return;
    if (m_startInFlight == pending)
        m_startInFlight.reset();
    m_startWaiters.wakeAll();
    emit startFinished();
    if (pending->error)
        std::rethrow_exception(pending->error);
}

QCoro::Task<> SyncEngine::startInternal()
{
    const QString uid = m_device.currentUid ? m_device.currentUid() : QString();
    if (uid.isEmpty())
        co_return;

    const std::optional<StudentProfile> profile = m_device.activeProfile();
    const bool isRoot = !profile || profile->isLegacyRoot;
    const QString profileId = profile ? profile->id : QStringLiteral("root");
    const QString scopeKey = isRoot ? QStringLiteral("root") : profileId;

    if (m_run) {
        if (m_run->uid == uid && m_run->profileId == profileId)
            co_return;
        stop();
    }
    m_scopeKey = scopeKey;

    // The database of the profile the run works for, opened through the upgrade path.
    StudentProfile owner;
    if (profile) {
        owner = *profile;
    } else {
        owner.id = QStringLiteral("root");
        owner.isLegacyRoot = true;
    }
    const std::optional<QString> path = m_device.databasePath(owner);
    if (!path) {
        qCWarning(lcSync).noquote() << "Sync: file del database non valido per il profilo " + profileId;
        co_return;
    }
    auto run = std::make_shared<Run>();
    run->uid = uid;
    run->profileId = profileId;
    run->isRoot = isRoot;
    run->prefs = &m_device.preferences();
    try {
        run->active = Target::open(*path, scopeKey, CloudScope::of(isRoot, profileId));
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: apertura database fallita: " + QString::fromUtf8(e.what());
        co_return;
    }

    // Positions stored for another account mean nothing for this one.
    Preferences &prefs = *run->prefs;
    if (prefs.getString(kPositionsUidKey) != uid) {
        const QStringList keys = prefs.keys();
        for (const QString &key : keys) {
            if (key.startsWith(QLatin1String("sync_last_")))
                prefs.remove(key);
        }
        prefs.setString(kPositionsUidKey, uid);
        try {
            sql::exec(run->active->db, QStringLiteral("DELETE FROM sync_versions WHERE uid <> ?"), {uid});
            if (LocalDatabaseService::tableExists(run->active->db, QStringLiteral("sync_sent")))
                sql::exec(run->active->db, QStringLiteral("DELETE FROM sync_sent WHERE uid <> ?"), {uid});
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: versioni di un altro account non rimosse: " + QString::fromUtf8(e.what());
        }
    }

    m_pendingScopes.clear();
    m_tick = 0;
    setPeriodsKnown(false);
    m_run = run;
    publish(SyncProgress(true, SyncProgress::kPhaseImporting, 0));
    // Listeners first: a scope that has never been uploaded from this device takes the cloud's
    // records before it uploads its own, so a new device does not overwrite the account's data
    // with its freshly seeded rows.
    startCollectionListeners(run);
    startProfilesListener(run);
    m_timer.start();
    // Nothing a student does waits for the network: the rest goes on without the caller.
    auto work = runStartWork(run);
    co_return;
}

QCoro::Task<> SyncEngine::runStartWork(std::shared_ptr<Run> run)
{
    QPointer<SyncEngine> self(this);
    Preferences &prefs = *run->prefs;
    const QString bootstrap = bootstrapKey(run->uid, run->active->scopeKey);
    if (!prefs.getBool(bootstrap)) {
        co_await waitForFirstSnapshots(run);
        if (!self || !alive(run))
            co_return;
        if (accountRecordsIn(*run)) {
            co_await uploadFirst(run);
            if (!self || !alive(run))
                co_return;
        } else {
            // What the account lacks is not known yet: sent now, this device's seeded rows would
            // go to an account that holds its own. The upload runs on a tick once every live
            // query has delivered.
            run->firstUploadWaits = true;
        }
    }
    run->ready = true;
    removeDeletedProfilesFiles(run);
    try {
        co_await syncInactiveProfiles(run);
    } catch (...) {
    }
    if (!self || !alive(run))
        co_return;
    removeDeletedProfilesFiles(run);
    run->startWorkDone = true;
}

bool SyncEngine::accountRecordsIn(const Run &run)
{
    return std::all_of(run.listeners.cbegin(), run.listeners.cend(),
        [](const auto &entry) { return entry.first == kProfiles || entry.second->delivered; });
}

QCoro::Task<> SyncEngine::uploadFirst(std::shared_ptr<Run> run)
{
    QPointer<SyncEngine> self(this);
    bool complete = false;
    try {
        complete = co_await uploadAllEntities(run, run->active);
    } catch (...) {
        complete = false;
    }
    if (self && alive(run) && complete)
        run->prefs->setBool(bootstrapKey(run->uid, run->active->scopeKey), true);
}

void SyncEngine::stop()
{
    const std::shared_ptr<Run> run = std::move(m_run);
    m_run.reset();
    m_startInFlight.reset();
    m_pendingScopes.clear();
    setPeriodsKnown(false);
    publish(SyncProgress::idle());
    m_timer.stop();
    m_applyTimer.stop();
    m_tick = 0;
    if (run) {
        for (auto &[scope, listener] : run->listeners)
            listener->registration.cancel();
        run->listeners.clear();
    }
}

QCoro::Task<> SyncEngine::onSignedInUserChanged()
{
    const QString uid = m_device.currentUid ? m_device.currentUid() : QString();
    if (!m_run || m_run->uid == uid)
        co_return;
    stop();
    co_await start();
}

QCoro::Task<> SyncEngine::tick()
{
    QPointer<SyncEngine> self(this);
    const std::shared_ptr<Run> run = m_run;
    if (!run)
        co_return;
    if ((m_device.currentUid ? m_device.currentUid() : QString()) != run->uid) {
        co_await onSignedInUserChanged();
        co_return;
    }
    ++m_tick;
    restartFailedListeners(run);
    if (m_tick % kPeriodRefreshTicks == 0)
        refreshPeriodListeners(run);
    if (m_tick % kAttachmentTicks == 0 && m_device.flushPendingAttachments) {
        auto retrying = [](std::function<QCoro::Task<>()> flush) -> QCoro::Task<> {
            try {
                co_await flush();
            } catch (...) {
            }
        }(m_device.flushPendingAttachments);
    }
    // One flush at a time: a slow flush is not joined by a second one working on the same rows.
    if (m_flushing)
        co_return;
    m_flushing = true;
    try {
        co_await flushProfileChanges(run);
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: invio profili fallito: " + QString::fromUtf8(e.what());
    }
    // A first upload put off by the start goes once the account's records have come down.
    if (self && alive(run) && run->ready && run->firstUploadWaits && accountRecordsIn(*run)) {
        run->firstUploadWaits = false;
        co_await uploadFirst(run);
    }
    // The scope's own records wait until its first start has taken the cloud's.
    if (self && alive(run) && run->ready) {
        try {
            co_await flushOutbox(run, run->active);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: flush outbox fallito: " + QString::fromUtf8(e.what());
        }
    }
    // Once every collection has come down and nothing waits to be applied, a child whose parent
    // is deleted and has not come back (written to the cloud after its parent's deletion) goes.
    if (self && alive(run) && run->ready && run->orphansToCheck && m_pendingScopes.isEmpty() && run->applies.empty()) {
        run->orphansToCheck = false;
        try {
            const QSqlDatabase db = run->active->db;
            quillora::platform::CloudDocuments &docs = m_device.documents();
            const QString uid = run->uid;
            const CloudScope scope = run->active->scope;
            const QPointer<SyncEngine> engine(this);
            std::function<bool()> current = [engine, run] { return engine && engine->alive(run); };
            co_await record_parents::dropOrphans(db, docs, uid, scope, current);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: controllo record orfani fallito: " + QString::fromUtf8(e.what());
            if (self && alive(run))
                run->orphansToCheck = true;
        }
    }
    if (self)
        m_flushing = false;
}

// --- Progress -----------------------------------------------------------------------------------

void SyncEngine::publish(const SyncProgress &progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged(m_progress);
}

void SyncEngine::markScopePending(const QString &scope)
{
    if (m_pendingScopes.contains(scope))
        return;
    m_pendingScopes.insert(scope);
    publish(m_progress.copyWith(std::nullopt, int(m_pendingScopes.size())));
}

void SyncEngine::setPeriodsKnown(bool known)
{
    if (m_periodsKnown == known)
        return;
    m_periodsKnown = known;
    emit periodsKnownChanged(known);
}

void SyncEngine::markScopeInitialized(const QString &scope)
{
    if (!m_pendingScopes.remove(scope))
        return;
    publish(m_progress.copyWith(std::nullopt, int(m_pendingScopes.size())));
    if (m_pendingScopes.isEmpty() && m_run)
        publish(m_progress.copyWith(std::nullopt, std::nullopt, SyncProgress::kPhaseRunning));
}

QCoro::Task<> SyncEngine::waitForFirstSnapshots(std::shared_ptr<Run> run)
{
    QPointer<SyncEngine> self(this);
    // The limit runs on the engine's clock, so a start that waits (offline, a slow cloud)
    // moves on at the same point of a run whatever the machine's load. Only the clock's steps
    // forward count: a clock set back does not stretch the wait.
    qint64 waitedMs = 0;
    qint64 lastMs = nowMs();
    while (self && alive(run) && (!m_pendingScopes.isEmpty() || !run->profilesDelivered) && waitedMs < kFirstRecordsWaitMs) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (!self)
            co_return;
        const qint64 now = nowMs();
        waitedMs += std::max<qint64>(0, now - lastMs);
        lastMs = now;
    }
}

// --- Upload -------------------------------------------------------------------------------------

QCoro::Task<QList<QVariantMap>> SyncEngine::childrenWhoseParentsStand(std::shared_ptr<Run> run, std::shared_ptr<Target> target,
    SyncEntityType kind, QList<QVariantMap> rows)
{
    QPointer<SyncEngine> self(this);
    const QSqlDatabase db = target->db;
    const QString uid = run->uid;
    const CloudScope scope = target->scope;
    quillora::platform::CloudDocuments &docs = m_device.documents();
    // No write in between: each parent's answer serves every child of it.
    record_parents::ParentLooks looks;
    record_parents::ParentLooks *const seen = &looks;
    QList<QVariantMap> kept;
    for (const QVariantMap &row : std::as_const(rows)) {
        if (!self || !alive(run))
            break;
        const QVariantMap child = row;
        const std::optional<QString> gone = co_await record_parents::deletedParentOfChange(db, docs, uid, scope, kind, child, seen);
        if (!gone)
            kept.append(row);
    }
    co_return kept;
}

QCoro::Task<bool> SyncEngine::uploadAllEntities(std::shared_ptr<Run> run, std::shared_ptr<Target> target)
{
    QPointer<SyncEngine> self(this);
    // Every record the account lacks goes up: archived periods with their events and grades too,
    // so that a restore finds the whole history. Rows are read right before their upload; the
    // local rows stay as they are.
    const auto withRemoteId = [](QList<QVariantMap> rows, const std::function<QString(const QVariantMap &)> &fallback) {
        for (QVariantMap &row : rows) {
            if (textOf(row.value(QStringLiteral("remoteId"))).isEmpty())
                row.insert(QStringLiteral("remoteId"), fallback(row));
        }
        return rows;
    };
    const auto byId = [](const QVariantMap &row) { return textOf(row.value(QStringLiteral("id"))); };
    const auto byCell = [](const QVariantMap &row) {
        return textOf(row.value(QStringLiteral("timetableId"))) + QLatin1Char('_') + textOf(row.value(QStringLiteral("day")))
            + QLatin1Char('_') + textOf(row.value(QStringLiteral("hour")));
    };

    // A profile whose set-up has not run here holds this device's seeded starting list, which
    // the set-up replaces: those rows are not the account's and stay here (the subjects the
    // set-up chooses go up through the outbox).
    bool setUpPending = false;
    if (target->scopeKey != QLatin1String("root")) {
        try {
            const std::optional<StudentProfile> owner = m_device.registry().getProfile(target->scopeKey);
            setUpPending = owner && !owner->setupComplete;
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: profilo non letto: " + QString::fromUtf8(e.what());
        }
    }

    // Rows this device seeded by itself are not the student's: where the account holds the
    // profile's subjects or periods they go here and never up.
    try {
        LocalDatabaseService::dropSeededSubjectsTheAccountLacks(target->db, run->uid);
        LocalDatabaseService::dropDeviceOwnPeriodsTheAccountLacks(target->db, run->uid);
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: materie iniziali non controllate: " + QString::fromUtf8(e.what());
        co_return false;
    }

    // A row a rule or a set-up made from this device's defaults goes up through its create, which
    // yields to the account's copy or deletion, never whole over it.
    const auto notWaitingToBeCreated = [](const QString &entityType) {
        return QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entityType = '%1' AND %2 "
                              "AND o.remoteId = COALESCE(NULLIF(s.remoteId, ''), CAST(s.id AS TEXT)))")
            .arg(entityType, LocalDatabaseService::yieldingChangeCondition(QStringLiteral("o")));
    };

    struct Step {
        QString collection;
        std::function<QList<QVariantMap>(const QSqlDatabase &)> read;
    };
    const QList<Step> steps{
        {FirestoreService::kSubjects,
         [&](const QSqlDatabase &db) {
             const QString startingList = setUpPending
                 ? QStringLiteral(" AND NOT (%1)").arg(LocalDatabaseService::startingListCondition(db))
                 : QString();
             return withRemoteId(
                 sql::select(db, QStringLiteral("SELECT * FROM subjects s WHERE deletedAt IS NULL") + startingList
                         + notWaitingToBeCreated(QStringLiteral("subjects"))),
                 byId);
         }},
        {FirestoreService::kPeriods,
         [&](const QSqlDatabase &db) {
             return withRemoteId(
                 sql::select(db, QStringLiteral("SELECT * FROM scholastic_periods s WHERE deletedAt IS NULL")
                         + notWaitingToBeCreated(QStringLiteral("periods"))),
                 byId);
         }},
        {FirestoreService::kTimetables,
         [&](const QSqlDatabase &db) {
             return withRemoteId(sql::select(db, QStringLiteral("SELECT * FROM timetables")), byId);
         }},
        {FirestoreService::kAttachments,
         [&](const QSqlDatabase &db) {
             return withRemoteId(
                 sql::select(db, QStringLiteral("SELECT * FROM event_attachments WHERE deletedAt IS NULL")), byId);
         }},
        {FirestoreService::kTimetableHours,
         [&](const QSqlDatabase &db) {
             return withRemoteId(sql::select(db, QStringLiteral("SELECT * FROM timetable_hours")), byCell);
         }},
        {FirestoreService::kEvents,
         [&](const QSqlDatabase &db) {
             QList<QVariantMap> rows = withRemoteId(
                 sql::select(db, QStringLiteral("SELECT * FROM diary WHERE deletedAt IS NULL ORDER BY updatedAt ASC")), byId);
             // An event without period goes up with the active period that holds its date, so
             // that the devices' per-period listeners see it; the local row keeps none.
             const QList<QVariantMap> active = sql::select(db,
                 QStringLiteral("SELECT id, \"from\", \"to\" FROM scholastic_periods "
                                "WHERE IFNULL(archived, 0) = 0 AND deletedAt IS NULL"));
             for (QVariantMap &row : rows) {
                 if (!record_values::isNull(row.value(QStringLiteral("periodId"))))
                     continue;
                 const QVariant date = row.value(QStringLiteral("date"));
                 if (!record_values::isInteger(date))
                     continue;
                 for (const QVariantMap &period : active) {
                     const QVariant id = period.value(QStringLiteral("id"));
                     if (!record_values::isInteger(id))
                         continue;
                     const qint64 from = period.value(QStringLiteral("from")).toLongLong();
                     const qint64 to = period.value(QStringLiteral("to")).toLongLong();
                     if (from <= date.toLongLong() && date.toLongLong() <= to) {
                         row.insert(QStringLiteral("periodId"), id.toLongLong());
                         break;
                     }
                 }
             }
             return rows;
         }},
        {FirestoreService::kVotes,
         [&](const QSqlDatabase &db) {
             return withRemoteId(
                 sql::select(db, QStringLiteral("SELECT * FROM votes WHERE deletedAt IS NULL ORDER BY updatedAt ASC")), byId);
         }},
    };

    // A row taken from the cloud never goes back whole: the account holds it, maybe changed by
    // another device since. What the account lacks goes up as creates, which yield to the
    // account's copy or deletion of a record.
    const auto lackedByTheAccount = [&](const QString &collection, QList<QVariantMap> rows) {
        const QList<QVariantMap> taken = sql::select(target->db,
            QStringLiteral("SELECT remoteId FROM sync_versions WHERE uid = ? AND entityType = ?"), {run->uid, collection});
        QSet<QString> known;
        for (const QVariantMap &version : taken)
            known.insert(textOf(version.value(QStringLiteral("remoteId"))));
        rows.removeIf([&known](const QVariantMap &row) { return known.contains(textOf(row.value(QStringLiteral("remoteId")))); });
        return rows;
    };

    bool complete = true;
    for (const Step &step : steps) {
        if (!self || !alive(run))
            co_return false;
        try {
            // The outbox rows of the kind as they stand when its records are read: a record this
            // upload creates goes up as it is stored now, with every change those rows carry, so
            // they are done. Sent later, they would undo what another device changed meanwhile.
            const QString outboxType = step.collection == FirestoreService::kAttachments
                ? syncEntityTypeName(SyncEntityType::attachments)
                : step.collection;
            // A record whose changes say the student entered it under a set-up's subject still
            // waiting to go up is left to them: they go up after the subject's create, in their
            // order, with the time of the entry, and while that create waits they are what
            // tells that the student entered it here, should it yield to the account's deletion.
            QHash<QString, QList<QPair<qint64, QString>>> waiting;
            QSet<QString> enteredAt;
            for (const QVariantMap &change : sql::select(target->db,
                     QStringLiteral("SELECT id, remoteId, payload FROM sync_outbox WHERE entityType = ? ORDER BY id"),
                     {outboxType})) {
                const QString remoteId = textOf(change.value(QStringLiteral("remoteId")));
                const QString payload = textOf(change.value(QStringLiteral("payload")));
                const QJsonValue entered =
                    QJsonDocument::fromJson(payload.toUtf8()).object().value(LocalDatabaseService::kEnteredAtField);
                if (entered.isDouble())
                    enteredAt.insert(remoteId);
                waiting[remoteId].append({change.value(QStringLiteral("id")).toLongLong(), payload});
            }
            for (const QString &id : std::as_const(enteredAt))
                waiting.remove(id);
            QList<QVariantMap> rows = lackedByTheAccount(step.collection, step.read(target->db));
            if (!enteredAt.isEmpty()) {
                rows.removeIf([&enteredAt](const QVariantMap &row) { return enteredAt.contains(FirestoreService::docIdFrom(row)); });
            }
            const QString uid = run->uid;
            // A record whose parent went here after this device held it (a grade entered offline
            // under a subject whose deletion came down before this upload) would outlive the
            // parent in the cloud: it is left to its waiting changes, which ask the cloud first,
            // and to the sweep of orphans.
            const SyncEntityType kind = syncEntityTypeFromString(outboxType);
            const CloudScope scope = target->scope;
            const QString collection = step.collection;
            const bool child = record_parents::isChild(kind);
            if (child) {
                const QSqlDatabase db = target->db;
                rows.removeIf([&db, &uid, kind](const QVariantMap &row) { return record_parents::parentGoneHere(db, uid, kind, row); });
                // Nor one with changes of its own waiting here under a parent whose change waits
                // too: the parent's change may bring it back from the account's deletion, and
                // the record's changes go up after it, in their order.
                const QString childType = outboxType;
                rows.removeIf([&db, kind, &childType](const QVariantMap &row) {
                    return record_parents::parentHasWaitingWrite(db, kind, row)
                        && LocalDatabaseService::hasChangeWaiting(db, childType, FirestoreService::docIdFrom(row),
                            LocalDatabaseService::WaitingChanges::Writes);
                });
                // Nor one whose parent the cloud holds as deleted while its deletion has not come
                // down here yet: the same look a new record's outbox row gets before it goes up,
                // one read per parent.
                rows = co_await childrenWhoseParentsStand(run, target, kind, std::move(rows));
                if (!self || !alive(run))
                    co_return false;
            }
            const QList<QVariantMap> sent = child ? rows : QList<QVariantMap>();
            const auto written = std::make_shared<QSet<QString>>();
            // A row rewritten since it was read (a worked-out column merged in) still goes.
            std::function<void(const QStringList &)> created = [target, waiting, written, uid, outboxType](const QStringList &ids) {
                for (const QString &id : ids)
                    written->insert(id);
                try {
                    // One transaction for the batch: a first upload of many records entered
                    // offline clears their rows in one commit, not one per row.
                    QList<qint64> removed;
                    Tx tx(target->db);
                    for (const QString &id : ids) {
                        LocalDatabaseService::noteSentToAccount(target->db, uid, outboxType, id);
                        for (const auto &[change, payload] : waiting.value(id)) {
                            sql::remove(target->db, QStringLiteral("sync_outbox"), QStringLiteral("id = ? AND payload = ?"),
                                {change, payload});
                            removed.append(change);
                        }
                    }
                    tx.commit();
                    for (const qint64 change : std::as_const(removed))
                        target->retryAt.remove(change);
                } catch (const std::exception &e) {
                    qCWarning(lcSync).noquote() << "Sync: outbox non aggiornata dopo l'upload: " + QString::fromUtf8(e.what());
                }
            };
            co_await m_cloud.createManyInCollection(uid, scope, collection, std::move(rows), std::move(created));
            if (child && self && alive(run)) {
                // The parent's deletion may have gone up between that look and the write: its
                // sweep of the parent's children then ran before these were there. A child
                // written meanwhile under a parent the cloud now holds as deleted is taken back,
                // as that sweep would have taken it.
                QList<QVariantMap> landed = sent;
                landed.removeIf([&written](const QVariantMap &row) { return !written->contains(FirestoreService::docIdFrom(row)); });
                const QList<QVariantMap> standing = co_await childrenWhoseParentsStand(run, target, kind, landed);
                QSet<QString> stand;
                for (const QVariantMap &row : standing)
                    stand.insert(FirestoreService::docIdFrom(row));
                for (const QVariantMap &row : std::as_const(landed)) {
                    const QString remoteId = FirestoreService::docIdFrom(row);
                    if (stand.contains(remoteId) || !self || !alive(run))
                        continue;
                    // Only while the account holds it as written: a move to another parent
                    // landing meanwhile keeps it.
                    quillora::platform::CloudDocuments &docs = m_device.documents();
                    const QVariantMap asWritten = row;
                    if (co_await record_parents::deleteChildIfStillUnder(m_cloud, docs, uid, scope, kind, remoteId, asWritten))
                        qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId.left(64) + " tolto dal cloud, genitore eliminato";
                }
            }
        } catch (...) {
            complete = false;
            qCWarning(lcSync).noquote() << "Sync: upload completo di " + step.collection + " fallito: "
                    + describe(std::current_exception());
        }
    }
    co_return complete && self && alive(run);
}

QCoro::Task<> SyncEngine::flushOutbox(std::shared_ptr<Run> run, std::shared_ptr<Target> target)
{
    QPointer<SyncEngine> self(this);
    const qint64 now = nowMs();

    // The oldest rows that may go now: not waiting for a retry, and not behind an earlier row of
    // the same record that waits or fails, so a record's changes reach the cloud in order.
    QList<QVariantMap> batch;
    QList<RecordKey> held;
    const auto isHeld = [&held](const RecordKey &key) {
        return std::any_of(held.cbegin(), held.cend(), [&key](const RecordKey &h) { return h.collidesWith(key); });
    };
    constexpr int pageSize = 200;
    for (int offset = 0; batch.size() < kOutboxBatch; offset += pageSize) {
        const QList<QVariantMap> page = sql::select(target->db,
            QStringLiteral("SELECT * FROM sync_outbox ORDER BY createdAt ASC, id ASC LIMIT ? OFFSET ?"),
            {pageSize, offset});
        for (const QVariantMap &row : page) {
            const RecordKey key{textOf(row.value(QStringLiteral("entityType"))), textOf(row.value(QStringLiteral("remoteId")))};
            const QVariant id = row.value(QStringLiteral("id"));
            const bool waiting = record_values::isInteger(id) && target->retryAt.value(id.toLongLong(), 0) > now;
            if (waiting || isHeld(key)) {
                held.append(key);
                continue;
            }
            batch.append(row);
            if (batch.size() == kOutboxBatch)
                break;
        }
        if (page.size() < pageSize)
            break;
    }

    held.clear();
    // Marked as sent before any write goes: a row found marked by a later flush may have landed.
    QSet<qint64> sentBefore;
    try {
        sentBefore = sent_changes::markSending(target->db, batch);
    } catch (const DatabaseError &e) {
        qCWarning(lcSync).noquote() << "Sync: invio rimandato, righe outbox non segnate: " + e.message();
        co_return;
    }
    // What the cloud answered on parents, for the pushes of this flush: a parent is not read
    // again where an answer read serves.
    record_parents::ParentLooks looks;
    for (const QVariantMap &listed : std::as_const(batch)) {
        if (!self || !alive(run))
            co_return;
        const QVariant idValue = listed.value(QStringLiteral("id"));
        if (!record_values::isInteger(idValue))
            continue;
        const qint64 id = idValue.toLongLong();
        // As it stands now: a push before it may have changed or removed it (a record made again
        // in place of one that yielded moves its records' changes to it), and so may a pulled
        // document merged meanwhile.
        const QList<QVariantMap> current = sql::select(target->db, QStringLiteral("SELECT * FROM sync_outbox WHERE id = ?"), {id});
        if (current.isEmpty())
            continue;
        const QVariantMap &row = current.first();
        const RecordKey key{textOf(row.value(QStringLiteral("entityType"))), textOf(row.value(QStringLiteral("remoteId")))};
        if (isHeld(key))
            continue;
        std::exception_ptr error;
        try {
            co_await pushOne(*run, *target, row, looks, sentBefore.contains(id));
        } catch (...) {
            error = std::current_exception();
        }
        // After a stop the row is left for the next run, marked as sent: it is looked at before it
        // goes up again, and goes only where it has not landed.
        if (!self || !alive(run))
            co_return;
        try {
            if (!error) {
                sql::remove(target->db, QStringLiteral("sync_outbox"), QStringLiteral("id = ?"), {id});
                target->retryAt.remove(id);
                continue;
            }
            const QString text = describe(error);
            if (notTaken(error))
                sent_changes::unmark(target->db, id);
            if (retryCannotHelp(error)) {
                // It would fail the same way for ever and hold the record's later changes: it is
                // dropped, and those changes go up on their own.
                sql::remove(target->db, QStringLiteral("sync_outbox"), QStringLiteral("id = ?"), {id});
                target->retryAt.remove(id);
                qCWarning(lcSync).noquote() << "Sync: riga outbox " + QString::number(id) + " scartata: " + text;
                // A child's row refused for its deleted parent leaves the record here: the sweep
                // of orphans after this flush takes it, so it does not outlive the parent.
                run->orphansToCheck = true;
                continue;
            }
            sql::exec(target->db,
                QStringLiteral("UPDATE sync_outbox SET retryCount = retryCount + 1, lastError = ? WHERE id = ?"),
                {text, id});
            const int failures = row.value(QStringLiteral("retryCount")).toInt() + 1;
            target->retryAt.insert(id, nowMs() + backoffMs(failures));
            held.append(key);
            qCWarning(lcSync).noquote() << "Sync: riga outbox " + QString::number(id) + " fallita: " + text;
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: aggiornamento outbox fallito: " + QString::fromUtf8(e.what());
            held.append(key);
        }
    }
}

namespace {
void storeCloudVersion(const QSqlDatabase &db, const QString &uid, const QString &entityType, const QString &remoteId,
                       qint64 cloudMs);
bool applyTimetableCell(const QSqlDatabase &db, const QVariantMap &doc);
QVariantMap recordOf(const CloudDocumentSnapshot &doc);
bool applyTombstone(const QSqlDatabase &db, const QString &uid, const QString &entityType, const QString &remoteId,
                    qint64 deletedAtMs, QStringList &removedEvents);
} // namespace

QCoro::Task<> SyncEngine::pushOne(const Run &run, const Target &target, const QVariantMap &row,
    record_parents::ParentLooks &looks, bool sentBefore)
{
    looks.beginPush();
    record_parents::ParentLooks *const seen = &looks;
    const SyncEntityType type = syncEntityTypeFromString(textOf(row.value(QStringLiteral("entityType"))));
    // A period the student confirmed as the region proposed it goes up as a create does.
    const QString actionText = textOf(row.value(QStringLiteral("action")));
    const SyncAction action = LocalDatabaseService::isYieldingChange(actionText, textOf(row.value(QStringLiteral("payload"))))
        ? SyncAction::create
        : syncActionFromString(actionText);
    const QString remoteId = textOf(row.value(QStringLiteral("remoteId")));
    const QString uid = run.uid;
    const CloudScope scope = target.scope;
    if (action == SyncAction::upsert) {
        QVariantMap payload = decodePayload(textOf(row.value(QStringLiteral("payload"))));
        // Sent before: it may have landed, and another device may have written over it since.
        CloudPrecondition asLooked;
        if (sentBefore) {
            const std::optional<CloudPrecondition> settled = co_await settleSentBefore(run, target, row);
            if (!settled || !passPushPoint(run, SyncPushPoint::AfterLook))
                co_return;
            asLooked = *settled;
        }
        const QSqlDatabase db = target.db;
        quillora::platform::CloudDocuments &docs = m_device.documents();
        // Entered under a set-up's subject whose deletion the cloud took before this record went
        // up (a grade, a lesson or a homework): it moves to the subject made again, and goes up
        // under it.
        const QString entityType = textOf(row.value(QStringLiteral("entityType")));
        if (co_await yielded_records::remakeForEntryOfDeletedSubject(db, docs, uid, scope, entityType, payload, seen)) {
            const QList<QVariantMap> moved =
                sql::select(db, QStringLiteral("SELECT payload FROM sync_outbox WHERE id = ?"), {row.value(QStringLiteral("id"))});
            if (moved.isEmpty())
                co_return;
            payload = decodePayload(textOf(moved.first().value(QStringLiteral("payload"))));
        }
        if (record_parents::isChild(type)) {
            // A record whose parent is gone is not sent: it would outlive it in the cloud.
            const std::optional<QString> gone = co_await record_parents::deletedParentOfChange(db, docs, uid, scope, type, payload, seen);
            if (gone)
                throw UnsendableRow(gone->toStdString());
        }
        yielded_records::placeEntryOnCloudClock(payload, Clock::instance().nowMs(), Clock::instance().sinceBoot());
        if (!passPushPoint(run, SyncPushPoint::BeforeWrite))
            co_return;
        const QString upsertCollection = syncCollectionOf(type);
        payload.insert(sent_changes::markField(db), row.value(QStringLiteral("id")));
        co_await m_cloud.upsertInCollection(uid, scope, upsertCollection, payload, asLooked);
        if (!passPushPoint(run, SyncPushPoint::AfterWrite))
            co_return;
        looks.wrote();
        LocalDatabaseService::noteSentToAccount(db, uid, entityType, remoteId);
        co_await takeBackIfParentWentMeanwhile(run, target, row, payload, looks);
        co_return;
    }
    if (action == SyncAction::create) {
        // A record a set-up made from this device's defaults: it goes up only where the account
        // has never had it. Where the account holds it or deleted it, the account's copy or its
        // deletion comes down and replaces this one.
        QVariantMap payload = decodePayload(textOf(row.value(QStringLiteral("payload"))));
        payload.remove(LocalDatabaseService::kConfirmedDefaultField);
        const QString collection = syncCollectionOf(type);
        if (!passPushPoint(run, SyncPushPoint::BeforeWrite))
            co_return;
        const bool created = co_await m_cloud.createInCollection(uid, scope, collection, payload);
        if (!passPushPoint(run, SyncPushPoint::AfterWrite))
            co_return;
        const QString entityType = textOf(row.value(QStringLiteral("entityType")));
        if (created) {
            LocalDatabaseService::noteSentToAccount(target.db, uid, entityType, remoteId);
            co_return;
        }
        const bool period = type == SyncEntityType::periods;
        if ((yielded_records::remakes(entityType) || period) && record_values::isDocumentId(remoteId)) {
            // Refused for the account's deletion rather than its copy: what the student entered
            // under the record here is not lost with it.
            quillora::platform::CloudDocuments &docs = m_device.documents();
            const QString path = FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + collection + QLatin1Char('/') + remoteId;
            const bool held = (co_await cloud_looks::lookAt(docs, path)).exists;
            if (!held && period) {
                // A period a rule made here again after this device took the account's deletion
                // of it: no deletion comes down for it any more, so it goes here as that deletion
                // takes it, and the grades and events in it move on, that move going up.
                LocalDatabaseService::instance().deletePeriodFromRemote(target.db, remoteId);
                qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId + " eliminato nell'account, resta eliminato";
                co_return;
            }
            if (!held) {
                if (!yielded_records::remakeForEntries(target.db, uid, entityType, remoteId))
                    qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId + " eliminato nell'account, resta eliminato";
                co_return;
            }
        }
        qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId + " già nell'account, resta la sua copia";
        co_return;
    }
    if (action == SyncAction::update) {
        // Only the fields this device changed: the cloud keeps every other field as another
        // device may have left it.
        const QString collection = syncCollectionOf(type);
        QString payloadText = textOf(row.value(QStringLiteral("payload")));
        QVariantMap payload;
        bool missing = false;
        for (int look = 1;; ++look) {
            if (look > 1) {
                // Decided again on the row as it stands now: the write that landed may have come
                // down meanwhile and been merged into it.
                const QList<QVariantMap> current =
                    sql::select(target.db, QStringLiteral("SELECT payload FROM sync_outbox WHERE id = ?"), {row.value(QStringLiteral("id"))});
                if (current.isEmpty())
                    co_return;
                payloadText = textOf(current.first().value(QStringLiteral("payload")));
            }
            payload = decodePayload(payloadText);
            // Where the change was decided by a look at the account's copy, it goes up only while
            // that copy stands; a write landing after the look has the change decided again.
            CloudPrecondition asLooked;
            if ((type == SyncEntityType::votes || type == SyncEntityType::events) && payload.contains(QStringLiteral("periodId"))
                && changesOnlyWorkedOutColumns(payloadText)) {
                // A rule moved the record (its period was deleted here) to the period of the day
                // it has here. Another device's student may have given it another day meanwhile,
                // which has not come down yet: the period is worked out again for the day the
                // account holds, and where no active period here holds that day the move is
                // dropped, the record keeping the period the other device gave it with that day.
                const QSqlDatabase db = target.db;
                const QVariantMap stored = storedRecordRow(db, type, remoteId);
                const std::optional<qint64> storedDate = record_values::wholeNumber(stored.value(QStringLiteral("date")));
                quillora::platform::CloudDocuments &docs = m_device.documents();
                const QString path = FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + collection + QLatin1Char('/') + remoteId;
                const CloudDocumentSnapshot held = co_await cloud_looks::lookAt(docs, path);
                asLooked = CloudPrecondition::asRead(held);
                const std::optional<qint64> accountDate = held.exists ? record_values::wholeNumber(held.data.value(QStringLiteral("date")))
                                                                      : std::nullopt;
                if (storedDate && accountDate && *accountDate != *storedDate && record_values::isRecordTime(*accountDate)) {
                    const std::optional<qint64> period = LocalDatabaseService::getPeriodIdForDateMs(*accountDate, db);
                    if (!period) {
                        qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId.left(64)
                                + " spostato altrove nell'account, il suo periodo resta";
                        co_return;
                    }
                    payload.insert(QStringLiteral("periodId"), *period);
                }
            }
            if (sentBefore) {
                // Sent before: it may have landed, and another device may have written over it
                // since. It goes up only where it has not, on the document as looked at.
                const std::optional<CloudPrecondition> settled = co_await settleSentBefore(run, target, row);
                if (!settled || !passPushPoint(run, SyncPushPoint::AfterLook))
                    co_return;
                if (settled->updateTime)
                    asLooked = *settled;
            }
            yielded_records::placeEntryOnCloudClock(payload, Clock::instance().nowMs(), Clock::instance().sinceBoot());
            payload.insert(sent_changes::markField(target.db), row.value(QStringLiteral("id")));
            if (!passPushPoint(run, SyncPushPoint::BeforeWrite))
                co_return;
            bool lookAgain = false;
            try {
                co_await m_cloud.updateInCollection(uid, scope, collection, payload, asLooked);
                if (!passPushPoint(run, SyncPushPoint::AfterWrite))
                    co_return;
            } catch (const CloudException &e) {
                if (changedSinceLook(e, asLooked, look))
                    lookAgain = true;
                else if (e.code() != QLatin1String("not-found"))
                    throw;
                else
                    missing = true;
            }
            if (!lookAgain)
                break;
            qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId.left(64) + " cambiato nell'account dopo lo sguardo, riguardato";
        }
        if (!missing) {
            looks.wrote();
            LocalDatabaseService::noteSentToAccount(target.db, uid, textOf(row.value(QStringLiteral("entityType"))), remoteId);
            // A change that names the record's parent (a grade moved to another subject).
            co_await takeBackIfParentWentMeanwhile(run, target, row, payload, looks);
            co_return;
        }
        // Deleted in the cloud meanwhile, and no student changed the record here (a rule moved
        // it): the deletion stands, and its tombstone takes the record here too.
        if (changesOnlyWorkedOutColumns(payloadText))
            throw UnsendableRow(QStringLiteral("%1 %2 eliminato nell'account").arg(collection, remoteId.left(64)).toStdString());
        // Deleted in the cloud meanwhile: the change made here brings the record back whole, as
        // it is stored now. A record no longer stored here has a delete of its own behind this row.
        QVariantMap stored = storedRowToBringBack(target.db, type, remoteId);
        if (stored.isEmpty())
            co_return;
        if (record_parents::isChild(type)) {
            // Nor is a record brought back whose parent is gone. A move to a subject the account
            // deleted without the move in view makes the subject again first (the record's row
            // then names it).
            const QSqlDatabase db = target.db;
            quillora::platform::CloudDocuments &docs = m_device.documents();
            const QString entityType = textOf(row.value(QStringLiteral("entityType")));
            if (co_await yielded_records::remakeForEntryOfDeletedSubject(db, docs, uid, scope, entityType, payload, seen)) {
                stored = storedRowToBringBack(target.db, type, remoteId);
                if (stored.isEmpty())
                    co_return;
            }
            const std::optional<QString> gone = co_await record_parents::deletedParentOfChange(db, docs, uid, scope, type, stored, seen);
            if (gone)
                throw UnsendableRow(gone->toStdString());
        }
        {
            quillora::platform::CloudDocuments &docs = m_device.documents();
            const QString gravePath = FirestoreService::tombstonePathOf(uid, scope, collection, remoteId);
            const CloudDocumentSnapshot grave = co_await cloud_looks::lookAt(docs, gravePath);
            const QVariant lastCopy = grave.exists ? grave.data.value(FirestoreService::kLastCopyField) : QVariant();
            if (record_values::isMap(lastCopy))
                takeAccountFields(target.db, textOf(row.value(QStringLiteral("entityType"))), remoteId, lastCopy.toMap(), stored);
        }
        stored.insert(sent_changes::markField(target.db), row.value(QStringLiteral("id")));
        if (!passPushPoint(run, SyncPushPoint::BeforeWrite))
            co_return;
        co_await m_cloud.upsertInCollection(uid, scope, collection, stored);
        if (!passPushPoint(run, SyncPushPoint::AfterWrite))
            co_return;
        looks.wrote();
        // The deletion's tombstone may come down after this write, older than it: the version
        // written is noted, so that the deletion does not take the record here while the account
        // holds it again (a period's would move its grades out of it).
        {
            quillora::platform::CloudDocuments &docs = m_device.documents();
            const QString path = FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + collection + QLatin1Char('/') + remoteId;
            const CloudDocumentSnapshot written = co_await cloud_looks::lookAt(docs, path);
            if (const std::optional<CloudTimestamp> at = timestampOf(written.data.value(QStringLiteral("updatedAt"))))
                storeCloudVersion(target.db, uid, collection, remoteId, at->millisecondsSinceEpoch());
        }
        co_await takeBackIfParentWentMeanwhile(run, target, row, stored, looks);
        co_return;
    }
    if (type == SyncEntityType::timetable_hours && remoteId.endsWith(QLatin1String("_*"))) {
        const auto timetableId = record_values::tryParseInt(remoteId.left(remoteId.size() - 2));
        if (timetableId)
            co_await m_cloud.deleteAllTimetableHoursForTimetable(uid, scope, *timetableId);
        co_return;
    }
    // A deletion: what the cloud answered on any parent no longer serves.
    looks.forget();
    // A deletion made offline and sent late does not take what a student put under the subject
    // after it was made, as their device's set-up had chosen it: looked for before the deletion
    // is written and again after, for what went up in between.
    const QVariant madeAt = row.value(QStringLiteral("createdAt"));
    std::optional<QVariantMap> remade;
    if (type == SyncEntityType::subjects && record_values::isInteger(madeAt)) {
        quillora::platform::CloudDocuments &docs = m_device.documents();
        remade = co_await yielded_records::remadeSubjectFields(docs, uid, scope, remoteId);
    }
    const qint64 deletedAtMs = record_values::isInteger(madeAt) ? madeAt.toLongLong() : 0;
    std::optional<quillora::platform::SinceBoot> deletedSinceBoot;
    if (remade) {
        try {
            deletedSinceBoot = yielded_records::madeSinceBoot(decodePayload(textOf(row.value(QStringLiteral("payload")))));
        } catch (const std::invalid_argument &) {
            // An unreadable payload tells no moment: the deletion's time on this clock places it.
        }
        quillora::platform::CloudDocuments &docs = m_device.documents();
        const QVariantMap fields = *remade;
        co_await yielded_records::keepEnteredAfterDeletion(m_cloud, docs, uid, scope, remoteId, deletedAtMs, deletedSinceBoot, fields);
    }
    const bool childOfSubject = type == SyncEntityType::votes || type == SyncEntityType::timetable_hours;
    QVariantMap deletedPayload;
    if (childOfSubject) {
        try {
            deletedPayload = decodePayload(textOf(row.value(QStringLiteral("payload"))));
        } catch (const std::invalid_argument &) {
            // An unreadable payload names no subject: the delete goes up as the student made it.
        }
    }
    const QString deletedCollection = syncCollectionOf(type);
    for (int look = 1;; ++look) {
        // One look at the document as the account holds it decides the delete and goes into its
        // tombstone (a change made elsewhere without this deletion in view brings the record back
        // with those fields). The delete goes up only while the document stands as looked at.
        CloudDocumentSnapshot held;
        CloudPrecondition asLooked;
        if (record_values::isDocumentId(remoteId)) {
            quillora::platform::CloudDocuments &docs = m_device.documents();
            const QString path = FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + deletedCollection + QLatin1Char('/') + remoteId;
            held = co_await cloud_looks::lookAt(docs, path);
            asLooked = CloudPrecondition::asRead(held);
            if (!passPushPoint(run, SyncPushPoint::AfterLook))
                co_return;
        }
        // Deleted here with its subject, and moved to another subject on another device
        // meanwhile: no record of the deleted subject any more, so the cloud keeps it, and so
        // does this device, whose delete waiting here kept the pulled copy out.
        if (childOfSubject && record_parents::movedAwayFromParent(type, remoteId, deletedPayload, held)) {
            qCInfo(lcSync).noquote() << "Sync: " + deletedCollection + " " + remoteId.left(64)
                    + " spostato altrove nell'account, non eliminato con la sua materia";
            const QVariantMap record = recordOf(held);
            const QSqlDatabase db = target.db;
            const qint64 cloudMs = record_values::wholeNumber(record.value(QStringLiteral("updatedAt"))).value_or(0);
            Tx tx(db);
            sql::remove(db, QStringLiteral("sync_outbox"), QStringLiteral("id = ?"), {row.value(QStringLiteral("id"))});
            if (!record_parents::pulledChildIsOrphan(db, uid, deletedCollection, record, cloudMs)) {
                const bool applied = type == SyncEntityType::votes
                    ? LocalDatabaseService::instance().upsertVoteFromRemote(db, record)
                    : applyTimetableCell(db, record);
                if (applied && cloudMs > 0)
                    storeCloudVersion(db, uid, deletedCollection, remoteId, cloudMs);
            }
            tx.commit();
            co_return;
        }
        QVariantMap lastCopy = held.exists ? held.data : QVariantMap();
        if (!held.exists && record_values::isDocumentId(remoteId)) {
            // Deleted already by another device: the copy its tombstone keeps stays in the
            // tombstone this delete writes again, else a change bringing the record back would
            // take its fields from its own older copy.
            quillora::platform::CloudDocuments &docs = m_device.documents();
            const QString gravePath = FirestoreService::tombstonePathOf(uid, scope, deletedCollection, remoteId);
            const CloudDocumentSnapshot grave = co_await cloud_looks::lookAt(docs, gravePath);
            const QVariant kept = grave.exists ? grave.data.value(FirestoreService::kLastCopyField) : QVariant();
            if (record_values::isMap(kept))
                lastCopy = kept.toMap();
        }
        bool lookAgain = false;
        if (!passPushPoint(run, SyncPushPoint::BeforeWrite))
            co_return;
        try {
            co_await m_cloud.deleteInCollection(uid, scope, deletedCollection, remoteId, lastCopy, asLooked);
            if (!passPushPoint(run, SyncPushPoint::AfterWrite))
                co_return;
        } catch (const CloudException &e) {
            if (!changedSinceLook(e, asLooked, look))
                throw;
            lookAgain = true;
        }
        if (!lookAgain)
            break;
        qCInfo(lcSync).noquote() << "Sync: " + deletedCollection + " " + remoteId.left(64) + " cambiato nell'account dopo lo sguardo, riguardato";
    }
    if (remade) {
        quillora::platform::CloudDocuments &docs = m_device.documents();
        const QVariantMap fields = *remade;
        co_await yielded_records::keepEnteredAfterDeletion(m_cloud, docs, uid, scope, remoteId, deletedAtMs, deletedSinceBoot, fields);
    }
    if (record_parents::hasChildren(type)) {
        // Children another device made meanwhile go with the parent.
        quillora::platform::CloudDocuments &docs = m_device.documents();
        co_await record_parents::deleteChildrenInCloud(m_cloud, docs, uid, scope, type, remoteId);
    }
}

QCoro::Task<> SyncEngine::takeBackIfParentWentMeanwhile(const Run &run, const Target &target, const QVariantMap &row,
    QVariantMap record, record_parents::ParentLooks &looks)
{
    record_parents::ParentLooks *const seen = &looks;
    const SyncEntityType type = syncEntityTypeFromString(textOf(row.value(QStringLiteral("entityType"))));
    const QString remoteId = textOf(row.value(QStringLiteral("remoteId")));
    const QString uid = run.uid;
    const QSqlDatabase db = target.db;
    const CloudScope scope = target.scope;
    quillora::platform::CloudDocuments &docs = m_device.documents();
    // Entered under a set-up's subject whose deletion went up between the look before this write
    // and the write: that deletion's look at the subject's records ran before this one was there,
    // so it could not keep it. It moves to the subject made again, as the look before the write
    // would have moved it, and goes up again under it. That deletion may also have come down
    // while the write went up and made the subject again here already: the row then names
    // another subject than the write sent.
    const QString entityType = textOf(row.value(QStringLiteral("entityType")));
    const bool remade = co_await yielded_records::remakeForEntryOfDeletedSubject(db, docs, uid, scope, entityType, record, seen);
    const QList<QVariantMap> current =
        sql::select(db, QStringLiteral("SELECT * FROM sync_outbox WHERE id = ?"), {row.value(QStringLiteral("id"))});
    if (!current.isEmpty()) {
        const QString subject = QStringLiteral("subjectId");
        // Compared with the row as it was listed and with what went up (a move made before the
        // write is in both).
        const QVariantMap listed = decodePayload(textOf(row.value(QStringLiteral("payload"))));
        const QVariantMap now = decodePayload(textOf(current.first().value(QStringLiteral("payload"))));
        const bool movedHere = listed.contains(subject) && record.contains(subject) && now.contains(subject)
            && textOf(now.value(subject)) != textOf(listed.value(subject))
            && textOf(now.value(subject)) != textOf(record.value(subject));
        if (remade || movedHere) {
            const QVariantMap movedRow = current.first();
            co_await pushOne(run, target, movedRow, looks);
            co_return;
        }
    }
    if (remade)
        co_return;
    if (!record_parents::isChild(type))
        co_return;
    // The parent's deletion may have gone up between the look before this write and the write:
    // its sweep of the parent's children then ran before this record was there, and the record
    // would outlive its parent in the cloud, where no device keeps it. It goes as that sweep
    // would have taken it.
    const std::optional<QString> gone = co_await record_parents::deletedParentOfChange(db, docs, uid, scope, type, record, seen);
    if (!gone)
        co_return;
    // Only while the account holds it as written: a move to another parent landing meanwhile
    // keeps it.
    const QString collection = syncCollectionOf(type);
    if (co_await record_parents::deleteChildIfStillUnder(m_cloud, docs, uid, scope, type, remoteId, record))
        qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId.left(64) + " tolto dal cloud, " + *gone;
}

bool SyncEngine::passPushPoint(const Run &run, SyncPushPoint point)
{
    if (m_device.atPushPoint)
        m_device.atPushPoint(point);
    return m_run.get() == &run;
}

namespace {

// A record as the account holds it now replaces the change of `row` that was sent before and
// that another write followed: the row goes, and the copy is taken as a pulled one (the record's
// other waiting changes keep their fields).
void takeNewerCopy(const QSqlDatabase &db, const QString &uid, SyncEntityType type, const QVariantMap &row,
    const CloudDocumentSnapshot &doc)
{
    const QString collection = syncCollectionOf(type);
    const QVariantMap record = recordOf(doc);
    const qint64 cloudMs = record_values::wholeNumber(record.value(QStringLiteral("updatedAt"))).value_or(0);
    LocalDatabaseService &store = LocalDatabaseService::instance();
    Tx tx(db);
    sql::remove(db, QStringLiteral("sync_outbox"), QStringLiteral("id = ?"), {row.value(QStringLiteral("id"))});
    if (!record_parents::pulledChildIsOrphan(db, uid, collection, record, cloudMs)) {
        bool applied = false;
        switch (type) {
        case SyncEntityType::subjects: applied = store.upsertSubjectFromRemote(db, record); break;
        case SyncEntityType::votes: applied = store.upsertVoteFromRemote(db, record); break;
        case SyncEntityType::events: applied = store.upsertEventFromRemote(db, record); break;
        case SyncEntityType::timetables: applied = store.upsertTimetableFromRemote(db, record); break;
        case SyncEntityType::timetable_hours: applied = applyTimetableCell(db, record); break;
        case SyncEntityType::periods: applied = store.upsertPeriodFromRemote(db, record); break;
        case SyncEntityType::attachments: applied = store.upsertAttachmentFromRemote(db, record); break;
        }
        if (applied && cloudMs > 0)
            storeCloudVersion(db, uid, collection, record.value(QStringLiteral("remoteId")).toString(), cloudMs);
    }
    tx.commit();
}

} // namespace

QCoro::Task<std::optional<CloudPrecondition>> SyncEngine::settleSentBefore(const Run &run, const Target &target,
    const QVariantMap &row)
{
    const SyncEntityType type = syncEntityTypeFromString(textOf(row.value(QStringLiteral("entityType"))));
    const QString remoteId = textOf(row.value(QStringLiteral("remoteId")));
    const QString collection = syncCollectionOf(type);
    const QString uid = run.uid;
    const QSqlDatabase db = target.db;
    if (!record_values::isDocumentId(remoteId))
        co_return CloudPrecondition{};
    const QString field = sent_changes::markField(db);
    const qint64 rowId = row.value(QStringLiteral("id")).toLongLong();
    quillora::platform::CloudDocuments &docs = m_device.documents();
    const QString path = FirestoreService::scopePath(uid, target.scope) + QLatin1Char('/') + collection + QLatin1Char('/') + remoteId;
    const CloudDocumentSnapshot held = co_await docs.get(path);
    if (m_run.get() != &run)
        co_return std::nullopt;
    if (held.exists) {
        if (!sent_changes::holdsChange(held.data, field, rowId))
            co_return CloudPrecondition::asRead(held);
        // Landed: what the account holds now is this change or a write after it, and stands.
        qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId.left(64) + " già arrivato nell'account, resta la sua copia";
        takeNewerCopy(db, uid, type, row, held);
        co_return std::nullopt;
    }
    const QString gravePath = FirestoreService::tombstonePathOf(uid, target.scope, collection, remoteId);
    const CloudDocumentSnapshot grave = co_await docs.get(gravePath);
    if (m_run.get() != &run)
        co_return std::nullopt;
    const QVariant lastCopy = grave.exists ? grave.data.value(FirestoreService::kLastCopyField) : QVariant();
    if (!record_values::isMap(lastCopy) || !sent_changes::holdsChange(lastCopy.toMap(), field, rowId)) {
        // Not landed. Never there: it goes up where the record is still missing. Deleted without
        // this change in view: it brings the record back, as a change never sent does.
        CloudPrecondition missing;
        if (!grave.exists)
            missing.exists = false;
        co_return missing;
    }
    // Landed, and deleted after it by a student who saw it: the deletion stands.
    const std::optional<CloudTimestamp> deletedAt = grave.updateTime ? grave.updateTime
                                                                     : timestampOf(grave.data.value(QStringLiteral("updatedAt")));
    qCInfo(lcSync).noquote() << "Sync: " + collection + " " + remoteId.left(64) + " già arrivato nell'account, poi eliminato";
    Tx tx(db);
    sql::remove(db, QStringLiteral("sync_outbox"), QStringLiteral("id = ?"), {row.value(QStringLiteral("id"))});
    QStringList removedEvents;
    applyTombstone(db, uid, collection, remoteId, deletedAt ? deletedAt->millisecondsSinceEpoch() : 0, removedEvents);
    tx.commit();
    co_return std::nullopt;
}

QCoro::Task<> SyncEngine::flushProfileChanges(std::shared_ptr<Run> run)
{
    QPointer<SyncEngine> self(this);
    ProfileRegistryService &registry = m_device.registry();
    QList<ProfileRegistryService::PendingChange> changes;
    try {
        changes = registry.pendingProfileChanges();
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: lettura profili da inviare fallita: " + QString::fromUtf8(e.what());
        co_return;
    }
    const qint64 now = nowMs();
    for (const ProfileRegistryService::PendingChange &change : std::as_const(changes)) {
        if (!self || !alive(run))
            co_return;
        if (m_profileRetryAt.value(change.profileId, 0) > now)
            continue;
        std::exception_ptr error;
        try {
            // A row that is gone (a reset) has nothing left to send.
            if (change.profile) {
                const QString uid = run->uid;
                const QVariantMap document = change.profile->toRemoteMap();
                bool whole = !change.fields;
                if (!whole) {
                    // Only the fields changed here (none for a creation of the root profile):
                    // the cloud keeps every other field as another device may have left it.
                    QVariantMap fields;
                    for (const QString &field : *change.fields)
                        fields.insert(field, document.value(field));
                    const QString profileId = change.profileId;
                    try {
                        co_await m_cloud.updateProfileDoc(uid, profileId, fields);
                    } catch (const CloudException &e) {
                        if (e.code() != QLatin1String("not-found"))
                            throw;
                        // Not in the cloud (gone meanwhile, or a creation the account lacks): the
                        // change made here brings the profile whole, as it is stored now.
                        whole = true;
                    }
                }
                if (whole)
                    co_await m_cloud.upsertProfileDoc(uid, document);
            }
        } catch (...) {
            error = std::current_exception();
        }
        // What the cloud took stays taken, even when the run ended meanwhile.
        if (!self)
            co_return;
        try {
            if (!error) {
                registry.markProfileChangeSent(change.profileId, change.upTo);
                m_profileRetryAt.remove(change.profileId);
                continue;
            }
            const QString text = describe(error);
            if (retryCannotHelp(error)) {
                // It would fail the same way for ever: dropped, so the profile's later changes go.
                registry.markProfileChangeSent(change.profileId, change.upTo);
                m_profileRetryAt.remove(change.profileId);
                qCWarning(lcSync).noquote() << "Sync: modifica del profilo " + change.profileId + " scartata: " + text;
                continue;
            }
            registry.markProfileChangeFailed(change.profileId, change.upTo, text);
            m_profileRetryAt.insert(change.profileId, nowMs() + backoffMs(change.retryCount + 1));
            qCWarning(lcSync).noquote() << "Sync: profilo " + change.profileId + " non inviato: " + text;
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: outbox dei profili non aggiornata: " + QString::fromUtf8(e.what());
        }
    }
}

void SyncEngine::removeDeletedProfilesFiles(const std::shared_ptr<Run> &run)
{
    if (!m_device.removeProfileFiles || !alive(run))
        return;
    try {
        // The active profile's files and those the run has open stay until a later pass; the root
        // profile's file is never removed.
        for (const StudentProfile &profile : m_device.registry().listDeletedProfiles()) {
            if (profile.isLegacyRoot || profile.id == run->profileId || profile.id == run->inactiveBusy)
                continue;
            m_device.removeProfileFiles(profile);
        }
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: file dei profili eliminati non rimossi: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> SyncEngine::syncInactiveProfiles(std::shared_ptr<Run> run)
{
    QPointer<SyncEngine> self(this);
    QList<StudentProfile> profiles;
    try {
        profiles = m_device.registry().listProfiles();
    } catch (...) {
        co_return;
    }
    for (const StudentProfile &profile : std::as_const(profiles)) {
        if (!self || !alive(run))
            co_return;
        if (profile.id == run->profileId)
            continue;
        run->inactiveBusy = profile.id;
        try {
            co_await syncOneInactiveProfile(run, profile);
        } catch (...) {
            qCWarning(lcSync).noquote() << "Sync: profilo " + profile.id + " non sincronizzato: "
                    + describe(std::current_exception());
        }
        if (!self)
            co_return;
        run->inactiveBusy.clear();
    }
}

QCoro::Task<> SyncEngine::syncOneInactiveProfile(std::shared_ptr<Run> run, StudentProfile profile)
{
    QPointer<SyncEngine> self(this);
    const std::optional<QString> path = m_device.databasePath(profile);
    if (!path)
        co_return;
    const QString scopeKey = profile.isLegacyRoot ? QStringLiteral("root") : profile.id;
    // The profile's own scope, passed with every call; its database is opened (created when a
    // restore brings the profile to this device) through the upgrade path.
    const std::shared_ptr<Target> target = Target::open(*path, scopeKey, CloudScope::of(profile.isLegacyRoot, profile.id));

    co_await pullOnce(run, target);
    if (!self || !alive(run))
        co_return;
    try {
        LocalDatabaseService::dropSeededSubjectsTheAccountLacks(target->db, run->uid);
        LocalDatabaseService::dropDeviceOwnPeriodsTheAccountLacks(target->db, run->uid);
        LocalDatabaseService::resolveRulePeriodOverlaps(target->db);
        LocalDatabaseService::returnRecordsToBroughtBackPeriods(target->db);
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: materie iniziali non controllate: " + QString::fromUtf8(e.what());
    }
    const QString key = bootstrapKey(run->uid, scopeKey);
    if (!run->prefs->getBool(key)) {
        const bool complete = co_await uploadAllEntities(run, target);
        if (!self || !alive(run))
            co_return;
        if (complete)
            run->prefs->setBool(key, true);
    }
    co_await flushOutbox(run, target);
}

// --- Download -----------------------------------------------------------------------------------

namespace {

// The cloud time of the newest version of a record this database took from the cloud; 0 when
// none is known.
qint64 cloudVersionOf(const QSqlDatabase &db, const QString &uid, const QString &entityType, const QString &remoteId)
{
    const auto ms = sql::scalar(db,
        QStringLiteral("SELECT cloudMs FROM sync_versions WHERE uid = ? AND entityType = ? AND remoteId = ?"),
        {uid, entityType, remoteId});
    return ms && record_values::isInteger(*ms) ? ms->toLongLong() : 0;
}

void storeCloudVersion(const QSqlDatabase &db, const QString &uid, const QString &entityType, const QString &remoteId,
                       qint64 cloudMs)
{
    // Run through the helper that reuses a slice's prepared statement, once per pulled document.
    sql::execute(db,
        QStringLiteral("INSERT INTO sync_versions (uid, entityType, remoteId, cloudMs) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT (uid, entityType, remoteId) DO UPDATE SET cloudMs = MAX(cloudMs, excluded.cloudMs)"),
        {uid, entityType, remoteId, cloudMs});
}

// Applies one tombstone (deleted at cloud time deletedAtMs) unless the record is newer: a change
// a student made here that has not gone up yet (a rule's move waiting to go up is none), or a
// version the cloud stored after the deletion (a record written again under the same id). The
// local rows' own times come from the devices' clocks and decide nothing. The local ids of
// deleted events are added to removedEvents. Unknown kinds pass. Answers whether the deletion
// was taken.
bool applyTombstone(const QSqlDatabase &db, const QString &uid, const QString &entityType, const QString &remoteId,
                    qint64 deletedAtMs, QStringList &removedEvents)
{
    struct Kind {
        const char *collection;
        const char *table;
        const char *outboxType;
        void (LocalDatabaseService::*remove)(const QSqlDatabase &, const QString &);
    };
    static const Kind kinds[] = {
        {"subjects", "subjects", "subjects", &LocalDatabaseService::deleteSubjectFromRemote},
        {"votes", "votes", "votes", &LocalDatabaseService::deleteVoteFromRemote},
        {"events", "diary", "events", &LocalDatabaseService::deleteEventFromRemote},
        {"timetables", "timetables", "timetables", &LocalDatabaseService::deleteTimetableFromRemote},
        {"timetable_hours", "timetable_hours", "timetable_hours", nullptr},
        {"periods", "scholastic_periods", "periods", &LocalDatabaseService::deletePeriodFromRemote},
        {"event_attachments", "event_attachments", "attachments", &LocalDatabaseService::deleteAttachmentFromRemote},
    };
    const Kind *kind = nullptr;
    for (const Kind &k : kinds) {
        if (entityType == QLatin1String(k.collection))
            kind = &k;
    }
    if (!kind)
        return false;
    const QString outboxType = QString::fromLatin1(kind->outboxType);
    bool creating = false;
    bool movedByRule = false;
    for (const QVariantMap &row : sql::select(db,
             QStringLiteral("SELECT action, payload FROM sync_outbox WHERE entityType = ? AND remoteId = ?"), {outboxType, remoteId})) {
        const QString action = textOf(row.value(QStringLiteral("action")));
        if (LocalDatabaseService::isYieldingChange(action, textOf(row.value(QStringLiteral("payload")))))
            creating = true;
        else if (action == QLatin1String("update") && changesOnlyWorkedOutColumns(textOf(row.value(QStringLiteral("payload")))))
            movedByRule = true;
        else
            return false; // a change the student made here: it brings the record back
    }
    if (creating) {
        // A record a set-up made from this device's defaults yields to the account's deletion;
        // what the student entered under it moves to the record made again in its place.
        if (cloudVersionOf(db, uid, entityType, remoteId) <= deletedAtMs)
            yielded_records::remakeForEntries(db, uid, outboxType, remoteId);
        sql::remove(db, QStringLiteral("sync_outbox"),
            QStringLiteral("entityType = ? AND remoteId = ? AND ") + LocalDatabaseService::yieldingChangeCondition({}),
            {outboxType, remoteId});
    } else if (yielded_records::remakes(outboxType) && cloudVersionOf(db, uid, entityType, remoteId) <= deletedAtMs) {
        // Its create yielded to a copy of the account's older than this deletion, or the student
        // moved records to it here: what the student put under it meanwhile has not gone up, so
        // the deleting device could not keep it; it moves to the record made again, as where the
        // create yielded to the deletion.
        yielded_records::remakeForEntries(db, uid, outboxType, remoteId, yielded_records::Entries::UnderWaitingCreate);
    }
    if (movedByRule) {
        // A rule's move of the record waits (its period was deleted): the student's deletion
        // stands over it, and the move goes with the record.
        sql::remove(db, QStringLiteral("sync_outbox"), QStringLiteral("entityType = ? AND remoteId = ? AND action = 'update'"),
            {outboxType, remoteId});
    }
    if (cloudVersionOf(db, uid, entityType, remoteId) > deletedAtMs)
        return false;
    if (!kind->remove) {
        sql::remove(db, QStringLiteral("timetable_hours"), QStringLiteral("remoteId = ?"), {remoteId});
    } else {
        if (entityType == FirestoreService::kEvents) {
            const auto number = LocalDatabaseService::idNamedBy(remoteId);
            for (const QVariantMap &row : sql::select(db,
                     QStringLiteral("SELECT id FROM diary WHERE remoteId = ? OR ((remoteId IS NULL OR remoteId = '') AND id = ?)"),
                     {remoteId, number ? QVariant(*number) : QVariant()}))
                removedEvents.append(textOf(row.value(QStringLiteral("id"))));
        }
        // What belongs to the record goes with it; a child with a change waiting here may have
        // been moved to another record before the deletion, which the cloud tells.
        record_parents::removeChildrenOfDeleted(db, uid, entityType, remoteId, deletedAtMs,
            record_parents::ChangedChildren::AskTheCloud);
        (LocalDatabaseService::instance().*kind->remove)(db, remoteId);
    }
    storeCloudVersion(db, uid, entityType, remoteId, deletedAtMs);
    return true;
}

// A pulled timetable cell: keyed by day and hour locally, so it replaces the cell of its slot.
bool applyTimetableCell(const QSqlDatabase &db, const QVariantMap &doc)
{
    const QVariant timetableId = doc.value(QStringLiteral("timetableId"));
    const QVariant day = doc.value(QStringLiteral("day"));
    const QVariant hour = doc.value(QStringLiteral("hour"));
    if (!record_values::isInteger(timetableId) || !record_values::isInteger(day) || !record_values::isInteger(hour)) {
        qCWarning(lcSync).noquote() << "Sync: cella d'orario scartata, timetableId, day o hour non interi";
        return false;
    }
    const QVariant rawRemoteId = doc.value(QStringLiteral("remoteId"));
    const QString remoteId = textOf(rawRemoteId);
    // Stored as sent, it names the document the cell's local changes go to.
    if ((!record_values::isText(rawRemoteId) && !record_values::isInteger(rawRemoteId))
        || !record_values::isDocumentId(remoteId)) {
        qCWarning(lcSync).noquote() << "Sync: cella d'orario scartata, remoteId non è un id di documento";
        return false;
    }
    // A cell outside the week's days or the day's lesson hours is never shown nor reached.
    if (!TimetableHour::isSlot(day.toLongLong(), hour.toLongLong())) {
        qCWarning(lcSync).noquote() << "Sync: cella d'orario " + remoteId.left(64) + " scartata, giorno o ora fuori intervallo";
        return false;
    }
    Tx tx(db);
    if (LocalDatabaseService::hasChangeWaiting(db, QStringLiteral("timetable_hours"), remoteId))
        return false;
    const auto pick = [&doc](const char *a, const char *b) {
        const QVariant v = doc.value(QString::fromLatin1(a));
        return record_values::isNull(v) && b ? doc.value(QString::fromLatin1(b)) : v;
    };
    QVariantMap row{
        {QStringLiteral("timetableId"), timetableId.toLongLong()},
        {QStringLiteral("day"), day.toLongLong()},
        {QStringLiteral("hour"), hour.toLongLong()},
        {QStringLiteral("teacher"), pick("teacher", nullptr)},
        {QStringLiteral("subjectId"), pick("subjectId", nullptr)},
        {QStringLiteral("practice"), pick("practice", nullptr)},
        {QStringLiteral("classroom"), pick("classroom", nullptr)},
        {QStringLiteral("start_time"), pick("start_time", "startTime")},
        {QStringLiteral("end_time"), pick("end_time", "endTime")},
        {QStringLiteral("remoteId"), remoteId},
        {QStringLiteral("updatedAt"), pick("updatedAt", nullptr)},
    };
    for (auto it = row.begin(); it != row.end();) {
        if (record_values::isNull(it.value()))
            it = row.erase(it);
        else
            ++it;
    }
    sql::insert(db, QStringLiteral("timetable_hours"), row, sql::Conflict::Replace);
    tx.commit();
    return true;
}

// The record form of a pulled document: "remoteId" filled from the document id, cloud
// timestamps as milliseconds.
QVariantMap recordOf(const CloudDocumentSnapshot &doc)
{
    QVariantMap copy = doc.data;
    if (record_values::isNull(copy.value(QStringLiteral("remoteId"))))
        copy.insert(QStringLiteral("remoteId"), doc.id);
    for (const QString &field : {QStringLiteral("updatedAt"), QStringLiteral("createdAt")}) {
        if (const auto ts = timestampOf(copy.value(field)))
            copy.insert(field, ts->millisecondsSinceEpoch());
    }
    return copy;
}

// While one lives, the connection's commits do not wait for the disk (synchronous NORMAL on a
// write-ahead log: a commit survives the app's end, a power cut may take the latest ones); its
// end puts the connection's own setting back. Made outside any transaction, and only where the
// database is in write-ahead-log mode; elsewhere it changes nothing.
class UnsyncedCommits {
public:
    explicit UnsyncedCommits(const QSqlDatabase &db) : m_db(db)
    {
        if (Tx::depth(db) > 0
            || sql::scalar(db, QStringLiteral("PRAGMA journal_mode")).value_or(QVariant()).toString().compare(
                   QLatin1String("wal"), Qt::CaseInsensitive)
                != 0)
            return;
        m_setting = sql::scalar(db, QStringLiteral("PRAGMA synchronous")).value_or(QVariant(2)).toInt();
        sql::execute(db, QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    ~UnsyncedCommits()
    {
        if (!m_setting)
            return;
        try {
            sql::execute(m_db, QStringLiteral("PRAGMA synchronous = %1").arg(*m_setting));
        } catch (const DatabaseError &e) {
            qCWarning(lcSync).noquote() << "Sync: " + QString::fromUtf8(e.what());
        }
    }
    UnsyncedCommits(const UnsyncedCommits &) = delete;
    UnsyncedCommits &operator=(const UnsyncedCommits &) = delete;

private:
    QSqlDatabase m_db;
    std::optional<int> m_setting;
};

// A period this device no longer stores and knows to be deleted: it took the period or its
// deletion from the cloud, or its own delete (the student's, or a rule's removal) waits to go up.
// A period not stored for another reason (not arrived yet) is not gone.
bool periodIsGone(const QSqlDatabase &db, const QString &uid, qint64 id)
{
    if (sql::scalar(db, QStringLiteral("SELECT 1 FROM scholastic_periods WHERE id = ? LIMIT 1"), {id}))
        return false;
    const QString remoteId = QString::number(id);
    return sql::scalar(db,
               QStringLiteral("SELECT 1 FROM sync_versions WHERE uid = ? AND entityType = 'periods' AND remoteId = ? LIMIT 1"),
               {uid, remoteId})
        || sql::scalar(db,
               QStringLiteral("SELECT 1 FROM sync_outbox WHERE entityType = 'periods' AND remoteId = ? AND action = 'delete' LIMIT 1"),
               {remoteId});
}

// Events and grades that name a period deleted here or elsewhere, which this device no longer
// has: they were stored before a deleted period's records moved on with its deletion. They move
// now, as that deletion would move them, and the move goes up. Records naming a period not
// stored for another reason (not arrived yet) stay as they are.
void moveStrandedRecords(const QSqlDatabase &db, const QString &uid)
{
    const QList<QVariantMap> rows = sql::select(db,
        QStringLiteral("SELECT DISTINCT periodId FROM (SELECT periodId FROM diary UNION ALL SELECT periodId FROM votes) "
                       "WHERE periodId IS NOT NULL AND periodId NOT IN (SELECT id FROM scholastic_periods)"));
    for (const QVariantMap &row : rows) {
        const std::optional<qint64> id = record_values::wholeNumber(row.value(QStringLiteral("periodId")));
        if (id && periodIsGone(db, uid, *id))
            LocalDatabaseService::instance().movePeriodRecords(db, *id);
    }
}

// A pulled grade or event stored in a period deleted here or elsewhere (another device wrote it
// there before it saw the deletion): it moves on as that deletion moves the period's records,
// and the move goes up, so the record reaches every device, which no longer listen to the period.
void moveOutOfGonePeriod(const QSqlDatabase &db, const QString &uid, const QString &table, const QString &remoteId)
{
    const std::optional<QVariant> stored = sql::scalar(db,
        QStringLiteral("SELECT t.periodId FROM %1 t WHERE t.remoteId = ? AND t.periodId IS NOT NULL "
                       "AND NOT EXISTS (SELECT 1 FROM scholastic_periods p WHERE p.id = t.periodId) LIMIT 1")
            .arg(sql::identifier(table)),
        {remoteId});
    const std::optional<qint64> id = stored ? record_values::wholeNumber(*stored) : std::nullopt;
    if (id && periodIsGone(db, uid, *id))
        LocalDatabaseService::instance().movePeriodRecords(db, *id);
}

struct Applied {
    int count = 0;
    bool failed = false;
    QSet<QString> pulledEvents;
    // Local ids of the events that tombstones deleted.
    QStringList removedEvents;
    // Periods that tombstones deleted.
    QList<qint64> gonePeriods;
};

} // namespace

// Applies the documents of one listener scope oldest first and stores how far it got: the newest
// "updatedAt" below the first document that failed (documents of one commit share their time,
// so a failure keeps the whole commit for the next attempt). The documents go in slices, each in
// one transaction whose statements are prepared once for the slice, so that a large first
// download neither commits to disk once per document nor holds the UI thread for its whole
// length. A slice that cannot commit ends the apply without a stored position: the cloud sends
// its documents again.
class SyncEngine::ScopeApply {
public:
    ScopeApply(QString uid, QString scopeKey, QString scope, QList<CloudDocumentSnapshot> docs)
        : m_uid(std::move(uid))
        , m_scopeKey(std::move(scopeKey))
        , m_scope(std::move(scope))
        , m_isEvents(m_scope.startsWith(kEventsPrefix))
        , m_noPeriodOnly(m_scope.endsWith(QLatin1Char('_') + kNoPeriodSuffix))
        , m_delivered(std::move(docs))
    {
    }

    // A read of the archived periods: the documents of the listened periods are passed over
    // (their listeners apply them), and once applied whole the periods covered are stored.
    void setArchivedCover(SyncEngine::ArchivedCover cover) { m_cover = std::move(cover); }
    // The periods archived here, whose documents a listener of the records that name no period
    // applies as well (no period's listener brings them).
    void setArchivedHere(QSet<qint64> periods) { m_archivedHere = std::move(periods); }
    // A preference that says the documents are still to be read: removed once they are applied whole.
    void setDoneKey(QString key) { m_doneKey = std::move(key); }
    // Set: whether the account's periods have come down yet, asked as each record applies. A
    // record pulled before then is stored as the cloud holds it, whatever period it names; the
    // look for records left in deleted periods follows once the periods are in. Unset: the
    // periods were read before this apply (a start's one-off reads).
    void setPeriodsIn(const bool *periodsIn) { m_periodsIn = periodsIn; }

    const QString &scope() const { return m_scope; }
    bool done() const { return m_result.failed || (m_delivered.isEmpty() && m_next >= m_docs.size()); }
    const Applied &result() const { return m_result; }

    // Applies the next documents in one transaction: all of them without a budget, else until
    // the budget is spent (at least one). Gives how many documents it went through.
    int applySlice(const QSqlDatabase &db, std::optional<std::chrono::nanoseconds> budget)
    {
        QElapsedTimer clock;
        clock.start();
        order();
        const int before = m_result.count;
        QSet<QString> pulledEvents;
        QStringList removedEvents;
        QList<qint64> gonePeriods;
        try {
            const sql::StatementCache statements(db);
            // A large apply commits its slices without waiting for the disk, all but the one that
            // applies its last document: that slice commits with the connection's own setting,
            // and its sync of the log takes every earlier slice to disk with it, before the
            // position is stored. Until then a power cut loses nothing the cloud does not deliver
            // again, and a year's download waits for the disk once instead of once per slice.
            std::optional<UnsyncedCommits> unsynced;
            if (m_docs.size() - m_next > kApplyAtOnce)
                unsynced.emplace(db);
            const qsizetype end = unsynced ? m_docs.size() - 1 : m_docs.size();
            Tx slice(db);
            while (m_next < end && !m_result.failed) {
                if (budget && m_result.count > before && std::chrono::nanoseconds(clock.nsecsElapsed()) >= *budget)
                    break;
                applyOne(db, m_docs.at(m_next++), pulledEvents, removedEvents, gonePeriods);
            }
            // The first slice that waits for the disk after slices that did not must write, or
            // its commit syncs nothing: its documents may all be skipped (records held newer, a
            // local change waiting). The file header is written again with its own value.
            if (!unsynced && m_unsyncedCommits) {
                const qint64 version = sql::scalar(db, QStringLiteral("PRAGMA user_version")).value_or(0).toLongLong();
                sql::execute(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
            }
            slice.commit();
            m_unsyncedCommits = unsynced.has_value();
            // A document that failed ends the apply in this slice: when its commit did not wait
            // for the disk, no position is stored and the scope is read again from the last one.
            if (unsynced && m_result.failed)
                m_positionKept = false;
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync " + m_scope + ": " + QString::fromUtf8(e.what());
            m_result.failed = true;
            m_positionKept = false;
            return m_result.count - before;
        }
        m_result.pulledEvents.unite(pulledEvents);
        m_result.removedEvents.append(removedEvents);
        m_result.gonePeriods.append(gonePeriods);
        return m_result.count - before;
    }

    // Stores the position reached; call it once the apply is done.
    void storePosition(Preferences &prefs) const
    {
        if (m_cover && m_positionKept && !m_result.failed) {
            QStringList covered;
            covered.reserve(m_cover->periods.size());
            for (const qint64 id : std::as_const(m_cover->periods))
                covered.append(QString::number(id));
            const QString key = archivedPeriodsKey(m_scopeKey, m_scope);
            if (prefs.getStringList(key) != covered)
                prefs.setStringList(key, covered);
        }
        if (!m_doneKey.isEmpty() && m_positionKept && !m_result.failed)
            prefs.remove(m_doneKey);
        if (!m_positionKept || !m_newest)
            return;
        const QString key = SyncEngine::positionKey(m_scopeKey, m_scope);
        const qint64 ms = m_newest->millisecondsSinceEpoch();
        if (ms > prefs.getInt(key))
            prefs.setInt(key, ms);
    }

private:
    struct Pending {
        CloudDocumentSnapshot doc;
        std::optional<CloudTimestamp> time;
    };

    // Puts the delivered documents oldest first, in the first slice rather than in the turn that
    // delivered them.
    void order()
    {
        if (m_delivered.isEmpty())
            return;
        m_docs.reserve(m_delivered.size());
        for (const CloudDocumentSnapshot &doc : std::as_const(m_delivered))
            m_docs.append({doc, timestampOf(doc.data.value(QStringLiteral("updatedAt")))});
        m_delivered.clear();
        std::stable_sort(m_docs.begin(), m_docs.end(), [](const Pending &a, const Pending &b) {
            return a.time.value_or(CloudTimestamp(-1, 0)) < b.time.value_or(CloudTimestamp(-1, 0));
        });
    }

    void applyOne(const QSqlDatabase &db, const Pending &pending, QSet<QString> &pulledEvents, QStringList &removedEvents,
        QList<qint64> &gonePeriods)
    {
        const CloudDocumentSnapshot &doc = pending.doc;
        if (doc.data.isEmpty())
            return;
        const std::optional<CloudTimestamp> &ts = pending.time;
        if (m_cover || m_noPeriodOnly) {
            const std::optional<qint64> period = record_values::wholeNumber(doc.data.value(QStringLiteral("periodId")));
            if (period && (m_noPeriodOnly ? !m_archivedHere.contains(*period) : m_cover->listened.contains(*period))) {
                // Its period's listener applies it (or the read of the archived periods, for one
                // archived here since the last look at the periods). The position passes it all
                // the same.
                if (ts && (!m_newest || *ts > *m_newest)) {
                    m_belowNewest = m_newest;
                    m_newest = ts;
                }
                return;
            }
        }
        ++m_result.count;
        const QVariantMap record = recordOf(doc);
        const QString remoteId = textOf(record.value(QStringLiteral("remoteId")));
        LocalDatabaseService &store = LocalDatabaseService::instance();
        const QString &scope = m_scope;
        bool applied = false;
        const qint64 cloudMs = ts ? ts->millisecondsSinceEpoch() : 0;
        try {
            if (scope == kDeletions) {
                if (const std::optional<pulled_documents::Tombstone> tombstone = pulled_documents::tombstoneOf(scope, doc)) {
                    if (applyTombstone(db, m_uid, tombstone->entityType, tombstone->remoteId, cloudMs, removedEvents)
                        && tombstone->entityType == kPeriods) {
                        if (const auto id = LocalDatabaseService::idNamedBy(tombstone->remoteId))
                            gonePeriods.append(*id);
                    }
                }
            } else if (!remoteId.isEmpty() && cloudVersionOf(db, m_uid, collectionOfScope(scope), remoteId) > cloudMs) {
                // Older than what this device already took from the cloud (a deletion, say).
            } else if (record_parents::pulledChildIsOrphan(db, m_uid, collectionOfScope(scope), record, cloudMs)) {
                // Belongs to a record deleted here: dropped.
            } else if (scope == kSubjects) {
                applied = store.upsertSubjectFromRemote(db, record);
            } else if (scope == kAttachments) {
                applied = store.upsertAttachmentFromRemote(db, record);
            } else if (scope == kTimetables) {
                applied = store.upsertTimetableFromRemote(db, record);
            } else if (scope == kTimetableHours) {
                applied = applyTimetableCell(db, record);
            } else if (scope == kPeriods) {
                applied = store.upsertPeriodFromRemote(db, record);
            } else if (m_isEvents) {
                applied = store.upsertEventFromRemote(db, record);
                if (applied && periodsIn())
                    moveOutOfGonePeriod(db, m_uid, QStringLiteral("diary"), remoteId);
            } else if (scope.startsWith(kVotesPrefix)) {
                applied = store.upsertVoteFromRemote(db, record);
                if (applied && periodsIn())
                    moveOutOfGonePeriod(db, m_uid, QStringLiteral("votes"), remoteId);
            }
            if (applied && ts && !remoteId.isEmpty())
                storeCloudVersion(db, m_uid, collectionOfScope(scope), remoteId, cloudMs);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync " + scope + ": upsert di " + remoteId + " fallito: " + QString::fromUtf8(e.what());
            m_result.failed = true;
            if (m_newest && ts && *m_newest >= *ts)
                m_newest = m_belowNewest;
            return;
        }
        if (ts && (!m_newest || *ts > *m_newest)) {
            m_belowNewest = m_newest;
            m_newest = ts;
        }
        if (m_isEvents && applied)
            pulledEvents.insert(remoteId);
    }

    bool periodsIn() const { return !m_periodsIn || *m_periodsIn; }

    QString m_uid;
    QString m_scopeKey;
    QString m_scope;
    bool m_isEvents = false;
    bool m_noPeriodOnly = false; // applies only the documents that name no period or one archived here
    QSet<qint64> m_archivedHere;
    QList<CloudDocumentSnapshot> m_delivered;
    QList<Pending> m_docs;
    qsizetype m_next = 0;
    Applied m_result;
    std::optional<CloudTimestamp> m_newest;
    std::optional<CloudTimestamp> m_belowNewest; // the newest time before the newest one
    bool m_positionKept = true;
    bool m_unsyncedCommits = false; // a slice committed without waiting for the disk since the last one that did
    std::optional<SyncEngine::ArchivedCover> m_cover;
    QString m_doneKey;
    const bool *m_periodsIn = nullptr; // the run's own flag: the run holds its applies
};

void SyncEngine::startCollectionListeners(const std::shared_ptr<Run> &run)
{
    for (const QString &scope : {kDeletions, kSubjects, kAttachments, kTimetables, kTimetableHours, kPeriods}) {
        if (run->listener(scope))
            continue;
        auto listener = std::make_unique<Listener>();
        listener->scope = scope;
        Listener &ref = *listener;
        run->listeners.emplace(scope, std::move(listener));
        openListener(run, ref);
    }
    refreshPeriodListeners(run);
}

void SyncEngine::openListener(const std::shared_ptr<Run> &run, Listener &listener)
{
    // The profile registry is not part of the import the home page waits for.
    if (listener.scope != kProfiles)
        markScopePending(listener.scope);
    const QString scope = listener.scope;
    const std::weak_ptr<Run> weak = run;
    auto onError = [this, weak, scope](const CloudException &error) {
        const std::shared_ptr<Run> current = weak.lock();
        if (!current || current != m_run)
            return;
        if (Listener *l = current->listener(scope))
            listenerFailed(current, *l, error.toString());
    };
    try {
        if (scope == kProfiles) {
            listener.registration = m_cloud.watchProfiles(
                run->uid,
                [this, weak](const QList<CloudDocumentSnapshot> &documents) {
                    const std::shared_ptr<Run> current = weak.lock();
                    if (current && current == m_run)
                        applyProfiles(current, documents);
                },
                onError);
        } else {
            const CloudTimestamp since =
                CloudTimestamp::fromMillisecondsSinceEpoch(run->prefs->getInt(positionKey(run->active->scopeKey, scope)));
            CloudQuery query = scope == kDeletions
                ? m_cloud.queryDeletionsSince(run->uid, run->active->scope, since)
                : m_cloud.querySince(run->uid, run->active->scope, collectionOfScope(scope), since);
            if (listener.periodId)
                query = query.whereEqualTo(QStringLiteral("periodId"), *listener.periodId);
            listener.registration = m_device.documents().listen(
                query,
                [this, weak, scope](const CloudQuerySnapshot &snapshot) {
                    const std::shared_ptr<Run> current = weak.lock();
                    if (!current || current != m_run)
                        return;
                    Listener *l = current->listener(scope);
                    if (l && l->healthy)
                        applySnapshot(current, *l, snapshot);
                },
                onError);
        }
        listener.healthy = true;
    } catch (...) {
        listenerFailed(run, listener, describe(std::current_exception()));
    }
}

void SyncEngine::listenerFailed(const std::shared_ptr<Run> &run, Listener &listener, const QString &why)
{
    if (listener.scope == kProfiles)
        run->profilesDelivered = true;
    listener.healthy = false;
    ++listener.failures;
    listener.retryAtMs = nowMs() + backoffMs(listener.failures);
    qCWarning(lcSync).noquote() << "Sync " + listener.scope + ": ascolto interrotto: " + why;
    // The import banner does not wait for a scope that cannot deliver.
    markScopeInitialized(listener.scope);
}

void SyncEngine::restartFailedListeners(const std::shared_ptr<Run> &run)
{
    const qint64 now = nowMs();
    QList<Listener *> due;
    for (auto &[scope, listener] : run->listeners) {
        if (!listener->healthy && listener->retryAtMs <= now)
            due.append(listener.get());
    }
    for (Listener *listener : std::as_const(due)) {
        if (!alive(run))
            return;
        listener->registration.cancel();
        openListener(run, *listener);
    }
}

void SyncEngine::startProfilesListener(const std::shared_ptr<Run> &run)
{
    if (run->listener(kProfiles))
        return;
    auto listener = std::make_unique<Listener>();
    listener->scope = kProfiles;
    Listener &ref = *listener;
    run->listeners.emplace(kProfiles, std::move(listener));
    openListener(run, ref);
}

void SyncEngine::applyProfiles(const std::shared_ptr<Run> &run, const QList<CloudDocumentSnapshot> &documents)
{
    try {
        // Each document acts on the profile its place names, never on one its body names.
        QList<StudentProfile> profiles;
        for (const CloudDocumentSnapshot &document : documents) {
            if (std::optional<StudentProfile> profile = ProfileRegistryService::profileOfDocument(document.id, document.data))
                profiles.append(*profile);
        }
        ProfileRegistryService &registry = m_device.registry();
        const bool changed = !profiles.isEmpty() && registry.mergeRemoteProfiles(profiles);
        // Once per account, the profiles this device has and the account lacks go up with the
        // next flush (a new account, or profiles from before changes were queued).
        const QString pushedKey = profilesPushedKey(run->uid);
        if (!run->profilesApplied && !run->prefs->getBool(pushedKey)) {
            QStringList missing;
            for (const QList<StudentProfile> &list : {registry.listProfiles(), registry.listDeletedProfiles()}) {
                for (const StudentProfile &profile : list) {
                    if (!profiles.contains(profile))
                        missing.append(profile.id);
                }
            }
            registry.queueProfiles(missing);
            run->prefs->setBool(pushedKey, true);
        }
        run->profilesApplied = true;
        if (changed) {
            removeDeletedProfilesFiles(run);
            ++m_profilesRevision;
            emit profilesRevisionChanged(m_profilesRevision);
        }
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: profili remoti non applicati: " + QString::fromUtf8(e.what());
    }
    run->profilesDelivered = true;
}

void SyncEngine::refreshPeriodListeners(const std::shared_ptr<Run> &run)
{
    if (!alive(run))
        return;
    const QSqlDatabase &db = run->active->db;
    try {
        LocalDatabaseService::instance().backfillMissingPeriodIds(db);
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: backfill periodId fallito: " + QString::fromUtf8(e.what());
    }
    // Once the account's periods are in: a period not here before then may still come down.
    if (!run->strandedMoved && run->accountPeriodsIn) {
        run->strandedMoved = true;
        try {
            moveStrandedRecords(db, run->uid);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: spostamento dei record di periodi eliminati fallito: " + QString::fromUtf8(e.what());
        }
    }
    QList<qint64> active;
    QList<qint64> archived;
    try {
        for (const QVariantMap &row : sql::select(db,
                 QStringLiteral("SELECT id, IFNULL(archived, 0) AS archived FROM scholastic_periods WHERE deletedAt IS NULL "
                                "ORDER BY \"from\" ASC"))) {
            const QVariant id = row.value(QStringLiteral("id"));
            if (!record_values::isInteger(id))
                continue;
            (row.value(QStringLiteral("archived")).toLongLong() == 0 ? active : archived).append(id.toLongLong());
        }
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Sync: lettura periodi fallita: " + QString::fromUtf8(e.what());
        return;
    }
    // Listeners of periods that are no longer active end, and so does the listener of all events
    // once a period exists, and the one of the events that name no period once none does.
    const QString noPeriodEvents = kEventsPrefix + kNoPeriodSuffix;
    for (auto it = run->listeners.begin(); it != run->listeners.end();) {
        const std::optional<qint64> period = it->second->periodId;
        if ((period && !active.contains(*period)) || (it->first == kUnperiodisedEvents && !active.isEmpty())
            || (it->first == noPeriodEvents && active.isEmpty())) {
            it->second->registration.cancel();
            markScopeInitialized(it->first);
            it = run->listeners.erase(it);
        } else {
            ++it;
        }
    }
    // Only once the cloud's periods have come in: a restore whose periods arrive later listens by
    // period from the start instead of downloading its events twice.
    if (active.isEmpty() && !m_pendingScopes.contains(kPeriods) && !run->listener(kUnperiodisedEvents)) {
        auto listener = std::make_unique<Listener>();
        listener->scope = kUnperiodisedEvents;
        Listener &ref = *listener;
        run->listeners.emplace(kUnperiodisedEvents, std::move(listener));
        openListener(run, ref);
    }
    // The records that name no period, beside the periods' listeners: events while a period is
    // active (else the listener of all events brings them), grades whenever the periods are known.
    if (!m_pendingScopes.contains(kPeriods)) {
        for (const QString &prefix : {kEventsPrefix, kVotesPrefix}) {
            const QString scope = prefix + kNoPeriodSuffix;
            if ((prefix == kEventsPrefix && active.isEmpty()) || run->listener(scope))
                continue;
            if (!noPeriodSinceMs(*run->prefs, run->active->scopeKey, prefix, run->firstReadTime))
                continue; // opened at a later refresh, once a delivery has told the cloud's time
            auto listener = std::make_unique<Listener>();
            listener->scope = scope;
            Listener &ref = *listener;
            run->listeners.emplace(scope, std::move(listener));
            openListener(run, ref);
        }
        // Those written before the listener's start (this device's first run, a restore), once.
        bool backlog = false;
        for (const QString &prefix : {kEventsPrefix, kVotesPrefix})
            backlog = backlog || run->prefs->getInt(noPeriodBacklogKey(run->active->scopeKey, prefix)) > 0;
        if (backlog && !run->backlogReading) {
            run->backlogReading = true;
            auto reading = pullNoPeriodBacklog(run);
        }
    }
    for (const qint64 id : std::as_const(active)) {
        for (const QString &prefix : {kEventsPrefix, kVotesPrefix}) {
            const QString scope = prefix + QString::number(id);
            if (run->listener(scope))
                continue;
            auto listener = std::make_unique<Listener>();
            listener->scope = scope;
            listener->periodId = id;
            Listener &ref = *listener;
            run->listeners.emplace(scope, std::move(listener));
            openListener(run, ref);
        }
    }
    // Archived periods are read instead of listened to, at the run's first look and whenever a
    // period is archived or comes down archived: one query per collection brings what changed in
    // any of them since the stored position (their whole history on a restore), however many
    // they are. What another device writes to them later, while this one runs, comes with the
    // listeners of the records that name no period, which hear the whole collection; what it
    // wrote while this one was off comes with the next start's read.
    run->archivedHere = QSet<qint64>(archived.cbegin(), archived.cend());
    const bool unread = std::any_of(archived.cbegin(), archived.cend(), [&run](qint64 id) { return !run->archivedPulls.contains(id); });
    if (unread && !run->archivedReading) {
        run->archivedReading = true;
        auto reading = pullArchivedPeriods(run, archived, active);
    }
    // Deleted periods whose records were not read yet (a read that failed, a stop before it).
    if (!run->goneReading && !run->prefs->getStringList(gonePeriodsKey(run->active->scopeKey)).isEmpty()) {
        run->goneReading = true;
        auto reading = pullGonePeriods(run);
    }
}

QCoro::Task<> SyncEngine::pullGonePeriods(std::shared_ptr<Run> run)
{
    const QString scopeKey = run->active->scopeKey;
    const QStringList ids = run->prefs->getStringList(gonePeriodsKey(scopeKey));
    for (const QString &text : ids) {
        const std::optional<qint64> id = LocalDatabaseService::idNamedBy(text);
        bool complete = true;
        for (const QString &prefix : {kEventsPrefix, kVotesPrefix}) {
            if (!id)
                break;
            // From where the period's own listener got to: what came before is here already.
            const QString scope = prefix + text;
            const QString position = positionKey(scopeKey, scope);
            const CloudTimestamp since = CloudTimestamp::fromMillisecondsSinceEpoch(run->prefs->getInt(position));
            const CloudQuery query = m_cloud.querySince(run->uid, run->active->scope, collectionOfScope(scope), since)
                                         .whereEqualTo(QStringLiteral("periodId"), *id);
            const QString failure = QStringLiteral("lettura di un periodo eliminato fallita");
            ScopeRead read = co_await readPeriodScope(run, scope, query, failure);
            if (read.ended)
                co_return;
            if (!read.docs) {
                complete = false;
                break;
            }
            queueApply(run, scope, std::move(*read.docs));
        }
        if (!complete)
            break;
        forgetGonePeriod(*run->prefs, scopeKey, text);
    }
    run->goneReading = false;
}

CloudQuery SyncEngine::noPeriodBacklogQuery(const QString &uid, const CloudScope &scope, const QString &prefix, qint64 beforeMs) const
{
    // Up to the listener's start, that millisecond included: the listener takes what is later.
    const CloudTimestamp end = CloudTimestamp::fromMillisecondsSinceEpoch(beforeMs + 1);
    return m_cloud.querySince(uid, scope, collectionOfScope(prefix), CloudTimestamp::fromMillisecondsSinceEpoch(0))
        .whereLessThan(QStringLiteral("updatedAt"), QVariant::fromValue(end))
        .whereEqualTo(QStringLiteral("periodId"), QVariant());
}

QCoro::Task<> SyncEngine::pullNoPeriodBacklog(std::shared_ptr<Run> run)
{
    const QString scopeKey = run->active->scopeKey;
    for (const QString &prefix : {kEventsPrefix, kVotesPrefix}) {
        const QString key = noPeriodBacklogKey(scopeKey, prefix);
        const qint64 before = run->prefs->getInt(key);
        if (before <= 0)
            continue;
        const QString scope = prefix + kNoPeriodSuffix;
        const CloudQuery query = noPeriodBacklogQuery(run->uid, run->active->scope, prefix, before);
        const QString failure = QStringLiteral("lettura dei record senza periodo fallita");
        ScopeRead read = co_await readPeriodScope(run, scope, query, failure);
        if (read.ended)
            co_return;
        if (!read.docs)
            break;
        queueApply(run, scope, std::move(*read.docs), std::nullopt, key);
    }
    run->backlogReading = false;
}

QCoro::Task<SyncEngine::ScopeRead> SyncEngine::readPeriodScope(std::shared_ptr<Run> run, QString scope, CloudQuery query,
    QString failure)
{
    QPointer<SyncEngine> self(this);
    ScopeRead read;
    CloudQuerySnapshot snapshot;
    try {
        snapshot = co_await m_device.documents().query(query);
    } catch (...) {
        read.ended = !self || !alive(run);
        // Asked again at the next refresh of the period listeners.
        if (!read.ended)
            qCWarning(lcSync).noquote() << "Sync " + scope + ": " + failure + ": " + describe(std::current_exception());
        co_return read;
    }
    read.ended = !self || !alive(run);
    if (read.ended)
        co_return read;
    const QString position = positionKey(run->active->scopeKey, scope);
    if (pulled_documents::positionIsAhead(run->prefs->getInt(position), snapshot.readTime)) {
        run->prefs->remove(position);
        co_return read;
    }
    read.docs = pulled_documents::usable(scope, snapshot.documents, snapshot.readTime);
    co_return read;
}

QCoro::Task<> SyncEngine::pullArchivedPeriods(std::shared_ptr<Run> run, QList<qint64> archived, QList<qint64> active)
{
    const QSet<qint64> listened(active.cbegin(), active.cend());
    bool complete = true;
    for (const QString &prefix : {kEventsPrefix, kVotesPrefix}) {
        const QString scope = prefix + kArchivedSuffix;
        const CloudTimestamp since = CloudTimestamp::fromMillisecondsSinceEpoch(
            archivedReadSinceMs(*run->prefs, run->active->scopeKey, prefix, archived));
        const CloudQuery query = m_cloud.querySince(run->uid, run->active->scope, collectionOfScope(scope), since);
        const QString failure = QStringLiteral("lettura dei periodi archiviati fallita");
        ScopeRead read = co_await readPeriodScope(run, scope, query, failure);
        if (read.ended)
            co_return;
        if (!read.docs) {
            complete = false;
            break;
        }
        ArchivedCover cover;
        cover.periods = archived;
        cover.listened = listened;
        queueApply(run, scope, std::move(*read.docs), std::move(cover));
    }
    run->archivedReading = false;
    if (complete) {
        for (const qint64 id : std::as_const(archived))
            run->archivedPulls.insert(id);
    }
}

void SyncEngine::applySnapshot(const std::shared_ptr<Run> &run, Listener &listener, const CloudQuerySnapshot &snapshot)
{
    // Only additions and changes are applied: a "removed" change is a document that was deleted
    // (its tombstone does the local delete) or left the query (an event moved to another
    // period, which its new period's listener delivers).
    const QString scope = listener.scope;
    if (!run->firstReadTime)
        run->firstReadTime = snapshot.readTime;
    const QString position = positionKey(run->active->scopeKey, scope);
    if (pulled_documents::positionIsAhead(run->prefs->getInt(position), snapshot.readTime)) {
        // A position after the cloud's time skips every change committed before it: it is
        // forgotten and the listener opens again from the start of its scope.
        run->prefs->remove(position);
        listenerFailed(run, listener, QStringLiteral("posizione successiva all'ora del cloud"));
        return;
    }
    QList<CloudDocumentSnapshot> docs;
    for (const CloudDocumentChange &change : snapshot.changes) {
        if (change.type != CloudChangeType::Removed)
            docs.append(change.document);
    }
    docs = pulled_documents::usable(scope, docs, snapshot.readTime);
    // The listener of the records that name no period hears every write of the collection, this
    // device's own uploads included. A delivery whose documents all name a period listened to
    // only moves its position, without a pass through the database, unless a delivery before it
    // still waits (its failure would have to keep the position below it).
    if (scope.endsWith(QLatin1Char('_') + kNoPeriodSuffix)
        && std::all_of(docs.cbegin(), docs.cend(),
            [&run](const CloudDocumentSnapshot &doc) { return namesAListenedPeriod(doc.data, run->archivedHere); })
        && std::none_of(run->applies.cbegin(), run->applies.cend(),
            [&scope](const std::shared_ptr<ScopeApply> &waiting) { return waiting->scope() == scope; })) {
        qint64 newest = 0;
        for (const CloudDocumentSnapshot &doc : std::as_const(docs)) {
            if (const std::optional<CloudTimestamp> at = timestampOf(doc.data.value(QStringLiteral("updatedAt"))))
                newest = std::max(newest, at->millisecondsSinceEpoch());
        }
        if (newest > run->prefs->getInt(position))
            run->prefs->setInt(position, newest);
        listener.delivered = true;
        markScopeInitialized(scope);
        return;
    }
    queueApply(run, scope, std::move(docs));
}

void SyncEngine::queueApply(const std::shared_ptr<Run> &run, const QString &scope, QList<CloudDocumentSnapshot> docs,
    std::optional<ArchivedCover> cover, QString doneKey)
{
    // Snapshots apply one after another in the order they came, so a newer one never lands
    // under the rest of an older one.
    const qsizetype count = docs.size();
    auto apply = std::make_shared<ScopeApply>(run->uid, run->active->scopeKey, scope, std::move(docs));
    if (cover)
        apply->setArchivedCover(std::move(*cover));
    if (scope.endsWith(QLatin1Char('_') + kNoPeriodSuffix))
        apply->setArchivedHere(run->archivedHere);
    if (!doneKey.isEmpty())
        apply->setDoneKey(std::move(doneKey));
    apply->setPeriodsIn(&run->accountPeriodsIn);
    run->applies.push_back(std::move(apply));
    if (run->applies.size() > 1)
        return; // the next slice is already scheduled
    // A few documents apply right away; a large delivery starts on the next turn, so that the
    // cloud's delivery and a first slice do not add up into one stall.
    if (count <= kApplyAtOnce)
        applyPending(run);
    else
        scheduleApplies(run);
}

void SyncEngine::scheduleApplies(const std::shared_ptr<Run> &run)
{
    // A timer rather than a queued call: the next slice takes its turn among the other timers
    // (an animation's, a typed key's), instead of running ahead of them again and again.
    if (alive(run) && !m_applyTimer.isActive())
        m_applyTimer.start();
}

void SyncEngine::applyPending(const std::shared_ptr<Run> &run)
{
    QElapsedTimer clock;
    clock.start();
    while (alive(run) && !run->applies.empty()) {
        const std::shared_ptr<ScopeApply> apply = run->applies.front();
        const auto left = std::chrono::nanoseconds(kApplySliceBudget) - std::chrono::nanoseconds(clock.nsecsElapsed());
        if (left.count() <= 0)
            break;
        const int count = apply->applySlice(run->active->db, left);
        if (apply->done())
            apply->storePosition(*run->prefs);
        // The import banner counts up slice by slice.
        publish(m_progress.withIncrement(entityKeyOfScope(apply->scope()), count));
        if (!alive(run))
            return;
        if (!apply->done())
            continue; // its next slice, while this turn's time lasts
        run->applies.pop_front();
        finishApply(run, *apply);
    }
    // The rest waits for the next turn of the event loop: input and painting go first.
    if (alive(run) && !run->applies.empty())
        scheduleApplies(run);
}

void SyncEngine::finishApply(const std::shared_ptr<Run> &run, const ScopeApply &apply)
{
    const QString &scope = apply.scope();
    const Applied &applied = apply.result();
    markScopeInitialized(scope);
    if (applied.count > 0)
        run->orphansToCheck = true;
    if (!applied.failed) {
        if (Listener *listener = run->listener(scope))
            listener->delivered = true;
    }
    if (applied.failed) {
        // Opened again later from the stored position, so the failed document comes back, and
        // with it what the scope delivered after it: its deliveries still waiting are dropped, so
        // that none of them moves the position past the failed document.
        std::erase_if(run->applies, [&scope](const std::shared_ptr<ScopeApply> &waiting) { return waiting->scope() == scope; });
        if (Listener *listener = run->listener(scope))
            listenerFailed(run, *listener, QStringLiteral("documento non applicato"));
    }
    if (scope == kSubjects && !run->seedsChecked && !applied.failed && alive(run)) {
        // The account's subjects as they stand came down with the run's first delivery: the rows
        // this device seeded by itself go (a profile set up elsewhere reads as the cloud has it).
        run->seedsChecked = true;
        try {
            LocalDatabaseService::dropSeededSubjectsTheAccountLacks(run->active->db, run->uid);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: materie iniziali non controllate: " + QString::fromUtf8(e.what());
        }
    }
    if (scope == kPeriods && !applied.failed && alive(run))
        run->accountPeriodsIn = true;
    if (scope == kPeriods && !run->periodSeedsChecked && !applied.failed && alive(run)) {
        // The account's periods came down with the run's first delivery: the periods this device
        // made for itself before (its defaults, a fill-in overlapping the account's) go.
        run->periodSeedsChecked = true;
        try {
            LocalDatabaseService::dropDeviceOwnPeriodsTheAccountLacks(run->active->db, run->uid);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: periodi del dispositivo non controllati: " + QString::fromUtf8(e.what());
        }
    }
    if (scope == kPeriods && !applied.failed && alive(run)) {
        // Periods that rules made on devices apart (default sets of two regions, a fill-in made
        // offline) may overlap once they meet here: every device keeps the same set of them.
        try {
            LocalDatabaseService::resolveRulePeriodOverlaps(run->active->db);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: periodi sovrapposti non risolti: " + QString::fromUtf8(e.what());
        }
    }
    if (!applied.failed && alive(run)
        && (scope == kPeriods
            || (applied.count > 0 && (scope.startsWith(kVotesPrefix) || scope.startsWith(kEventsPrefix))))) {
        // A grade or event that a device saved into a period the account had archived meanwhile
        // (offline through a rollover elsewhere), on a day the new school year's semester holds,
        // goes where a save of it now goes, here and, through the move sent, everywhere.
        try {
            LocalDatabaseService::moveNewYearRecordsOutOfArchivedPeriods(run->active->db);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: voci del nuovo anno non spostate: " + QString::fromUtf8(e.what());
        }
    }
    if ((scope == kPeriods || scope.startsWith(kVotesPrefix) || scope.startsWith(kEventsPrefix)) && applied.count > 0
        && !applied.failed && alive(run)) {
        // A period brought back by a change made unaware of its deletion takes back the records
        // that deletion moved out, whichever of the period and the moved records came down first.
        try {
            LocalDatabaseService::returnRecordsToBroughtBackPeriods(run->active->db);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: record del periodo ripristinato non spostati: " + QString::fromUtf8(e.what());
        }
    }
    if (!applied.gonePeriods.isEmpty() && alive(run)) {
        noteGonePeriods(*run->prefs, run->active->scopeKey, applied.gonePeriods);
        refreshPeriodListeners(run);
    }
    if (scope == kPeriods)
        refreshPeriodListeners(run);
    if (scope.endsWith(QLatin1Char('_') + kNoPeriodSuffix) && applied.count > 0 && alive(run)) {
        // Records that came without a period take the one a save of each would, as a start's
        // repair gives them, and that change goes up.
        try {
            LocalDatabaseService::instance().backfillMissingPeriodIds(run->active->db);
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync: backfill periodId fallito: " + QString::fromUtf8(e.what());
        }
    }
    if (scope == kPeriods && !applied.failed && alive(run))
        setPeriodsKnown(true);
    if (!applied.pulledEvents.isEmpty() || !applied.removedEvents.isEmpty())
        auto scheduling = updateReminders(run, applied.pulledEvents, applied.removedEvents);
}

// A pulled change moves the event's reminder as the same change made here would: pulled events
// get theirs scheduled, moved or cancelled, deleted events lose theirs.
QCoro::Task<> SyncEngine::updateReminders(std::shared_ptr<Run> run, QSet<QString> pulledRemoteIds, QStringList removedLocalIds)
{
    QPointer<SyncEngine> self(this);
    if (!alive(run))
        co_return;
    if (!removedLocalIds.isEmpty() && m_device.cancelEventReminders) {
        try {
            co_await m_device.cancelEventReminders(removedLocalIds);
        } catch (...) {
        }
        if (!self || !alive(run))
            co_return;
    }
    if (pulledRemoteIds.isEmpty() || !m_device.updateEventReminders)
        co_return;
    try {
        // Read in slices (one query per few hundred events instead of one per event), with a turn
        // of the event loop between two slices: a whole year's events are read without a stall.
        QList<EventDiary> events;
        const QStringList ids(pulledRemoteIds.cbegin(), pulledRemoteIds.cend());
        constexpr int slice = 400;
        for (qsizetype start = 0; start < ids.size(); start += slice) {
            if (start > 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self || !alive(run))
                    co_return;
            }
            const QStringList part = ids.mid(start, slice);
            QVariantList args;
            for (const QString &id : part)
                args.append(id);
            const QList<QVariantMap> rows = sql::select(run->active->db,
                QStringLiteral("SELECT * FROM diary WHERE remoteId IN (%1)").arg(sql::placeholders(int(part.size()))), args);
            for (const QVariantMap &row : rows)
                events.append(EventDiary::fromMap(row));
        }
        if (!events.isEmpty())
            co_await m_device.updateEventReminders(std::move(events));
    } catch (...) {
    }
}

QCoro::Task<> SyncEngine::pullOnce(std::shared_ptr<Run> run, std::shared_ptr<Target> target)
{
    QPointer<SyncEngine> self(this);
    // The cloud's time of the first read: where the reads of the records that name no period
    // start when nothing older tells where this profile is current.
    std::optional<CloudTimestamp> firstRead;
    // The other profiles are not listened to; a start brings their changes with one query per
    // scope: records first, then the active periods' events and grades, tombstones last.
    // backlogBefore: only the records that name no period, up to that time (see noPeriodBacklogQuery).
    const auto pull = [&](QString scope, std::optional<qint64> periodId,
                          std::optional<ArchivedCover> cover = std::nullopt,
                          std::optional<qint64> backlogBefore = std::nullopt) -> QCoro::Task<bool> {
        const QString position = positionKey(target->scopeKey, scope);
        // A second read when the stored position turns out to lie after the cloud's time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString prefix = scope.startsWith(kEventsPrefix) ? kEventsPrefix : kVotesPrefix;
            const CloudTimestamp since = CloudTimestamp::fromMillisecondsSinceEpoch(cover
                    ? archivedReadSinceMs(*run->prefs, target->scopeKey, prefix, cover->periods)
                    : run->prefs->getInt(position));
            CloudQuery query = scope == kDeletions
                ? m_cloud.queryDeletionsSince(run->uid, target->scope, since)
                : m_cloud.querySince(run->uid, target->scope, collectionOfScope(scope), since);
            if (periodId)
                query = query.whereEqualTo(QStringLiteral("periodId"), *periodId);
            if (backlogBefore)
                query = noPeriodBacklogQuery(run->uid, target->scope, prefix, *backlogBefore);
            const CloudQuerySnapshot snapshot = co_await m_device.documents().query(query);
            if (!self || !alive(run))
                co_return false;
            if (!firstRead)
                firstRead = snapshot.readTime;
            if (pulled_documents::positionIsAhead(run->prefs->getInt(position), snapshot.readTime)) {
                run->prefs->remove(position);
                continue;
            }
            // Nothing else waits behind a start's query: its result is applied whole.
            ScopeApply apply(run->uid, target->scopeKey, scope,
                pulled_documents::usable(scope, snapshot.documents, snapshot.readTime));
            if (cover)
                apply.setArchivedCover(*cover);
            if (backlogBefore)
                apply.setDoneKey(noPeriodBacklogKey(target->scopeKey, prefix));
            while (!apply.done())
                apply.applySlice(target->db, std::nullopt);
            apply.storePosition(*run->prefs);
            noteGonePeriods(*run->prefs, target->scopeKey, apply.result().gonePeriods);
            break;
        }
        co_return true;
    };
    for (const QString &scope : {kSubjects, kAttachments, kTimetables, kTimetableHours, kPeriods}) {
        if (!co_await pull(scope, std::nullopt))
            co_return;
    }
    // Archived periods too, all of them in one read per collection: a restore of the profile
    // holds its whole history.
    QList<qint64> active;
    QList<qint64> archived;
    for (const QVariantMap &row : sql::select(target->db,
             QStringLiteral("SELECT id, IFNULL(archived, 0) AS archived FROM scholastic_periods WHERE deletedAt IS NULL"))) {
        if (!record_values::isInteger(row.value(QStringLiteral("id"))))
            continue;
        (row.value(QStringLiteral("archived")).toLongLong() == 0 ? active : archived).append(row.value(QStringLiteral("id")).toLongLong());
    }
    const std::optional<qint64> noPeriod;
    if (active.isEmpty() && !co_await pull(kUnperiodisedEvents, noPeriod))
        co_return;
    for (const qint64 id : std::as_const(active)) {
        const std::optional<qint64> period = id;
        const QString events = kEventsPrefix + QString::number(id);
        if (!co_await pull(events, period))
            co_return;
        const QString votes = kVotesPrefix + QString::number(id);
        if (!co_await pull(votes, period))
            co_return;
    }
    // The records that name no period: events while a period is active (else the read of all
    // events brought them), grades always.
    for (const QString &prefix : {kEventsPrefix, kVotesPrefix}) {
        if ((prefix == kEventsPrefix && active.isEmpty())
            || !noPeriodSinceMs(*run->prefs, target->scopeKey, prefix, firstRead))
            continue;
        const QString scope = prefix + kNoPeriodSuffix;
        if (!co_await pull(scope, noPeriod))
            co_return;
        // Those written before that read's start, once.
        const std::optional<qint64> before = run->prefs->getInt(noPeriodBacklogKey(target->scopeKey, prefix));
        if (*before > 0 && !co_await pull(scope, noPeriod, std::nullopt, before))
            co_return;
    }
    if (!archived.isEmpty()) {
        std::optional<ArchivedCover> cover(std::in_place);
        cover->periods = archived;
        cover->listened = QSet<qint64>(active.cbegin(), active.cend());
        for (const QString &prefix : {kEventsPrefix, kVotesPrefix}) {
            const QString scope = prefix + kArchivedSuffix;
            if (!co_await pull(scope, noPeriod, cover))
                co_return;
        }
    }
    if (!co_await pull(kDeletions, noPeriod))
        co_return;
    // What the cloud still holds in periods deleted since: it comes down and moves on.
    const QStringList gone = run->prefs->getStringList(gonePeriodsKey(target->scopeKey));
    for (const QString &text : gone) {
        const std::optional<qint64> period = LocalDatabaseService::idNamedBy(text);
        if (period) {
            const QString events = kEventsPrefix + text;
            if (!co_await pull(events, period))
                co_return;
            const QString votes = kVotesPrefix + text;
            if (!co_await pull(votes, period))
                co_return;
        }
        forgetGonePeriod(*run->prefs, target->scopeKey, text);
    }
}
