#include "services/sync/yielded_records.h"

#include "models/subject_catalog.h"
#include "platform/clock/clock.h"
#include "platform/cloud/cloud_documents.h"
#include "platform/cloud/cloud_types.h"
#include "services/database/local_database_service.h"
#include "services/database/rule_ids.h"
#include "services/database/sql.h"
#include "services/database/tx.h"
#include "services/firestore/firestore_service.h"
#include "services/sync/cloud_looks.h"
#include "services/sync/record_parents.h"
#include "utils/value_readers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <iterator>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace yielded_records {

namespace {

const QString kSubjects = QStringLiteral("subjects");

// A kind of record a student enters under a subject: its table, its outbox kind, its cloud
// collection, its remote id as stored (a lesson without one is named by its slot), and whether it
// has an id column.
struct EntryKind {
    const char *table;
    const char *outboxType;
    const char *collection;
    const char *remoteId;
    bool hasId;
};

constexpr EntryKind kSubjectEntries[] = {
    {"votes", "votes", "votes", "COALESCE(NULLIF(c.remoteId, ''), CAST(c.id AS TEXT))", true},
    {"timetable_hours", "timetable_hours", "timetable_hours",
     "COALESCE(NULLIF(c.remoteId, ''), c.timetableId || '_' || c.day || '_' || c.hour)", false},
    {"diary", "events", "events", "COALESCE(NULLIF(c.remoteId, ''), CAST(c.id AS TEXT))", true},
};

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

struct Entry {
    const EntryKind *kind;
    qint64 rowKey;
    QString remoteId;
};

// Whether a waiting change of the entry says when it was put under a set-up's subject whose
// create waited here.
bool enteredUnderWaitingCreate(const QSqlDatabase &db, const EntryKind &kind, const QString &remoteId)
{
    for (const QVariantMap &change : sql::select(db,
             QStringLiteral("SELECT payload FROM sync_outbox WHERE entityType = ? AND remoteId = ? AND action <> 'delete'"),
             {latin(kind.outboxType), remoteId})) {
        const QJsonObject payload = QJsonDocument::fromJson(change.value(QStringLiteral("payload")).toString().toUtf8()).object();
        if (payload.value(LocalDatabaseService::kEnteredAtField).isDouble())
            return true;
    }
    return false;
}

// The records under subject `subjectId` that the student entered here: made on this device (their
// creation still waits to go up through the outbox) or never sent to it by the cloud; with
// Entries::UnderWaitingCreate, only those whose waiting changes put them under it (while its
// create waited, or by a move to it). What the account
// held under the subject went with its deletion, and a homework of the account's naming it stays
// as the account has it.
QList<Entry> enteredUnder(const QSqlDatabase &db, const QString &uid, qint64 subjectId, Entries which)
{
    QList<Entry> entries;
    for (const EntryKind &kind : kSubjectEntries) {
        const QString remoteId = latin(kind.remoteId);
        // With Entries::UnderWaitingCreate, a record the account holds counts too where a change of
        // it waiting here put it under the subject (a move to it).
        const QList<QVariantMap> rows = which == Entries::MadeHere
            ? sql::select(db,
                  QStringLiteral("SELECT c.rowid AS rowKey, %1 AS rid FROM %2 c WHERE c.subjectId = ? AND c.deletedAt IS NULL "
                                 "AND (EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entityType = ? AND o.remoteId = %1 AND o.action = 'upsert') "
                                 "OR NOT EXISTS (SELECT 1 FROM sync_versions v WHERE v.uid = ? AND v.entityType = ? AND v.remoteId = %1))")
                      .arg(remoteId, sql::identifier(latin(kind.table))),
                  {subjectId, latin(kind.outboxType), uid, latin(kind.collection)})
            : sql::select(db,
                  QStringLiteral("SELECT c.rowid AS rowKey, %1 AS rid FROM %2 c WHERE c.subjectId = ? AND c.deletedAt IS NULL "
                                 "AND EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entityType = ? AND o.remoteId = %1 AND o.action <> 'delete')")
                      .arg(remoteId, sql::identifier(latin(kind.table))),
                  {subjectId, latin(kind.outboxType)});
        for (const QVariantMap &row : rows) {
            const QString rid = record_values::toText(row.value(QStringLiteral("rid")));
            if (which == Entries::UnderWaitingCreate && !enteredUnderWaitingCreate(db, kind, rid))
                continue;
            entries.append({&kind, row.value(QStringLiteral("rowKey")).toLongLong(), rid});
        }
    }
    return entries;
}

// The entry's waiting changes that send its subject now send `subjectId`; where none sends it, a
// change of the subject alone is queued (it brings the record whole where the cloud lacks it).
void moveWaitingChanges(const QSqlDatabase &db, const Entry &entry, qint64 subjectId)
{
    const QString field = QStringLiteral("subjectId");
    bool sent = false;
    for (const QVariantMap &change : sql::select(db,
             QStringLiteral("SELECT id, payload FROM sync_outbox WHERE entityType = ? AND remoteId = ? AND action <> 'delete'"),
             {latin(entry.kind->outboxType), entry.remoteId})) {
        QJsonObject payload = QJsonDocument::fromJson(change.value(QStringLiteral("payload")).toString().toUtf8()).object();
        if (!payload.contains(field))
            continue;
        payload.insert(field, QJsonValue(subjectId));
        sql::exec(db, QStringLiteral("UPDATE sync_outbox SET payload = ? WHERE id = ?"),
            {QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)), change.value(QStringLiteral("id"))});
        sent = true;
    }
    if (sent)
        return;
    QVariantMap fields{{QStringLiteral("remoteId"), entry.remoteId}, {field, subjectId}};
    if (entry.kind->hasId)
        fields.insert(QStringLiteral("id"), entry.rowKey);
    LocalDatabaseService::instance().enqueueOutbox(db, latin(entry.kind->outboxType), QStringLiteral("update"), entry.remoteId, fields);
}

// Whether the record `doc` was put under the subject after its deletion: on the cloud's clock
// where the document places its entry there and the deletion's place there is known (or kept
// where that place is not known); on the two devices' clocks where the document does not.
bool enteredAfterDeletion(const QVariantMap &doc, qint64 deletedAtMs, std::optional<qint64> deletedOnCloudMs)
{
    const std::optional<qint64> enteredAt = record_values::wholeNumber(doc.value(LocalDatabaseService::kEnteredAtField));
    if (!enteredAt)
        return false;
    const QVariant writtenAt = doc.value(kEnteredWrittenAtField);
    const std::optional<qint64> before = record_values::wholeNumber(doc.value(kEnteredBeforeWriteField));
    if (writtenAt.metaType() == QMetaType::fromType<quillora::platform::CloudTimestamp>() && before && *before >= 0) {
        const qint64 writtenMs = writtenAt.value<quillora::platform::CloudTimestamp>().millisecondsSinceEpoch();
        // Fields that place the entry outside record times say nothing of it: it stays.
        if (!deletedOnCloudMs || !record_values::isRecordTime(writtenMs))
            return true;
        const qint64 enteredOnCloudMs = writtenMs - *before;
        return !record_values::isRecordTime(enteredOnCloudMs) || enteredOnCloudMs > *deletedOnCloudMs;
    }
    return *enteredAt > deletedAtMs;
}

} // namespace

std::optional<quillora::platform::SinceBoot> madeSinceBoot(const QVariantMap &change)
{
    const QVariant boot = change.value(LocalDatabaseService::kMadeOnBootField);
    const std::optional<qint64> ms = record_values::wholeNumber(change.value(LocalDatabaseService::kMadeSinceBootField));
    if (!record_values::isText(boot) || boot.toString().isEmpty() || !ms || *ms < 0)
        return std::nullopt;
    return quillora::platform::SinceBoot{boot.toString(), *ms};
}

std::optional<qint64> timeSinceMade(qint64 madeAtMs, const std::optional<quillora::platform::SinceBoot> &made, qint64 nowMs,
    const std::optional<quillora::platform::SinceBoot> &nowSinceBoot)
{
    if (made && nowSinceBoot && made->bootId == nowSinceBoot->bootId && nowSinceBoot->ms >= made->ms)
        return nowSinceBoot->ms - made->ms;
    if (!record_values::isRecordTime(madeAtMs) || !record_values::isRecordTime(nowMs) || nowMs < madeAtMs)
        return std::nullopt;
    return nowMs - madeAtMs;
}

void placeEntryOnCloudClock(QVariantMap &change, qint64 nowMs, const std::optional<quillora::platform::SinceBoot> &nowSinceBoot)
{
    const std::optional<quillora::platform::SinceBoot> made = madeSinceBoot(change);
    change.remove(LocalDatabaseService::kMadeOnBootField);
    change.remove(LocalDatabaseService::kMadeSinceBootField);
    const std::optional<qint64> enteredAt = record_values::wholeNumber(change.value(LocalDatabaseService::kEnteredAtField));
    if (!enteredAt || !record_values::isRecordTime(*enteredAt) || !record_values::isRecordTime(nowMs))
        return;
    change.insert(kEnteredBeforeWriteField, timeSinceMade(*enteredAt, made, nowMs, nowSinceBoot).value_or(0));
    change.insert(kEnteredWrittenAtField, quillora::platform::CloudFieldValue::serverTimestamp());
}

bool remakes(const QString &entityType)
{
    return entityType == kSubjects;
}

qint64 remadeId(const QString &entityType, const QString &remoteId)
{
    return rule_ids::fromKey(QByteArrayLiteral("remade:") + entityType.toUtf8() + ':' + remoteId.toUtf8(), rule_ids::kRemadeBase,
        rule_ids::kDefaultPeriodBase - rule_ids::kRemadeBase);
}

std::optional<qint64> remakeForEntries(const QSqlDatabase &db, const QString &uid, const QString &entityType,
    const QString &remoteId, Entries which)
{
    if (!remakes(entityType))
        return std::nullopt;
    const std::optional<qint64> number = LocalDatabaseService::idNamedBy(remoteId);
    const QList<QVariantMap> rows = sql::select(db,
        QStringLiteral("SELECT * FROM subjects WHERE remoteId = ? OR ((remoteId IS NULL OR remoteId = '') AND id = ?) LIMIT 1"),
        {remoteId, number ? QVariant(*number) : QVariant()});
    if (rows.isEmpty())
        return std::nullopt;
    QVariantMap subject = rows.first();
    const qint64 oldId = subject.value(QStringLiteral("id")).toLongLong();
    Tx tx(db);
    const QList<Entry> entries = enteredUnder(db, uid, oldId, which);
    if (entries.isEmpty())
        return std::nullopt;

    const qint64 newId = remadeId(entityType, remoteId);
    const QString newRemoteId = QString::number(newId);
    // The new record goes up ahead of the changes of what moves to it: at the place of the
    // create it replaces, or of the first of those changes where that create is gone (it yielded
    // to the account's copy).
    std::optional<QVariant> queuedAt = sql::scalar(db,
        QStringLiteral("SELECT MIN(createdAt) FROM sync_outbox WHERE entityType = ? AND remoteId = ?"), {entityType, remoteId});
    for (const Entry &entry : entries) {
        const std::optional<QVariant> first = sql::scalar(db,
            QStringLiteral("SELECT MIN(createdAt) FROM sync_outbox WHERE entityType = ? AND remoteId = ?"),
            {latin(entry.kind->outboxType), entry.remoteId});
        if (first && record_values::isInteger(*first)
            && (!queuedAt || !record_values::isInteger(*queuedAt) || first->toLongLong() < queuedAt->toLongLong()))
            queuedAt = first;
    }
    // The student's own changes of the record (a new name, a colour) waiting to go up.
    const QList<QVariantMap> changes = sql::select(db,
        QStringLiteral("SELECT payload, createdAt FROM sync_outbox WHERE entityType = ? AND remoteId = ? AND action = 'update' "
                       "ORDER BY createdAt, id"),
        {entityType, remoteId});
    // Held here already: made again before, or another device's copy of it taken from the cloud.
    const bool held = sql::scalar(db, QStringLiteral("SELECT 1 FROM subjects WHERE id = ?"), {newId}).has_value();
    if (!held) {
        subject.insert(QStringLiteral("id"), newId);
        subject.insert(QStringLiteral("remoteId"), newRemoteId);
        subject.insert(QStringLiteral("updatedAt"), quillora::platform::Clock::instance().nowMs());
        sql::insert(db, kSubjects, subject);
        // A create: where another device made it first, the account's copy wins and comes down.
        LocalDatabaseService::instance().enqueueOutbox(db, kSubjects, QStringLiteral("create"), newRemoteId, subject);
        if (queuedAt && record_values::isInteger(*queuedAt))
            sql::exec(db, QStringLiteral("UPDATE sync_outbox SET createdAt = ? WHERE entityType = ? AND remoteId = ? AND action = 'create'"),
                {*queuedAt, kSubjects, newRemoteId});
    }
    // Those changes follow as changes of the record made again, after its create: where another
    // device's copy went up first and the create yields to it, they still reach the account. A
    // copy held here already takes the changed fields now, as the row made from this one has them.
    QVariantMap changed;
    for (const QVariantMap &change : changes) {
        QJsonObject payload = QJsonDocument::fromJson(change.value(QStringLiteral("payload")).toString().toUtf8()).object();
        for (auto it = payload.constBegin(); it != payload.constEnd(); ++it) {
            if (it.key() != QLatin1String("id") && it.key() != QLatin1String("remoteId") && subject.contains(it.key()))
                changed.insert(it.key(), subject.value(it.key()));
        }
        payload.insert(QStringLiteral("id"), QJsonValue(newId));
        payload.insert(QStringLiteral("remoteId"), newRemoteId);
        sql::insert(db, QStringLiteral("sync_outbox"),
            {{QStringLiteral("entityType"), entityType}, {QStringLiteral("action"), QStringLiteral("update")},
                {QStringLiteral("remoteId"), newRemoteId},
                {QStringLiteral("payload"), QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
                {QStringLiteral("createdAt"), change.value(QStringLiteral("createdAt"))}, {QStringLiteral("retryCount"), 0},
                {QStringLiteral("lastError"), QVariant()}});
    }
    if (held && !changed.isEmpty())
        sql::update(db, kSubjects, changed, QStringLiteral("id = ?"), {newId});
    for (const Entry &entry : entries) {
        sql::exec(db, QStringLiteral("UPDATE %1 SET subjectId = ? WHERE rowid = ?").arg(sql::identifier(latin(entry.kind->table))),
            {newId, entry.rowKey});
        moveWaitingChanges(db, entry, newId);
    }
    // The yielding record goes here without a trace in the cloud: the account's deletion stands.
    LocalDatabaseService::dropWaitingWrites(db, entityType, remoteId);
    sql::remove(db, kSubjects, QStringLiteral("id = ?"), {oldId});
    tx.commit();
    qCInfo(lcSync).noquote() << QStringLiteral("Sync: subjects %1 eliminato nell'account, rifatto come %2 per %3 record inseriti")
                                    .arg(remoteId.left(64), newRemoteId)
                                    .arg(entries.size());
    return newId;
}

QCoro::Task<bool> remakeForEntryOfDeletedSubject(QSqlDatabase db, quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, QString entityType, QVariantMap change, record_parents::ParentLooks *looks)
{
    if (!record_values::wholeNumber(change.value(LocalDatabaseService::kEnteredAtField)))
        co_return false;
    const bool entry = std::any_of(std::begin(kSubjectEntries), std::end(kSubjectEntries),
        [&entityType](const EntryKind &kind) { return entityType == latin(kind.outboxType); });
    // A grade or lesson names its subject by number; a homework by the subject's text id.
    const QVariant named = change.value(QStringLiteral("subjectId"));
    std::optional<qint64> subjectId = record_values::wholeNumber(named);
    if (!subjectId && record_values::isText(named))
        subjectId = SubjectCatalog::idToInt(named.toString());
    if (!entry || !subjectId)
        co_return false;
    const std::optional<QVariant> stored = sql::scalar(db,
        QStringLiteral("SELECT COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) FROM subjects WHERE id = ? AND deletedAt IS NULL"),
        {*subjectId});
    if (!stored)
        co_return false;
    const QString remoteId = record_values::toText(*stored);
    // A create of it still waiting goes up first and yields there.
    if (LocalDatabaseService::hasChangeWaiting(db, kSubjects, remoteId))
        co_return false;
    const SyncEntityType subjects = SyncEntityType::subjects;
    if (!(co_await record_parents::deletedInCloud(docs, uid, scope, subjects, remoteId, looks)))
        co_return false;
    co_return remakeForEntries(db, uid, kSubjects, remoteId, Entries::UnderWaitingCreate).has_value();
}

QCoro::Task<std::optional<QVariantMap>> remadeSubjectFields(quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, QString remoteId)
{
    if (!record_values::isDocumentId(remoteId))
        co_return std::nullopt;
    const QString subjectPath = FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + kSubjects + QLatin1Char('/') + remoteId;
    const quillora::platform::CloudDocumentSnapshot subject = co_await cloud_looks::lookAt(docs, subjectPath);
    if (!subject.exists)
        co_return std::nullopt;
    QVariantMap fields;
    for (const QString &field : {QStringLiteral("subject"), QStringLiteral("color"), QStringLiteral("weight"), QStringLiteral("iconName")}) {
        const QVariant value = subject.data.value(field);
        if (!record_values::isNull(value))
            fields.insert(field, value);
    }
    co_return fields;
}

QCoro::Task<int> keepEnteredAfterDeletion(FirestoreService &cloud, quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, QString remoteId, qint64 deletedAtMs, std::optional<quillora::platform::SinceBoot> deletedSinceBoot,
    QVariantMap subject)
{
    // The records name the subject by its id.
    const std::optional<qint64> number = record_values::tryParseInt(remoteId);
    if (!number || !record_values::isDocumentId(remoteId))
        co_return 0;
    const QString base = FirestoreService::scopePath(uid, scope) + QLatin1Char('/');
    struct Moving {
        QString collection;
        QString id;
    };
    QList<Moving> moving;
    const QStringList children{FirestoreService::kVotes, FirestoreService::kTimetableHours, FirestoreService::kEvents};
    for (const QString &collection : children) {
        const quillora::platform::CloudQuery query =
            quillora::platform::CloudQuery(base + collection).whereEqualTo(QStringLiteral("subjectId"), *number);
        const quillora::platform::CloudQuerySnapshot found = co_await docs.query(query);
        // The deletion on the cloud's clock: the cloud's time of the read, less how long before
        // it the deletion was made here (read after the answer, so the deletion is placed no
        // later than it was).
        const quillora::platform::Clock &clock = quillora::platform::Clock::instance();
        const std::optional<qint64> since = timeSinceMade(deletedAtMs, deletedSinceBoot, clock.nowMs(), clock.sinceBoot());
        std::optional<qint64> deletedOnCloudMs;
        if (found.readTime && since)
            deletedOnCloudMs = found.readTime->millisecondsSinceEpoch() - *since;
        for (const quillora::platform::CloudDocumentSnapshot &doc : found.documents) {
            if (enteredAfterDeletion(doc.data, deletedAtMs, deletedOnCloudMs))
                moving.append({collection, doc.id});
        }
    }
    if (moving.isEmpty())
        co_return 0;
    const qint64 newId = remadeId(kSubjects, remoteId);
    const QString newRemoteId = QString::number(newId);
    QVariantMap row = subject;
    row.insert(QStringLiteral("id"), newId);
    row.insert(QStringLiteral("remoteId"), newRemoteId);
    // A create: where another device made it again first, its copy stands.
    const QString subjects = kSubjects;
    const bool created = co_await cloud.createInCollection(uid, scope, subjects, row);
    if (!created) {
        const QString remadePath = base + kSubjects + QLatin1Char('/') + newRemoteId;
        if (!(co_await cloud_looks::lookAt(docs, remadePath)).exists)
            co_return 0;
    }
    int moved = 0;
    for (const Moving &record : std::as_const(moving)) {
        const QVariantMap change{{QStringLiteral("remoteId"), record.id}, {QStringLiteral("subjectId"), newId}};
        const QString collection = record.collection;
        try {
            co_await cloud.updateInCollection(uid, scope, collection, change);
            ++moved;
        } catch (const quillora::platform::CloudException &e) {
            // Deleted meanwhile: nothing of it to keep.
            if (e.code() != QLatin1String("not-found"))
                throw;
        }
    }
    qCInfo(lcSync).noquote() << QStringLiteral("Sync: subjects %1 eliminato prima di %2 record inseriti dopo, rifatto come %3")
                                    .arg(remoteId.left(64))
                                    .arg(moved)
                                    .arg(newRemoteId);
    co_return moved;
}

} // namespace yielded_records
