/*
 * Reads and writes an account's cloud records: it builds document paths from account, scope and
 * collection, and stamps record writes with the commit time in "updatedAt". Deleting a record
 * leaves a tombstone in the same commit, and both records and tombstones are found again by
 * queries on that stamp. The create methods refuse a record whose tombstone exists. Profile and
 * user documents have methods of their own, which write no tombstones. The coroutines take their
 * parameters by value, because a reference could dangle while the task is suspended.
 */
#include "services/firestore/firestore_service.h"

#include "platform/clock/clock.h"
#include "platform/clock/clock_timer.h"
#include "redux/app_store.h"
#include "utils/value_readers.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcFirestore, "quillora.firestore")

using namespace quillora::platform;

namespace {

// The app-wide document store, used by docs() when the service was built without a provider of its
// own.
CloudDocuments &documents()
{
    return Cloud::app().documents();
}

// Ids that come from records become path segments: one plain segment only, so that a stored
// value can never point a write at another document or collection.
QString checkedSegment(const QString &id)
{
    // Throws before a path is built, so nothing is sent for a bad id. Inside a coroutine the
    // exception reaches the caller when the task is awaited. It has the type of a cloud error, so
    // handlers for those see it too.
    if (!record_values::isDocumentId(id)) {
        throw CloudException(CloudService::Documents, QStringLiteral("invalid-argument"),
                             QStringLiteral("Not a document id: \"%1\"").arg(id));
    }
    return id;
}

QString join(const QString &a, const QString &b)
{
    return a + QLatin1Char('/') + b;
}

QString collectionPath(const QString &uid, const CloudScope &scope, const QString &collection)
{
    return join(FirestoreService::scopePath(uid, scope), collection);
}

// A dated record that names no period holds "periodId" as a null field rather than none: a query
// for that null finds such records (no query matches a field a document lacks).
bool keepsNull(const QString &field)
{
    return field == QLatin1String("periodId");
}

// The value a record's field is written with: a null removes the field, but for one kept null.
QVariant documentValue(const QString &field, const QVariant &value)
{
    if (!record_values::isNull(value))
        return value;
    // An invalid QVariant is written as a null field, while deleteField() takes the field out of
    // the document.
    return keepsNull(field) ? QVariant() : CloudFieldValue::deleteField();
}

// The stored form of a record row: nulls become field deletions (a kept one stays null),
// "remoteId" is the document id, "updatedAt" the commit time and "createdAt" the commit time when
// the row has none.
QVariantMap recordDocument(const QVariantMap &row, const QString &id)
{
    QVariantMap doc;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        doc.insert(it.key(), documentValue(it.key(), it.value()));
    // These inserts come after the loop so that they override what the row itself holds under the
    // same names; a device's own "updatedAt" never reaches the account.
    doc.insert(QStringLiteral("remoteId"), id);
    doc.insert(QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp());
    // Replaces the field deletion that the loop stored when the row has "createdAt" as null.
    if (record_values::isNull(row.value(QStringLiteral("createdAt"))))
        doc.insert(QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp());
    return doc;
}

QVariantMap withoutNulls(const QVariantMap &map)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // For writes that should carry no field deletions: a new document has nothing to delete,
        // and Firestore accepts the deletion marker only in updates and merging writes.
        if (!record_values::isNull(it.value()) || keepsNull(it.key()))
            out.insert(it.key(), it.value());
    }
    return out;
}

// "updatedAt" is what queryDeletionsSince() filters on; a tombstone without it would not be found
// by that query.
QVariantMap tombstone(const QString &collection, const QString &remoteId)
{
    return QVariantMap{
        {QStringLiteral("entityType"), collection},
        {QStringLiteral("remoteId"), remoteId},
        {QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp()},
    };
}

// The tombstone of a deletion, with the deleted document's fields as the account held them when
// it went, where known. Written whole: a copy kept by an earlier deletion of the same record must
// not outlive this one.
QVariantMap tombstoneOfDeleted(const QString &collection, const QString &remoteId, const QVariantMap &lastCopy)
{
    QVariantMap out = tombstone(collection, remoteId);
    if (!lastCopy.isEmpty())
        out.insert(FirestoreService::kLastCopyField, lastCopy);
    return out;
}

QString tombstonePath(const QString &uid, const CloudScope &scope, const QString &collection, const QString &remoteId)
{
    // The collection is part of the document id because the tombstones of a scope share one
    // collection: "subjects" and "x1" give "subjects_x1", apart from an event with the id "x1".
    // The id is not checked here; callers pass a checked one or one read from the account.
    return join(collectionPath(uid, scope, FirestoreService::kDeletions), collection + QLatin1Char('_') + remoteId);
}

QVariantMap fieldWithLastUpdate(const QString &field, const QVariant &value)
{
    return QVariantMap{
        {field, value},
        {QStringLiteral("lastUpdate"), CloudFieldValue::serverTimestamp()},
    };
}

QVariantMap accessStatsPatch()
{
    // The increment is applied by the server to the stored value, so two devices counting at the
    // same time both count.
    return QVariantMap{
        {QStringLiteral("numberOfAccesses"), CloudFieldValue::increment(1)},
        {QStringLiteral("lastUpdate"), CloudFieldValue::serverTimestamp()},
    };
}

QVariantMap tutorFlagPatch(const QString &id, bool flag)
{
    return QVariantMap{
        {QStringLiteral("remoteId"), id},
        {QStringLiteral("hasTutorAiDocuments"), flag},
        {QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp()},
    };
}

// Marks a profile as deleted while its document stays in place. The deletion time comes from the
// caller; only "updatedAt" is the commit time.
QVariantMap deletedProfilePatch(const QString &profileId, qint64 deletedAtMs)
{
    return QVariantMap{
        {QStringLiteral("id"), profileId},
        {QStringLiteral("remoteId"), profileId},
        {QStringLiteral("deletedAt"), deletedAtMs},
        {QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp()},
    };
}

QString userPath(const QString &uid)
{
    return join(FirestoreService::kUsers, checkedSegment(uid));
}

// The first record of a new account. Both dates come from the app's clock, not from the server,
// and the count starts at 0 because updateAccessStats() does the counting. The language is the one
// the app runs in, or "en" when none is set.
KelvraUser newUserRecord(const QString &uid)
{
    KelvraUser user;
    user.id = uid;
    user.numberOfAccesses = 0;
    const CloudTimestamp now = CloudTimestamp::fromDate(Clock::instance().now());
    user.lastUpdate = now;
    user.creationDate = now;
    const QString lang = AppStore::instance().state().appLang;
    user.userAppLang = lang.isEmpty() ? QStringLiteral("en") : lang;
    user.hasCompletedOnboarding = false;
    return user;
}

} // namespace

// The codes updateUserAppLang() accepts; it stores "en" in place of others.
const QStringList &FirestoreService::supportedLanguages()
{
    static const QStringList languages{
        QStringLiteral("en"), QStringLiteral("it"), QStringLiteral("es"), QStringLiteral("fr"),
        QStringLiteral("pt"), QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("nl"),
        QStringLiteral("ru"), QStringLiteral("ar"), QStringLiteral("hi"), QStringLiteral("id"),
        QStringLiteral("zh"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("ro"),
    };
    return languages;
}

FirestoreService &FirestoreService::instance()
{
    static FirestoreService service;
    return service;
}

FirestoreService::FirestoreService(std::function<CloudDocuments &()> documents)
    : m_documents(std::move(documents))
{
}

CloudDocuments &FirestoreService::docs() const
{
    // The provider is asked on each call rather than once, so the service keeps no reference to a
    // store.
    return m_documents ? m_documents() : documents();
}

// Both ids are checked on the way, so a path is returned only for plain segments. With uid "u1", a
// root scope or an empty profile id gives the account document itself; profile "p1" gives the
// document "p1" in the account's profiles collection.
QString FirestoreService::scopePath(const QString &uid, const CloudScope &scope)
{
    const QString account = userPath(uid);
    if (scope.usesRoot())
        return account;
    return join(join(account, kProfiles), checkedSegment(scope.profileId));
}

// The public form checks the id, which tombstonePath() leaves to its callers.
QString FirestoreService::tombstonePathOf(const QString &uid, const CloudScope &scope, const QString &collection,
    const QString &remoteId)
{
    return tombstonePath(uid, scope, collection, checkedSegment(remoteId));
}

// "remoteId" goes before "id", so a record that already has a cloud document keeps it. The result
// is not checked here; callers pass it through checkedSegment().
QString FirestoreService::docIdFrom(const QVariantMap &row)
{
    const QVariant remoteId = row.value(QStringLiteral("remoteId"));
    if (!record_values::isNull(remoteId))
        return record_values::toText(remoteId);
    const QVariant id = row.value(QStringLiteral("id"));
    if (!record_values::isNull(id))
        return record_values::toText(id);
    // A row with neither id gets a new one, so asking twice for the same row gives two different
    // ids.
    return documents().newDocumentId();
}

QCoro::Task<> FirestoreService::upsertInCollection(QString uid, CloudScope scope, QString collection, QVariantMap row)
{
    // The id is fetched once and used for both the path and the "remoteId" field, which must name
    // the same document.
    const QString id = checkedSegment(docIdFrom(row));
    const QString path = join(collectionPath(uid, scope, collection), id);
    // A merge: stored fields that the row does not mention stay, and those it holds as null are
    // deleted, except a kept null.
    co_await docs().setMerge(path, recordDocument(row, id));
}

QCoro::Task<> FirestoreService::upsertInCollection(QString uid, CloudScope scope, QString collection, QVariantMap row,
    CloudPrecondition precondition)
{
    // The precondition selects the kind of write. None means a plain merge, which also creates a
    // missing document. "Must not exist" becomes a create, which fails by itself when the document
    // is there. Others become an update carrying the precondition, and that fails when the
    // document is missing.
    if (precondition.isNone()) {
        co_await upsertInCollection(uid, scope, collection, row);
        co_return;
    }
    const QString id = checkedSegment(docIdFrom(row));
    const QString path = join(collectionPath(uid, scope, collection), id);
    CloudWriteBatch batch;
    // A create starts from nothing, so nulls are left out instead of being sent as field
    // deletions.
    if (precondition.exists == false)
        batch.create(path, recordDocument(withoutNulls(row), id));
    else
        batch.update(path, recordDocument(row, id), precondition);
    co_await docs().commit(batch);
}

// Writes only the given fields of an existing record. The update fails when the document is gone,
// so a late change does not bring a deleted record back as a fragment. A null deletes its field,
// except a kept null.
QCoro::Task<> FirestoreService::updateInCollection(QString uid, CloudScope scope, QString collection, QVariantMap fields,
    CloudPrecondition precondition)
{
    const QString id = checkedSegment(docIdFrom(fields));
    const QString path = join(collectionPath(uid, scope, collection), id);
    QVariantMap doc;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        doc.insert(it.key(), documentValue(it.key(), it.value()));
    // The field map is built here and not by recordDocument(), which would add a new "createdAt"
    // whenever the given fields lack one and so overwrite the record's real creation time.
    doc.insert(QStringLiteral("remoteId"), id);
    doc.insert(QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp());
    if (precondition.isNone()) {
        co_await docs().update(path, doc);
        co_return;
    }
    CloudWriteBatch batch;
    batch.update(path, doc, precondition);
    co_await docs().commit(batch);
}

QCoro::Task<> FirestoreService::deleteInCollection(QString uid, CloudScope scope, QString collection, QString remoteId,
    QVariantMap lastCopy, CloudPrecondition precondition)
{
    // Called for its exception only: the id goes into two paths below, and tombstonePath() does
    // not check it.
    checkedSegment(remoteId);
    const QString path = join(collectionPath(uid, scope, collection), remoteId);
    const QString graveyard = tombstonePath(uid, scope, collection, remoteId);
    // One commit: a delete without its tombstone would never reach the other devices.
    CloudWriteBatch batch;
    // The precondition guards the record alone, but the batch is atomic: when it fails, no
    // tombstone is written either.
    batch.remove(path, precondition);
    batch.set(graveyard, tombstoneOfDeleted(collection, remoteId, lastCopy));
    co_await docs().commit(batch);
}

QCoro::Task<bool> FirestoreService::createInCollection(QString uid, CloudScope scope, QString collection, QVariantMap row)
{
    const QString id = checkedSegment(docIdFrom(row));
    const QString path = join(collectionPath(uid, scope, collection), id);
    const QString graveyard = tombstonePath(uid, scope, collection, id);
    // Creating the tombstone and removing it again in the same commit writes nothing there but
    // fails the commit when a tombstone exists: the record is written only where the account
    // holds neither it nor its deletion.
    CloudWriteBatch batch;
    batch.create(graveyard, tombstone(collection, id));
    batch.remove(graveyard);
    batch.create(path, recordDocument(withoutNulls(row), id));
    try {
        // Only "already-exists" is an answer, given as false: the record or its tombstone is there
        // and nothing was written. Other errors, such as a lost connection, leave the outcome open
        // and go to the caller.
        co_await docs().commit(batch);
    } catch (const CloudException &e) {
        if (e.code() != QLatin1String("already-exists"))
            throw;
        co_return false;
    }
    co_return true;
}

// This and the typed methods below only fix the collection. They are not coroutines: they move
// their arguments into the inner task, which owns them from then on, and return that task as it
// is.
QCoro::Task<> FirestoreService::upsertSubject(QString uid, CloudScope scope, QVariantMap row)
{
    return upsertInCollection(std::move(uid), std::move(scope), kSubjects, std::move(row));
}
// Takes the cloud document id, not a local row id; the record goes and its tombstone is written in
// one commit.
QCoro::Task<> FirestoreService::deleteSubject(QString uid, CloudScope scope, QString remoteId)
{
    return deleteInCollection(std::move(uid), std::move(scope), kSubjects, std::move(remoteId));
}
QCoro::Task<> FirestoreService::upsertVote(QString uid, CloudScope scope, QVariantMap row)
{
    return upsertInCollection(std::move(uid), std::move(scope), kVotes, std::move(row));
}
QCoro::Task<> FirestoreService::deleteVote(QString uid, CloudScope scope, QString remoteId)
{
    return deleteInCollection(std::move(uid), std::move(scope), kVotes, std::move(remoteId));
}
QCoro::Task<> FirestoreService::upsertEvent(QString uid, CloudScope scope, QVariantMap row)
{
    return upsertInCollection(std::move(uid), std::move(scope), kEvents, std::move(row));
}
QCoro::Task<> FirestoreService::deleteEvent(QString uid, CloudScope scope, QString remoteId)
{
    return deleteInCollection(std::move(uid), std::move(scope), kEvents, std::move(remoteId));
}
QCoro::Task<> FirestoreService::upsertTimetable(QString uid, CloudScope scope, QVariantMap row)
{
    return upsertInCollection(std::move(uid), std::move(scope), kTimetables, std::move(row));
}
// Deletes the timetable's own document only. Its hours are separate documents, which
// deleteAllTimetableHoursForTimetable() removes.
QCoro::Task<> FirestoreService::deleteTimetable(QString uid, CloudScope scope, QString remoteId)
{
    return deleteInCollection(std::move(uid), std::move(scope), kTimetables, std::move(remoteId));
}
QCoro::Task<> FirestoreService::upsertTimetableHour(QString uid, CloudScope scope, QVariantMap row)
{
    return upsertInCollection(std::move(uid), std::move(scope), kTimetableHours, std::move(row));
}
QCoro::Task<> FirestoreService::deleteTimetableHour(QString uid, CloudScope scope, QString remoteId)
{
    return deleteInCollection(std::move(uid), std::move(scope), kTimetableHours, std::move(remoteId));
}
QCoro::Task<> FirestoreService::upsertPeriod(QString uid, CloudScope scope, QVariantMap row)
{
    return upsertInCollection(std::move(uid), std::move(scope), kPeriods, std::move(row));
}
QCoro::Task<> FirestoreService::deletePeriod(QString uid, CloudScope scope, QString remoteId)
{
    return deleteInCollection(std::move(uid), std::move(scope), kPeriods, std::move(remoteId));
}
QCoro::Task<> FirestoreService::upsertAttachment(QString uid, CloudScope scope, QVariantMap row)
{
    return upsertInCollection(std::move(uid), std::move(scope), kAttachments, std::move(row));
}
QCoro::Task<> FirestoreService::deleteAttachment(QString uid, CloudScope scope, QString remoteId)
{
    return deleteInCollection(std::move(uid), std::move(scope), kAttachments, std::move(remoteId));
}

// Finds the cells by their numeric "timetableId" field, not by the timetable's document id. The
// batches are committed one after another, so a failure leaves the earlier ones done; a repeated
// call then finds only the cells that are left.
QCoro::Task<> FirestoreService::deleteAllTimetableHoursForTimetable(QString uid, CloudScope scope, qint64 timetableId)
{
    const QString cells = collectionPath(uid, scope, kTimetableHours);
    const CloudQuerySnapshot found =
        co_await docs().query(CloudQuery(cells).whereEqualTo(QString::fromLatin1("timetableId"), timetableId));
    // Two writes per cell (the delete and its tombstone); a batch holds at most 500.
    constexpr int cellsPerBatch = CloudWriteBatch::maxWrites / 2;
    // With 500 writes to a batch, 600 cells go in batches of 250, 250 and 100. No cells means no
    // commit.
    for (qsizetype start = 0; start < found.documents.size(); start += cellsPerBatch) {
        CloudWriteBatch batch;
        const qsizetype end = std::min<qsizetype>(found.documents.size(), start + cellsPerBatch);
        for (qsizetype i = start; i < end; ++i) {
            const QString id = found.documents.at(i).id;
            batch.remove(join(cells, id));
            // The query has already fetched the cell's fields, so they are kept in the tombstone
            // without another read.
            batch.set(tombstonePath(uid, scope, kTimetableHours, id), tombstoneOfDeleted(kTimetableHours, id, found.documents.at(i).data));
        }
        co_await docs().commit(batch);
    }
}

// Makes the same write for a row as upsertInCollection() without a precondition, but up to 500
// rows to a commit: 1200 rows take commits of 500, 500 and 200. A commit is all or nothing, the
// whole call is not: when one fails, the earlier ones stay and the later ones are not tried.
QCoro::Task<> FirestoreService::upsertManyInCollection(QString uid, CloudScope scope, QString collection,
                                                       QList<QVariantMap> rows)
{
    const QString base = collectionPath(uid, scope, collection);
    for (qsizetype start = 0; start < rows.size(); start += CloudWriteBatch::maxWrites) {
        CloudWriteBatch batch;
        const qsizetype end = std::min<qsizetype>(rows.size(), start + CloudWriteBatch::maxWrites);
        for (qsizetype i = start; i < end; ++i) {
            // A bad id throws while its batch is being filled, so no row of that batch is written.
            const QString id = checkedSegment(docIdFrom(rows.at(i)));
            batch.setMerge(join(base, id), recordDocument(rows.at(i), id));
        }
        co_await docs().commit(batch);
    }
}

// Creates rows in bulk and reports the written ids through the callback after the commit that
// wrote them, so a caller knows what is done even when a later batch throws.
QCoro::Task<> FirestoreService::createManyInCollection(QString uid, CloudScope scope, QString collection,
                                                       QList<QVariantMap> rows,
                                                       std::function<void(const QStringList &)> created)
{
    const QString base = collectionPath(uid, scope, collection);
    // Three writes per row, as createInCollection makes them.
    constexpr qsizetype rowsPerBatch = CloudWriteBatch::maxWrites / 3;
    // 500 / 3 gives 166 rows, or 498 writes, to a batch; 400 rows go as 166, 166 and 68.
    for (qsizetype start = 0; start < rows.size(); start += rowsPerBatch) {
        const qsizetype end = std::min<qsizetype>(rows.size(), start + rowsPerBatch);
        CloudWriteBatch batch;
        QStringList ids;
        for (qsizetype i = start; i < end; ++i) {
            const QString id = checkedSegment(docIdFrom(rows.at(i)));
            const QString graveyard = tombstonePath(uid, scope, collection, id);
            // The create-and-remove pair on the tombstone is the same guard as in
            // createInCollection(): it fails the commit when the record was deleted before.
            batch.create(graveyard, tombstone(collection, id));
            batch.remove(graveyard);
            batch.create(join(base, id), recordDocument(withoutNulls(rows.at(i)), id));
            ids.append(id);
        }
        // Remembered in a flag because C++ does not allow co_await inside a catch handler, and the
        // fallback below has to await.
        bool refused = false;
        try {
            co_await docs().commit(batch);
        } catch (const CloudException &e) {
            if (e.code() != QLatin1String("already-exists"))
                throw;
            refused = true;
        }
        // One existing record or tombstone refuses the whole batch, and the error does not tell
        // which row it was. The rows are therefore tried one by one, so that a single conflict
        // does not hold back the others.
        if (!refused) {
            if (created)
                created(ids);
            continue;
        }
        // The account holds or deleted one of them: that one stays as the account has it.
        for (qsizetype i = start; i < end; ++i) {
            const QVariantMap row = rows.at(i);
            const bool written = co_await createInCollection(uid, scope, collection, row);
            if (written && created)
                created({ids.at(i - start)});
        }
    }
}

// Strictly later than the given time, oldest first: a record stamped exactly at that time is not
// returned. A document without "updatedAt" does not match at all, which is why the record writes
// above set it. Firestore wants the first sort field to be the one the range filter uses.
CloudQuery FirestoreService::querySince(const QString &uid, const CloudScope &scope, const QString &collection,
                                        const CloudTimestamp &since) const
{
    return CloudQuery(collectionPath(uid, scope, collection))
        .whereGreaterThan(QStringLiteral("updatedAt"), QVariant::fromValue(since))
        .orderBy(QStringLiteral("updatedAt"));
}

CloudQuery FirestoreService::queryDeletionsSince(const QString &uid, const CloudScope &scope,
                                                 const CloudTimestamp &since) const
{
    // Tombstones lie in a collection of the same scope and carry the same stamp, so the record
    // query serves for them too.
    return querySince(uid, scope, kDeletions, since);
}

QCoro::Task<> FirestoreService::patchEventHasTutorAiDocuments(QString uid, CloudScope scope, QString eventRemoteId,
                                                              bool flag)
{
    // An id that is blank after trimming means there is no cloud record to mark; the call then
    // ends without a write or an error.
    const QString id = eventRemoteId.trimmed();
    if (id.isEmpty())
        co_return;
    const QString path = join(collectionPath(uid, scope, kEvents), checkedSegment(id));
    // Merges, so the event's other fields stay. The patch also sets a new "updatedAt", which makes
    // the change show up in querySince().
    co_await docs().setMerge(path, tutorFlagPatch(id, flag));
}

QCoro::Task<> FirestoreService::upsertProfileDoc(QString uid, QVariantMap profileRemoteMap)
{
    const QString id = checkedSegment(docIdFrom(profileRemoteMap));
    // Nulls are dropped, so in this merge a null leaves the stored field as it is. To clear a
    // field use updateProfileDoc(), where a null deletes it.
    QVariantMap doc = withoutNulls(profileRemoteMap);
    doc.insert(QString::fromLatin1("remoteId"), id);
    doc.insert(QString::fromLatin1("updatedAt"), CloudFieldValue::serverTimestamp());
    co_await docs().setMerge(join(join(userPath(uid), kProfiles), id), doc);
}

// Changes the given fields of an existing profile document and fails when there is none, unlike
// upsertProfileDoc(), which creates it. A null deletes its field here without exception,
// "periodId" included.
QCoro::Task<> FirestoreService::updateProfileDoc(QString uid, QString profileId, QVariantMap fields)
{
    const QString id = checkedSegment(profileId);
    QVariantMap doc;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        doc.insert(it.key(), record_values::isNull(it.value()) ? CloudFieldValue::deleteField() : it.value());
    doc.insert(QStringLiteral("remoteId"), id);
    doc.insert(QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp());
    co_await docs().update(join(join(userPath(uid), kProfiles), id), doc);
}

// The document is not removed: "deletedAt" is merged into it, so other devices can still read that
// the profile was deleted.
QCoro::Task<> FirestoreService::deleteProfileDoc(QString uid, QString profileId, qint64 deletedAtMs)
{
    const QString path = join(join(userPath(uid), kProfiles), checkedSegment(profileId));
    co_await docs().setMerge(path, deletedProfilePatch(profileId, deletedAtMs));
}

QCoro::Task<bool> FirestoreService::profileSetupComplete(QString uid, QString profileId)
{
    const QString path = join(join(userPath(uid), kProfiles), checkedSegment(profileId));
    const quillora::platform::CloudDocumentSnapshot doc = co_await docs().get(path);
    // A missing document counts as not complete, and false is also the fallback for the flag. A
    // failed read is not turned into false but thrown.
    co_return doc.exists && record_values::lenientFlag(doc.data.value(QStringLiteral("setupComplete")), false);
}

// Listens to the whole profiles collection without a filter, so profiles marked by
// deleteProfileDoc() are delivered as well. The callback gets the full list of documents each
// time, not just the changed ones, and must not be an empty function, since it is called
// unchecked.
CloudListenerRegistration FirestoreService::watchProfiles(const QString &uid,
                                                          std::function<void(const QList<CloudDocumentSnapshot> &)> onProfiles,
                                                          CloudErrorCallback onError)
{
    auto deliver = [onProfiles = std::move(onProfiles)](const CloudQuerySnapshot &snapshot) { onProfiles(snapshot.documents); };
    return docs().listen(CloudQuery(join(userPath(uid), kProfiles)), std::move(deliver), std::move(onError));
}

// Returns nothing both for a missing record and for a failure, which is only logged. A caller that
// must tell the two apart needs readUserDocument().
QCoro::Task<std::optional<KelvraUser>> FirestoreService::getUser(QString uid)
{
    std::exception_ptr error;
    try {
        const QString path = userPath(uid);
        const CloudDocumentSnapshot doc = co_await docs().get(path);
        if (!doc.exists)
            co_return std::nullopt;
        // Thrown to the handler below, so an unusable record is logged and ends as no user.
        if (doc.data.isEmpty())
            throw RecordFormatError("user document without data");
        KelvraUser user = KelvraUser::fromJson(doc.data);
        // The document's place names its account; an "id" naming another one (left by another
        // writer) would send every later write of this record elsewhere, so the record is unusable.
        if (user.id != uid)
            throw RecordFormatError("user document naming another account");
        co_return user;
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcFirestore).noquote() << "Error during user retrieval: " + CloudException::describe(error);
    co_return std::nullopt;
}

// Reads the user record and keeps three outcomes apart: present, missing, and failed after the
// given number of reads. At least one read is made, even for a count below 1. The path is built
// outside the try block, so a bad uid throws instead of counting as a failed read.
QCoro::Task<FirestoreService::UserDocument> FirestoreService::readUserDocument(QString uid, int attempts)
{
    const QString path = userPath(uid);
    UserDocument read;
    for (int attempt = 1;; ++attempt) {
        QString failure;
        try {
            const CloudDocumentSnapshot doc = co_await docs().get(path);
            if (!doc.exists) {
                read.found = UserDocument::Found::Missing;
                co_return read;
            }
            read.found = UserDocument::Found::Present;
            // Takes over the fields that can be read and lists the others, so one bad field does
            // not make the whole record unusable.
            read.user = KelvraUser::readableFields(doc.data, read.unreadableFields);
            for (const QString &field : std::as_const(read.unreadableFields))
                qCWarning(lcFirestore).noquote() << "User record: field \"" + field + "\" cannot be read, left as it is";
            co_return read;
        } catch (const CloudException &e) {
            // Not retried, unlike other errors: the read ends here as missing.
            if (e.code() == QLatin1String("data-loss")) {
                qCWarning(lcFirestore).noquote() << "User record cannot be read: counted as missing";
                read.found = UserDocument::Found::Missing;
                co_return read;
            }
            failure = e.toString();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        qCWarning(lcFirestore).noquote() << QStringLiteral("Error during user retrieval (read %1 of %2): ").arg(attempt).arg(attempts)
                + failure;
        // Checked before the wait, so there is no pause after the last read.
        if (attempt >= attempts)
            break;
        ClockTimer wait;
        // Doubles the pause after each failure, from 1 second to at most 64: the shift stops
        // growing at 6, and 1000 << 6 is 64000 ms. With three reads the pauses are 1 and 2
        // seconds.
        wait.start(1000 << std::min(attempt - 1, 6));
        co_await qCoro(&wait, &ClockTimer::timeout);
    }
    read.found = UserDocument::Found::Failed;
    co_return read;
}

// True when this call made the record, false when the account already has one. Other errors are
// logged and thrown on.
QCoro::Task<bool> FirestoreService::createUser(KelvraUser user)
{
    std::exception_ptr error;
    try {
        CloudWriteBatch batch;
        // A create and not a set, so a record made meanwhile by another device is refused rather
        // than overwritten.
        batch.create(userPath(user.id), withoutNulls(user.toJson()));
        co_await docs().commit(batch);
        co_return true;
    } catch (const CloudException &e) {
        if (e.code() == QLatin1String("already-exists"))
            co_return false;
        error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcFirestore).noquote() << "Error during user creation: " + CloudException::describe(error);
    std::rethrow_exception(error);
}

// Writes only the named fields of the user and leaves the rest of the stored record alone, so
// older values in this copy do not overwrite newer ones in the account.
QCoro::Task<> FirestoreService::updateUserFields(KelvraUser user, QStringList fields)
{
    std::exception_ptr error;
    try {
        const QVariantMap all = withoutNulls(user.toJson());
        QVariantMap chosen;
        for (const QString &field : std::as_const(fields)) {
            // A name the record does not have, or whose value is null, is passed over; this method
            // therefore cannot clear a field.
            if (all.contains(field))
                chosen.insert(field, all.value(field));
        }
        co_await docs().setMerge(userPath(user.id), chosen);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcFirestore).noquote() << "Error during user update: " + CloudException::describe(error);
    std::rethrow_exception(error);
}

QCoro::Task<> FirestoreService::saveUser(KelvraUser user)
{
    std::exception_ptr error;
    try {
        // Replaces the whole document: stored fields that this user object lacks or holds as null
        // are gone afterwards. updateUser() merges instead and keeps them.
        co_await docs().set(userPath(user.id), withoutNulls(user.toJson()));
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcFirestore).noquote() << "Error during user save: " + CloudException::describe(error);
    std::rethrow_exception(error);
}

QCoro::Task<> FirestoreService::updateUser(KelvraUser user)
{
    std::exception_ptr error;
    try {
        // Nulls are left out of the merge, so a null here keeps the stored value.
        co_await docs().setMerge(userPath(user.id), withoutNulls(user.toJson()));
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcFirestore).noquote() << "Error during user update: " + CloudException::describe(error);
    std::rethrow_exception(error);
}

// Returns the account's user record and makes it if there is none. When another device creates it
// between the read and the create, createUser() answers false and the second pass reads that
// record.
QCoro::Task<KelvraUser> FirestoreService::createUserIfNotExists(QString uid)
{
    std::exception_ptr error;
    try {
        for (int pass = 0; pass < 2; ++pass) {
            const UserDocument read = co_await readUserDocument(uid);
            // A failed read must not pass for a missing record: the account may well have one.
            if (read.found == UserDocument::Found::Failed)
                throw std::runtime_error("the user record could not be read");
            if (read.found == UserDocument::Found::Present) {
                KelvraUser user = read.user;
                // The account's id replaces the one in the document, where getUser() turns such a
                // record down; later writes build their path from user.id.
                user.id = uid;
                co_return user;
            }
            const KelvraUser user = newUserRecord(uid);
            if (co_await createUser(user))
                co_return user;
        }
        // Reached when both passes found no record and yet had their create refused.
        throw std::runtime_error("the user record is made and gone again");
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcFirestore).noquote() << "Error during user creation: " + CloudException::describe(error);
    std::rethrow_exception(error);
}

// Counts one access. A failure is logged but not thrown, so a missed count does not stop the
// caller.
QCoro::Task<> FirestoreService::updateAccessStats(QString uid)
{
    std::exception_ptr error;
    try {
        // An update and not a merge: without a user record it fails, instead of creating one that
        // holds nothing but the counter.
        co_await docs().update(userPath(uid), accessStatsPatch());
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcFirestore).noquote() << "Error updating access stats: " + CloudException::describe(error);
}

QCoro::Task<> FirestoreService::updateUserAppLang(QString uid, QString languageCode)
{
    QString code = languageCode.trimmed();
    // The comparison is exact after trimming: " it " is stored as "it", while "IT" or "it-IT"
    // becomes "en".
    if (!supportedLanguages().contains(code))
        code = QString::fromLatin1("en");
    co_await docs().setMerge(userPath(uid), fieldWithLastUpdate(QString::fromLatin1("userAppLang"), code));
}

QCoro::Task<> FirestoreService::updateSchoolLevel(QString uid, QString schoolLevel)
{
    // Stored as given, without a check of the value. Errors here, as in the language and name
    // updates, go to the caller unlogged.
    co_await docs().setMerge(userPath(uid), fieldWithLastUpdate(QString::fromLatin1("schoolLevel"), schoolLevel));
}

QCoro::Task<> FirestoreService::updateUserName(QString uid, QString name)
{
    // An empty name is written as an empty text; it does not remove the field.
    co_await docs().setMerge(userPath(uid), fieldWithLastUpdate(QString::fromLatin1("userName"), name));
}
