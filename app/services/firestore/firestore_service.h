#pragma once

#include "models/kelvra_user.h"
#include "platform/cloud/cloud.h"
#include "services/firestore/cloud_scope.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The only component that reads and writes the account's cloud documents. Every path hangs
// under "users/{uid}"; scoped record collections hang under the scope's document (the account
// document for the root profile, "users/{uid}/profiles/{id}" for the others). Deletions leave
// tombstones in the scope's "deletions" collection so that other devices see them.
//
// Unless said otherwise an operation lets the cloud's CloudException reach the caller. Document
// ids taken from records must be single plain path segments; others fail with
// "invalid-argument" before anything is written.
class FirestoreService {
public:
    static inline const QString kSubjects = QStringLiteral("subjects");
    static inline const QString kVotes = QStringLiteral("votes");
    static inline const QString kEvents = QStringLiteral("events");
    static inline const QString kTimetables = QStringLiteral("timetables");
    static inline const QString kTimetableHours = QStringLiteral("timetable_hours");
    static inline const QString kPeriods = QStringLiteral("periods");
    static inline const QString kAttachments = QStringLiteral("event_attachments");
    static inline const QString kDeletions = QStringLiteral("deletions");
    static inline const QString kProfiles = QStringLiteral("profiles");
    static inline const QString kUsers = QStringLiteral("users");

    // The sixteen application languages; any other code is stored as "en".
    static const QStringList &supportedLanguages();

    static FirestoreService &instance();

    // A service over another client's document store (a second device in tests and benchmarks).
    // The process-wide instance uses the default cloud app.
    explicit FirestoreService(std::function<quillora::platform::CloudDocuments &()> documents);

    // "users/{uid}" or "users/{uid}/profiles/{profileId}".
    static QString scopePath(const QString &uid, const CloudScope &scope);
    // Document id of a row map: its "remoteId" as text, else its "id" as text, else a new id.
    static QString docIdFrom(const QVariantMap &row);

    // Scoped records. An upsert merges the row into {scope}/{collection}/{id} with "remoteId" set
    // to the id, "updatedAt" the server time and "createdAt" the server time when the row has
    // none; a field that is null in the row is removed from the cloud document, so that a value
    // cleared on the device is cleared everywhere. A delete removes the document and then
    // writes the tombstone {scope}/deletions/{collection}_{remoteId}.
    QCoro::Task<> upsertSubject(QString uid, CloudScope scope, QVariantMap row);
    QCoro::Task<> deleteSubject(QString uid, CloudScope scope, QString remoteId);
    QCoro::Task<> upsertVote(QString uid, CloudScope scope, QVariantMap row);
    QCoro::Task<> deleteVote(QString uid, CloudScope scope, QString remoteId);
    QCoro::Task<> upsertEvent(QString uid, CloudScope scope, QVariantMap row);
    QCoro::Task<> deleteEvent(QString uid, CloudScope scope, QString remoteId);
    QCoro::Task<> upsertTimetable(QString uid, CloudScope scope, QVariantMap row);
    QCoro::Task<> deleteTimetable(QString uid, CloudScope scope, QString remoteId);
    QCoro::Task<> upsertTimetableHour(QString uid, CloudScope scope, QVariantMap row);
    QCoro::Task<> deleteTimetableHour(QString uid, CloudScope scope, QString remoteId);
    QCoro::Task<> upsertPeriod(QString uid, CloudScope scope, QVariantMap row);
    QCoro::Task<> deletePeriod(QString uid, CloudScope scope, QString remoteId);
    QCoro::Task<> upsertAttachment(QString uid, CloudScope scope, QVariantMap row);
    QCoro::Task<> deleteAttachment(QString uid, CloudScope scope, QString remoteId);

    // The generic forms behind the named operations.
    QCoro::Task<> upsertInCollection(QString uid, CloudScope scope, QString collection, QVariantMap row);
    // The same write on a condition: where the document must not exist it is created (without
    // its null fields), else it is written over only while it stands as the condition says.
    QCoro::Task<> upsertInCollection(QString uid, CloudScope scope, QString collection, QVariantMap row,
        quillora::platform::CloudPrecondition precondition);
    // Writes the given fields of an existing record document (a null value removes the field) and
    // stamps its change time; every other field keeps the value it has in the cloud. Fails with
    // "not-found" when the document is not there, and with "failed-precondition" (writing
    // nothing) when the document does not meet `precondition`.
    QCoro::Task<> updateInCollection(QString uid, CloudScope scope, QString collection, QVariantMap fields,
        quillora::platform::CloudPrecondition precondition = {});
    // `lastCopy`, where given, is the document as the account held it before this delete: its
    // tombstone keeps it (kLastCopyField), so that a device whose change finds the document gone
    // brings the record back with the account's latest fields, not with its own older copy.
    // Where the document does not meet `precondition` (the look lastCopy came from), nothing is
    // written and the delete fails with "failed-precondition".
    QCoro::Task<> deleteInCollection(QString uid, CloudScope scope, QString collection, QString remoteId,
        QVariantMap lastCopy = {}, quillora::platform::CloudPrecondition precondition = {});
    static inline const QString kLastCopyField = QStringLiteral("lastCopy");
    // The path of the tombstone of the record `remoteId` of `collection`.
    static QString tombstonePathOf(const QString &uid, const CloudScope &scope, const QString &collection,
        const QString &remoteId);
    // Writes a record document only when the account has never had it: neither the document nor
    // its tombstone is there (checked in the same commit). Answers false, writing nothing, when
    // the account holds the record or has deleted it.
    QCoro::Task<bool> createInCollection(QString uid, CloudScope scope, QString collection, QVariantMap row);

    // Deletes every cloud cell of one timetable with its tombstone: one read, then batches of at
    // most 500 writes (two per cell), committed in order. No cell: no write.
    QCoro::Task<> deleteAllTimetableHoursForTimetable(QString uid, CloudScope scope, qint64 timetableId);
    // Bulk upsert in batches of at most 500 rows, committed in order; a failing commit stops the
    // operation and the batches before it stay written.
    QCoro::Task<> upsertManyInCollection(QString uid, CloudScope scope, QString collection, QList<QVariantMap> rows);
    // Bulk createInCollection: each row is written only where the account holds neither it nor its
    // deletion. Batches of at most 500 writes (three per row), committed in order; a batch that
    // meets a record the account has is sent again one row at a time. A failing commit stops the
    // operation and the batches before it stay written. created, when given, is told the document
    // ids each commit wrote, as soon as it has.
    QCoro::Task<> createManyInCollection(QString uid, CloudScope scope, QString collection, QList<QVariantMap> rows,
                                         std::function<void(const QStringList &)> created = {});

    // The scoped collection's documents with "updatedAt" strictly after since, oldest first; for a
    // live or a one-time query. since comes from milliseconds (0: from the beginning).
    quillora::platform::CloudQuery querySince(const QString &uid, const CloudScope &scope, const QString &collection,
                             const quillora::platform::CloudTimestamp &since) const;
    quillora::platform::CloudQuery queryDeletionsSince(const QString &uid, const CloudScope &scope,
                                      const quillora::platform::CloudTimestamp &since) const;

    // Marks a cloud event of the scope as having (or not) AI tutor documents. A blank id does
    // nothing.
    QCoro::Task<> patchEventHasTutorAiDocuments(QString uid, CloudScope scope, QString eventRemoteId, bool flag);

    // Profile registry documents in "users/{uid}/profiles" (never scoped). The upsert merges the
    // profile's remote map without its null values, with "remoteId" and "updatedAt" (server time).
    QCoro::Task<> upsertProfileDoc(QString uid, QVariantMap profileRemoteMap);
    // Writes the given fields of an existing profile document (a null value removes the field)
    // with "remoteId" and "updatedAt" (server time); every other field keeps the cloud's value.
    // Fails with "not-found" when the document is not there.
    QCoro::Task<> updateProfileDoc(QString uid, QString profileId, QVariantMap fields);
    // Marks the profile document deleted ("deletedAt" = deletedAtMs, "updatedAt" = server time)
    // instead of removing it, so that the other devices' registries delete the profile too.
    QCoro::Task<> deleteProfileDoc(QString uid, QString profileId, qint64 deletedAtMs);
    // Whether the profile's document says its set-up is done (on any device of the account):
    // false when it has no such document or flag.
    QCoro::Task<bool> profileSetupComplete(QString uid, QString profileId);
    // Calls onProfiles with every profile document (its id is its place; a document without data
    // has an empty map), first at once and then on every change of the collection.
    quillora::platform::CloudListenerRegistration watchProfiles(
        const QString &uid, std::function<void(const QList<quillora::platform::CloudDocumentSnapshot> &)> onProfiles,
        quillora::platform::CloudErrorCallback onError = {});

    // The user record "users/{uid}".
    // None when missing or unreadable (logged). Never fails.
    QCoro::Task<std::optional<KelvraUser>> getUser(QString uid);

    // What a read of the account's document found, for a write that depends on it.
    struct UserDocument {
        enum class Found { Missing, Present, Failed };
        Found found = Found::Failed;
        // Present: the record as far as it reads (a field that cannot be read keeps its default).
        KelvraUser user;
        // Present: the fields whose stored values cannot be read (each logged). A write leaves
        // them as they are.
        QStringList unreadableFields;
    };
    // Reads the account's document. A read that fails for any reason but the document's absence
    // (offline, the service failing) is tried again, `attempts` reads in all, after waits on the
    // process clock that double from one second; then it answers Failed, which never means the
    // document is missing. A document whose bytes cannot be read at all holds nothing a write
    // could keep: it counts as missing, with a line (a create replaces those bytes). Never fails.
    QCoro::Task<UserDocument> readUserDocument(QString uid, int attempts = 1);
    // Writes the record as a new document only where the account has none (checked in the same
    // commit); answers false, writing nothing, where another device made it meanwhile. Logs and
    // fails again on another failure.
    QCoro::Task<bool> createUser(KelvraUser user);
    // Merges only the named fields of the record (those not null), so that every other field of
    // the document keeps the value it has in the cloud. Logs and fails again.
    QCoro::Task<> updateUserFields(KelvraUser user, QStringList fields);
    // Overwrites the whole document with the record's non-null fields. Logs and fails again.
    QCoro::Task<> saveUser(KelvraUser user);
    // Merges the record's non-null fields. Logs and fails again.
    QCoro::Task<> updateUser(KelvraUser user);
    // The stored record (as far as it reads), or a new one created now where the account has
    // none. Logs and fails again, also where the document could not be read.
    QCoro::Task<KelvraUser> createUserIfNotExists(QString uid);
    // Counts one start of the app (an update: nothing when the record is missing). Never fails.
    QCoro::Task<> updateAccessStats(QString uid);
    // Stores the trimmed code, or "en" when it is no application language.
    QCoro::Task<> updateUserAppLang(QString uid, QString languageCode);
    QCoro::Task<> updateSchoolLevel(QString uid, QString schoolLevel);
    QCoro::Task<> updateUserName(QString uid, QString name);

private:
    FirestoreService() = default;
    quillora::platform::CloudDocuments &docs() const;

    std::function<quillora::platform::CloudDocuments &()> m_documents;
};
