#pragma once

#include "models/student_profile.h"

#include <QList>
#include <QMetaObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The registry of the device's student profiles: "profiles.db" in the databases folder, shared
// by all profiles and kept open for the life of the process. Rows are never removed: a deleted
// profile keeps its row with "deletedAt" set and is hidden from the lists. Database errors reach
// the caller as DatabaseError.
//
// A change made on this device (upsertProfile, softDeleteProfile) also leaves a row in the
// registry's outbox in the same transaction; the sync engine sends the profile's cloud document
// and clears the row once the cloud has taken it, so a change made offline or while the cloud
// cannot be used reaches the account later. Changes that come from the cloud leave no row.
class ProfileRegistryService {
public:
    static constexpr int kSchemaVersion = 2;
    static inline const QString kFileName = QStringLiteral("profiles.db");
    static inline const QString kActiveProfileKey = QStringLiteral("active_profile_id");

    static ProfileRegistryService &instance();

    // A registry in another file of the databases folder (another device in tests and
    // benchmarks); the process-wide instance uses kFileName.
    explicit ProfileRegistryService(QString fileName);
    ~ProfileRegistryService();
    ProfileRegistryService(const ProfileRegistryService &) = delete;
    ProfileRegistryService &operator=(const ProfileRegistryService &) = delete;

    // The absolute path of the registry's file (what its change notices name).
    QString filePath() const;
    // Runs `reload` once after each change notice of the process-wide registry's profiles. The
    // connection ends with `receiver`.
    static QMetaObject::Connection followProfiles(QObject *receiver, std::function<void()> reload);

    // "root", or "p_" followed by 1 to 16 digits (a millisecond time): the only ids a profile
    // can have, since an id becomes part of a database file name and of cloud paths. The registry
    // takes no other id, from the cloud or from this device: writes refuse it (DatabaseError),
    // reads leave out a stored row that has one, and a stored active id that is none counts as
    // no active id.
    static bool isValidProfileId(const QString &id);

    // Profiles not deleted: the root profile first, then by creation time.
    QList<StudentProfile> listProfiles();
    // The row with that id, deleted or not.
    std::optional<StudentProfile> getProfile(const QString &id);
    // The first root profile that is not deleted.
    std::optional<StudentProfile> getRootProfile();
    std::optional<QString> getActiveProfileId() const;
    void setActiveProfileId(const QString &id);
    // The stored active profile when it exists and is not deleted, else the root profile.
    std::optional<StudentProfile> getActiveProfile();
    int countActiveProfiles();
    // Deleted profiles (their rows stay), oldest first.
    QList<StudentProfile> listDeletedProfiles();
    // Inserts the row, replacing one with the same id; the change waits in the outbox: a new
    // profile whole (the root profile as a creation that yields to the account's document, see
    // PendingChange::fields), a stored one as the fields whose values this write changed (none:
    // no change).
    void upsertProfile(const StudentProfile &profile);
    // Sets "deletedAt" and "updatedAt" to nowMs; the row stays and the change waits in the outbox.
    void softDeleteProfile(const QString &id, qint64 nowMs);
    // Takes the cloud's profile documents: a profile unknown here is added, a known one takes the
    // document's fields (the local root flag is kept), except the fields that a change made here
    // and not yet in the cloud has set: they keep their values here (that change goes up next and
    // wins), and a new profile not sent yet keeps all of them. Which version is newer is the
    // cloud's order of writes, never the devices' clocks. Profiles with an id that is not a
    // profile id are skipped. Answers whether a profile changed in anything but its time.
    bool mergeRemoteProfiles(const QList<StudentProfile> &profiles);
    // The profile a registry document holds: the one its place ("profiles/<documentId>") names.
    // None for a document whose body names no profile (no profile document of this app), and
    // none, with a line, where the place is no profile id or the
    // body names another profile in its "id" or "remoteId": such a body never acts on the
    // profile it names.
    static std::optional<StudentProfile> profileOfDocument(const QString &documentId, const QVariantMap &data);
    // Deletes every row, deleted ones too, and every unsent change, and stores `root` alone, in
    // one transaction; root becomes the active profile.
    void resetToRoot(const StudentProfile &root);

    // The profiles whose changes wait for the cloud, the longest waiting first. `upTo` is the
    // newest outbox row of the profile at the time of reading; `profile` is its row now (none when
    // the row is gone).
    struct PendingChange {
        QString profileId;
        qint64 upTo = 0;
        int retryCount = 0;
        std::optional<StudentProfile> profile;
        // The registry columns the waiting changes set (their names are the cloud document's);
        // none: the whole profile goes up (a new profile, or one queued whole). A creation of the
        // root profile sets no column: the document is made whole only where the cloud has none.
        std::optional<QStringList> fields;
    };
    QList<PendingChange> pendingProfileChanges();
    // The cloud has the profile as it was read: its outbox rows up to `upTo` go.
    void markProfileChangeSent(const QString &profileId, qint64 upTo);
    // Sending failed: the rows stay, with one more try and the error counted.
    void markProfileChangeFailed(const QString &profileId, qint64 upTo, const QString &error);
    // Queues these profiles (deleted ones too) for the cloud, as if they had just changed here
    // (the root profile as a creation).
    void queueProfiles(const QStringList &ids);

    // The open registry; opens (creating or upgrading) it on first use.
    QSqlDatabase database();
    // Closes the registry; the next use opens it again (the data folder may have changed).
    void close();

private:
    QSqlDatabase open();
    void write(const QSqlDatabase &db, const StudentProfile &profile);
    // Records a change of the profile: the fields it set, or none for the whole profile.
    void queue(const QSqlDatabase &db, const QString &profileId, const std::optional<QStringList> &fields);
    // The fields the waiting changes of a profile (those up to upTo) set: empty when none waits,
    // none when one of them stands for the whole profile.
    std::optional<QStringList> pendingFields(const QSqlDatabase &db, const QString &profileId, std::optional<qint64> upTo);

    QString m_fileName;
    QString m_connection;
    QString m_connectionName;
};
