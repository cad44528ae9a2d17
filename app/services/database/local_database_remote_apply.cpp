// Applies of documents that the sync engine received from the cloud. The document replaces the
// local row of the same record; nothing is written to the outbox, so the change is not sent back.
// A record whose outbox still holds local changes keeps the columns those changes set and takes
// the document's values for the others; a waiting local delete leaves the record alone.
//
// A record is found by its remote id first (a row stored without one is found by its id), then by
// the document's id when that id is free; a document that names neither gets a new local id. A
// document with a missing or wrongly typed field is skipped whole with a log line.
#include "services/database/local_database_service.h"

#include "classes/event_link.h"
#include "services/attachments/attachment_rules.h"
#include "models/cloud_timestamp.h"
#include "services/database/record_store_support.h"
#include "utils/value_readers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace {

// A document that cannot become a row; carries the reason for the log line.
class UnusableDocument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void unusable(const QString &key, const char *expected)
{
    throw UnusableDocument(QStringLiteral("campo \"%1\": atteso %2").arg(key, QLatin1String(expected)).toStdString());
}

QVariant field(const QVariantMap &doc, const QString &key)
{
    const QVariant v = doc.value(key);
    return record_values::isNull(v) ? QVariant() : v;
}

// An integer, or a floating-point number without fraction (numbers may travel as doubles).
std::optional<qint64> intField(const QVariantMap &doc, const QString &key, bool required = false)
{
    const QVariant v = field(doc, key);
    if (!v.isValid()) {
        if (required)
            unusable(key, "un intero");
        return std::nullopt;
    }
    if (record_values::isInteger(v))
        return v.toLongLong();
    if (record_values::isFloating(v)) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
    }
    unusable(key, "un intero");
}

// An id (of the record or of one it names) within the range of record ids.
std::optional<qint64> idField(const QVariantMap &doc, const QString &key, bool required = false)
{
    const std::optional<qint64> id = intField(doc, key, required);
    if (id && !record_values::isRecordId(*id))
        unusable(key, "un id valido");
    return id;
}

// A date in milliseconds within the range of record times.
std::optional<qint64> dateField(const QVariantMap &doc, const QString &key, bool required = false)
{
    const std::optional<qint64> ms = intField(doc, key, required);
    if (ms && !record_values::isRecordTime(*ms))
        unusable(key, "una data valida");
    return ms;
}

std::optional<double> numberField(const QVariantMap &doc, const QString &key, bool required = false)
{
    const QVariant v = field(doc, key);
    if (!v.isValid()) {
        if (required)
            unusable(key, "un numero");
        return std::nullopt;
    }
    if (!record_values::isNumber(v) || !std::isfinite(v.toDouble()))
        unusable(key, "un numero");
    return v.toDouble();
}

std::optional<QString> textField(const QVariantMap &doc, const QString &key, bool required = false)
{
    const QVariant v = field(doc, key);
    if (!v.isValid()) {
        if (required)
            unusable(key, "un testo");
        return std::nullopt;
    }
    if (!record_values::isText(v))
        unusable(key, "un testo");
    return v.toString();
}

// A 0/1 column: an integer as it is, a flag as 1 or 0; absent stays absent.
std::optional<qint64> flagField(const QVariantMap &doc, const QString &key)
{
    const QVariant v = field(doc, key);
    if (!v.isValid())
        return std::nullopt;
    if (record_values::isBool(v))
        return v.toBool() ? 1 : 0;
    return intField(doc, key);
}

// Milliseconds of an integer or a cloud timestamp; anything else reads as absent. A time outside
// the range of record times makes the document unusable.
std::optional<qint64> timestampToMs(const QVariantMap &doc, const QString &key)
{
    const QVariant v = doc.value(key);
    std::optional<qint64> ms;
    if (record_values::isNull(v))
        return std::nullopt;
    if (record_values::isInteger(v))
        ms = v.toLongLong();
    else if (v.metaType() == QMetaType::fromType<CloudTimestamp>())
        ms = v.value<CloudTimestamp>().millisecondsSinceEpoch();
    if (ms && !record_values::isRecordTime(*ms))
        unusable(key, "una data valida");
    return ms;
}

// The length of a session in minutes: at most a year.
std::optional<qint64> durationField(const QVariantMap &doc)
{
    const QString key = QStringLiteral("duration");
    const std::optional<qint64> minutes = intField(doc, key);
    if (minutes && (*minutes < 0 || *minutes > 366 * 24 * 60))
        unusable(key, "una durata valida");
    return minutes;
}

// Grade weight in tenths: a fraction rounds half away from zero, a text is parsed; 1 or less is 10.
std::optional<qint64> voteWeight(const QVariantMap &doc)
{
    const QVariant v = field(doc, QStringLiteral("weight"));
    std::optional<qint64> weight;
    if (!v.isValid())
        return std::nullopt;
    if (record_values::isInteger(v)) {
        weight = v.toLongLong();
    } else if (record_values::isFloating(v)) {
        if (!std::isfinite(v.toDouble()) || std::fabs(v.toDouble()) > 9.0e15)
            unusable(QStringLiteral("weight"), "un numero");
        weight = std::llround(v.toDouble());
    } else if (record_values::isText(v)) {
        weight = record_values::tryParseInt(v.toString());
    } else {
        unusable(QStringLiteral("weight"), "un numero");
    }
    if (weight && *weight <= 1)
        weight = 10;
    return weight;
}

// The document's cloud identity: "remoteId", else "id", as text. It is stored as sent and later
// names the document that the record's local changes go to, so it must be a document id exactly:
// a text that is no single path segment, or a number that is not whole (or too large to be
// exact), makes the document unusable rather than be stored as some other id.
std::optional<QString> remoteIdOf(const QVariantMap &doc)
{
    for (const QString &key : {QStringLiteral("remoteId"), QStringLiteral("id")}) {
        const QVariant v = field(doc, key);
        if (!v.isValid())
            continue;
        QString text;
        if (record_values::isFloating(v))
            text = QString::number(*intField(doc, key));
        else if (record_values::isText(v) || record_values::isInteger(v))
            text = record_values::toText(v);
        else
            unusable(key, "un testo");
        if (text.trimmed().isEmpty())
            continue;
        if (!record_values::isDocumentId(text))
            unusable(key, "un id di documento");
        return text;
    }
    return std::nullopt;
}

// The local key of the record: its row by remote id (or, for a row stored without remote id, by
// id); else the document's id when no other record holds it; else a new id. `stored` tells
// whether a row of the record is already there. With an entity type, a local change of the record
// still waiting in the outbox is looked up too and, when there is one, no key is chosen
// (`pending`). The lookups run as one statement: a large download asks them for every document.
// A new id is not drawn here: `id` stays empty and the caller draws one once it keeps the document.
struct LocalKey {
    std::optional<qint64> id;
    bool stored = false;
    bool pending = false;
};

LocalKey lookUpLocalKey(const QSqlDatabase &db, const QString &table, const QString &remoteId,
    std::optional<qint64> documentId, const QString &entityType = QString())
{
    const QString t = sql::identifier(table);
    const std::optional<qint64> number = record_values::tryParseInt(remoteId);
    const auto found = sql::select(db,
        QStringLiteral("SELECT (SELECT id FROM %1 WHERE remoteId = ? LIMIT 1) AS byRemote, "
                       "(SELECT id FROM %1 WHERE id = ? AND (remoteId IS NULL OR remoteId = '') LIMIT 1) AS byId, "
                       "EXISTS (SELECT 1 FROM %1 WHERE id = ?) AS taken, "
                       "EXISTS (SELECT 1 FROM sync_outbox WHERE entityType = ? AND remoteId = ?) AS pending")
            .arg(t),
        {remoteId, number ? QVariant(*number) : QVariant(), documentId ? QVariant(*documentId) : QVariant(),
            entityType.isEmpty() ? QVariant() : QVariant(entityType), remoteId});
    const QVariantMap &row = found.first();
    const bool pending = row.value(QStringLiteral("pending")).toLongLong() != 0;
    if (const QVariant byRemote = row.value(QStringLiteral("byRemote")); !record_values::isNull(byRemote))
        return {byRemote.toLongLong(), true, pending};
    if (number && !record_values::isNull(row.value(QStringLiteral("byId"))))
        return {*number, true, pending};
    if (pending)
        return {std::nullopt, false, true};
    if (documentId && row.value(QStringLiteral("taken")).toLongLong() == 0)
        return {*documentId, false, false};
    return {};
}

// The columns of a stored record that its local changes still waiting in the outbox have set: the
// record keeps its own values there and takes the document's everywhere else. None when the record
// cannot take the document at all: a local delete is waiting, or there is no stored row.
std::optional<QStringList> locallyChangedColumns(const QSqlDatabase &db, const QString &table,
    const QString &entityType, const QString &remoteId, const LocalKey &key)
{
    if (!key.stored || !key.id)
        return std::nullopt;
    QSet<QString> fields;
    for (const QVariantMap &change : sql::select(db,
             QStringLiteral("SELECT action, payload FROM sync_outbox WHERE entityType = ? AND remoteId = ?"),
             {entityType, remoteId})) {
        const QString action = change.value(QStringLiteral("action")).toString();
        if (action != QLatin1String("upsert") && action != QLatin1String("update"))
            return std::nullopt;
        const QJsonObject payload = QJsonDocument::fromJson(change.value(QStringLiteral("payload")).toString().toUtf8()).object();
        for (auto it = payload.constBegin(); it != payload.constEnd(); ++it)
            fields.insert(it.key());
    }
    QStringList columns;
    for (const QVariantMap &column : sql::select(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table})) {
        const QString name = column.value(QStringLiteral("name")).toString();
        if (fields.contains(name) && name != QLatin1String("id") && name != QLatin1String("remoteId"))
            columns.append(name);
    }
    return columns;
}

// Puts back the stored values of `columns` after the document's row was written over them.
void restoreColumns(const QSqlDatabase &db, const QString &table, qint64 id, const QVariantMap &kept)
{
    if (kept.isEmpty())
        return;
    QVariantMap values = kept;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (record_values::isNull(it.value()))
            it.value() = QVariant();
    }
    sql::update(db, table, values, QStringLiteral("id = ?"), {id});
}

// Sets what the record's waiting local changes send for each of `values` to that value: where a
// change sends the column, it now sends the value; where none does and the document holds another
// value, the latest change sends it too. The cloud then ends with the row this device holds.
void alignPendingChanges(const QSqlDatabase &db, const QString &entityType, const QString &remoteId,
    const QVariantMap &values, const QVariantMap &doc)
{
    const QList<QVariantMap> changes = sql::select(db,
        QStringLiteral("SELECT id, payload FROM sync_outbox WHERE entityType = ? AND remoteId = ? ORDER BY id"),
        {entityType, remoteId});
    if (changes.isEmpty())
        return;
    QList<QJsonObject> payloads;
    QList<bool> edited;
    QSet<QString> sent;
    for (const QVariantMap &change : changes) {
        QJsonObject payload = QJsonDocument::fromJson(change.value(QStringLiteral("payload")).toString().toUtf8()).object();
        bool changed = false;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!payload.contains(it.key()))
                continue;
            sent.insert(it.key());
            const QJsonValue value = QJsonValue::fromVariant(it.value());
            if (payload.value(it.key()) != value) {
                payload.insert(it.key(), value);
                changed = true;
            }
        }
        payloads.append(payload);
        edited.append(changed);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const std::optional<qint64> value = record_values::isNull(it.value()) ? std::nullopt
                                                                               : std::optional(it.value().toLongLong());
        if (sent.contains(it.key()) || record_values::wholeNumber(doc.value(it.key())) == value)
            continue;
        payloads.last().insert(it.key(), QJsonValue::fromVariant(it.value()));
        edited.last() = true;
    }
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (!edited.at(i))
            continue;
        sql::exec(db, QStringLiteral("UPDATE sync_outbox SET payload = ? WHERE id = ?"),
            {QString::fromUtf8(QJsonDocument(payloads.at(i)).toJson(QJsonDocument::Compact)),
                changes.at(i).value(QStringLiteral("id"))});
    }
}

// The archived period the row names when it covers the day of dateMs.
std::optional<qint64> archivedPeriodHolding(const QSqlDatabase &db, const QString &table, qint64 id, qint64 dateMs)
{
    const QDate day = record_values::localFromMs(dateMs).date();
    const auto period = sql::scalar(db,
        QStringLiteral("SELECT p.id FROM %1 t JOIN scholastic_periods p ON p.id = t.periodId "
                       "WHERE t.id = ? AND p.archived = 1 AND p.\"from\" < ? AND p.\"to\" >= ?")
            .arg(sql::identifier(table)),
        {id, QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch(), QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch()});
    return period ? record_values::wholeNumber(*period) : std::nullopt;
}

// A merged row takes some columns from the local change and the rest from the document, so a
// column that follows from others is worked out again from the merged row rather than taken from
// either side: the period of a dated grade or event from its date (the local change may have set
// the period and the document moved the date, or the other way round), and an event's attachment
// flag from its live attachments. Where no period here is found for a date that came with the
// document, the period is the document's: the other device chose it for that date (from a period
// that may not have come down yet), while the stored one was worked out from the record's earlier
// date. The waiting local changes then send the same values.
void rederiveMergedColumns(const QSqlDatabase &db, const QString &table, const QString &entityType,
    const QString &remoteId, qint64 id, const QVariantMap &kept, const QVariantMap &doc)
{
    const bool isEvent = table == QLatin1String("diary");
    if (!isEvent && table != QLatin1String("votes"))
        return;
    QVariantMap derived;
    if (kept.contains(QStringLiteral("date")) || kept.contains(QStringLiteral("periodId"))) {
        const std::optional<QVariant> date = sql::scalar(db,
            QStringLiteral("SELECT date FROM %1 WHERE id = ?").arg(sql::identifier(table)), {id});
        const std::optional<qint64> dateMs = date ? record_values::wholeNumber(*date) : std::nullopt;
        if (dateMs && record_values::isRecordTime(*dateMs)) {
            // The covering active period; else an archived period of the record's that covers its
            // day keeps it (a past year's record moved out of a deleted period); else an event
            // takes the nearest period, as a local save does, and a grade none.
            std::optional<qint64> period = LocalDatabaseService::getPeriodIdForDateMs(*dateMs, db);
            if (!period)
                period = archivedPeriodHolding(db, table, id, *dateMs);
            if (!period && isEvent)
                period = LocalDatabaseService::getNearestPeriodIdForDateMs(*dateMs, db);
            if (period)
                derived.insert(QStringLiteral("periodId"), *period);
        }
        // None found: a date kept from the local change keeps the period that change gave it; a
        // date from the document takes the document's period.
        if (!derived.contains(QStringLiteral("periodId")) && !kept.contains(QStringLiteral("date")))
            derived.insert(QStringLiteral("periodId"), record_values::nullable(idField(doc, QStringLiteral("periodId"))));
    }
    if (isEvent && kept.contains(QStringLiteral("hasAttachments")))
        derived.insert(QStringLiteral("hasAttachments"), record_store::hasLiveAttachments(db, remoteId));
    if (derived.isEmpty())
        return;
    sql::update(db, table, derived, QStringLiteral("id = ?"), {id});
    alignPendingChanges(db, entityType, remoteId, derived, doc);
}

qint64 localIdFor(LocalDatabaseService &service, const QSqlDatabase &db, const QString &table, const QString &remoteId,
    std::optional<qint64> documentId)
{
    const LocalKey key = lookUpLocalKey(db, table, remoteId, documentId);
    return key.id ? *key.id : service.newLocalId(db, table);
}

void dropNulls(QVariantMap &row)
{
    for (auto it = row.begin(); it != row.end();) {
        if (record_values::isNull(it.value()))
            it = row.erase(it);
        else
            ++it;
    }
}

// The shared path of the upserts: identity, pending-change check, replace, in one transaction.
// `build` turns the document into the row's values (without id and remoteId) and may throw
// UnusableDocument; `write` stores them under the record's local key and remote id.
template <typename Build, typename Write>
bool applyDocument(LocalDatabaseService &service, const QSqlDatabase &db, const QString &table,
    const QString &entityType, const QVariantMap &doc, Build build, Write write)
{
    try {
        const std::optional<QString> remoteId = remoteIdOf(doc);
        if (!remoteId)
            throw UnusableDocument("manca l'identificativo");
        auto row = build();
        // The document's only write is the one statement below, which SQLite applies whole or
        // not at all; the transaction keeps the checks and that write together when the caller
        // holds none. Inside the caller's transaction (a slice of a large apply) a savepoint of
        // its own per document would only copy every page the row touches once more.
        std::optional<Tx> tx;
        if (Tx::depth(db) == 0)
            tx.emplace(db);
        // A wrongly typed id makes the document unusable, unless a local change wins anyway.
        std::optional<qint64> documentId;
        std::optional<UnusableDocument> badId;
        try {
            documentId = idField(doc, QStringLiteral("id"));
        } catch (const UnusableDocument &e) {
            badId = e;
        }
        LocalKey key = lookUpLocalKey(db, table, *remoteId, documentId, entityType);
        // A local change of the record still waiting to go up is newer than the document for the
        // fields it set, and only for those: the document's other fields are taken here as they
        // are in the cloud, where that change will merge into them.
        QVariantMap kept;
        if (key.pending) {
            // A record a set-up made from this device's defaults yields to the account's copy:
            // its create is dropped and holds no field against the document.
            sql::remove(db, QStringLiteral("sync_outbox"),
                QStringLiteral("entityType = ? AND remoteId = ? AND ") + LocalDatabaseService::yieldingChangeCondition({}),
                {entityType, *remoteId});
            const std::optional<QStringList> columns = badId ? std::nullopt
                                                             : locallyChangedColumns(db, table, entityType, *remoteId, key);
            if (!columns) {
                qCDebug(lcDb).noquote() << "Modifica locale in attesa, documento remoto ignorato: " + entityType + " "
                        + *remoteId;
                return false;
            }
            if (!columns->isEmpty()) {
                QStringList quoted;
                for (const QString &column : *columns)
                    quoted.append(sql::identifier(column));
                const auto stored = sql::select(db,
                    QStringLiteral("SELECT %1 FROM %2 WHERE id = ? LIMIT 1").arg(quoted.join(QStringLiteral(", ")), sql::identifier(table)),
                    {*key.id});
                if (!stored.isEmpty())
                    kept = stored.first();
            }
        }
        if (badId)
            throw *badId;
        if (!key.id)
            key.id = service.newLocalId(db, table);
        write(db, key, *remoteId, row);
        restoreColumns(db, table, *key.id, kept);
        if (!kept.isEmpty())
            rederiveMergedColumns(db, table, entityType, *remoteId, *key.id, kept, doc);
        if (tx)
            tx->commit();
        return true;
    } catch (const UnusableDocument &e) {
        qCWarning(lcDb).noquote() << "Documento remoto non valido (" + entityType + "): " + QString::fromUtf8(e.what());
        return false;
    }
}

// The write of a row given as a map: its absent and null columns take the table's defaults.
auto writeRow(const QString &table)
{
    return [table](const QSqlDatabase &db, const LocalKey &key, const QString &remoteId, QVariantMap &row) {
        row.insert(QStringLiteral("id"), *key.id);
        row.insert(QStringLiteral("remoteId"), remoteId);
        dropNulls(row);
        sql::insert(db, table, row, sql::Conflict::Replace);
    };
}

void deleteByRemoteId(const QSqlDatabase &db, const QString &table, const QString &remoteId)
{
    // A row stored without remote id is named by its id as text; a row with another remote id is
    // another record and stays.
    const auto number = LocalDatabaseService::idNamedBy(remoteId);
    sql::remove(db, table,
        QStringLiteral("remoteId = ? OR ((remoteId IS NULL OR remoteId = '') AND id = ?)"),
        {remoteId, number ? QVariant(*number) : QVariant()});
}

// A pulled event's values, in the order of the columns of kPulledEventColumns. A whole year of events
// comes down on a new device, so an event is stored through one fixed statement rather than a
// row map and an insert composed for it.
enum EventColumn {
    EventDate,
    EventCategory,
    EventSubjectId,
    EventPeriodId,
    EventNotes,
    EventLocalNotification,
    EventTitle,
    EventReminder,
    EventReactions,
    EventOrganizer,
    EventLinks,
    EventLinkedEventId,
    EventNotificationTime,
    EventDuration,
    EventUpdatedAt,
    EventHasTutorAiDocuments,
    EventDone,
    EventScheduled,
    EventImportant,
    EventHasAttachments,
    EventId,
    EventRemoteId,
    EventColumnCount
};

const QString kPulledEventColumns = QStringLiteral(
    " INTO diary (date, category, subjectId, periodId, notes, localNotification, title, reminder, reactions, "
    "organizer, links, linkedEventId, notificationTime, duration, updatedAt, hasTutorAiDocuments, done, scheduled, "
    "important, hasAttachments, id, remoteId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// A record already stored replaces its row. A new one takes an id that no row holds (looked up in
// the same transaction), so a plain insert stores it the same way, and SQLite makes it cheaper.
const QString kReplacePulledEvent = QStringLiteral("INSERT OR REPLACE") + kPulledEventColumns;
const QString kInsertPulledEvent = QStringLiteral("INSERT") + kPulledEventColumns;

// A value of the row, NULL for an absent or null one (NULL is the column's default).
QVariant orNull(QVariant value)
{
    return record_values::isNull(value) ? QVariant() : value;
}

} // namespace

bool LocalDatabaseService::upsertVoteFromRemote(const QSqlDatabase &db, const QVariantMap &doc)
{
    return applyDocument(*this, db, QStringLiteral("votes"), QStringLiteral("votes"), doc,
        [&] {
            const QVariant counts = field(doc, QStringLiteral("countsInAverage"));
            const qint64 countsInAverage = record_values::isBool(counts) ? (counts.toBool() ? 1 : 0)
                : record_values::isInteger(counts)                       ? counts.toLongLong()
                                                                         : 1;
            return QVariantMap{
                {QStringLiteral("subjectId"), *idField(doc, QStringLiteral("subjectId"), true)},
                {QStringLiteral("category"), *textField(doc, QStringLiteral("category"), true)},
                {QStringLiteral("vote"), *numberField(doc, QStringLiteral("vote"), true)},
                {QStringLiteral("date"), *dateField(doc, QStringLiteral("date"), true)},
                {QStringLiteral("periodId"), record_values::nullable(idField(doc, QStringLiteral("periodId")))},
                {QStringLiteral("notes"), record_values::nullable(textField(doc, QStringLiteral("notes")))},
                {QStringLiteral("weight"), record_values::nullable(voteWeight(doc))},
                {QStringLiteral("countsInAverage"), countsInAverage},
                {QStringLiteral("updatedAt"), record_values::nullable(timestampToMs(doc, QStringLiteral("updatedAt")))},
            };
        },
        writeRow(QStringLiteral("votes")));
}

bool LocalDatabaseService::upsertEventFromRemote(const QSqlDatabase &db, const QVariantMap &doc)
{
    return applyDocument(*this, db, QStringLiteral("diary"), QStringLiteral("events"), doc,
        [&] {
            QVariant links;
            const QVariant rawLinks = field(doc, QStringLiteral("links"));
            if (record_values::isText(rawLinks)) {
                links = rawLinks.toString();
            } else if (rawLinks.isValid()) {
                if (!record_values::isList(rawLinks))
                    unusable(QStringLiteral("links"), "una lista");
                links = record_values::nullable(EventLink::encodeList(EventLink::decodeList(rawLinks)));
            }
            // Read in the order the fields were always checked in, so that a document with more
            // than one bad field is reported for the same one.
            QVariantList row(EventColumnCount);
            row[EventDate] = *dateField(doc, QStringLiteral("date"), true);
            row[EventCategory] = *textField(doc, QStringLiteral("category"), true);
            row[EventSubjectId] = record_values::nullable(idField(doc, QStringLiteral("subjectId")));
            row[EventPeriodId] = record_values::nullable(idField(doc, QStringLiteral("periodId")));
            row[EventNotes] = record_values::nullable(textField(doc, QStringLiteral("notes")));
            row[EventLocalNotification] = record_values::nullable(timestampToMs(doc, QStringLiteral("localNotification")));
            row[EventTitle] = record_values::nullable(textField(doc, QStringLiteral("title")));
            row[EventReminder] = record_values::nullable(textField(doc, QStringLiteral("reminder")));
            row[EventReactions] = record_values::nullable(textField(doc, QStringLiteral("reactions")));
            row[EventOrganizer] = record_values::nullable(intField(doc, QStringLiteral("organizer")));
            row[EventLinks] = orNull(links);
            row[EventLinkedEventId] = record_values::nullable(textField(doc, QStringLiteral("linkedEventId")));
            row[EventNotificationTime] = record_values::nullable(textField(doc, QStringLiteral("notificationTime")));
            row[EventDuration] = record_values::nullable(durationField(doc));
            row[EventUpdatedAt] = record_values::nullable(timestampToMs(doc, QStringLiteral("updatedAt")));
            // An absent flag is stored as the column's default, 0.
            row[EventHasTutorAiDocuments] = flagField(doc, QStringLiteral("hasTutorAiDocuments")).value_or(0);
            row[EventDone] = flagField(doc, QStringLiteral("done")).value_or(0);
            row[EventScheduled] = flagField(doc, QStringLiteral("scheduled")).value_or(0);
            row[EventImportant] = flagField(doc, QStringLiteral("important")).value_or(0);
            return row;
        },
        [](const QSqlDatabase &db, const LocalKey &key, const QString &remoteId, QVariantList &row) {
            // A document without the study-plan fields keeps the stored ones; the attachment flag
            // follows the event's live attachments.
            if (key.stored
                && (record_values::isNull(row.at(EventLinkedEventId))
                    || record_values::isNull(row.at(EventNotificationTime))
                    || record_values::isNull(row.at(EventDuration)))) {
                const auto stored = sql::select(db,
                    QStringLiteral("SELECT linkedEventId, notificationTime, duration FROM diary WHERE id = ? LIMIT 1"),
                    {*key.id});
                if (!stored.isEmpty()) {
                    const QVariantMap &was = stored.first();
                    for (const auto &[column, name] : {std::pair{EventLinkedEventId, QStringLiteral("linkedEventId")},
                             std::pair{EventNotificationTime, QStringLiteral("notificationTime")},
                             std::pair{EventDuration, QStringLiteral("duration")}}) {
                        if (record_values::isNull(row.at(column)))
                            row[column] = orNull(was.value(name));
                    }
                }
            }
            row[EventHasAttachments] = record_store::hasLiveAttachments(db, remoteId);
            row[EventId] = *key.id;
            row[EventRemoteId] = remoteId;
            sql::execute(db, key.stored ? kReplacePulledEvent : kInsertPulledEvent, row);
        });
}

// Another device changed the period's days: what this device holds in it on a day it no longer
// holds moves on, in the same transaction, as a change of its days here moves it, and that move
// goes up.
bool LocalDatabaseService::upsertPeriodFromRemote(const QSqlDatabase &db, const QVariantMap &doc)
{
    std::optional<Tx> tx;
    if (Tx::depth(db) == 0)
        tx.emplace(db);
    const std::optional<QString> remoteId = remoteIdOf(doc);
    const QList<QVariantMap> before = remoteId
        ? sql::select(db, QStringLiteral("SELECT id, \"from\", \"to\" FROM scholastic_periods WHERE remoteId = ? LIMIT 1"), {*remoteId})
        : QList<QVariantMap>();
    const bool applied = applyPeriodDocument(db, doc);
    if (applied && !before.isEmpty()) {
        const std::optional<qint64> id = record_values::wholeNumber(before.first().value(QStringLiteral("id")));
        const std::optional<qint64> from = record_values::wholeNumber(before.first().value(QStringLiteral("from")));
        const std::optional<qint64> to = record_values::wholeNumber(before.first().value(QStringLiteral("to")));
        if (id && from && to)
            moveRecordsOffLeftDays(db, *id, record_values::localFromMs(*from).date(), record_values::localFromMs(*to).date());
    }
    if (tx)
        tx->commit();
    return applied;
}

bool LocalDatabaseService::applyPeriodDocument(const QSqlDatabase &db, const QVariantMap &doc)
{
    return applyDocument(*this, db, QStringLiteral("scholastic_periods"), QStringLiteral("periods"), doc,
        [&] {
            auto gradeSystem = textField(doc, QStringLiteral("grade_system"));
            if (!gradeSystem)
                gradeSystem = textField(doc, QStringLiteral("gradeSystem"));
            const QVariant name = record_values::nullable(textField(doc, QStringLiteral("name")));
            const qint64 from = *dateField(doc, QStringLiteral("from"), true);
            const qint64 to = *dateField(doc, QStringLiteral("to"), true);
            // A period that ends before it starts covers no day: no date would find it, yet it
            // would count as a past term and take the records nearest to it.
            if (to < from)
                unusable(QStringLiteral("to"), "una data non prima di \"from\"");
            return QVariantMap{
                {QStringLiteral("name"), name},
                {QStringLiteral("from"), from},
                {QStringLiteral("to"), to},
                {QStringLiteral("archived"), record_values::nullable(flagField(doc, QStringLiteral("archived")))},
                {QStringLiteral("grade_system"), record_values::nullable(gradeSystem)},
                {QStringLiteral("updatedAt"), record_values::nullable(timestampToMs(doc, QStringLiteral("updatedAt")))},
            };
        },
        writeRow(QStringLiteral("scholastic_periods")));
}

bool LocalDatabaseService::upsertTimetableFromRemote(const QSqlDatabase &db, const QVariantMap &doc)
{
    return applyDocument(*this, db, QStringLiteral("timetables"), QStringLiteral("timetables"), doc,
        [&] {
            return QVariantMap{
                {QStringLiteral("title"), record_values::nullable(textField(doc, QStringLiteral("title")))},
                {QStringLiteral("active"), record_values::nullable(flagField(doc, QStringLiteral("active")))},
                {QStringLiteral("updatedAt"), record_values::nullable(timestampToMs(doc, QStringLiteral("updatedAt")))},
            };
        },
        writeRow(QStringLiteral("timetables")));
}

bool LocalDatabaseService::upsertSubjectFromRemote(const QSqlDatabase &db, const QVariantMap &doc)
{
    return applyDocument(*this, db, QStringLiteral("subjects"), QStringLiteral("subjects"), doc,
        [&] {
            const auto color = normalizeOpaqueColor(field(doc, QStringLiteral("color")));
            if (!color)
                unusable(QStringLiteral("color"), "un colore");
            // A time that is neither milliseconds nor a cloud timestamp is kept when it is a number or text.
            const auto time = [&](const QString &key) {
                const QVariant v = field(doc, key);
                if (const auto ms = timestampToMs(doc, key))
                    return QVariant(*ms);
                return record_values::isText(v) || record_values::isNumber(v) ? v : QVariant();
            };
            return QVariantMap{
                {QStringLiteral("subject"), *textField(doc, QStringLiteral("subject"), true)},
                {QStringLiteral("color"), *color},
                {QStringLiteral("weight"), record_values::nullable(intField(doc, QStringLiteral("weight")))},
                {QStringLiteral("iconName"), record_values::nullable(textField(doc, QStringLiteral("iconName")))},
                {QStringLiteral("createdAt"), time(QStringLiteral("createdAt"))},
                {QStringLiteral("updatedAt"), time(QStringLiteral("updatedAt"))},
            };
        },
        writeRow(QStringLiteral("subjects")));
}

bool LocalDatabaseService::upsertAttachmentFromRemote(const QSqlDatabase &db, const QVariantMap &doc)
{
    try {
        const auto remoteId = textField(doc, QStringLiteral("remoteId"));
        if (!remoteId || !record_values::isDocumentId(*remoteId))
            unusable(QStringLiteral("remoteId"), "un id di documento");
        const auto textOr = [&](const QString &key, const QString &fallback) {
            return textField(doc, key).value_or(fallback);
        };
        const auto size = numberField(doc, QStringLiteral("sizeBytes"));
        QVariantMap row{
            {QStringLiteral("eventRemoteId"), textOr(QStringLiteral("eventRemoteId"), QStringLiteral(""))},
            {QStringLiteral("fileName"), textOr(QStringLiteral("fileName"), QStringLiteral(""))},
            {QStringLiteral("relativePath"), textOr(QStringLiteral("relativePath"), QStringLiteral(""))},
            {QStringLiteral("mimeType"), textOr(QStringLiteral("mimeType"), QStringLiteral("application/octet-stream"))},
            {QStringLiteral("sizeBytes"), size ? qint64(std::trunc(*size)) : qint64(0)},
            {QStringLiteral("storagePath"), record_values::nullable(textField(doc, QStringLiteral("storagePath")))},
            {QStringLiteral("remoteId"), *remoteId},
            {QStringLiteral("createdAt"), record_values::nullable(timestampToMs(doc, QStringLiteral("createdAt")))},
            {QStringLiteral("updatedAt"), record_values::nullable(timestampToMs(doc, QStringLiteral("updatedAt")))},
            {QStringLiteral("deletedAt"), record_values::nullable(timestampToMs(doc, QStringLiteral("deletedAt")))},
        };
        const QString eventRemoteId = row.value(QStringLiteral("eventRemoteId")).toString();
        const QString relativePath = row.value(QStringLiteral("relativePath")).toString();
        // A record names a file of its own event's folder, of an accepted type; no other file of
        // the device is ever fetched, opened or deleted for it.
        if (!isOwnAttachmentPath(eventRemoteId, relativePath))
            throw UnusableDocument("relativePath non è {eventRemoteId}/{file} con un'estensione ammessa");
        Tx tx(db);
        if (LocalDatabaseService::hasChangeWaiting(db, QStringLiteral("attachments"), *remoteId)) {
            qCDebug(lcDb).noquote() << "Modifica locale in attesa, documento remoto ignorato: attachments " + *remoteId;
            return false;
        }
        // Nor a file that another record of the device holds.
        if (sql::scalar(db,
                QStringLiteral("SELECT 1 FROM event_attachments WHERE relativePath = ? AND remoteId IS NOT ? "
                               "AND deletedAt IS NULL LIMIT 1"),
                {relativePath, *remoteId}))
            throw UnusableDocument("relativePath di un altro allegato");
        std::optional<qint64> documentId = record_values::tryParseInt(*remoteId);
        if (documentId && !record_values::isRecordId(*documentId))
            documentId.reset();
        row.insert(QStringLiteral("id"), localIdFor(*this, db, QStringLiteral("event_attachments"), *remoteId, documentId));
        sql::insert(db, QStringLiteral("event_attachments"), row, sql::Conflict::Replace);
        record_store::updateEventAttachmentsFlag(db, eventRemoteId);
        tx.commit();
        return true;
    } catch (const UnusableDocument &e) {
        qCWarning(lcDb).noquote() << "Documento remoto non valido (attachments): " + QString::fromUtf8(e.what());
        return false;
    }
}

void LocalDatabaseService::deleteVoteFromRemote(const QSqlDatabase &db, const QString &remoteId)
{
    deleteByRemoteId(db, QStringLiteral("votes"), remoteId);
}

void LocalDatabaseService::deleteEventFromRemote(const QSqlDatabase &db, const QString &remoteId)
{
    deleteByRemoteId(db, QStringLiteral("diary"), remoteId);
}

// Another device deleted the period: what this device holds in it moves on, as a delete here
// moves it, and that move goes up, so the records reach every device and a restore (events and
// grades are pulled by their period).
void LocalDatabaseService::deletePeriodFromRemote(const QSqlDatabase &db, const QString &remoteId)
{
    Tx tx(db);
    // The period the tombstone names as stored, as deleteByRemoteId finds it: another text of
    // the same number ("+12", "012") names no period, and its records stay where they are.
    const auto number = idNamedBy(remoteId);
    const QList<QVariantMap> rows = sql::select(db,
        QStringLiteral("SELECT id, IFNULL(archived, 0) AS archived FROM scholastic_periods "
                       "WHERE remoteId = ? OR ((remoteId IS NULL OR remoteId = '') AND id = ?)"),
        {remoteId, number ? QVariant(*number) : QVariant()});
    deleteByRemoteId(db, QStringLiteral("scholastic_periods"), remoteId);
    for (const QVariantMap &row : rows) {
        if (const auto id = record_values::tryParseInt(row.value(QStringLiteral("id"))))
            movePeriodRecords(db, *id, row.value(QStringLiteral("archived")).toLongLong() != 0);
    }
    // Gone here before (deleted here, or its deletion taken earlier): records that came down in
    // it since, written there by a device that had not seen the deletion, move on all the same.
    if (rows.isEmpty() && number
        && !sql::scalar(db, QStringLiteral("SELECT 1 FROM scholastic_periods WHERE id = ? LIMIT 1"), {*number}))
        movePeriodRecords(db, *number);
    tx.commit();
}

void LocalDatabaseService::deleteTimetableFromRemote(const QSqlDatabase &db, const QString &remoteId)
{
    deleteByRemoteId(db, QStringLiteral("timetables"), remoteId);
}

void LocalDatabaseService::deleteSubjectFromRemote(const QSqlDatabase &db, const QString &remoteId)
{
    deleteByRemoteId(db, QStringLiteral("subjects"), remoteId);
}

void LocalDatabaseService::deleteAttachmentFromRemote(const QSqlDatabase &db, const QString &remoteId)
{
    Tx tx(db);
    const auto rows = sql::select(db,
        QStringLiteral("SELECT eventRemoteId, relativePath FROM event_attachments WHERE remoteId = ?"), {remoteId});
    sql::remove(db, QStringLiteral("event_attachments"), QStringLiteral("remoteId = ?"), {remoteId});
    const QString eventRemoteId = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("eventRemoteId")).toString();
    if (!eventRemoteId.isEmpty())
        record_store::updateEventAttachmentsFlag(db, eventRemoteId);
    // A file that a live record still names stays: it is that record's (its only copy, maybe).
    QStringList unnamed;
    for (const QVariantMap &row : rows) {
        const QString relativePath = row.value(QStringLiteral("relativePath")).toString();
        if (!relativePath.isEmpty() && !isAttachmentFileInUse(db, relativePath))
            unnamed.append(relativePath);
    }
    tx.commit();
    if (!m_attachmentRemovedRemotelyHook)
        return;
    for (const QString &relativePath : std::as_const(unnamed)) {
        try {
            m_attachmentRemovedRemotelyHook(db.databaseName(), relativePath);
        } catch (const std::exception &e) {
            qCWarning(lcDb).noquote() << "Rimozione file allegato fallita: " + QString::fromUtf8(e.what());
        }
    }
}

void LocalDatabaseService::setAttachmentRemovedRemotelyHook(std::function<void(const QString &, const QString &)> hook)
{
    m_attachmentRemovedRemotelyHook = std::move(hook);
}
