#include "services/database/local_database_service.h"
#include "services/database/record_store_support.h"
#include "services/database/rule_ids.h"

#include "app_localizations.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "models/grade_system_defaults.h"
#include "utils/localized_date_time_format.h"
#include "utils/school_year_calendar.h"
#include "utils/value_readers.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

using quillora::platform::Clock;
using quillora::platform::DeviceEnvironment;

namespace {

const QString kPeriods = QStringLiteral("periods");
const QString kUpsert = QStringLiteral("upsert");
// A change of some fields only (a period archived or brought back): where the cloud no longer
// holds the period, it goes up whole from the stored row rather than as a fragment of a period.
const QString kUpdate = QStringLiteral("update");

// Local midnight that begins the day.
QDateTime midnight(QDate day)
{
    return QDateTime(day, QTime(0, 0));
}

// The local calendar day of a date-time (whatever zone it was given in).
QDate dayOf(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().date();
}

QDate dayOfMs(qint64 ms)
{
    return record_values::localFromMs(ms).date();
}

qint64 msOf(QDate day)
{
    return midnight(day).toMSecsSinceEpoch();
}

// The same local time one calendar day earlier or later: across a clock change that is 23 or 25
// hours away, so a window widened by a day still ends where the day does.
qint64 dayBeforeMs(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().addDays(-1).toMSecsSinceEpoch();
}

qint64 dayAfterMs(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().addDays(1).toMSecsSinceEpoch();
}

QList<ScholasticPeriod> readPeriods(const QList<QVariantMap> &rows)
{
    QList<ScholasticPeriod> periods;
    periods.reserve(rows.size());
    for (const QVariantMap &row : rows)
        periods.append(ScholasticPeriod::fromMap(row));
    return periods;
}

// The SQL day test: an active row whose "from" lies before the next midnight and whose "to" is
// at or after the day's own midnight.
const QString kCoversDay = QStringLiteral("archived = 0 AND \"from\" < ? AND \"to\" >= ?");

QVariantList coversDayArgs(QDate day)
{
    return {msOf(day.addDays(1)), msOf(day)};
}

QVariantMap partialArchive(qint64 id, bool archived)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("archived"), archived ? 1 : 0},
            {QStringLiteral("remoteId"), QString::number(id)}};
}

// A made period's id follows from its rule's key; where the record stored under that id no longer
// holds the day the period is made for, the rule's next id is taken: the key with the number of
// ids tried before it. The first id is the key's own, so periods stored before keep theirs.
constexpr int kMadePeriodIdAttempts = 100;

QByteArray madePeriodKey(QByteArray key, int attempt)
{
    if (attempt > 0)
        key += ':' + QByteArray::number(attempt);
    return key;
}

using PeriodResolver = std::function<std::optional<qint64>(qint64 dateMs, const QSqlDatabase &db)>;

// Gives each selected row of `table` the period the resolver finds for its date (none clears it
// when clearUnresolved, else the row is left alone), stamps updatedAt and records the change of the
// period for the cloud, each row in one transaction with its outbox entry. Returns the changed count.
int reassignPeriods(LocalDatabaseService &, const QSqlDatabase &db, const QString &table, const QString &entity,
    const QString &where, const QVariantList &args, const PeriodResolver &resolver, bool clearUnresolved)
{
    int changed = 0;
    const auto rows = sql::select(db, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(sql::identifier(table), where), args);
    for (const QVariantMap &row : rows) {
        const auto id = LocalDatabaseService::tryParseInt(row.value(QStringLiteral("id")));
        const auto date = LocalDatabaseService::tryParseInt(row.value(QStringLiteral("date")));
        if (!id || !date)
            continue;
        const auto periodId = resolver(*date, db);
        if (!periodId && !clearUnresolved)
            continue;
        const qint64 now = Clock::instance().nowMs();
        const QVariant periodValue = periodId ? QVariant(*periodId) : QVariant();
        // Only the period changes, on the row as it is stored now: the record goes up as that one
        // field, never as the whole row read above.
        Tx tx(db);
        const QVariantMap before = record_store::storedRow(db, table, *id);
        if (before.isEmpty())
            continue;
        sql::update(db, table, {{QStringLiteral("periodId"), periodValue}, {QStringLiteral("updatedAt"), now}},
            QStringLiteral("id = ?"), {*id});
        const QVariant storedRemoteId = before.value(QStringLiteral("remoteId"));
        const QString remoteId = record_values::isNull(storedRemoteId) || record_values::toText(storedRemoteId).isEmpty()
            ? QString::number(*id)
            : record_values::toText(storedRemoteId);
        record_store::enqueueChange(db, entity, table, *id, remoteId, before, before);
        tx.commit();
        ++changed;
    }
    return changed;
}

// The period nearest to day `d`, archived ones included; at equal distance the later start wins.
const ScholasticPeriod *nearestPeriod(const QList<ScholasticPeriod> &all, QDate d)
{
    const ScholasticPeriod *nearest = nullptr;
    qint64 nearestDistance = 0;
    for (const ScholasticPeriod &p : all) {
        const QDate s = dayOf(p.from);
        const QDate e = dayOf(p.to);
        const qint64 distance = (s <= d && d <= e) ? 0 : d < s ? d.daysTo(s) : e.daysTo(d);
        if (!nearest || distance < nearestDistance || (distance == nearestDistance && p.from > nearest->from)) {
            nearest = &p;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// The active period covering the day of `moment`, else the next one to begin, else the one that
// began last; none without active periods.
std::optional<ScholasticPeriod> currentPeriodIn(const QList<ScholasticPeriod> &active, const QDateTime &moment)
{
    const QDate d = dayOf(moment);
    if (active.isEmpty())
        return std::nullopt;

    const ScholasticPeriod *covering = nullptr;
    for (const ScholasticPeriod &p : active) {
        if (LocalDatabaseService::isDateWithinPeriodInclusive(moment, p.from, p.to) && (!covering || p.from > covering->from))
            covering = &p;
    }
    if (covering)
        return *covering;

    QList<ScholasticPeriod> ascending = active;
    std::stable_sort(ascending.begin(), ascending.end(),
        [](const ScholasticPeriod &a, const ScholasticPeriod &b) { return a.from < b.from; });
    for (const ScholasticPeriod &p : ascending) {
        if (dayOf(p.from) >= d)
            return p;
    }
    return *std::max_element(active.begin(), active.end(),
        [](const ScholasticPeriod &a, const ScholasticPeriod &b) { return a.from < b.from; });
}

// The active period covering the day, read through the given connection.
std::optional<ScholasticPeriod> activePeriodCoveringDay(const QSqlDatabase &db, QDate day)
{
    const auto rows = sql::select(db,
        QStringLiteral("SELECT * FROM scholastic_periods WHERE ") + kCoversDay + QStringLiteral(" ORDER BY \"from\" DESC LIMIT 1"),
        coversDayArgs(day));
    if (rows.isEmpty())
        return std::nullopt;
    return ScholasticPeriod::fromMap(rows.first());
}

// The latest-starting archived period covering the day, read through the given connection.
std::optional<qint64> archivedPeriodCoveringDay(const QSqlDatabase &db, QDate day)
{
    const auto id = sql::scalar(db,
        QStringLiteral("SELECT id FROM scholastic_periods WHERE archived = 1 AND \"from\" < ? AND \"to\" >= ? "
                       "ORDER BY \"from\" DESC LIMIT 1"),
        coversDayArgs(day));
    return id ? LocalDatabaseService::tryParseInt(*id) : std::nullopt;
}

} // namespace

// --- Day tests and lookups ---------------------------------------------------------------------

bool LocalDatabaseService::isDateWithinPeriodInclusive(const QDateTime &date, const QDateTime &from, const QDateTime &to)
{
    const QDate d = dayOf(date);
    return dayOf(from) <= d && d <= dayOf(to);
}

std::optional<qint64> LocalDatabaseService::getPeriodIdForDateMs(qint64 dateMs, const QSqlDatabase &db)
{
    const auto id = sql::scalar(db,
        QStringLiteral("SELECT id, \"from\", \"to\" FROM scholastic_periods WHERE ") + kCoversDay
            + QStringLiteral(" ORDER BY \"from\" DESC LIMIT 1"),
        coversDayArgs(dayOfMs(dateMs)));
    return id ? tryParseInt(*id) : std::nullopt;
}

std::optional<qint64> LocalDatabaseService::getNearestPeriodIdForDateMs(qint64 dateMs, const QSqlDatabase &db)
{
    std::optional<qint64> nearest;
    qint64 best = 0;
    const auto rows = sql::select(db, QStringLiteral("SELECT id, \"from\", \"to\" FROM scholastic_periods WHERE archived = 0"));
    for (const QVariantMap &row : rows) {
        const auto id = tryParseInt(row.value(QStringLiteral("id")));
        const auto from = tryParseInt(row.value(QStringLiteral("from")));
        const auto to = tryParseInt(row.value(QStringLiteral("to")));
        if (!id || !from || !to)
            continue;
        const qint64 distance = dateMs < *from ? *from - dateMs : dateMs > *to ? dateMs - *to : 0;
        if (!nearest || distance < best) {
            nearest = id;
            best = distance;
        }
    }
    return nearest;
}

std::optional<qint64> LocalDatabaseService::resolveEventPeriodIdForDateMs(qint64 dateMs, const QSqlDatabase &db)
{
    if (const auto covering = getPeriodIdForDateMs(dateMs, db))
        return covering;
    return getNearestPeriodIdForDateMs(dateMs, db);
}

std::optional<qint64> LocalDatabaseService::periodIdForDateMs(const QList<ScholasticPeriod> &periods, qint64 dateMs)
{
    const qint64 d = msOf(dayOfMs(dateMs));
    const ScholasticPeriod *best = nullptr;
    for (const ScholasticPeriod &period : periods) {
        if (!period.id)
            continue;
        if (d > dayBeforeMs(period.from) && d < dayAfterMs(period.to) && (!best || period.from > best->from))
            best = &period;
    }
    return best ? best->id : std::nullopt;
}

QString LocalDatabaseService::localeDefaultGradeSystemName()
{
    return GradeSystemDefaults::defaultForLocale(DeviceEnvironment::instance().localeName()).name();
}

QString LocalDatabaseService::formatPeriodNameFromDates(const QDateTime &start, const QDateTime &end)
{
    const QString tag = DeviceEnvironment::instance().localeName();
    return LocalizedDateTimeFormat::formatDate(tag, QStringLiteral("yMd"), dayOf(start)) + QStringLiteral(" - ")
        + LocalizedDateTimeFormat::formatDate(tag, QStringLiteral("yMd"), dayOf(end));
}

// --- Reads -------------------------------------------------------------------------------------

QList<ScholasticPeriod> LocalDatabaseService::getScholasticPeriods(bool includeArchived)
{
    const QSqlDatabase db = database();
    if (includeArchived)
        return readPeriods(sql::select(db, QStringLiteral("SELECT * FROM scholastic_periods ORDER BY \"from\" DESC")));
    return readPeriods(sql::select(db,
        QStringLiteral("SELECT * FROM scholastic_periods WHERE archived = ? ORDER BY \"from\" DESC"), {0}));
}

QList<ScholasticPeriod> LocalDatabaseService::getActiveScholasticPeriods()
{
    return getScholasticPeriods(false);
}

std::optional<ScholasticPeriod> LocalDatabaseService::getScholasticPeriod(qint64 id)
{
    const auto rows = sql::select(database(), QStringLiteral("SELECT * FROM scholastic_periods WHERE id = ?"), {id});
    if (rows.isEmpty())
        return std::nullopt;
    return ScholasticPeriod::fromMap(rows.first());
}

std::optional<ScholasticPeriod> LocalDatabaseService::getActiveScholasticPeriodForDate(const QDateTime &date)
{
    const auto rows = sql::select(database(),
        QStringLiteral("SELECT * FROM scholastic_periods WHERE ") + kCoversDay
            + QStringLiteral(" ORDER BY \"from\" DESC LIMIT 1"),
        coversDayArgs(dayOf(date)));
    if (rows.isEmpty())
        return std::nullopt;
    return ScholasticPeriod::fromMap(rows.first());
}

std::optional<ScholasticPeriod> LocalDatabaseService::getCurrentScholasticPeriod(const std::optional<QDateTime> &now)
{
    return currentPeriodIn(getActiveScholasticPeriods(), now.value_or(Clock::instance().now()));
}

// --- Coverage ----------------------------------------------------------------------------------

GradeSystem LocalDatabaseService::newPeriodGradeSystem(const QSqlDatabase &db, const ScholasticPeriod *nearest)
{
    const QList<ScholasticPeriod> active = readPeriods(sql::select(db,
        QStringLiteral("SELECT * FROM scholastic_periods WHERE archived = ? ORDER BY \"from\" DESC"), {0}));
    if (const auto current = currentPeriodIn(active, Clock::instance().now()))
        return current->gradeSystem;
    if (nearest)
        return nearest->gradeSystem;
    return GradeSystemDefaults::defaultForLocale(DeviceEnvironment::instance().localeName());
}

GradeSystem LocalDatabaseService::gradeSystemForDate(const QDateTime &date)
{
    const QDate d = dayOf(date);
    if (auto existing = getActiveScholasticPeriodForDate(midnight(d)))
        return existing->gradeSystem;
    const QList<ScholasticPeriod> all = getScholasticPeriods(true);
    return newPeriodGradeSystem(database(), nearestPeriod(all, d));
}

ScholasticPeriod LocalDatabaseService::ensureActivePeriodCoversDate(const QDateTime &date)
{
    return ensureActivePeriodCoversDate(database(), date);
}

ScholasticPeriod LocalDatabaseService::ensureActivePeriodCoversDate(const QSqlDatabase &db, const QDateTime &date)
{
    const QDate d = dayOf(date);
    if (auto existing = activePeriodCoveringDay(db, d))
        return *existing;
    return makePeriodCovering(db, d, std::nullopt, false);
}

qint64 LocalDatabaseService::coverPeriodId(qint64 deletedPeriodId, QDate start, QDate end, int attempt)
{
    // Every device that moves the deleted period's records over the same days makes this period
    // under this id, so their moves meet in one period (its range is in rule_ids.h).
    const QByteArray key = QByteArray::number(deletedPeriodId) + ':' + start.toString(Qt::ISODate).toLatin1() + ':'
        + end.toString(Qt::ISODate).toLatin1();
    return rule_ids::fromKey(madePeriodKey(key, attempt), rule_ids::kCoverPeriodBase,
        rule_ids::kClockIdFloor - rule_ids::kCoverPeriodBase);
}

qint64 LocalDatabaseService::fillInPeriodId(QDate start, QDate end, int attempt)
{
    const QByteArray key = "fill-in:" + start.toString(Qt::ISODate).toLatin1() + ':' + end.toString(Qt::ISODate).toLatin1();
    return rule_ids::fromKey(madePeriodKey(key, attempt), rule_ids::kFillInPeriodBase,
        rule_ids::kSemesterBase - rule_ids::kFillInPeriodBase);
}

qint64 LocalDatabaseService::defaultPeriodId(int index, const QList<QPair<QDate, QDate>> &set)
{
    // The set's number follows from the days of all its periods, so the periods of one set tell
    // which set they belong to (rule_ids::defaultSetOf), and another set (another region's
    // calendar) has another number.
    QByteArray key = "default-set";
    for (const auto &[start, end] : set)
        key += ':' + start.toString(Qt::ISODate).toLatin1() + '/' + end.toString(Qt::ISODate).toLatin1();
    const qint64 sets = (rule_ids::kFillInPeriodBase - rule_ids::kDefaultPeriodBase) / rule_ids::kDefaultSetSlots;
    const qint64 number = rule_ids::fromKey(key, 0, sets);
    return rule_ids::kDefaultPeriodBase + number * rule_ids::kDefaultSetSlots
        + std::clamp(qint64(index), qint64(0), rule_ids::kDefaultSetSlots - 1);
}

bool LocalDatabaseService::insertConfirmedDefaultSet(const QList<ScholasticPeriod> &set)
{
    if (set.isEmpty() || set.size() > rule_ids::kDefaultSetSlots)
        return false;
    QList<QPair<QDate, QDate>> days;
    for (const ScholasticPeriod &period : set)
        days.append({period.from.date(), period.to.date()});
    const QSqlDatabase db = database();
    // The table of what the account holds comes with the first sync.
    const bool synced = tableExists(db, QStringLiteral("sync_versions"));
    QList<qint64> ids;
    for (int i = 0; i < set.size(); ++i) {
        const qint64 id = defaultPeriodId(i, days);
        if (sql::scalar(db, QStringLiteral("SELECT 1 FROM scholastic_periods WHERE id = ?"), {id})
            || (synced
                && sql::scalar(db, QStringLiteral("SELECT 1 FROM sync_versions WHERE entityType = ? AND remoteId = ? LIMIT 1"),
                    {kPeriods, QString::number(id)})))
            return false;
        ids.append(id);
    }
    Tx tx(db);
    for (int i = 0; i < set.size(); ++i) {
        ScholasticPeriod period = set.at(i);
        period.id = ids.at(i);
        insertScholasticPeriod(db, period);
        // Another device may have confirmed the same set and sent it (renamed since, or deleted):
        // the account's copy or deletion of the id wins over this one.
        const QString remoteId = QString::number(ids.at(i));
        for (const QVariantMap &row : sql::select(db,
                 QStringLiteral("SELECT id, payload FROM sync_outbox WHERE entityType = ? AND remoteId = ? AND action = ?"),
                 {kPeriods, remoteId, kUpsert})) {
            QJsonObject payload = QJsonDocument::fromJson(row.value(QStringLiteral("payload")).toString().toUtf8()).object();
            payload.insert(kConfirmedDefaultField, true);
            sql::exec(db, QStringLiteral("UPDATE sync_outbox SET payload = ? WHERE id = ?"),
                {QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)), row.value(QStringLiteral("id"))});
        }
    }
    tx.commit();
    return true;
}

QString LocalDatabaseService::yieldingChangeCondition(const QString &alias)
{
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("(%1action = 'create' OR (%1action = 'upsert' AND instr(%1payload, '\"%2\":true') > 0))")
        .arg(prefix, kConfirmedDefaultField);
}

bool LocalDatabaseService::isYieldingChange(const QString &action, const QString &payload)
{
    if (action == QLatin1String("create"))
        return true;
    return action == kUpsert
        && QJsonDocument::fromJson(payload.toUtf8()).object().value(kConfirmedDefaultField).toBool();
}

ScholasticPeriod LocalDatabaseService::makePeriodCovering(const QSqlDatabase &db, QDate d,
    std::optional<qint64> deletedPeriodId, bool archived)
{
    const QList<ScholasticPeriod> all
        = readPeriods(sql::select(db, QStringLiteral("SELECT * FROM scholastic_periods ORDER BY \"from\" DESC")));
    const ScholasticPeriod *nearest = nearestPeriod(all, d);

    const qint64 length = nearest ? std::clamp(dayOf(nearest->from).daysTo(dayOf(nearest->to)) + 1, qint64(1), qint64(10000))
                                  : qint64(120);

    // A period of a past year takes the scale of its neighbour there, not this year's.
    const GradeSystem scale = archived && nearest ? nearest->gradeSystem : newPeriodGradeSystem(db, nearest);

    // The tile of `length` days, laid edge to edge from the nearest period, that holds the day.
    QDate start = d;
    QDate end = d.addDays(length - 1);
    if (nearest) {
        const QDate s = dayOf(nearest->from);
        const QDate e = dayOf(nearest->to);
        if (s <= d && d <= e) {
            start = s;
            end = e;
        } else if (d > e) {
            const QDate base = e.addDays(1);
            const qint64 k = std::clamp(base.daysTo(d) / length, qint64(0), qint64(1000000));
            start = base.addDays(k * length);
            end = start.addDays(length - 1);
        } else {
            const QDate base = s.addDays(-1);
            const qint64 k = std::clamp(d.daysTo(base) / length, qint64(0), qint64(1000000));
            end = base.addDays(-k * length);
            start = end.addDays(-(length - 1));
        }
    }

    // Trimmed between the active neighbours, then clamped so that it holds the day. A period
    // made for moved records is made only where no period holds the day, and it keeps clear of
    // the archived neighbours too: it never lies over a closed year's days, where it would yield
    // (resolveRulePeriodOverlaps).
    std::optional<QDate> prevEnd;
    std::optional<QDate> nextStart;
    for (const ScholasticPeriod &p : all) {
        if (p.archived && !deletedPeriodId)
            continue;
        const QDate s = dayOf(p.from);
        const QDate e = dayOf(p.to);
        if (e <= d && (!prevEnd || e > *prevEnd))
            prevEnd = e;
        if (s >= d && (!nextStart || s < *nextStart))
            nextStart = s;
    }
    if (prevEnd && start < prevEnd->addDays(1))
        start = prevEnd->addDays(1);
    if (nextStart && end > nextStart->addDays(-1))
        end = nextStart->addDays(-1);
    if (start > d)
        start = d;
    if (end < d)
        end = d;
    if (start > end)
        start = end = d;

    // The id follows from the rule, so another device making the same period makes the same
    // record. Made already, here or as another device's period that came down: that record, as
    // it is now (maybe renamed since), is the one; it is never written over. A record under the
    // rule's id that no longer holds the day as asked (archived by a rollover, its days changed
    // by the student) cannot take the save or the moved record: the rule's next id is tried, so
    // the day still gets its period and every device in the same state makes the same one.
    const auto holdsTheDay = [&](const ScholasticPeriod &stored) {
        return stored.archived == archived && dayOf(stored.from) <= d && d <= dayOf(stored.to);
    };
    qint64 id = 0;
    for (int attempt = 0;; ++attempt) {
        id = deletedPeriodId ? coverPeriodId(*deletedPeriodId, start, end, attempt) : fillInPeriodId(start, end, attempt);
        const auto rows = sql::select(db, QStringLiteral("SELECT * FROM scholastic_periods WHERE id = ?"), {id});
        if (rows.isEmpty())
            break;
        const ScholasticPeriod stored = ScholasticPeriod::fromMap(rows.first());
        if (holdsTheDay(stored) || attempt + 1 == kMadePeriodIdAttempts)
            return stored;
        qCDebug(lcDb).noquote() << QStringLiteral("Periodo di copertura %1 non copre più il giorno %2: si prova l'id seguente")
                                       .arg(id)
                                       .arg(d.toString(Qt::ISODate));
    }
    ScholasticPeriod created;
    created.id = id;
    created.name = formatPeriodNameFromDates(midnight(start), midnight(end));
    created.from = midnight(start);
    created.to = midnight(end);
    created.archived = archived;
    created.gradeSystem = scale;
    Tx tx(db);
    insertScholasticPeriod(db, created);
    // It goes up only where the account has never had it: the account's copy or deletion wins.
    sql::exec(db, QStringLiteral("UPDATE sync_outbox SET action = 'create' WHERE entityType = ? AND remoteId = ? AND action = ?"),
        {kPeriods, QString::number(id), kUpsert});
    tx.commit();
    return created;
}

// --- Writes ------------------------------------------------------------------------------------

void LocalDatabaseService::archiveOverlappingActivePeriods(const QSqlDatabase &db, qint64 keepId, const QDateTime &from,
    const QDateTime &to)
{
    const auto rows = sql::select(db,
        QStringLiteral("SELECT id FROM scholastic_periods WHERE archived = 0 AND id != ? AND \"from\" < ? AND \"to\" >= ?"),
        {keepId, msOf(dayOf(to).addDays(1)), msOf(dayOf(from))});
    for (const QVariantMap &row : rows) {
        const auto id = tryParseInt(row.value(QStringLiteral("id")));
        if (!id)
            continue;
        sql::update(db, QStringLiteral("scholastic_periods"), {{QStringLiteral("archived"), 1}}, QStringLiteral("id = ?"), {*id});
        enqueueOutbox(db, kPeriods, kUpdate, QString::number(*id), partialArchive(*id, true));
    }
}

qint64 LocalDatabaseService::insertScholasticPeriod(const ScholasticPeriod &period)
{
    return insertScholasticPeriod(database(), period);
}

qint64 LocalDatabaseService::insertScholasticPeriod(const QSqlDatabase &db, const ScholasticPeriod &period)
{
    Tx tx(db);
    QVariantMap map = period.toMap();
    const qint64 id = period.id ? *period.id : newLocalId(db, QStringLiteral("scholastic_periods"));
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("remoteId"), QString::number(id));
    map.insert(QStringLiteral("updatedAt"), Clock::instance().nowMs());
    sql::insert(db, QStringLiteral("scholastic_periods"), map, sql::Conflict::Replace);
    if (!period.archived)
        archiveOverlappingActivePeriods(db, id, period.from, period.to);
    enqueueOutbox(db, kPeriods, kUpsert, QString::number(id), map);
    tx.commit();
    return id;
}

void LocalDatabaseService::updateScholasticPeriod(const ScholasticPeriod &period)
{
    if (!period.id)
        throw std::invalid_argument("Scholastic period ID cannot be null for update");
    const qint64 id = *period.id;
    const QSqlDatabase db = database();
    Tx tx(db);
    QVariantMap map = period.toMap();
    map.insert(QStringLiteral("remoteId"), QString::number(id));
    map.insert(QStringLiteral("updatedAt"), Clock::instance().nowMs());
    const QVariantMap before = record_store::storedRow(db, QStringLiteral("scholastic_periods"), id);
    sql::update(db, QStringLiteral("scholastic_periods"), map, QStringLiteral("id = ?"), {id});
    if (!period.archived)
        archiveOverlappingActivePeriods(db, id, period.from, period.to);
    record_store::enqueueChange(db, kPeriods, QStringLiteral("scholastic_periods"), id, QString::number(id), before, map);
    const std::optional<qint64> oldFrom = record_values::wholeNumber(before.value(QStringLiteral("from")));
    const std::optional<qint64> oldTo = record_values::wholeNumber(before.value(QStringLiteral("to")));
    if (oldFrom && oldTo)
        moveRecordsOffLeftDays(db, id, dayOfMs(*oldFrom), dayOfMs(*oldTo));
    tx.commit();
}

void LocalDatabaseService::archiveScholasticPeriod(qint64 id)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    sql::update(db, QStringLiteral("scholastic_periods"), {{QStringLiteral("archived"), 1}}, QStringLiteral("id = ?"), {id});
    enqueueOutbox(db, kPeriods, kUpdate, QString::number(id), partialArchive(id, true));
    tx.commit();
}

void LocalDatabaseService::unarchiveScholasticPeriod(qint64 id)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    sql::update(db, QStringLiteral("scholastic_periods"), {{QStringLiteral("archived"), 0}}, QStringLiteral("id = ?"), {id});
    enqueueOutbox(db, kPeriods, kUpdate, QString::number(id), partialArchive(id, false));
    const auto rows = sql::select(db, QStringLiteral("SELECT \"from\", \"to\" FROM scholastic_periods WHERE id = ? LIMIT 1"), {id});
    if (!rows.isEmpty()) {
        const auto from = tryParseInt(rows.first().value(QStringLiteral("from")));
        const auto to = tryParseInt(rows.first().value(QStringLiteral("to")));
        if (from && to)
            archiveOverlappingActivePeriods(db, id, record_values::localFromMs(*from), record_values::localFromMs(*to));
    }
    tx.commit();
}

// The period's grades and events would otherwise point to a row that no longer exists and drop out
// of every per-period view and every other device's pull: they move as movePeriodRecords says.
void LocalDatabaseService::deleteScholasticPeriod(qint64 id)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    const bool wasArchived = sql::scalar(db, QStringLiteral("SELECT archived FROM scholastic_periods WHERE id = ?"), {id})
                                 .value_or(0)
                                 .toLongLong()
        != 0;
    enqueueOutbox(db, kPeriods, QStringLiteral("delete"), QString::number(id),
        {{QStringLiteral("id"), id}, {QStringLiteral("remoteId"), QString::number(id)}});
    sql::remove(db, QStringLiteral("scholastic_periods"), QStringLiteral("id = ?"), {id});
    movePeriodRecords(db, id, wasArchived);
    tx.commit();
}

int LocalDatabaseService::movePeriodRecords(const QSqlDatabase &db, qint64 periodId, bool wasArchived)
{
    return moveRecordsOf(db, periodId, wasArchived, {});
}

int LocalDatabaseService::moveRecordsOffLeftDays(const QSqlDatabase &db, qint64 periodId, QDate oldFirst, QDate oldLast)
{
    const auto rows = sql::select(db,
        QStringLiteral("SELECT \"from\", \"to\", IFNULL(archived, 0) AS archived FROM scholastic_periods WHERE id = ? LIMIT 1"),
        {periodId});
    if (rows.isEmpty())
        return 0;
    const std::optional<qint64> from = record_values::wholeNumber(rows.first().value(QStringLiteral("from")));
    const std::optional<qint64> to = record_values::wholeNumber(rows.first().value(QStringLiteral("to")));
    if (!from || !to)
        return 0;
    const QDate first = dayOfMs(*from);
    const QDate last = dayOfMs(*to);
    if (first <= oldFirst && oldLast <= last)
        return 0;
    const auto left = [=](QDate day) { return oldFirst <= day && day <= oldLast && (day < first || last < day); };
    return moveRecordsOf(db, periodId, rows.first().value(QStringLiteral("archived")).toLongLong() != 0, left);
}

int LocalDatabaseService::moveRecordsOf(const QSqlDatabase &db, qint64 periodId, bool wasArchived,
    const std::function<bool(QDate)> &leftDay)
{
    Tx tx(db);
    // As a grade's save: the covering active period, else one made to cover its day. Grades go
    // first, so that an event of a day such a new period covers goes there too: the period its
    // date gives it from now on, which a later merge that works it out again leaves alone.
    // A day no active period holds but an archived one does lies in a year the account closed
    // (a rollover, maybe on another device since the record was saved): the record joins that
    // archived period, beside the year's other records, rather than a new active period made
    // over that year, which would leave those records outside the active period of their day.
    // The records of an archived period (a past year's) stay in the past too: else a period made
    // archived. A made period's id follows from the deleted one and its days, so two devices
    // moving the same records make one period, not two.
    // Of a period that still stands, only the records of the days it left move (the others are
    // left alone: clearUnresolved is off), and a period made for them takes the id a save of their
    // day gives it, as the device that changed the days gave it to its own saves of those days.
    const auto onlyLeftDays = [&leftDay, periodId](const PeriodResolver &resolver) -> PeriodResolver {
        if (!leftDay)
            return resolver;
        return [&leftDay, periodId, resolver](qint64 dateMs, const QSqlDatabase &on) -> std::optional<qint64> {
            if (!leftDay(dayOfMs(dateMs)))
                return std::nullopt;
            const auto to = resolver(dateMs, on);
            return to == periodId ? std::nullopt : to;
        };
    };
    const std::optional<qint64> deletedPeriodId = leftDay ? std::nullopt : std::optional<qint64>(periodId);
    const PeriodResolver gradePeriod = [this, deletedPeriodId, wasArchived](qint64 dateMs, const QSqlDatabase &on)
        -> std::optional<qint64> {
        if (const auto covering = getPeriodIdForDateMs(dateMs, on))
            return covering;
        const QDate day = dayOfMs(dateMs);
        if (const auto past = archivedPeriodCoveringDay(on, day))
            return past;
        return makePeriodCovering(on, day, deletedPeriodId, wasArchived).id;
    };
    const bool clearUnresolved = !leftDay;
    int moved = reassignPeriods(*this, db, QStringLiteral("votes"), QStringLiteral("votes"), QStringLiteral("periodId = ?"),
        {periodId}, onlyLeftDays(gradePeriod), clearUnresolved);
    // As an event's save: the covering active period, else, as for a grade, the covering
    // archived one (a closed year's days: the nearest active period would not hold the day, and
    // a period made over it later by a save would leave the event outside the period of its day),
    // else the nearest active one.
    const PeriodResolver eventPeriod = [](qint64 dateMs, const QSqlDatabase &on) -> std::optional<qint64> {
        if (const auto covering = getPeriodIdForDateMs(dateMs, on))
            return covering;
        if (const auto past = archivedPeriodCoveringDay(on, dayOfMs(dateMs)))
            return past;
        return getNearestPeriodIdForDateMs(dateMs, on);
    };
    moved += reassignPeriods(*this, db, QStringLiteral("diary"), QStringLiteral("events"), QStringLiteral("periodId = ?"),
        {periodId}, onlyLeftDays(eventPeriod), clearUnresolved);
    tx.commit();
    return moved;
}

// Each archived period is recorded for the cloud too, so other devices and a restore see the
// rollover instead of bringing the old periods back as active.
void LocalDatabaseService::archiveAllActivePeriods()
{
    const QSqlDatabase db = database();
    Tx tx(db);
    const auto rows = sql::select(db, QStringLiteral("SELECT id FROM scholastic_periods WHERE archived = ?"), {0});
    sql::update(db, QStringLiteral("scholastic_periods"), {{QStringLiteral("archived"), 1}}, QStringLiteral("archived = ?"), {0});
    for (const QVariantMap &row : rows) {
        if (const auto id = tryParseInt(row.value(QStringLiteral("id"))))
            enqueueOutbox(db, kPeriods, kUpdate, QString::number(*id), partialArchive(*id, true));
    }
    tx.commit();
}

bool LocalDatabaseService::checkPeriodNameExists(const QString &name, std::optional<qint64> excludeId)
{
    QString statement = QStringLiteral("SELECT COUNT(*) FROM scholastic_periods WHERE name = ? AND archived = 0");
    QVariantList args{name};
    if (excludeId) {
        statement += QStringLiteral(" AND id != ?");
        args << *excludeId;
    }
    return sql::scalar(database(), statement, args).value_or(0).toLongLong() > 0;
}

bool LocalDatabaseService::hasVotesInScholasticPeriods(const QList<ScholasticPeriod> &periods)
{
    if (periods.isEmpty())
        return false;
    QSet<qint64> ids;
    qint64 min = dayBeforeMs(periods.first().from);
    qint64 max = dayAfterMs(periods.first().to);
    for (const ScholasticPeriod &p : periods) {
        if (p.id)
            ids.insert(*p.id);
        min = std::min(min, dayBeforeMs(p.from));
        max = std::max(max, dayAfterMs(p.to));
    }
    // "to" is usually the midnight that begins the last day: the window reaches a day past both
    // ends, as the per-period test below does, so grades of the last day are seen.
    const auto rows = sql::select(database(), QStringLiteral("SELECT date, periodId FROM votes WHERE date > ? AND date < ?"),
        {min, max});
    for (const QVariantMap &row : rows) {
        const auto periodId = tryParseInt(row.value(QStringLiteral("periodId")));
        if (periodId && ids.contains(*periodId))
            return true;
        const auto date = tryParseInt(row.value(QStringLiteral("date")));
        if (!date)
            continue;
        for (const ScholasticPeriod &p : periods) {
            if (*date > dayBeforeMs(p.from) && *date < dayAfterMs(p.to))
                return true;
        }
    }
    return false;
}

// --- Grading scale changes ---------------------------------------------------------------------

bool LocalDatabaseService::tryUpdateGradeSystemFromCurrentPeriod(GradeSystem scale)
{
    const auto current = getCurrentScholasticPeriod();
    if (!current)
        return false;
    QList<ScholasticPeriod> targets = getActiveScholasticPeriods();
    if (targets.isEmpty())
        return false;
    std::stable_sort(targets.begin(), targets.end(),
        [](const ScholasticPeriod &a, const ScholasticPeriod &b) { return a.from < b.from; });
    targets.removeIf([&current](const ScholasticPeriod &p) { return p.from < current->from; });
    if (hasVotesInScholasticPeriods(targets))
        return false;
    const QSqlDatabase db = database();
    Tx tx(db);
    for (const ScholasticPeriod &p : std::as_const(targets)) {
        if (!(p.gradeSystem == scale))
            updateScholasticPeriod(p.copyWith({.gradeSystem = scale}));
    }
    tx.commit();
    return true;
}

bool LocalDatabaseService::archiveCurrentPeriodAndCreateNewForGradeSystem(GradeSystem scale)
{
    const QDateTime now = Clock::instance().now();
    const QDate today = dayOf(now);
    const auto current = getCurrentScholasticPeriod(now);
    if (!current || !current->id)
        return false;
    const QDate currentEnd = dayOf(current->to);
    if (today > currentEnd)
        return false;
    if (!hasVotesInScholasticPeriods({*current}))
        return false;
    QList<ScholasticPeriod> following = getActiveScholasticPeriods();
    following.removeIf([&currentEnd](const ScholasticPeriod &p) { return dayOf(p.from) <= currentEnd; });
    if (!following.isEmpty() && hasVotesInScholasticPeriods(following))
        return false;

    const QSqlDatabase db = database();
    Tx tx(db);
    archiveScholasticPeriod(*current->id);
    ScholasticPeriod continued;
    continued.name = current->name;
    continued.from = now;
    continued.to = current->to < now ? QDateTime(today, QTime(23, 59, 59, 999)) : current->to;
    continued.archived = false;
    continued.gradeSystem = scale;
    insertScholasticPeriod(continued);
    for (const ScholasticPeriod &p : std::as_const(following)) {
        if (!(p.gradeSystem == scale))
            updateScholasticPeriod(p.copyWith({.gradeSystem = scale}));
    }
    tx.commit();
    return true;
}

// --- Repairs and defaults ----------------------------------------------------------------------

int LocalDatabaseService::backfillMissingPeriodIds()
{
    return backfillMissingPeriodIds(database());
}

int LocalDatabaseService::backfillMissingPeriodIds(const QSqlDatabase &db)
{
    int repaired = reassignPeriods(*this, db, QStringLiteral("diary"), QStringLiteral("events"),
        QStringLiteral("periodId IS NULL"), {}, &LocalDatabaseService::resolveEventPeriodIdForDateMs, false);
    repaired += reassignPeriods(*this, db, QStringLiteral("votes"), QStringLiteral("votes"),
        QStringLiteral("periodId IS NULL"), {}, &LocalDatabaseService::getPeriodIdForDateMs, false);
    return repaired;
}

int LocalDatabaseService::dropDeviceOwnPeriodsTheAccountLacks(const QSqlDatabase &db, const QString &uid)
{
    if (!sql::scalar(db, QStringLiteral("SELECT 1 FROM sync_versions WHERE uid = ? AND entityType = 'periods' LIMIT 1"), {uid}))
        return 0;
    // Rows in the ranges of the periods a device makes for itself, never taken from the cloud, whose
    // create still waits to go up, with no change of the student's waiting (a create is the row's
    // own making). A row whose create went up is the account's already, though its copy may not
    // have come back yet: dropping it here alone would leave this device apart from the account.
    // Defaults go
    // whenever the account holds periods; a period made to cover a day goes where it overlaps a
    // period of the account, active or archived (made before that period came down: the records
    // of a year the account closed join that year), else it holds a day the account has no
    // period for and stays.
    const auto rows = sql::select(db,
        QStringLiteral("SELECT p.id, IFNULL(p.archived, 0) AS archived FROM scholastic_periods p WHERE p.id >= ? AND p.id < ? "
                       "AND NOT EXISTS (SELECT 1 FROM sync_versions sv WHERE sv.uid = ? AND sv.entityType = 'periods' "
                       "AND sv.remoteId = CAST(p.id AS TEXT)) "
                       "AND EXISTS (SELECT 1 FROM sync_outbox c WHERE c.entityType = 'periods' "
                       "AND c.remoteId = CAST(p.id AS TEXT) AND c.action = 'create') "
                       "AND NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entityType = 'periods' "
                       "AND o.remoteId = CAST(p.id AS TEXT) AND o.action != 'create') "
                       "AND (p.id < ? OR EXISTS (SELECT 1 FROM scholastic_periods q JOIN sync_versions qv "
                       "ON qv.uid = ? AND qv.entityType = 'periods' AND qv.remoteId = COALESCE(NULLIF(q.remoteId, ''), CAST(q.id AS TEXT)) "
                       "WHERE q.id != p.id AND q.deletedAt IS NULL "
                       "AND q.\"from\" <= p.\"to\" AND q.\"to\" >= p.\"from\"))"),
        {rule_ids::kDefaultPeriodBase, rule_ids::kSemesterBase, uid, rule_ids::kFillInPeriodBase, uid});
    if (rows.isEmpty())
        return 0;
    LocalDatabaseService &service = instance();
    Tx tx(db);
    // All go before any record moves, so that a record moves to the account's period and not to
    // another of this device's own.
    for (const QVariantMap &row : rows) {
        const QString remoteId = QString::number(row.value(QStringLiteral("id")).toLongLong());
        sql::remove(db, QStringLiteral("sync_outbox"), QStringLiteral("entityType = ? AND remoteId = ?"), {kPeriods, remoteId});
        sql::remove(db, QStringLiteral("scholastic_periods"), QStringLiteral("id = ?"), {row.value(QStringLiteral("id"))});
    }
    // Grades and events this device's student dated in them move as a deleted period's do, and
    // that change goes up.
    for (const QVariantMap &row : rows)
        service.movePeriodRecords(db, row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("archived")).toLongLong() != 0);
    tx.commit();
    qCDebug(lcDb).noquote() << QStringLiteral("Periodi del dispositivo non dell'account rimossi: %1").arg(rows.size());
    return int(rows.size());
}

int LocalDatabaseService::resolveRulePeriodOverlaps(const QSqlDatabase &db)
{
    using rule_ids::PeriodMaker;
    struct Span {
        qint64 id = 0;
        QDate first;
        QDate last;
        QString remoteId;
    };
    QList<Span> kept;
    QList<Span> semesters;
    std::map<qint64, QList<Span>> defaultSets;
    QList<Span> madeForADay;
    QList<Span> archived;
    for (const QVariantMap &row : sql::select(db,
             QStringLiteral("SELECT id, remoteId, \"from\", \"to\", IFNULL(archived, 0) AS archived FROM scholastic_periods "
                            "WHERE deletedAt IS NULL"))) {
        const std::optional<qint64> id = record_values::wholeNumber(row.value(QStringLiteral("id")));
        const std::optional<qint64> from = record_values::wholeNumber(row.value(QStringLiteral("from")));
        const std::optional<qint64> to = record_values::wholeNumber(row.value(QStringLiteral("to")));
        if (!id || !from || !to)
            continue;
        const QVariant storedRemoteId = row.value(QStringLiteral("remoteId"));
        const QString remoteId = record_values::isNull(storedRemoteId) || record_values::toText(storedRemoteId).isEmpty()
            ? QString::number(*id)
            : record_values::toText(storedRemoteId);
        const Span span{*id, dayOfMs(*from), dayOfMs(*to), remoteId};
        if (row.value(QStringLiteral("archived")).toLongLong() != 0) {
            archived.append(span);
            continue;
        }
        switch (rule_ids::periodMakerOf(*id)) {
        case PeriodMaker::student: kept.append(span); break;
        case PeriodMaker::semester: semesters.append(span); break;
        case PeriodMaker::defaultSet: defaultSets[rule_ids::defaultSetOf(*id)].append(span); break;
        case PeriodMaker::fillIn:
        case PeriodMaker::cover: madeForADay.append(span); break;
        }
    }
    const auto overlapsAny = [](const Span &span, const QList<Span> &others) {
        return std::any_of(others.cbegin(), others.cend(),
            [&span](const Span &o) { return o.id != span.id && span.first <= o.last && o.first <= span.last; });
    };

    // The rollover's semesters yield to the student's own periods and, should two overlap (one
    // moved by a student), the earlier-starting one stays; the kept ones stand before every other
    // rule's period.
    QList<Span> yielding;
    std::sort(semesters.begin(), semesters.end(),
        [](const Span &a, const Span &b) { return a.first != b.first ? a.first < b.first : a.id < b.id; });
    for (const Span &span : std::as_const(semesters)) {
        if (overlapsAny(span, kept))
            yielding.append(span);
        else
            kept.append(span);
    }
    // Default sets in a fixed order: a set that overlaps one kept before it yields whole, so the
    // kept set leaves no gap; of a kept set, a period that overlaps the student's own or a kept
    // semester yields.
    QList<Span> keptDefaults;
    for (const auto &[set, spans] : defaultSets) {
        if (std::any_of(spans.cbegin(), spans.cend(), [&](const Span &s) { return overlapsAny(s, keptDefaults); })) {
            yielding.append(spans);
            continue;
        }
        for (const Span &span : spans)
            (overlapsAny(span, kept) ? yielding : keptDefaults).append(span);
    }
    kept.append(keptDefaults);
    // Periods made to cover a day yield to every period kept so far, and among themselves the
    // earlier-starting one stays. A period made for moved records also yields to an archived
    // period it lies over: it was made where this device or another held no period for the
    // records' days, before the year the account closed over them had come down (a rollover
    // elsewhere); its records join that year as a move with the account's periods in view
    // places them.
    std::sort(madeForADay.begin(), madeForADay.end(),
        [](const Span &a, const Span &b) { return a.first != b.first ? a.first < b.first : a.id < b.id; });
    for (const Span &span : std::as_const(madeForADay)) {
        if (overlapsAny(span, kept)
            || (rule_ids::periodMakerOf(span.id) == PeriodMaker::cover && overlapsAny(span, archived)))
            yielding.append(span);
        else
            kept.append(span);
    }
    if (yielding.isEmpty())
        return 0;

    LocalDatabaseService &service = instance();
    Tx tx(db);
    // All go before any record moves, so that no record moves into a period that yields too. The
    // removal goes up as a delete in place of whatever of the period was waiting to go up.
    for (const Span &span : std::as_const(yielding)) {
        sql::remove(db, QStringLiteral("sync_outbox"), QStringLiteral("entityType = ? AND remoteId = ?"), {kPeriods, span.remoteId});
        service.enqueueOutbox(db, kPeriods, QStringLiteral("delete"), span.remoteId,
            {{QStringLiteral("id"), span.id}, {QStringLiteral("remoteId"), span.remoteId}});
        sql::remove(db, QStringLiteral("scholastic_periods"), QStringLiteral("id = ?"), {span.id});
    }
    for (const Span &span : std::as_const(yielding))
        service.movePeriodRecords(db, span.id, false);
    tx.commit();
    qCInfo(lcDb).noquote() << QStringLiteral("Periodi di una regola sovrapposti rimossi: %1").arg(yielding.size());
    return int(yielding.size());
}

int LocalDatabaseService::moveNewYearRecordsOutOfArchivedPeriods(const QSqlDatabase &db)
{
    struct Days {
        QDate first;
        QDate last;
        qint64 fromMs = 0;
        qint64 toMs = 0;
    };
    QList<Days> semesters;
    for (const QVariantMap &row : sql::select(db,
             QStringLiteral("SELECT \"from\", \"to\" FROM scholastic_periods WHERE IFNULL(archived, 0) = 0 "
                            "AND deletedAt IS NULL AND id >= ? AND id < ?"),
             {rule_ids::kSemesterBase, rule_ids::kCoverPeriodBase})) {
        const std::optional<qint64> from = record_values::wholeNumber(row.value(QStringLiteral("from")));
        const std::optional<qint64> to = record_values::wholeNumber(row.value(QStringLiteral("to")));
        if (from && to && *from <= *to)
            semesters.append({dayOfMs(*from), dayOfMs(*to), *from, *to});
    }
    if (semesters.isEmpty())
        return 0;
    // The day decides, not the instant: a record of the semester's first or last day may lie a
    // clock change away from its stored bounds, so the window read is a day wider on each side.
    const auto heldBySemester = [&semesters](QDate day) {
        return std::any_of(semesters.cbegin(), semesters.cend(),
            [day](const Days &s) { return s.first <= day && day <= s.last; });
    };
    const PeriodResolver savedNow = [&heldBySemester](qint64 dateMs, const QSqlDatabase &on) -> std::optional<qint64> {
        if (!heldBySemester(dayOfMs(dateMs)))
            return std::nullopt;
        return getPeriodIdForDateMs(dateMs, on);
    };
    const QString where = QStringLiteral("periodId IN (SELECT id FROM scholastic_periods WHERE IFNULL(archived, 0) <> 0) "
                                         "AND date > ? AND date < ?");
    LocalDatabaseService &service = instance();
    Tx tx(db);
    int moved = 0;
    for (const Days &s : std::as_const(semesters)) {
        const QVariantList window{dayBeforeMs(record_values::localFromMs(s.fromMs)), dayAfterMs(record_values::localFromMs(s.toMs))};
        moved += reassignPeriods(service, db, QStringLiteral("votes"), QStringLiteral("votes"), where, window, savedNow, false);
        moved += reassignPeriods(service, db, QStringLiteral("diary"), QStringLiteral("events"), where, window, savedNow, false);
    }
    tx.commit();
    if (moved > 0)
        qCInfo(lcDb).noquote() << QStringLiteral("Voci del nuovo anno tolte da periodi archiviati: %1").arg(moved);
    return moved;
}

int LocalDatabaseService::returnRecordsToBroughtBackPeriods(const QSqlDatabase &db)
{
    struct Span {
        qint64 id = 0;
        QDate first;
        QDate last;
    };
    QList<Span> periods;
    for (const QVariantMap &row : sql::select(db,
             QStringLiteral("SELECT id, \"from\", \"to\" FROM scholastic_periods WHERE deletedAt IS NULL"))) {
        const std::optional<qint64> id = record_values::wholeNumber(row.value(QStringLiteral("id")));
        const std::optional<qint64> from = record_values::wholeNumber(row.value(QStringLiteral("from")));
        const std::optional<qint64> to = record_values::wholeNumber(row.value(QStringLiteral("to")));
        if (id && from && to)
            periods.append({*id, dayOfMs(*from), dayOfMs(*to)});
    }
    // A made period's id follows from the deleted period's id and its own days (and from the
    // ids of those days tried before it): the deleted period it was made for is the stored one
    // whose id gives it.
    const auto madeFor = [](const Span &made, const Span &origin) {
        for (int attempt = 0; attempt < kMadePeriodIdAttempts; ++attempt) {
            if (coverPeriodId(origin.id, made.first, made.last, attempt) == made.id)
                return true;
        }
        return false;
    };
    QList<QPair<qint64, Span>> broughtBack;
    for (const Span &made : std::as_const(periods)) {
        if (rule_ids::periodMakerOf(made.id) != rule_ids::PeriodMaker::cover)
            continue;
        for (const Span &origin : std::as_const(periods)) {
            if (origin.id != made.id && madeFor(made, origin)) {
                broughtBack.append({made.id, origin});
                break;
            }
        }
    }
    if (broughtBack.isEmpty())
        return 0;
    LocalDatabaseService &service = instance();
    Tx tx(db);
    int moved = 0;
    for (const auto &[madeId, origin] : std::as_const(broughtBack)) {
        const PeriodResolver back = [origin](qint64 dateMs, const QSqlDatabase &) -> std::optional<qint64> {
            const QDate day = dayOfMs(dateMs);
            if (origin.first <= day && day <= origin.last)
                return origin.id;
            return std::nullopt;
        };
        moved += reassignPeriods(service, db, QStringLiteral("votes"), QStringLiteral("votes"), QStringLiteral("periodId = ?"),
            {madeId}, back, false);
        moved += reassignPeriods(service, db, QStringLiteral("diary"), QStringLiteral("events"), QStringLiteral("periodId = ?"),
            {madeId}, back, false);
    }
    tx.commit();
    if (moved > 0)
        qCInfo(lcDb).noquote() << QStringLiteral("Record tornati al periodo ripristinato: %1").arg(moved);
    return moved;
}

void LocalDatabaseService::initializeDefaultScholasticPeriodsIfNeeded()
{
    initializeDefaultScholasticPeriods(database());
}

namespace {
QString defaultPeriodName(const AppLocalizations &catalog, int count, int index, int startYear, int endYear)
{
    switch (count) {
    case 2:
        return index == 0 ? catalog.defaultPeriodFirstQuadrimester(startYear, endYear)
                          : catalog.defaultPeriodSecondQuadrimester(startYear, endYear);
    case 1:
        return catalog.onboardingPeriodSingleYear();
    case 3:
        return catalog.onboardingPeriodTrimester(index + 1);
    default:
        return catalog.onboardingPeriodGeneric(index + 1);
    }
}
} // namespace

void LocalDatabaseService::initializeDefaultScholasticPeriods(const QSqlDatabase &db)
{
    const qint64 existing = sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM scholastic_periods")).value_or(0).toLongLong();
    if (existing > 0) {
        qCDebug(lcDb) << "Periodi scolastici già presenti, skip inizializzazione";
        return;
    }
    const QDateTime now = Clock::instance().now();
    const Locale deviceLocale = Locale::fromString(DeviceEnvironment::instance().localeName());
    const SchoolYearCalendar calendar = SchoolYearDefaults::forLocale(deviceLocale);
    const auto ranges = calendar.splitInto(calendar.periodCount, now);
    QList<QPair<QDate, QDate>> days;
    for (const auto &range : ranges)
        days.append({range.first.date(), range.second.date()});
    const int startYear = calendar.startYearFor(now);
    const int endYear = calendar.endFor(now).date().year();
    const AppLocalizations &catalog = l10n();
    const QString scale = localeDefaultGradeSystemName();
    const QString table = QStringLiteral("scholastic_periods");
    // A database being upgraded from an early version may not have the later columns yet; those
    // steps fill them in for every row.
    const bool withScale = hasColumn(db, table, QStringLiteral("grade_system"));
    const bool withSyncColumns = hasColumn(db, table, QStringLiteral("remoteId"))
        && hasColumn(db, table, QStringLiteral("updatedAt"));
    const bool withOutbox = tableExists(db, QStringLiteral("sync_outbox"));
    LocalDatabaseService &service = instance();

    // The whole year or nothing: a year cut short would never be completed, since a table with
    // any period gets no defaults. Ids follow from the set's days and the index, so two devices making
    // the same year make the same records; each goes up as a create, which never overwrites the
    // account's copy or deletion. Where the account holds periods already, the sync drops the
    // untouched ones (dropDeviceOwnPeriodsTheAccountLacks) before anything goes up.
    QStringList created;
    try {
        Tx tx(db);
        for (int i = 0; i < ranges.size(); ++i) {
            const QString name = defaultPeriodName(catalog, int(ranges.size()), i, startYear, endYear);
            const qint64 id = defaultPeriodId(int(i), days);
            QVariantMap row{{QStringLiteral("id"), id},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("from"), ranges[i].first.toMSecsSinceEpoch()},
                            {QStringLiteral("to"), ranges[i].second.toMSecsSinceEpoch()},
                            {QStringLiteral("archived"), 0}};
            if (withScale)
                row.insert(QStringLiteral("grade_system"), scale);
            if (withSyncColumns) {
                row.insert(QStringLiteral("remoteId"), QString::number(id));
                row.insert(QStringLiteral("updatedAt"), Clock::instance().nowMs());
            }
            sql::insert(db, table, row);
            if (withOutbox)
                service.enqueueOutbox(db, kPeriods, QStringLiteral("create"), QString::number(id), row);
            created << name;
        }
        tx.commit();
    } catch (const DatabaseError &error) {
        qCWarning(lcDb).noquote() << "Errore creazione periodo: " + error.message();
        return;
    }
    for (const QString &name : std::as_const(created))
        qCDebug(lcDb).noquote() << "Periodo creato: " + name;
}
