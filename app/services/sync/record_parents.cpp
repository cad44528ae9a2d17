#include "services/sync/record_parents.h"

#include "platform/cloud/cloud_documents.h"
#include "platform/cloud/cloud_types.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"
#include "services/database/tx.h"
#include "services/firestore/firestore_service.h"
#include "services/sync/cloud_looks.h"
#include "utils/value_readers.h"

#include <QLoggingCategory>
#include <QMap>
#include <QPair>

#include <algorithm>
#include <iterator>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

using quillora::platform::CloudDocuments;
using quillora::platform::CloudQuery;

namespace record_parents {

namespace {

// One kind of record that belongs to another: the child's column names its parent by the
// parent's local id, or (an attachment) by the parent's remote id.
struct Link {
    SyncEntityType child;
    const char *childTable;
    const char *column;
    SyncEntityType parent;
    const char *parentTable;
    bool byRemoteId;
};

// Every pair whose child the app deletes with its parent.
constexpr Link kLinks[] = {
    {SyncEntityType::timetable_hours, "timetable_hours", "timetableId", SyncEntityType::timetables, "timetables", false},
    {SyncEntityType::votes, "votes", "subjectId", SyncEntityType::subjects, "subjects", false},
    {SyncEntityType::timetable_hours, "timetable_hours", "subjectId", SyncEntityType::subjects, "subjects", false},
    {SyncEntityType::attachments, "event_attachments", "eventRemoteId", SyncEntityType::events, "diary", true},
};

// How many times a child's delete looks at its document before the failure goes to its caller.
constexpr int kLooksPerDelete = 3;

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

QString textOf(const QVariant &value)
{
    return record_values::isNull(value) ? QString() : record_values::toText(value);
}

// The parent a child's row names through a link: the value of its column (a local id or a remote
// id) and the parent's remote id, which is a subject's or timetable's id as text, as every device
// stores them. Nothing when the column is empty (a lesson without subject) or unreadable.
struct ParentRef {
    QVariant key;
    QString remoteId;
};

std::optional<ParentRef> parentOf(const Link &link, const QVariantMap &row)
{
    const QVariant value = row.value(latin(link.column));
    if (record_values::isNull(value))
        return std::nullopt;
    if (link.byRemoteId) {
        const QString text = textOf(value);
        if (text.isEmpty())
            return std::nullopt;
        return ParentRef{text, text};
    }
    const std::optional<qint64> id = record_values::wholeNumber(value);
    if (!id)
        return std::nullopt;
    return ParentRef{*id, QString::number(*id)};
}

// What this database knows of a parent: its live row, a delete of it waiting in the outbox, the
// cloud time of the newest version (or deletion) of it taken from the cloud.
struct ParentState {
    bool live = false;
    bool deleting = false;
    std::optional<qint64> knownMs;

    // Gone here after this device held it: deleted here or through the cloud.
    bool goneAfterKnown() const { return !live && (deleting || knownMs); }
};

ParentState stateOf(const QSqlDatabase &db, const QString &uid, const Link &link, const ParentRef &ref)
{
    const QString table = sql::identifier(latin(link.parentTable));
    const QString liveRow = link.byRemoteId
        ? QStringLiteral("SELECT 1 FROM %1 WHERE (remoteId = ? OR ((remoteId IS NULL OR remoteId = '') AND id = ?)) "
                         "AND deletedAt IS NULL")
              .arg(table)
        : QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND deletedAt IS NULL").arg(table);
    QVariantList args;
    if (link.byRemoteId) {
        const std::optional<qint64> number = record_values::tryParseInt(ref.remoteId);
        args << ref.remoteId << (number ? QVariant(*number) : QVariant());
    } else {
        args << ref.key;
    }
    const QString outboxType = syncEntityTypeName(link.parent);
    args << outboxType << ref.remoteId << uid << syncCollectionOf(link.parent) << ref.remoteId;
    const QList<QVariantMap> rows = sql::select(db,
        QStringLiteral("SELECT EXISTS (%1) AS live, "
                       "EXISTS (SELECT 1 FROM sync_outbox WHERE entityType = ? AND remoteId = ? AND action = 'delete') AS deleting, "
                       "(SELECT cloudMs FROM sync_versions WHERE uid = ? AND entityType = ? AND remoteId = ?) AS knownMs")
            .arg(liveRow),
        args);
    ParentState state;
    if (rows.isEmpty())
        return state;
    const QVariantMap &row = rows.first();
    state.live = row.value(QStringLiteral("live")).toLongLong() != 0;
    state.deleting = row.value(QStringLiteral("deleting")).toLongLong() != 0;
    const QVariant known = row.value(QStringLiteral("knownMs"));
    if (record_values::isInteger(known))
        state.knownMs = known.toLongLong();
    return state;
}

QString describeParent(const Link &link, const ParentRef &ref)
{
    return syncCollectionOf(link.parent) + QLatin1Char(' ') + ref.remoteId;
}

// The remote id of a stored child row: its own, else its local key (a lesson's slot, else its id).
QString childRemoteId(const Link &link, const QVariantMap &row)
{
    const QString stored = textOf(row.value(QStringLiteral("remoteId")));
    if (!stored.isEmpty())
        return stored;
    if (link.child == SyncEntityType::timetable_hours)
        return textOf(row.value(QStringLiteral("timetableId"))) + QLatin1Char('_') + textOf(row.value(QStringLiteral("day")))
            + QLatin1Char('_') + textOf(row.value(QStringLiteral("hour")));
    return textOf(row.value(QStringLiteral("id")));
}

// Removes one local child row, without outbox rows.
void removeChildRow(const QSqlDatabase &db, const Link &link, const QVariantMap &row, const QString &remoteId)
{
    LocalDatabaseService &store = LocalDatabaseService::instance();
    switch (link.child) {
    case SyncEntityType::votes:
        store.deleteVoteFromRemote(db, remoteId);
        break;
    case SyncEntityType::attachments:
        // Also removes the file that no other record names.
        store.deleteAttachmentFromRemote(db, remoteId);
        break;
    default:
        // A lesson's row is keyed by its slot.
        sql::remove(db, QStringLiteral("timetable_hours"), QStringLiteral("day = ? AND hour = ? AND timetableId = ?"),
            {row.value(QStringLiteral("day")), row.value(QStringLiteral("hour")), row.value(QStringLiteral("timetableId"))});
        break;
    }
}

// Makes one local child row name the parent `key` in its link's column, without outbox rows.
void moveChildRow(const QSqlDatabase &db, const Link &link, const QVariantMap &row, const QVariant &key)
{
    const QString column = sql::identifier(latin(link.column));
    if (link.child == SyncEntityType::timetable_hours) {
        // A lesson's row is keyed by its slot.
        sql::exec(db, QStringLiteral("UPDATE timetable_hours SET %1 = ? WHERE day = ? AND hour = ? AND timetableId = ?").arg(column),
            {key, row.value(QStringLiteral("day")), row.value(QStringLiteral("hour")), row.value(QStringLiteral("timetableId"))});
        return;
    }
    sql::exec(db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(sql::identifier(latin(link.childTable)), column),
        {key, row.value(QStringLiteral("id"))});
}

} // namespace

std::optional<bool> ParentLooks::deleted(SyncEntityType parent, const QString &remoteId) const
{
    const auto found = m_answers.constFind({int(parent), remoteId});
    if (found == m_answers.cend())
        return std::nullopt;
    if (found->writes == m_writes || (!m_afterWrite && !found->deleted))
        return found->deleted;
    return std::nullopt;
}

void ParentLooks::note(SyncEntityType parent, const QString &remoteId, bool deleted)
{
    m_answers.insert({int(parent), remoteId}, Answer{deleted, m_writes});
}

QCoro::Task<bool> deletedInCloud(CloudDocuments &docs, QString uid, CloudScope scope, SyncEntityType parent, QString remoteId,
    ParentLooks *looks)
{
    // An id that is no document id names nothing in the cloud: nothing known of it.
    if (!record_values::isDocumentId(remoteId))
        co_return false;
    if (looks) {
        if (const std::optional<bool> known = looks->deleted(parent, remoteId))
            co_return *known;
    }
    const QString base = FirestoreService::scopePath(uid, scope) + QLatin1Char('/');
    const QString collection = syncCollectionOf(parent);
    const QString documentPath = base + collection + QLatin1Char('/') + remoteId;
    bool deleted = false;
    if (!(co_await cloud_looks::lookAt(docs, documentPath)).exists) {
        const QString tombstonePath = base + FirestoreService::kDeletions + QLatin1Char('/') + collection + QLatin1Char('_') + remoteId;
        deleted = (co_await cloud_looks::lookAt(docs, tombstonePath)).exists;
    }
    if (looks)
        looks->note(parent, remoteId, deleted);
    co_return deleted;
}

bool isChild(SyncEntityType type)
{
    return std::any_of(std::begin(kLinks), std::end(kLinks), [type](const Link &link) { return link.child == type; });
}

bool parentGoneHere(const QSqlDatabase &db, const QString &uid, SyncEntityType type, const QVariantMap &row)
{
    for (const Link &link : kLinks) {
        if (link.child != type)
            continue;
        const std::optional<ParentRef> ref = parentOf(link, row);
        if (ref && stateOf(db, uid, link, *ref).goneAfterKnown())
            return true;
    }
    return false;
}

bool parentHasWaitingWrite(const QSqlDatabase &db, SyncEntityType type, const QVariantMap &row)
{
    for (const Link &link : kLinks) {
        if (link.child != type)
            continue;
        const std::optional<ParentRef> ref = parentOf(link, row);
        if (ref
            && LocalDatabaseService::hasChangeWaiting(db, syncEntityTypeName(link.parent), ref->remoteId,
                LocalDatabaseService::WaitingChanges::Writes))
            return true;
    }
    return false;
}

bool hasChildren(SyncEntityType type)
{
    return std::any_of(std::begin(kLinks), std::end(kLinks), [type](const Link &link) { return link.parent == type; });
}

bool pulledChildIsOrphan(const QSqlDatabase &db, const QString &uid, const QString &collection, const QVariantMap &record,
    qint64 cloudMs)
{
    // Asked for every pulled document: the collections are compared without building them anew.
    static const QStringList childCollections = [] {
        QStringList names;
        for (const Link &link : kLinks)
            names.append(syncCollectionOf(link.child));
        return names;
    }();
    if (!childCollections.contains(collection))
        return false;
    for (const Link &link : kLinks) {
        if (syncCollectionOf(link.child) != collection)
            continue;
        const std::optional<ParentRef> ref = parentOf(link, record);
        if (!ref)
            continue;
        const ParentState parent = stateOf(db, uid, link, *ref);
        if (parent.live)
            continue;
        if (parent.deleting || (parent.knownMs && cloudMs <= *parent.knownMs)) {
            qCWarning(lcSync).noquote() << "Sync " + collection + ": documento " + textOf(record.value(QStringLiteral("remoteId"))).left(64)
                    + " scartato, " + describeParent(link, *ref) + " eliminato";
            return true;
        }
    }
    return false;
}

void removeChildrenOfDeleted(const QSqlDatabase &db, const QString &uid, const QString &parentCollection,
    const QString &parentRemoteId, qint64 deletedAtMs, ChangedChildren changed)
{
    for (const Link &link : kLinks) {
        if (syncCollectionOf(link.parent) != parentCollection)
            continue;
        QVariant key = parentRemoteId;
        if (!link.byRemoteId) {
            // The children name the parent's local id: that of its row while it is still here,
            // found as the parent's own delete finds it (its remote id as stored, or its id as
            // text for a row stored without one). A parent not here is named by its id only when
            // the deletion names it exactly and no other record holds that id: "+555" or "0555"
            // is not subject 555.
            const std::optional<qint64> number = LocalDatabaseService::idNamedBy(parentRemoteId);
            const QList<QVariantMap> found = sql::select(db,
                QStringLiteral("SELECT (SELECT id FROM %1 WHERE remoteId = ? OR ((remoteId IS NULL OR remoteId = '') AND id = ?) "
                               "LIMIT 1) AS own, EXISTS (SELECT 1 FROM %1 WHERE id = ?) AS taken")
                    .arg(sql::identifier(latin(link.parentTable))),
                {parentRemoteId, number ? QVariant(*number) : QVariant(), number ? QVariant(*number) : QVariant()});
            const QVariant own = found.isEmpty() ? QVariant() : found.first().value(QStringLiteral("own"));
            const bool taken = !found.isEmpty() && found.first().value(QStringLiteral("taken")).toLongLong() != 0;
            if (record_values::isInteger(own))
                key = own.toLongLong();
            else if (number && !taken)
                key = *number;
            else
                continue;
        }
        const QList<QVariantMap> children = sql::select(db,
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ? AND deletedAt IS NULL")
                .arg(sql::identifier(latin(link.childTable)), sql::identifier(latin(link.column))),
            {key});
        const QString childType = syncEntityTypeName(link.child);
        const QString childCollection = syncCollectionOf(link.child);
        for (const QVariantMap &child : children) {
            const QString remoteId = childRemoteId(link, child);
            // A version the cloud stored after the deletion belongs to a parent brought back.
            const std::optional<QVariant> newer = sql::scalar(db,
                QStringLiteral("SELECT 1 FROM sync_versions WHERE uid = ? AND entityType = ? AND remoteId = ? AND cloudMs > ?"),
                {uid, childCollection, remoteId, deletedAtMs});
            if (newer)
                continue;
            if (changed == ChangedChildren::AskTheCloud && link.parent == SyncEntityType::subjects
                && LocalDatabaseService::hasChangeWaiting(db, childType, remoteId, LocalDatabaseService::WaitingChanges::Writes)) {
                qCInfo(lcSync).noquote() << "Sync: " + childCollection + " " + remoteId.left(64) + " con modifiche in attesa, "
                        + parentCollection + " " + parentRemoteId.left(64) + " eliminato: si chiede al cloud";
                continue;
            }
            const int dropped = LocalDatabaseService::dropWaitingWrites(db, childType, remoteId);
            if (dropped > 0)
                qCWarning(lcSync).noquote() << "Sync: modifica di " + childCollection + " " + remoteId.left(64) + " scartata, "
                        + parentCollection + " " + parentRemoteId.left(64) + " eliminato";
            qCInfo(lcSync).noquote() << "Sync: " + childCollection + " " + remoteId.left(64) + " eliminato con "
                    + parentCollection + " " + parentRemoteId.left(64);
            removeChildRow(db, link, child, remoteId);
        }
    }
}

QCoro::Task<std::optional<QString>> deletedParentOfChange(QSqlDatabase db, CloudDocuments &docs, QString uid,
    CloudScope scope, SyncEntityType type, QVariantMap row, ParentLooks *looks)
{
    for (const Link &link : kLinks) {
        if (link.child != type)
            continue;
        const std::optional<ParentRef> ref = parentOf(link, row);
        if (!ref)
            continue;
        const ParentState parent = stateOf(db, uid, link, *ref);
        if ((!parent.live && !parent.goneAfterKnown())
            || LocalDatabaseService::hasChangeWaiting(db, syncEntityTypeName(link.parent), ref->remoteId,
                LocalDatabaseService::WaitingChanges::Writes))
            continue;
        bool deleted = !parent.live && parent.deleting;
        if (!deleted) {
            const SyncEntityType parentType = link.parent;
            const QString parentRemoteId = ref->remoteId;
            deleted = co_await deletedInCloud(docs, uid, scope, parentType, parentRemoteId, looks);
        }
        if (deleted)
            co_return QStringLiteral("%1 eliminato").arg(describeParent(link, *ref));
    }
    co_return std::nullopt;
}

QCoro::Task<int> dropOrphans(QSqlDatabase db, CloudDocuments &docs, QString uid, CloudScope scope,
    std::function<bool()> current)
{
    struct Orphan {
        const Link *link;
        QVariantMap row;
    };
    // Parent (kind, remote id) -> its children here.
    QMap<QPair<int, QString>, QList<Orphan>> byParent;
    for (const Link &link : kLinks) {
        const QString child = sql::identifier(latin(link.childTable));
        const QString column = QStringLiteral("c.") + sql::identifier(latin(link.column));
        const QString parent = sql::identifier(latin(link.parentTable));
        // The parent's remote id as the child names it: a local id as text, or the remote id.
        const QString parentRemoteId = link.byRemoteId ? column : QStringLiteral("CAST(%1 AS TEXT)").arg(column);
        const QString live = link.byRemoteId
            ? QStringLiteral("SELECT 1 FROM %1 p WHERE (p.remoteId = %2 OR ((p.remoteId IS NULL OR p.remoteId = '') "
                             "AND CAST(p.id AS TEXT) = %2)) AND p.deletedAt IS NULL")
                  .arg(parent, column)
            : QStringLiteral("SELECT 1 FROM %1 p WHERE p.id = %2 AND p.deletedAt IS NULL").arg(parent, column);
        const QList<QVariantMap> rows = sql::select(db,
            QStringLiteral("SELECT c.*, %1 AS parentRemoteId FROM %2 c WHERE %3 IS NOT NULL AND c.deletedAt IS NULL "
                           "AND NOT EXISTS (%4) "
                           "AND (EXISTS (SELECT 1 FROM sync_versions v WHERE v.uid = ? AND v.entityType = ? AND v.remoteId = %1) "
                           "OR EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entityType = ? AND o.action = 'delete' AND o.remoteId = %1))")
                .arg(parentRemoteId, child, column, live),
            {uid, syncCollectionOf(link.parent), syncEntityTypeName(link.parent)});
        for (const QVariantMap &row : rows) {
            const QString remoteId = textOf(row.value(QStringLiteral("parentRemoteId")));
            if (!remoteId.isEmpty())
                byParent[{int(&link - kLinks), remoteId}].append({&link, row});
        }
    }
    int dropped = 0;
    for (auto it = byParent.cbegin(); it != byParent.cend(); ++it) {
        const Link &link = kLinks[it.key().first];
        const SyncEntityType parentType = link.parent;
        const QString parentRemoteId = it.key().second;
        const bool deleted = co_await deletedInCloud(docs, uid, scope, parentType, parentRemoteId);
        if (current && !current())
            co_return dropped;
        if (!deleted)
            continue;
        // A subject's grade or lesson with a change waiting here that the cloud holds under
        // another subject: the subject named here was deleted after the child moved on.
        QMap<QString, ParentRef> movedTo;
        if (link.parent == SyncEntityType::subjects) {
            const QString base = FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + syncCollectionOf(link.child) + QLatin1Char('/');
            for (const Orphan &orphan : it.value()) {
                const QString remoteId = childRemoteId(*orphan.link, orphan.row);
                if (!record_values::isDocumentId(remoteId)
                    || !LocalDatabaseService::hasChangeWaiting(db, syncEntityTypeName(link.child), remoteId,
                        LocalDatabaseService::WaitingChanges::Writes))
                    continue;
                const QString path = base + remoteId;
                const quillora::platform::CloudDocumentSnapshot held = co_await cloud_looks::lookAt(docs, path);
                if (current && !current())
                    co_return dropped;
                const std::optional<ParentRef> cloudParent = held.exists ? parentOf(link, held.data) : std::nullopt;
                if (cloudParent && cloudParent->remoteId != parentRemoteId)
                    movedTo.insert(remoteId, *cloudParent);
            }
        }
        Tx tx(db);
        for (const Orphan &orphan : it.value()) {
            // Asked again after the cloud's answer: the parent may have come back meanwhile.
            const std::optional<ParentRef> ref = parentOf(*orphan.link, orphan.row);
            if (!ref || stateOf(db, uid, *orphan.link, *ref).live)
                continue;
            const QString remoteId = childRemoteId(*orphan.link, orphan.row);
            if (const auto moved = movedTo.constFind(remoteId); moved != movedTo.cend()) {
                // It takes the subject the cloud holds it under, as its document says; the
                // change waiting here goes up to it.
                moveChildRow(db, *orphan.link, orphan.row, moved->key);
                qCInfo(lcSync).noquote() << "Sync " + syncCollectionOf(orphan.link->child) + ": " + remoteId.left(64) + " spostato da "
                        + describeParent(*orphan.link, *ref) + " eliminato a " + describeParent(*orphan.link, *moved);
                continue;
            }
            LocalDatabaseService::dropWaitingWrites(db, syncEntityTypeName(orphan.link->child), remoteId);
            qCWarning(lcSync).noquote() << "Sync " + syncCollectionOf(orphan.link->child) + ": " + remoteId.left(64) + " scartato, "
                    + describeParent(*orphan.link, *ref) + " eliminato";
            removeChildRow(db, *orphan.link, orphan.row, remoteId);
            ++dropped;
        }
        tx.commit();
    }
    co_return dropped;
}

bool movedAwayFromParent(SyncEntityType type, const QString &remoteId, const QVariantMap &payload,
    const quillora::platform::CloudDocumentSnapshot &held)
{
    if (!record_values::isDocumentId(remoteId) || !held.exists)
        return false;
    for (const Link &link : kLinks) {
        // A timetable's lessons are named by their timetable: only a subject's can move on.
        if (link.child != type || link.parent != SyncEntityType::subjects)
            continue;
        const std::optional<ParentRef> named = parentOf(link, payload);
        if (!named)
            continue;
        const std::optional<ParentRef> now = parentOf(link, held.data);
        if (!now || now->remoteId != named->remoteId)
            return true;
    }
    return false;
}

QCoro::Task<bool> deleteChildAsSeen(FirestoreService &cloud, CloudDocuments &docs, QString uid, CloudScope scope,
    SyncEntityType childType, quillora::platform::CloudDocumentSnapshot seen, QVariantMap parents)
{
    const QString collection = syncCollectionOf(childType);
    // Whether the document, as read, is still the record of the parents `parents` names.
    const auto stillUnder = [childType, &parents](const quillora::platform::CloudDocumentSnapshot &held) {
        if (!held.exists)
            return false;
        for (const Link &link : kLinks) {
            if (link.child != childType)
                continue;
            const std::optional<ParentRef> named = parentOf(link, parents);
            if (!named)
                continue;
            const std::optional<ParentRef> now = parentOf(link, held.data);
            if (!now || now->remoteId != named->remoteId)
                return false;
        }
        return true;
    };
    const QString path = FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + collection + QLatin1Char('/') + seen.id;
    for (int look = 1;; ++look) {
        if (!stillUnder(seen)) {
            if (seen.exists)
                qCInfo(lcSync).noquote() << "Sync: " + collection + " " + seen.id.left(64)
                        + " spostato altrove nell'account, non eliminato con il suo genitore";
            co_return false;
        }
        const QString childId = seen.id;
        const QVariantMap noCopy;
        const quillora::platform::CloudPrecondition asSeen = quillora::platform::CloudPrecondition::asRead(seen);
        try {
            co_await cloud.deleteInCollection(uid, scope, collection, childId, noCopy, asSeen);
            co_return true;
        } catch (const quillora::platform::CloudException &e) {
            // Another write landed since the look: looked at again, a bounded number of times;
            // after that the failure goes to the caller, whose outbox row is sent again later.
            if (e.code() != QLatin1String("failed-precondition") || look >= kLooksPerDelete)
                throw;
        }
        qCInfo(lcSync).noquote() << "Sync: " + collection + " " + seen.id.left(64) + " cambiato nell'account dopo lo sguardo, riguardato";
        seen = co_await docs.get(path);
    }
}

QCoro::Task<bool> deleteChildIfStillUnder(FirestoreService &cloud, CloudDocuments &docs, QString uid, CloudScope scope,
    SyncEntityType childType, QString childRemoteId, QVariantMap parents)
{
    if (!record_values::isDocumentId(childRemoteId))
        co_return false;
    const QString path = FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + syncCollectionOf(childType) + QLatin1Char('/')
        + childRemoteId;
    const quillora::platform::CloudDocumentSnapshot seen = co_await docs.get(path);
    co_return co_await deleteChildAsSeen(cloud, docs, uid, scope, childType, seen, parents);
}

QCoro::Task<> deleteChildrenInCloud(FirestoreService &cloud, CloudDocuments &docs, QString uid, CloudScope scope,
    SyncEntityType parentType, QString parentRemoteId)
{
    for (const Link &link : kLinks) {
        if (link.parent != parentType)
            continue;
        QVariant key = parentRemoteId;
        if (!link.byRemoteId) {
            const std::optional<qint64> number = record_values::tryParseInt(parentRemoteId);
            if (!number)
                continue;
            key = *number;
        }
        const QString collection = syncCollectionOf(link.child);
        const CloudQuery query = CloudQuery(FirestoreService::scopePath(uid, scope) + QLatin1Char('/') + collection)
                                     .whereEqualTo(latin(link.column), key);
        const quillora::platform::CloudQuerySnapshot found = co_await docs.query(query);
        for (const quillora::platform::CloudDocumentSnapshot &doc : found.documents) {
            // Each goes only while it stands as the query found it: one moved to another parent
            // meanwhile is no child of this one any more.
            const SyncEntityType childType = link.child;
            const QVariantMap parents{{latin(link.column), key}};
            if (co_await deleteChildAsSeen(cloud, docs, uid, scope, childType, doc, parents))
                qCInfo(lcSync).noquote() << "Sync: " + collection + " " + doc.id.left(64) + " eliminato con "
                        + syncCollectionOf(parentType) + " " + parentRemoteId.left(64);
        }
    }
}

} // namespace record_parents
