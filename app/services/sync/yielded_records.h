#pragma once

#include "platform/clock/clock.h"
#include "services/firestore/cloud_scope.h"

#include <QCoro/QCoroTask>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <optional>

class FirestoreService;
namespace record_parents {
class ParentLooks;
}
namespace quillora::platform {
class CloudDocuments;
}

// A record this device made from its defaults for a set-up (a subject of the onboarding's or a
// profile's choice) goes up as a create, which yields to the account's copy or deletion of it.
// Yielding to a deletion must not take along what the student entered under it here: the record
// is then made again as the student's own, under the id that follows from the one it yields
// (remadeId, so two devices in the same case make one record, not two), with the same fields,
// and those records move to it and go up. With nothing entered under it, the deletion stands.
namespace yielded_records {

// Whether records of the outbox kind `entityType` are made again for what was entered under them.
bool remakes(const QString &entityType);

// The id of the record made again in place of the record `remoteId` of `entityType`.
qint64 remadeId(const QString &entityType, const QString &remoteId);

// Which records under a yielding record count as the student's entries here: every one made on
// this device that the account has not taken, or only those put under it while this device's
// set-up's create of it waited, or moved to it (their waiting changes carry the entered-at time).
enum class Entries { MadeHere, UnderWaitingCreate };

// Called when the record `remoteId` of the outbox kind `entityType`, waiting here to be created,
// yields to the account's deletion of it; or, with Entries::UnderWaitingCreate, when the
// account's deletion of it arrives after its create yielded to an older copy of the account's
// (the student's entries made under the set-up's choice are still on their way up, so the
// deleting device could not keep them). When the student entered such records under it here (a
// subject's grades, lessons and homework), makes it again as remadeId says, moves them to it,
// queues the new record's create ahead of their changes and the changes of their parent, and
// removes the old row and its waiting changes; answers the new record's id. Otherwise changes
// nothing and answers none. Kinds whose records are moved by their own rule (a period's) and
// kinds without such records answer none. Runs inside the caller's transaction (one of its own
// without one); database errors pass.
std::optional<qint64> remakeForEntries(const QSqlDatabase &db, const QString &uid, const QString &entityType,
    const QString &remoteId, Entries entries = Entries::MadeHere);

// The moment on the clock that runs from the device's start that an outbox change holds
// (LocalDatabaseService::kMadeOnBootField), or none.
std::optional<quillora::platform::SinceBoot> madeSinceBoot(const QVariantMap &change);

// How long ago a change made at `madeAtMs` on this device's clock and at `made` on its clock since
// the start was made, now being `nowMs` and `nowSinceBoot`: by the clock since the start where both
// moments name the same start (setting the date and time meanwhile does not change it), else by
// the date and time; none where the date and time went back since.
std::optional<qint64> timeSinceMade(qint64 madeAtMs, const std::optional<quillora::platform::SinceBoot> &made, qint64 nowMs,
    const std::optional<quillora::platform::SinceBoot> &nowSinceBoot);

// Called as a change of a grade, lesson or homework goes up, `nowMs` and `nowSinceBoot` on this
// device's clocks: where it carries the entered-at time, it also sends how long before this write
// the entry was made (kEnteredBeforeWriteField, timeSinceMade) and the cloud's time of the write
// (kEnteredWrittenAtField), so that the entry is placed on the cloud's clock, whatever this
// device's clock says. A clock gone back since the entry places it at the write, the latest it can
// be. The moment since the device's start that the change holds does not go up.
void placeEntryOnCloudClock(QVariantMap &change, qint64 nowMs, const std::optional<quillora::platform::SinceBoot> &nowSinceBoot);
inline const QString kEnteredBeforeWriteField = QStringLiteral("enteredBeforeWriteMs");
inline const QString kEnteredWrittenAtField = QStringLiteral("enteredWrittenAt");

// Called before the waiting change `change` of a record of the outbox kind `entityType` goes up.
// When the change says the student put the record under a set-up's subject while its create
// waited here (it carries the entered-at time), and the cloud holds that subject, still here
// with no change of its own waiting, as deleted (its deletion has not come down yet; made before
// the record could go up, it could not keep it): does what that deletion does when it comes down first, remakeForEntries with
// Entries::UnderWaitingCreate, and answers whether the subject was made again (the change then
// names it). Otherwise changes nothing. Cloud and database errors pass. With `looks`, the cloud is
// asked about the subject only where no answer in it serves (record_parents::ParentLooks).
QCoro::Task<bool> remakeForEntryOfDeletedSubject(QSqlDatabase db, quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, QString entityType, QVariantMap change, record_parents::ParentLooks *looks = nullptr);

// Called before this device's deletion of the subject `remoteId` goes up: the fields a subject
// made again in its place takes (its name, colour, weight and icon as the cloud holds them), or
// none where the cloud does not hold it. Cloud errors pass.
QCoro::Task<std::optional<QVariantMap>> remadeSubjectFields(quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, QString remoteId);

// Called before this device's deletion of the subject `remoteId`, made at `deletedAtMs` on its
// clock (and at `deletedSinceBoot` on its clock since the start, where the deletion holds it),
// goes up (late, maybe: the device was offline), and again once it is written: a record
// that went up while the deletion did was not there for the first look, and the deletion's sweep
// of the subject's records would take it. A grade, lesson or homework the cloud holds under the
// subject that a student put there after that moment, under the subject as their device's set-up
// had chosen it (the document's entered-at time says so), is not the deletion's: the subject is
// made again in the cloud as the student's own (remadeId, with the fields `subject` that
// remadeSubjectFields read, so a device remaking it for the same reason makes the same record)
// and those records move to it there; every device learns both from the cloud. The deletion then
// takes the rest (a homework entered before it stays where it is, as a subject's deletion leaves
// homework). Where the record made again was itself deleted, nothing moves. Answers how many
// records moved; cloud errors pass.
// Devices' clocks may disagree, so the two moments are compared on the cloud's clock: the
// deletion placed there by the cloud's time of this device's reads less the time since it was
// made (timeSinceMade), the entry by the fields placeEntryOnCloudClock sends. Where the cloud tells
// no time, or the time since the deletion is not known, every such record stays; a document
// without those fields (sent by an older version) is compared on the two devices' clocks.
QCoro::Task<int> keepEnteredAfterDeletion(FirestoreService &cloud, quillora::platform::CloudDocuments &docs, QString uid,
    CloudScope scope, QString remoteId, qint64 deletedAtMs, std::optional<quillora::platform::SinceBoot> deletedSinceBoot,
    QVariantMap subject);

} // namespace yielded_records
