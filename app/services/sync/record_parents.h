#pragma once

#include "services/firestore/cloud_scope.h"
#include "services/sync/sync_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class FirestoreService;
namespace quillora::platform {
class CloudDocuments;
struct CloudDocumentSnapshot;
}

// A record never outlives the record it belongs to: a timetable's lessons, a subject's grades and
// lessons and an event's attachments go with it. The local deletes take them along on the device
// that deletes; these rules carry that to every other device and to the cloud, for every such
// pair through the one table in record_parents.cpp:
//  - a pulled child document whose parent is deleted here is dropped, never stored;
//  - a pulled deletion of a parent removes its local children and drops their pending changes;
//  - a pending change of a child whose parent is deleted (here or in the cloud) is not sent
//    whole, nor does it bring the child back when the cloud no longer has it;
//  - a parent's delete that goes up takes along the cloud's children that are still there (those
//    another device made while this one deleted).
// A child whose parent has not arrived yet (no row, no deletion known) is kept: a restore brings
// the collections in any order. Each dropped child is logged with a short line.
namespace record_parents {

// True when a pulled document of the cloud collection `collection` (in record form, cloud time
// `cloudMs`) names a parent that is deleted here: the parent has no row and either its delete
// waits in the outbox or this device took its deletion (or its last version) from the cloud no
// earlier than the document. A document newer than all this device knows of its deleted parent
// is kept: the parent may be on its way back (a change made elsewhere brought it back whole).
// Logs the drop.
bool pulledChildIsOrphan(const QSqlDatabase &db, const QString &uid, const QString &collection,
    const QVariantMap &record, qint64 cloudMs);

// What a parent's pulled deletion does with a child of it that has a change of its own waiting
// here: drops both, or, for a subject's grades and lessons, leaves them to dropOrphans, which asks
// the cloud. A late deletion of a subject moves what a student entered after it to the subject
// made again before it deletes the subject (yielded_records), and that move may come down after
// the deletion: the cloud still holds such a child, under another subject, and the change made
// here belongs to it.
enum class ChangedChildren { Drop, AskTheCloud };

// Before the local row of a parent goes for a pulled deletion (cloud collection and remote id,
// cloud time deletedAtMs): removes its children that are not newer than the deletion, dropping
// their pending changes (a pending delete of a child stays: it goes up harmlessly), except those
// `changed` leaves. Inside the caller's transaction; no outbox rows.
void removeChildrenOfDeleted(const QSqlDatabase &db, const QString &uid, const QString &parentCollection,
    const QString &parentRemoteId, qint64 deletedAtMs, ChangedChildren changed = ChangedChildren::Drop);

// Whether a pending change of `type` is of a record that belongs to another.
bool isChild(SyncEntityType type);
// Whether a stored record of `type` (its row, with the columns naming its parents) names a parent
// that is gone here after this device held it: deleted here, or through the cloud. Such a record
// does not go up whole with a first upload: it would outlive its parent in the cloud; a change
// of it waiting in the outbox goes through the check that asks the cloud.
bool parentGoneHere(const QSqlDatabase &db, const QString &uid, SyncEntityType type, const QVariantMap &row);
// Whether a stored record of `type` (its row) names a parent with a change of the student's
// waiting here to go up. That change may bring back a parent the account deleted: the record
// then goes up after it, through its own waiting changes, never before the parent stands again
// (another device meanwhile would take it for an orphan of the deleted parent).
bool parentHasWaitingWrite(const QSqlDatabase &db, SyncEntityType type, const QVariantMap &row);
// Whether deleting a record of `type` takes others along.
bool hasChildren(SyncEntityType type);

// The cloud's answers to whether parents are deleted, kept through one flush of the outbox so
// that its pushes do not read a parent again where an answer already read serves:
//  - an answer read since the push's last write serves until its next write (the look after a
//    write at a set-up's subject and the look at the parent read it once);
//  - before a write, an answer that the parent is there serves from an earlier push: the look
//    after the write reads it again and takes the record back where the parent went meanwhile,
//    so a child written as its parent's deletion goes up still does not outlive it. An answer
//    that the parent is deleted is read again there: another device may have brought it back.
// A push of a deletion forgets every answer.
class ParentLooks {
public:
    // A push starts: its looks come before its write.
    void beginPush() { m_afterWrite = false; }
    // A write of the push went up: every answer so far was read before it.
    void wrote()
    {
        ++m_writes;
        m_afterWrite = true;
    }
    void forget() { m_answers.clear(); }
    // The answer that serves now for the parent `remoteId` of `parent`, if any.
    std::optional<bool> deleted(SyncEntityType parent, const QString &remoteId) const;
    void note(SyncEntityType parent, const QString &remoteId, bool deleted);

private:
    struct Answer {
        bool deleted = false;
        quint64 writes = 0;
    };
    QHash<QPair<int, QString>, Answer> m_answers;
    quint64 m_writes = 0;
    bool m_afterWrite = false;
};

// For a change of a child record about to go up whole (a new record, or one brought back because
// the cloud no longer has it; `row` holds the columns naming its parents): the reason it must not
// go up, or nothing. A parent is deleted when its row is gone here and its delete waits in the
// outbox, or when the cloud holds no document of it but its tombstone (asked when its row is
// here, or gone after this device held it: the deletion may not have come down yet, or the
// parent may be on its way back). A parent with a change of its own waiting here goes up (or
// comes back) before the child, and one not known here at all has not arrived yet: both keep the
// change. A change of fields only goes up unchecked: the cloud still holds the child (a parent's
// delete takes its cloud children along), or answers that it is gone. With `looks`, the cloud is
// asked only where no answer in it serves, and its answers are noted there.
QCoro::Task<std::optional<QString>> deletedParentOfChange(QSqlDatabase db, quillora::platform::CloudDocuments &docs,
    QString uid, CloudScope scope, SyncEntityType type, QVariantMap row, ParentLooks *looks = nullptr);

// Once every collection has come down: removes here, without outbox rows, the children whose
// parent is gone after this device held it (its deletion taken from the cloud, or its delete
// waiting) and that the cloud holds as deleted (no document, its tombstone there), dropping their
// pending changes, each with a logged line. Such a child is what a write that reached the cloud
// after its parent's deletion leaves: kept while the parent may be on its way back, and never
// shown. A subject's grade or lesson with a change waiting here that the cloud holds under
// another subject was moved, not deleted: it takes that subject here and keeps its change. One
// query per kind of child, one cloud read per such parent and per such changed child; answers
// how many went. Stops without writing once `current` answers false after a cloud read.
QCoro::Task<int> dropOrphans(QSqlDatabase db, quillora::platform::CloudDocuments &docs, QString uid, CloudScope scope,
    std::function<bool()> current);

// Whether the cloud holds no document of the parent `remoteId` of `parent` but its tombstone.
// With `looks`, an answer in it that serves is taken instead, and an answer read is noted there.
QCoro::Task<bool> deletedInCloud(quillora::platform::CloudDocuments &docs, QString uid, CloudScope scope,
    SyncEntityType parent, QString remoteId, ParentLooks *looks = nullptr);

// For the delete of a child that went with its parent here (`payload` names that parent in the
// link's column), `held` being the cloud's document of the child as looked at: true where it names
// another parent there, or none (another device moved it after the deletion); false where the
// cloud holds no such document or the payload names no parent. Such a child is no record of the
// deleted parent: its delete does not go up, and the cloud's copy is the record.
bool movedAwayFromParent(SyncEntityType type, const QString &remoteId, const QVariantMap &payload,
    const quillora::platform::CloudDocumentSnapshot &held);

// Deletes the cloud's child `seen` of the kind `childType` (a document as a look or a query read
// it), with its tombstone, while it stands as read and names the parents that `parents` (a row
// with the columns naming them) names: on the condition of its update time; where another write
// landed since, it is read again and decided again, a bounded number of times, after which the
// failure passes. A child that names another parent by then (moved meanwhile) stays, with a line.
// Answers whether it was deleted.
QCoro::Task<bool> deleteChildAsSeen(FirestoreService &cloud, quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, SyncEntityType childType, quillora::platform::CloudDocumentSnapshot seen, QVariantMap parents);

// deleteChildAsSeen on the cloud's document of the child `childRemoteId` as read now.
QCoro::Task<bool> deleteChildIfStillUnder(FirestoreService &cloud, quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, SyncEntityType childType, QString childRemoteId, QVariantMap parents);

// After the delete of a parent went up: deletes the cloud's children of it that are still there,
// each with its tombstone, each while it stands as the query found it (deleteChildAsSeen).
QCoro::Task<> deleteChildrenInCloud(FirestoreService &cloud, quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, SyncEntityType parentType, QString parentRemoteId);

} // namespace record_parents
