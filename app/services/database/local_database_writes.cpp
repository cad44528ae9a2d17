// Local writes of diary events, study-plan sessions, attachments, grades, subjects and timetables.
// Each write commits its row and its outbox row in one transaction: "upsert" with the written row
// for a new record, "update" with the columns the write changed for a stored one, "delete" with
// id and remote id; a write that matched no row records nothing. Deletes name the
// record by its stored remote id, so a record that came from the cloud under another id is deleted
// there too.
#include "services/database/local_database_service.h"

#include "models/subject_catalog.h"
#include "platform/clock/clock.h"
#include "services/database/record_store_support.h"
#include "utils/value_readers.h"

#include <QLoggingCategory>

#include <stdexcept>

// Applies each local change to its SQLite table and queues an outbox entry describing it for the
// cloud. A write settles the row's local id and remote id, fills in the derived columns, writes
// the row, queues the change and commits. Where the stored row is read first, enqueueChange
// compares it with the row after the write and picks a whole-row upsert or a delta. Event writes
// run a registered hook once their transaction is closed. That hook is the one piece of changeable
// state held here; the rest lives in the database.
Q_DECLARE_LOGGING_CATEGORY(lcDb)

using quillora::platform::Clock;

namespace {

const QString kOutboxUpsert = QStringLiteral("upsert");
const QString kOutboxUpdate = QStringLiteral("update");
const QString kOutboxDelete = QStringLiteral("delete");

// The function is built on the first call and handed out by reference, so the setter and
// notifyEventsChanged work on the same object.
std::function<void()> &eventsChangedHook()
{
    static std::function<void()> hook;
    return hook;
}

QVariantMap deletePayload(qint64 id, const QString &remoteId)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("remoteId"), remoteId}};
}

// Falls back to the local id as text when the row is missing or has no remote id: id 42 without
// one gives "42". New rows get their remote id by the same rule, so both ways lead to the same
// name.
QString remoteIdOf(const QSqlDatabase &db, const QString &table, qint64 id)
{
    return record_store::storedRemoteId(db, table, id).value_or(QString::number(id));
}

// The two names of one record: the integer key used in local tables and the text under which its
// outbox entries are queued.
struct RowIdentity {
    qint64 id;
    QString remoteId;
};

// The identity of a row being stored: a given id keeps the remote id the cloud knows the record
// by; a new row gets a new local id, which is also its remote id.
RowIdentity rowIdentity(LocalDatabaseService &service, const QSqlDatabase &db, const QString &table,
    std::optional<qint64> given)
{
    // The given id need not exist yet. With no stored row for 42 the lookup falls back to the
    // number itself and the identity is 42 and "42".
    if (given)
        return {*given, remoteIdOf(db, table, *given)};
    const qint64 id = service.newLocalId(db, table);
    return {id, QString::number(id)};
}

// Stores a row of a synced table (insert or replace) under its identity and the current change
// time, with its outbox upsert under the table's name.
void storeSyncedRow(LocalDatabaseService &, const QSqlDatabase &db, const QString &table, QVariantMap row,
    const RowIdentity &identity)
{
    // Identity and change time overwrite whatever the caller's map held under these keys.
    row.insert(QStringLiteral("id"), identity.id);
    row.insert(QStringLiteral("remoteId"), identity.remoteId);
    row.insert(QStringLiteral("updatedAt"), record_store::nowMs());
    // Must be read before the insert. Read afterwards, a new record would look like a stored one
    // and go up as an update without changes instead of a whole-row upsert.
    const QVariantMap before = record_store::storedRow(db, table, identity.id);
    sql::insert(db, table, row, sql::Conflict::Replace);
    // The table name is passed twice because entity type and table agree here; events differ,
    // being queued as "events" but stored in "diary".
    record_store::enqueueChange(db, table, table, identity.id, identity.remoteId, before, row);
}

bool rowExists(const QSqlDatabase &db, const QString &table, qint64 id)
{
    // The table name is built into the text because SQL placeholders can stand only for values.
    // The query selects a constant, so having a value at all means the row exists.
    return sql::scalar(db, QStringLiteral("SELECT 1 FROM %1 WHERE id = ? LIMIT 1").arg(sql::identifier(table)), {id})
        .has_value();
}

// Writes one event row (insert or replace) with its outbox upsert; returns its id.
qint64 storeEvent(LocalDatabaseService &service, const QSqlDatabase &db, const EventDiary &event,
    qint64 now)
{
    QVariantMap row = event.toMap();
    // An event with an integer id replaces or creates that row; without one it gets a new id.
    // Whether an upsert or an update is queued is decided later by enqueueChange, from the row
    // found under this id.
    const auto [id, remoteId] = rowIdentity(service, db, QStringLiteral("diary"), event.intId());
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("remoteId"), remoteId);
    row.insert(QStringLiteral("updatedAt"), now);
    const qint64 date = row.value(QStringLiteral("date")).toLongLong();
    // The period always follows from the event's date and overrides any period the event carried.
    row.insert(QStringLiteral("periodId"), record_values::nullable(record_store::resolveEventPeriodId(db, date)));

    // Two maps from here on: "stored" goes into the table with the attachment flag counted
    // locally, while "row" is what a new record sends up, without that counted flag.
    QVariantMap stored = row;
    // A replaced row would otherwise lose the flag of attachments it already has.
    stored.insert(QStringLiteral("hasAttachments"), record_store::hasLiveAttachments(db, remoteId));
    // Taken before the replace, as enqueueChange needs the old values to find the changed columns.
    const QVariantMap before = record_store::storedRow(db, QStringLiteral("diary"), id);
    sql::insert(db, QStringLiteral("diary"), stored, sql::Conflict::Replace);
    record_store::enqueueChange(db, QStringLiteral("events"), QStringLiteral("diary"), id, remoteId, before, row);
    return id;
}

// Deletes one timetable cell row and records its delete. A cell that goes only because its
// subject does names that subject in its delete: the cloud keeps the lesson where another device
// gave it another subject meanwhile.
void deleteCell(LocalDatabaseService &service, const QSqlDatabase &db, const QVariantMap &cell,
    std::optional<qint64> withSubject = std::nullopt)
{
    // The map must hold timetableId, day, hour and remoteId. The delete runs inside the caller's
    // transaction, since none is opened here.
    const QString stored = cell.value(QStringLiteral("remoteId")).toString();
    // A cell stored without a remote id is named by its place instead, the same name
    // insertOrUpdateTimetableHour gives it when writing.
    const QString remoteId = !stored.isEmpty() ? stored
        : record_store::timetableCellRemoteId(cell.value(QStringLiteral("timetableId")),
              cell.value(QStringLiteral("day")), cell.value(QStringLiteral("hour")));
    QVariantMap payload{{QStringLiteral("remoteId"), remoteId},
        {QStringLiteral("timetableId"), cell.value(QStringLiteral("timetableId"))},
        {QStringLiteral("day"), cell.value(QStringLiteral("day"))},
        {QStringLiteral("hour"), cell.value(QStringLiteral("hour"))}};
    if (withSubject)
        payload.insert(QStringLiteral("subjectId"), *withSubject);
    service.enqueueOutbox(db, QStringLiteral("timetable_hours"), kOutboxDelete, remoteId, payload);
    // Day and hour are enough to find the row, because a slot holds one cell across all
    // timetables.
    sql::remove(db, QStringLiteral("timetable_hours"), QStringLiteral("day = ? AND hour = ?"),
        {cell.value(QStringLiteral("day")), cell.value(QStringLiteral("hour"))});
}

// The period of a grade's day: the covering active period, else one made to cover it.
qint64 votePeriodId(LocalDatabaseService &service, const QSqlDatabase &db, qint64 dateMs)
{
    if (const auto id = record_store::coveringPeriodId(db, dateMs))
        return *id;
    // Whatever period this call makes or extends is picked up by repeating the lookup, as the
    // call's own result is not used.
    service.ensureActivePeriodCoversDate(record_values::localFromMs(dateMs));
    if (const auto id = record_store::coveringPeriodId(db, dateMs))
        return *id;
    // Thrown before the grade is written or queued, so no grade is stored without a period.
    throw std::logic_error("Missing scholastic period for vote date");
}

} // namespace

// ---- shared pieces -----------------------------------------------------------------------------

namespace record_store {

qint64 nowMs()
{
    return Clock::instance().nowMs();
}

// Works on the local calendar day. startOfDay gives the first valid moment of the date, which is
// not 00:00 where a clock change skips midnight.
qint64 dayStartMs(qint64 dateMs)
{
    return record_values::localFromMs(dateMs).date().startOfDay().toMSecsSinceEpoch();
}

// Steps the calendar date instead of adding 24 hours, since a day with a clock change lasts 23 or
// 25 hours. With dayStartMs it bounds a day as start inclusive, end exclusive.
qint64 nextDayStartMs(qint64 dateMs)
{
    return record_values::localFromMs(dateMs).date().addDays(1).startOfDay().toMSecsSinceEpoch();
}

std::optional<qint64> coveringPeriodId(const QSqlDatabase &db, qint64 dateMs)
{
    return LocalDatabaseService::getPeriodIdForDateMs(dateMs, db);
}

std::optional<qint64> resolveEventPeriodId(const QSqlDatabase &db, qint64 dateMs)
{
    return LocalDatabaseService::resolveEventPeriodIdForDateMs(dateMs, db);
}

// A missing row, a NULL and an empty text all give no value, so a caller cannot tell them apart.
// Code that must know whether the row exists reads it separately, as updateEvent does with
// storedRow.
std::optional<QString> storedRemoteId(const QSqlDatabase &db, const QString &table, qint64 id)
{
    const auto value = sql::scalar(db,
        QStringLiteral("SELECT remoteId FROM %1 WHERE id = ? LIMIT 1").arg(sql::identifier(table)), {id});
    if (!value || value->isNull() || value->toString().isEmpty())
        return std::nullopt;
    return value->toString();
}

// Attachments are tied to an event by its remote id, not its local id, and soft-deleted ones do
// not count. The result is 0 or 1, ready for the hasAttachments column.
int hasLiveAttachments(const QSqlDatabase &db, const QString &eventRemoteId)
{
    const qint64 count = sql::scalar(db,
        QStringLiteral("SELECT COUNT(*) AS c FROM event_attachments WHERE eventRemoteId = ? AND deletedAt IS NULL"),
        {eventRemoteId})
                             .value_or(QVariant(0))
                             .toLongLong();
    return count > 0 ? 1 : 0;
}

// Recounts instead of switching the flag on or off, so it can be called after any attachment
// change, in the same transaction and after the attachment row is written. It sets just the flag:
// updatedAt stays and nothing is queued.
void updateEventAttachmentsFlag(const QSqlDatabase &db, const QString &eventRemoteId)
{
    const int flag = hasLiveAttachments(db, eventRemoteId);
    // An event may be known by its local id alone, so a numeric name is matched against both
    // columns: "42" reaches the row with remote id "42" and the row with id 42. A non-numeric name
    // can match only the remote id.
    if (const auto number = record_values::tryParseInt(eventRemoteId))
        sql::exec(db, QStringLiteral("UPDATE diary SET hasAttachments = ? WHERE remoteId = ? OR id = ?"),
            {flag, eventRemoteId, *number});
    else
        sql::exec(db, QStringLiteral("UPDATE diary SET hasAttachments = ? WHERE remoteId = ?"), {flag, eventRemoteId});
}

// An empty map means there is no such row, which enqueueChange takes as the sign of a new record.
QVariantMap storedRow(const QSqlDatabase &db, const QString &table, qint64 id)
{
    const auto rows = sql::select(db, QStringLiteral("SELECT * FROM %1 WHERE id = ? LIMIT 1").arg(sql::identifier(table)), {id});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// Call this after the write and inside the same transaction, with "before" read ahead of the
// write. wholeRow is used only when "before" is empty; for a stored record the delta comes from
// the tables.
void enqueueChange(const QSqlDatabase &db, const QString &entityType, const QString &table, qint64 id,
    const QString &remoteId, const QVariantMap &before, const QVariantMap &wholeRow)
{
    LocalDatabaseService &service = LocalDatabaseService::instance();
    if (before.isEmpty()) {
        service.enqueueOutbox(db, entityType, kOutboxUpsert, remoteId, wholeRow);
        return;
    }
    // The row is read back instead of trusting wholeRow, because a replace in SQLite drops the old
    // row and gives columns missing from the map their defaults. Such a reset column shows up here
    // as a change too.
    const QVariantMap after = storedRow(db, table, id);
    // The delta always names its record, so it is queued even when no other column differs.
    // Example: title "A", note "x", updatedAt 10 becoming "B", null, 20 queues id, remoteId, title
    // "B", note null and updatedAt 20.
    QVariantMap changed{{QStringLiteral("id"), id}, {QStringLiteral("remoteId"), remoteId}};
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.key() == QLatin1String("id") || it.key() == QLatin1String("remoteId"))
            continue;
        const QVariant was = before.value(it.key());
        // Nulls are matched first, so two nulls count as equal whatever type each variant carries.
        const bool same = record_values::isNull(was) ? record_values::isNull(it.value()) : was == it.value();
        // A cleared column is sent as an explicit null; left out, it would look unchanged.
        if (!same)
            changed.insert(it.key(), record_values::isNull(it.value()) ? QVariant() : it.value());
    }
    service.enqueueOutbox(db, entityType, kOutboxUpdate, remoteId, changed);
}

// Called once the transaction is closed. The data is already committed by then, so a failing hook
// is only logged: passing its exception on would make a finished write look failed to the caller.
void notifyEventsChanged()
{
    const std::function<void()> &hook = eventsChangedHook();
    if (!hook)
        return;
    try {
        hook();
    } catch (const std::exception &e) {
        qCDebug(lcDb).noquote() << "Errore aggiornamento widget: " + QString::fromUtf8(e.what());
    } catch (...) {
        qCDebug(lcDb) << "Errore aggiornamento widget";
    }
}

// Built from the cell's place alone, so the same slot of the same timetable gets the same name
// each time: timetable 3, day 1, hour 2 gives "3_1_2". Moving a cell to another slot or timetable
// therefore makes it another record.
QString timetableCellRemoteId(const QVariant &timetableId, const QVariant &day, const QVariant &hour)
{
    return QStringLiteral("%1_%2_%3")
        .arg(timetableId.toLongLong())
        .arg(day.toLongLong())
        .arg(hour.toLongLong());
}

} // namespace record_store

// ---- events ------------------------------------------------------------------------------------

void LocalDatabaseService::setEventsChangedHook(std::function<void()> hook)
{
    // Replaces the earlier hook; an empty function turns the notification off.
    eventsChangedHook() = std::move(hook);
}

qint64 LocalDatabaseService::insertEvent(const EventDiary &event)
{
    const QSqlDatabase db = database();
    // Declared outside the block so that the transaction object is gone before the hook runs and
    // the id is still there to return.
    qint64 id = 0;
    {
        Tx tx(db);
        id = storeEvent(*this, db, event, record_store::nowMs());
        tx.commit();
    }
    record_store::notifyEventsChanged();
    return id;
}

void LocalDatabaseService::updateEvent(const EventDiary &event)
{
    // An event without an id is a caller's mistake and throws, while an id that is not an integer
    // is passed over quietly.
    if (!event.id)
        throw std::invalid_argument("Event ID cannot be null for update");
    const std::optional<qint64> id = event.intId();
    if (!id)
        return; // names no row
    const QSqlDatabase db = database();
    {
        Tx tx(db);
        // The stored remote id wins over the one the event carries, so an edit cannot rename the
        // record in the cloud.
        const auto remoteId = record_store::storedRemoteId(db, QStringLiteral("diary"), *id);
        QVariantMap row = event.toMap();
        row.insert(QStringLiteral("id"), *id);
        row.insert(QStringLiteral("remoteId"), remoteId.value_or(QString::number(*id)));
        row.insert(QStringLiteral("updatedAt"), record_store::nowMs());
        // Moving an event to another day moves it to that day's period.
        row.insert(QStringLiteral("periodId"),
            record_values::nullable(record_store::resolveEventPeriodId(db, row.value(QStringLiteral("date")).toLongLong())));
        const QVariantMap before = record_store::storedRow(db, QStringLiteral("diary"), *id);
        // When the row is missing the method leaves before queuing, committing or running the
        // hook.
        if (before.isEmpty() || sql::update(db, QStringLiteral("diary"), row, QStringLiteral("id = ?"), {*id}) == 0)
            return;
        record_store::enqueueChange(db, QStringLiteral("events"), QStringLiteral("diary"), *id,
            row.value(QStringLiteral("remoteId")).toString(), before, row);
        tx.commit();
    }
    record_store::notifyEventsChanged();
}

void LocalDatabaseService::deleteEvent(const QString &eventId)
{
    const auto id = record_values::tryParseInt(eventId);
    if (!id)
        throw std::invalid_argument(("Invalid event ID: " + eventId).toStdString());
    const QSqlDatabase db = database();
    {
        Tx tx(db);
        // Read before the row is removed; afterwards the lookup would fall back to the local id
        // and name the wrong record for an event that came from the cloud.
        const QString remoteId = remoteIdOf(db, QStringLiteral("diary"), *id);
        enqueueOutbox(db, QStringLiteral("events"), kOutboxDelete, remoteId, deletePayload(*id, remoteId));
        sql::remove(db, QStringLiteral("diary"), QStringLiteral("id = ?"), {*id});
        tx.commit();
    }
    record_store::notifyEventsChanged();
}

QList<qint64> LocalDatabaseService::saveStudyPlanSessions(const QList<EventDiary> &sessions)
{
    const QSqlDatabase db = database();
    // One time is taken for the whole batch, so all its sessions share the same updatedAt.
    const qint64 now = record_store::nowMs();
    QList<qint64> ids;
    {
        Tx tx(db);
        // All sessions share one transaction: an exception at any of them leaves before the
        // commit. The ids come back in the order of the sessions.
        for (const EventDiary &session : sessions)
            ids << storeEvent(*this, db, session, now);
        tx.commit();
    }
    record_store::notifyEventsChanged();
    return ids;
}

void LocalDatabaseService::deleteStudyPlanSessions(const QString &parentRemoteId)
{
    const QSqlDatabase db = database();
    {
        Tx tx(db);
        // Sessions point to their parent event by its remote id. The category is part of the
        // condition so that other events linked to the same parent stay.
        const auto rows = sql::select(db,
            QStringLiteral("SELECT id, remoteId FROM diary WHERE linkedEventId = ? AND category = ?"),
            {parentRemoteId, QStringLiteral("study_plan")});
        // With no sessions there is nothing to commit and the hook is not run.
        if (rows.isEmpty())
            return;
        for (const QVariantMap &row : rows) {
            const qint64 id = row.value(QStringLiteral("id")).toLongLong();
            const QString stored = row.value(QStringLiteral("remoteId")).toString();
            const QString remoteId = stored.isEmpty() ? QString::number(id) : stored;
            enqueueOutbox(db, QStringLiteral("events"), kOutboxDelete, remoteId, deletePayload(id, remoteId));
        }
        // Uses the same condition as the select above, in the same transaction, so the rows
        // removed are the ones just queued.
        sql::remove(db, QStringLiteral("diary"), QStringLiteral("linkedEventId = ? AND category = ?"),
            {parentRemoteId, QStringLiteral("study_plan")});
        tx.commit();
    }
    record_store::notifyEventsChanged();
}

// ---- attachments -------------------------------------------------------------------------------

EventAttachment LocalDatabaseService::insertAttachment(const EventAttachment &attachment)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    const qint64 now = record_store::nowMs();
    QVariantMap row = attachment.toMap();
    qint64 id = 0;
    if (const auto given = attachment.intId()) {
        // A requested id that is taken moves up to the next free one.
        id = *given;
        // With 7 and 8 taken, a request for 7 ends at 9. Soft-deleted rows count as taken too, so
        // the replace below does not overwrite one that is still kept.
        while (rowExists(db, QStringLiteral("event_attachments"), id))
            ++id;
    } else {
        id = newLocalId(db, QStringLiteral("event_attachments"));
    }
    row.insert(QStringLiteral("id"), id);
    // Uses the final id, which may have moved up from the requested one. A remote id given by the
    // caller is kept.
    if (!attachment.remoteId || attachment.remoteId->isEmpty())
        row.insert(QStringLiteral("remoteId"), QString::number(id));
    if (!attachment.createdAt)
        row.insert(QStringLiteral("createdAt"), now);
    row.insert(QStringLiteral("updatedAt"), now);
    sql::insert(db, QStringLiteral("event_attachments"), row, sql::Conflict::Replace);
    enqueueOutbox(db, QStringLiteral("attachments"), kOutboxUpsert, row.value(QStringLiteral("remoteId")).toString(), row);
    // Must follow the insert, or the count would miss the new attachment.
    record_store::updateEventAttachmentsFlag(db, attachment.eventRemoteId);
    tx.commit();
    // Built from the written row, so the caller sees the final id, remote id and times, which may
    // differ from what was passed in.
    return EventAttachment::fromMap(row);
}

void LocalDatabaseService::updateAttachment(const EventAttachment &attachment)
{
    if (!attachment.id)
        throw std::invalid_argument("Attachment ID cannot be null for update");
    // Checked here as well as in the overload, so that an id naming no row never asks for the
    // database.
    if (!attachment.intId())
        return;
    updateAttachment(database(), attachment);
}

void LocalDatabaseService::updateAttachment(const QSqlDatabase &db, const EventAttachment &attachment)
{
    if (!attachment.id)
        throw std::invalid_argument("Attachment ID cannot be null for update");
    const auto id = attachment.intId();
    if (!id)
        return;
    Tx tx(db);
    QVariantMap row = attachment.toMap();
    row.insert(QStringLiteral("id"), *id);
    // A remote id set on the attachment is written as it is; the stored one fills in only when it
    // is absent or empty.
    if (!attachment.remoteId || attachment.remoteId->isEmpty())
        row.insert(QStringLiteral("remoteId"), remoteIdOf(db, QStringLiteral("event_attachments"), *id));
    row.insert(QStringLiteral("updatedAt"), record_store::nowMs());
    // No matching row: leaves before anything is queued.
    if (sql::update(db, QStringLiteral("event_attachments"), row, QStringLiteral("id = ?"), {*id}) == 0)
        return;
    enqueueOutbox(db, QStringLiteral("attachments"), kOutboxUpsert, row.value(QStringLiteral("remoteId")).toString(), row);
    tx.commit();
}

void LocalDatabaseService::softDeleteAttachment(const EventAttachment &attachment)
{
    const auto id = attachment.intId();
    if (!id)
        return;
    const QSqlDatabase db = database();
    Tx tx(db);
    const auto stored = sql::select(db,
        QStringLiteral("SELECT remoteId, eventRemoteId FROM event_attachments WHERE id = ? LIMIT 1"), {*id});
    if (stored.isEmpty())
        return;
    // Order of preference for the name: the stored remote id, then the one the caller holds, then
    // the local id as text.
    QString remoteId = stored.first().value(QStringLiteral("remoteId")).toString();
    if (remoteId.isEmpty())
        remoteId = attachment.remoteId && !attachment.remoteId->isEmpty() ? *attachment.remoteId : QString::number(*id);
    const qint64 now = record_store::nowMs();
    // The row stays and only gets a deletion time. From then on hasLiveAttachments and
    // isAttachmentFileInUse pass over it, so the flag updates below must come after this line.
    sql::exec(db, QStringLiteral("UPDATE event_attachments SET deletedAt = ?, updatedAt = ? WHERE id = ?"), {now, now, *id});
    enqueueOutbox(db, QStringLiteral("attachments"), kOutboxDelete, remoteId, deletePayload(*id, remoteId));
    const QString eventRemoteId = stored.first().value(QStringLiteral("eventRemoteId")).toString();
    record_store::updateEventAttachmentsFlag(db, eventRemoteId);
    // The caller's copy may name a different event from the stored row; then both events have
    // their flags recounted.
    if (attachment.eventRemoteId != eventRemoteId && !attachment.eventRemoteId.isEmpty())
        record_store::updateEventAttachmentsFlag(db, attachment.eventRemoteId);
    tx.commit();
}

// Several rows may name the same path. The file counts as in use while at least one that is not
// soft-deleted does.
bool LocalDatabaseService::isAttachmentFileInUse(const QSqlDatabase &db, const QString &relativePath)
{
    return sql::scalar(db,
        QStringLiteral("SELECT 1 FROM event_attachments WHERE relativePath = ? AND deletedAt IS NULL LIMIT 1"),
        {relativePath})
        .has_value();
}

void LocalDatabaseService::refreshEventAttachmentsFlag(const QString &eventRemoteId)
{
    record_store::updateEventAttachmentsFlag(database(), eventRemoteId);
}

// ---- grades ------------------------------------------------------------------------------------

qint64 LocalDatabaseService::insertVote(const Vote &vote)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    QVariantMap row = vote.toMap();
    const RowIdentity identity = rowIdentity(*this, db, QStringLiteral("votes"), vote.id);
    // The period comes from the grade's date and overrides any the grade carried. It is found
    // before the row is stored, so a failure here leaves no grade behind.
    row.insert(QStringLiteral("periodId"), votePeriodId(*this, db, row.value(QStringLiteral("date")).toLongLong()));
    storeSyncedRow(*this, db, QStringLiteral("votes"), row, identity);
    tx.commit();
    return identity.id;
}

void LocalDatabaseService::updateVote(const Vote &vote)
{
    if (!vote.id)
        throw std::invalid_argument("Vote ID cannot be null for update");
    const qint64 id = *vote.id;
    const QSqlDatabase db = database();
    Tx tx(db);
    const auto stored = sql::select(db,
        QStringLiteral("SELECT periodId, date, remoteId FROM votes WHERE id = ? LIMIT 1"), {id});
    if (stored.isEmpty())
        return;
    const QVariantMap &old = stored.first();
    QVariantMap row = vote.toMap();
    const QString storedRemote = old.value(QStringLiteral("remoteId")).toString();
    const QString remoteId = storedRemote.isEmpty() ? QString::number(id) : storedRemote;
    const qint64 date = row.value(QStringLiteral("date")).toLongLong();
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("remoteId"), remoteId);
    row.insert(QStringLiteral("updatedAt"), record_store::nowMs());
    // An unchanged date keeps its period, even one archived since.
    const QVariant oldPeriod = old.value(QStringLiteral("periodId"));
    const QVariant oldDate = old.value(QStringLiteral("date"));
    // Example: a grade in period 5 saved with the same date stays in 5 without a lookup; saved
    // with another date it goes through votePeriodId, which may make a period. A stored grade
    // without a date also keeps its period.
    if (!oldPeriod.isNull() && (oldDate.isNull() || oldDate.toLongLong() == date))
        row.insert(QStringLiteral("periodId"), oldPeriod.toLongLong());
    else
        row.insert(QStringLiteral("periodId"), votePeriodId(*this, db, date));
    // The first select read just three columns; the delta needs the whole row as it was before the
    // update.
    const QVariantMap before = record_store::storedRow(db, QStringLiteral("votes"), id);
    sql::update(db, QStringLiteral("votes"), row, QStringLiteral("id = ?"), {id});
    record_store::enqueueChange(db, QStringLiteral("votes"), QStringLiteral("votes"), id, remoteId, before, row);
    tx.commit();
}

void LocalDatabaseService::deleteVote(qint64 id)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    // Read ahead of the removal, while the row can still give its remote id.
    const QString remoteId = remoteIdOf(db, QStringLiteral("votes"), id);
    enqueueOutbox(db, QStringLiteral("votes"), kOutboxDelete, remoteId, deletePayload(id, remoteId));
    sql::remove(db, QStringLiteral("votes"), QStringLiteral("id = ?"), {id});
    tx.commit();
}

// ---- subjects ----------------------------------------------------------------------------------

std::optional<qint64> LocalDatabaseService::subjectIdToInt(const std::optional<QString> &subjectId)
{
    return SubjectCatalog::idToInt(subjectId);
}

// Gives a colour as 0xAARRGGBB with the alpha forced to FF, or no value when the input cannot be
// read as a number. Callers then leave the original value in place.
std::optional<qint64> LocalDatabaseService::normalizeOpaqueColor(const QVariant &value)
{
    if (record_values::isNull(value))
        return std::nullopt;
    std::optional<qint64> parsed;
    if (record_values::isInteger(value)) {
        parsed = value.toLongLong();
    } else if (record_values::isFloating(value)) {
        parsed = record_values::wholeNumber(value);
    } else if (record_values::isText(value)) {
        // Colour text is hexadecimal, with or without "#" and "0x": "255" reads as 0x255.
        QString text = value.toString().trimmed();
        if (text.startsWith(QLatin1Char('#')))
            text.remove(0, 1);
        if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            text.remove(0, 2);
        bool ok = false;
        const qint64 number = text.toLongLong(&ok, 16);
        // toLongLong accepts a sign, but a colour has none, so text such as "#-1" is refused.
        if (ok && !text.startsWith(QLatin1Char('+')) && !text.startsWith(QLatin1Char('-')))
            parsed = number;
    } else {
        parsed = record_values::tryParseInt(record_values::toText(value));
    }
    if (!parsed)
        return std::nullopt;
    // Keeps the low 24 bits and sets the alpha: "#3366CC" and "803366CC" both give 0xFF3366CC, and
    // "255" gives 0xFF000255. The result is a positive 64-bit number above the range of a signed
    // 32-bit integer.
    return (*parsed & 0xFFFFFF) | 0xFF000000LL;
}

qint64 LocalDatabaseService::insertSubject(const QVariantMap &subject)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    const qint64 now = record_store::nowMs();
    QVariantMap row = subject;
    if (const auto color = normalizeOpaqueColor(row.value(QStringLiteral("color"))))
        row.insert(QStringLiteral("color"), *color);
    const auto given = record_values::tryParseInt(row.value(QStringLiteral("id")));
    // A given id may name a stored subject, which is then replaced and queued as an update;
    // otherwise a new id is made.
    const qint64 id = given ? *given : newLocalId(db, QStringLiteral("subjects"));
    row.insert(QStringLiteral("id"), id);
    // Times supplied by the caller are kept, updatedAt included; only missing or null ones are
    // filled with the current time.
    for (const QString &key : {QStringLiteral("createdAt"), QStringLiteral("updatedAt")}) {
        if (record_values::isNull(row.value(key)))
            row.insert(key, now);
    }
    // For a given id the stored remote id is looked up, so replacing a subject that came from the
    // cloud keeps its name there. A new subject is named by its own id.
    if (record_values::isNull(row.value(QStringLiteral("remoteId"))))
        row.insert(QStringLiteral("remoteId"), given ? remoteIdOf(db, QStringLiteral("subjects"), id) : QString::number(id));
    const QVariantMap before = record_store::storedRow(db, QStringLiteral("subjects"), id);
    sql::insert(db, QStringLiteral("subjects"), row, sql::Conflict::Replace);
    record_store::enqueueChange(db, QStringLiteral("subjects"), QStringLiteral("subjects"), id,
        record_values::toText(row.value(QStringLiteral("remoteId"))), before, row);
    tx.commit();
    return id;
}

void LocalDatabaseService::updateSubject(qint64 id, const QVariantMap &subject)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    QVariantMap row = subject;
    row.remove(QStringLiteral("id")); // the argument names the row
    if (const auto color = normalizeOpaqueColor(row.value(QStringLiteral("color"))))
        row.insert(QStringLiteral("color"), *color);
    row.insert(QStringLiteral("updatedAt"), record_store::nowMs());
    // A remote id in the map is taken as it is; without one the stored id is written back
    // unchanged.
    if (record_values::isNull(row.value(QStringLiteral("remoteId"))))
        row.insert(QStringLiteral("remoteId"), remoteIdOf(db, QStringLiteral("subjects"), id));
    const QVariantMap before = record_store::storedRow(db, QStringLiteral("subjects"), id);
    // A missing subject ends the method before anything is queued.
    if (before.isEmpty() || sql::update(db, QStringLiteral("subjects"), row, QStringLiteral("id = ?"), {id}) == 0)
        return;
    QVariantMap payload = row;
    payload.insert(QStringLiteral("id"), id);
    record_store::enqueueChange(db, QStringLiteral("subjects"), QStringLiteral("subjects"), id,
        record_values::toText(row.value(QStringLiteral("remoteId"))), before, payload);
    tx.commit();
}

void LocalDatabaseService::deleteSubject(qint64 id)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    // A row of this device's starting list that the account never sent here and this device
    // never sent up is no record of the account's: its deletion stays here, so that it never
    // takes the account's subject of the same id (and what the account holds under it).
    if (isSeededStartingListRow(db, id)) {
        // Only the local row goes; no outbox entry is queued on this path.
        sql::remove(db, QStringLiteral("subjects"), QStringLiteral("id = ?"), {id});
        tx.commit();
        return;
    }
    // The subject's grades and timetable cells go with it, each deleted in the cloud too. Each
    // delete names the subject it follows: a record another device moved to another subject
    // meanwhile is no record of this one, and the cloud keeps it.
    for (const QVariantMap &vote :
        sql::select(db, QStringLiteral("SELECT id, remoteId FROM votes WHERE subjectId = ?"), {id})) {
        const qint64 voteId = vote.value(QStringLiteral("id")).toLongLong();
        const QString stored = vote.value(QStringLiteral("remoteId")).toString();
        const QString remoteId = stored.isEmpty() ? QString::number(voteId) : stored;
        QVariantMap payload = deletePayload(voteId, remoteId);
        // Ties the delete to this subject, as deleteCell does for cells through its last argument.
        payload.insert(QStringLiteral("subjectId"), id);
        enqueueOutbox(db, QStringLiteral("votes"), kOutboxDelete, remoteId, payload);
    }
    // Runs after the loop, because the remote ids for the queued deletes come from these rows.
    sql::remove(db, QStringLiteral("votes"), QStringLiteral("subjectId = ?"), {id});
    for (const QVariantMap &cell : sql::select(db,
             QStringLiteral("SELECT timetableId, day, hour, remoteId FROM timetable_hours WHERE subjectId = ?"), {id}))
        deleteCell(*this, db, cell, id);
    // The subject is queued after its grades and cells, and its remote id is read while its row
    // still exists.
    const QString remoteId = remoteIdOf(db, QStringLiteral("subjects"), id);
    enqueueOutbox(db, QStringLiteral("subjects"), kOutboxDelete, remoteId, deletePayload(id, remoteId));
    sql::remove(db, QStringLiteral("subjects"), QStringLiteral("id = ?"), {id});
    tx.commit();
}

// ---- timetables --------------------------------------------------------------------------------

qint64 LocalDatabaseService::insertTimetable(const Timetable &timetable)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    const RowIdentity identity = rowIdentity(*this, db, QStringLiteral("timetables"), timetable.id);
    storeSyncedRow(*this, db, QStringLiteral("timetables"), timetable.toMap(), identity);
    tx.commit();
    return identity.id;
}

void LocalDatabaseService::insertOrUpdateTimetableHour(const TimetableHour &cell)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    QVariantMap row = cell.toMap();
    // Derived from the new cell's place; a remote id held by the cell object is not used.
    const QString remoteId = record_store::timetableCellRemoteId(cell.timetableId, cell.day, cell.hour);
    // One cell per day and hour across all timetables: a cell of another timetable in this slot is
    // replaced, so it is deleted in the cloud as well.
    const auto previous = sql::select(db, QStringLiteral("SELECT * FROM timetable_hours WHERE day = ? AND hour = ?"),
        {cell.day, cell.hour});
    QVariantMap before;
    for (const QVariantMap &old : previous) {
        const QString oldRemote = old.value(QStringLiteral("remoteId")).toString();
        const QString effective = oldRemote.isEmpty()
            ? record_store::timetableCellRemoteId(old.value(QStringLiteral("timetableId")), old.value(QStringLiteral("day")),
                  old.value(QStringLiteral("hour")))
            : oldRemote;
        // Example: the slot holds "3_1_2". Writing a cell of timetable 4 there gives "4_1_2", so
        // the old cell is deleted and the new one goes up whole. Writing timetable 3 again matches
        // the name, and the old row is kept for comparison.
        if (effective != remoteId)
            deleteCell(*this, db, old);
        else
            before = old;
    }
    row.insert(QStringLiteral("remoteId"), remoteId);
    row.insert(QStringLiteral("updatedAt"), record_store::nowMs());
    sql::insert(db, QStringLiteral("timetable_hours"), row, sql::Conflict::Replace);
    if (before.isEmpty()) {
        enqueueOutbox(db, QStringLiteral("timetable_hours"), kOutboxUpsert, remoteId, row);
    } else {
        // The same lesson stored before: only the columns this write changed go up, so a field
        // another device set meanwhile is not put back in the cloud.
        QVariantMap changed{{QStringLiteral("remoteId"), remoteId}};
        // Compares the columns of the written map with the old row. A key the old row lacks reads
        // as null, so it is sent only if it now has a value.
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const QVariant was = before.value(it.key());
            const bool same = record_values::isNull(was) ? record_values::isNull(it.value()) : was == it.value();
            if (!same)
                changed.insert(it.key(), record_values::isNull(it.value()) ? QVariant() : it.value());
        }
        enqueueOutbox(db, QStringLiteral("timetable_hours"), kOutboxUpdate, remoteId, changed);
    }
    tx.commit();
}

void LocalDatabaseService::deleteTimetableHour(int day, int hour)
{
    const QSqlDatabase db = database();
    Tx tx(db);
    // Reads the slot first so that each delete can name its record; an empty slot queues nothing.
    for (const QVariantMap &cell : sql::select(db,
             QStringLiteral("SELECT timetableId, day, hour, remoteId FROM timetable_hours WHERE day = ? AND hour = ?"),
             {day, hour}))
        deleteCell(*this, db, cell);
    tx.commit();
}

void LocalDatabaseService::deleteAllTimetables()
{
    const QSqlDatabase db = database();
    Tx tx(db);
    // Every cell needs a delete entry of its own in the outbox, so the cells are walked one by one
    // before the tables are emptied.
    for (const QVariantMap &cell :
        sql::select(db, QStringLiteral("SELECT timetableId, day, hour, remoteId FROM timetable_hours")))
        deleteCell(*this, db, cell);
    // Timetables are queued after their cells, and while their rows can still give the remote ids.
    for (const QVariantMap &timetable : sql::select(db, QStringLiteral("SELECT id, remoteId FROM timetables"))) {
        const qint64 id = timetable.value(QStringLiteral("id")).toLongLong();
        const QString stored = timetable.value(QStringLiteral("remoteId")).toString();
        const QString remoteId = stored.isEmpty() ? QString::number(id) : stored;
        enqueueOutbox(db, QStringLiteral("timetables"), kOutboxDelete, remoteId, deletePayload(id, remoteId));
    }
    // With a WHERE clause, so SQLite deletes row by row and the change notice names the tables.
    sql::exec(db, QStringLiteral("DELETE FROM timetable_hours WHERE 1"));
    sql::exec(db, QStringLiteral("DELETE FROM timetables WHERE 1"));
    tx.commit();
}
