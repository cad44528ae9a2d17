#pragma once

#include "classes/event_diary.h"
#include "models/student_profile.h"
#include "platform/cloud/cloud_documents.h"
#include "platform/prefs/preferences.h"
#include "services/firestore/firestore_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/sync/sync_entity.h"
#include "services/sync/sync_progress.h"
#include "utils/wait_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace record_parents {
class ParentLooks;
}

// The points of a push of an outbox row where the app may stop, be killed or lose the cloud's
// answer: before the write, after a look that decides it and before the write, and after the
// cloud took the write and before the row is removed.
enum class SyncPushPoint { BeforeWrite, AfterLook, AfterWrite };

// What the sync engine needs of the device it runs on. system() is the phone itself (the default
// cloud app, the preference store, the profile registry, the databases folder, local
// notifications); tests and benchmarks build others, so that two devices can share one cloud in
// one process.
struct SyncDevice {
    // The signed-in account's uid; empty when nobody is signed in.
    std::function<QString()> currentUid;
    std::function<quillora::platform::CloudDocuments &()> documents;
    std::function<quillora::platform::Preferences &()> preferences;
    // The profile registry (with its outbox of profile changes) and the device's active profile.
    std::function<ProfileRegistryService &()> registry;
    std::function<std::optional<StudentProfile>()> activeProfile;
    // The database file of a profile; none when its name cannot be a file in the databases folder.
    std::function<std::optional<QString>(const StudentProfile &)> databasePath;
    // Removes the database file and attachment folder of a deleted profile that is not in use;
    // may be empty.
    std::function<void(const StudentProfile &)> removeProfileFiles;
    // Brings the reminders of pulled events in line with them, as saving them here would:
    // scheduled, moved or cancelled; may be empty.
    std::function<QCoro::Task<>(QList<EventDiary>)> updateEventReminders;
    // Cancels the reminders of events deleted through the cloud (their local ids); may be empty.
    std::function<QCoro::Task<>(QStringList)> cancelEventReminders;
    // Retries the upload of attachment files; may be empty.
    std::function<QCoro::Task<>()> flushPendingAttachments;
    // Wall time in milliseconds, for the retry back-off and the limit of a start's wait for the
    // cloud's first records.
    std::function<qint64()> nowMs;
    // The period of the engine's timer.
    std::chrono::milliseconds tickInterval{5000};
    // Called at each point of a push where a fault can strike; empty in the app. Tests set it to
    // stop the engine there (the push then ends without another write) or to throw as a cloud
    // failure would.
    std::function<void(SyncPushPoint)> atPushPoint;

    static SyncDevice system();
};

// Keeps the active profile's database and the account's cloud documents in step. Upwards it
// drains the change outbox and the profile registry's outbox every 5 seconds, makes a one-time
// full upload of each scope and uploads the other profiles' databases; downwards it listens to
// the scope's collections (events and grades per active period, read once per run for each
// archived period) and to the profile registry, applies what changed without outbox rows and
// applies tombstones.
//
// Which of two versions of a record is newer is decided by the cloud's clock (its commit times),
// never by the devices' clocks: each database keeps the cloud time of the newest version of each
// record it has taken from the cloud, a deletion or an older version does not undo a newer one,
// and a change made here that has not reached the cloud yet is kept until it has.
//
// A start works for one account and one profile: a "run". The run owns its own connection to
// that profile's database file and the cloud scope of that profile; every step checks after each
// await that its run is still the current one, so that after stop() (a profile switch, another
// account) nothing of the old run is written anywhere.
class SyncEngine : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 5000;
    // How long a first start of a scope waits for the cloud's records before it uploads its own,
    // on the device's clock (`SyncDevice::nowMs`).
    static constexpr int kFirstRecordsWaitMs = 15000;
    static constexpr int kOutboxBatch = 30;
    static constexpr int kPeriodRefreshTicks = 6;
    static constexpr int kAttachmentTicks = 12;

    explicit SyncEngine(SyncDevice device, QObject *parent = nullptr);
    ~SyncEngine() override;

    // Starts for the signed-in account and the active profile: opens the listeners and the timer
    // and returns, without waiting for the network. The rest of the start (on a scope's first
    // start the wait for the cloud's records and the full upload, then the other profiles'
    // databases) goes on in the background. Calls made while a start runs wait for it; a start
    // while running for the same account and profile does nothing, one for another account or
    // profile stops the running engine first. Nobody signed in: nothing.
    QCoro::Task<> start();
    // Cancels the timer and every listener and ends the run: work still under way stops at its
    // next step without writing.
    void stop();
    // Restarts when the signed-in account is no longer the one the engine runs for.
    QCoro::Task<> onSignedInUserChanged();

    // One beat of the 5-second timer; tests call it directly.
    QCoro::Task<> tick();

    bool isRunning() const;
    QString runningUid() const;
    QString runningProfileId() const;
    QString scopeKey() const { return m_scopeKey; }
    bool hasTimer() const { return m_timer.isActive(); }
    SyncProgress progress() const { return m_progress; }
    int profilesRevision() const { return m_profilesRevision; }
    // The listener scopes of the run that are live now ("subjects", "events_12", "profiles", ...).
    QStringList liveListenerScopes() const;
    // True while a flush (the profile changes, then the active database's outbox) is under way.
    bool isFlushing() const { return m_flushing; }
    // True while the background part of the current run's start is under way.
    bool startWorkPending() const;
    // True once the current run has applied the account's periods of its scope as the cloud
    // delivered them (a first snapshot of the periods listener): the local periods are then the
    // account's, and a decision about them (the school-year rollover) sees what other devices
    // made. False while stopped and until then (offline, say).
    bool periodsKnown() const { return m_periodsKnown; }

    // Preference keys.
    static QString bootstrapKey(const QString &uid, const QString &scopeKey);
    static QString positionKey(const QString &scopeKey, const QString &listenerScope);
    static QString profilesPushedKey(const QString &uid);
    // The uid the stored listener positions belong to.
    static inline const QString kPositionsUidKey = QStringLiteral("sync_positions_uid");

signals:
    void progressChanged(const SyncProgress &progress);
    void profilesRevisionChanged(int revision);
    // A start sequence ended (for the callers that joined it).
    void startFinished();
    void periodsKnownChanged(bool known);

private:
    struct Run;
    struct Listener;
    struct Target;
    class ScopeApply;

    QCoro::Task<> startInternal();
    QCoro::Task<> runStartWork(std::shared_ptr<Run> run);
    // True once every live query of the run's scope has had a delivery applied.
    static bool accountRecordsIn(const Run &run);
    // The scope's first upload of what the account lacks; marks it done when all went up.
    QCoro::Task<> uploadFirst(std::shared_ptr<Run> run);
    bool alive(const std::shared_ptr<Run> &run) const { return run && run == m_run; }

    // Upload side.
    QCoro::Task<bool> uploadAllEntities(std::shared_ptr<Run> run, std::shared_ptr<Target> target);
    // Of a first upload's child records (`rows`, of `kind`), those whose parents the cloud does
    // not hold as deleted (the look a new record's outbox row gets), one read per parent.
    QCoro::Task<QList<QVariantMap>> childrenWhoseParentsStand(std::shared_ptr<Run> run, std::shared_ptr<Target> target,
        SyncEntityType kind, QList<QVariantMap> rows);
    QCoro::Task<> flushOutbox(std::shared_ptr<Run> run, std::shared_ptr<Target> target);
    // `looks`: the flush's answers on deleted parents (record_parents::ParentLooks). `sentBefore`:
    // an earlier flush sent the row already, so it may have landed (sent_changes).
    QCoro::Task<> pushOne(const Run &run, const Target &target, const QVariantMap &row, record_parents::ParentLooks &looks,
        bool sentBefore = false);
    // Whether the run goes on after the device's fault point `point`.
    bool passPushPoint(const Run &run, SyncPushPoint point);
    // A row sent before, looked at again: where it has not landed, answers the condition its
    // write goes up on (the document as the look found it); where it has, none, and the row goes
    // while this device takes the account's copy (or its deletion): a later write stands over it.
    QCoro::Task<std::optional<quillora::platform::CloudPrecondition>> settleSentBefore(const Run &run, const Target &target,
        const QVariantMap &row);
    // After the write of the outbox row `row` (sending `record`): where the deletion of the
    // subject the student entered it under, as a set-up had chosen it, went up meanwhile, it
    // moves to the subject made again and that move goes up, as the check before the write does;
    // otherwise, where a child record's parent's deletion went up meanwhile, the record is taken
    // away from the cloud again.
    QCoro::Task<> takeBackIfParentWentMeanwhile(const Run &run, const Target &target, const QVariantMap &row,
        QVariantMap record, record_parents::ParentLooks &looks);
    QCoro::Task<> flushProfileChanges(std::shared_ptr<Run> run);
    void removeDeletedProfilesFiles(const std::shared_ptr<Run> &run);
    QCoro::Task<> syncInactiveProfiles(std::shared_ptr<Run> run);
    QCoro::Task<> syncOneInactiveProfile(std::shared_ptr<Run> run, StudentProfile profile);
    QCoro::Task<> pullOnce(std::shared_ptr<Run> run, std::shared_ptr<Target> target);
    QCoro::Task<> waitForFirstSnapshots(std::shared_ptr<Run> run);

    // Download side.
    void startCollectionListeners(const std::shared_ptr<Run> &run);
    void startProfilesListener(const std::shared_ptr<Run> &run);
    void refreshPeriodListeners(const std::shared_ptr<Run> &run);
    // What a read of the archived periods' events or grades covers: the archived periods it is
    // for, and the active periods whose documents it leaves to their listeners.
    struct ArchivedCover {
        QList<qint64> periods;
        QSet<qint64> listened;
    };
    // One read of the archived periods' events and one of their grades, from the stored
    // positions, for all of them at once.
    QCoro::Task<> pullArchivedPeriods(std::shared_ptr<Run> run, QList<qint64> archived, QList<qint64> active);
    // One read of the events and one of the grades the cloud still holds in each period whose
    // deletion this device took, from where the period's listener got to.
    QCoro::Task<> pullGonePeriods(std::shared_ptr<Run> run);
    // What one read of a period scope gave: its usable documents, or none when the read failed
    // or the stored position was ahead of the cloud's time (it is forgotten, so the next read
    // starts from the scope's start); `ended` when the engine or the run went meanwhile.
    struct ScopeRead {
        bool ended = false;
        std::optional<QList<quillora::platform::CloudDocumentSnapshot>> docs;
    };
    QCoro::Task<ScopeRead> readPeriodScope(std::shared_ptr<Run> run, QString scope, quillora::platform::CloudQuery query,
        QString failure);
    // The events or grades (prefix "events_" or "votes_") that name no period, written up to the
    // cloud's time beforeMs, and one read of them for each collection that has such a time stored.
    quillora::platform::CloudQuery noPeriodBacklogQuery(const QString &uid, const CloudScope &scope, const QString &prefix,
        qint64 beforeMs) const;
    QCoro::Task<> pullNoPeriodBacklog(std::shared_ptr<Run> run);
    // Queues pulled documents of a scope to be applied in slices after those waiting; doneKey, a
    // preference removed once they are applied whole.
    void queueApply(const std::shared_ptr<Run> &run, const QString &scope, QList<quillora::platform::CloudDocumentSnapshot> docs,
        std::optional<ArchivedCover> cover = std::nullopt, QString doneKey = {});
    void openListener(const std::shared_ptr<Run> &run, Listener &listener);
    void restartFailedListeners(const std::shared_ptr<Run> &run);
    void listenerFailed(const std::shared_ptr<Run> &run, Listener &listener, const QString &why);
    void applySnapshot(const std::shared_ptr<Run> &run, Listener &listener,
                       const quillora::platform::CloudQuerySnapshot &snapshot);
    // Applies waiting snapshots for one time slice, then schedules the rest on the event loop.
    void applyPending(const std::shared_ptr<Run> &run);
    void scheduleApplies(const std::shared_ptr<Run> &run);
    void finishApply(const std::shared_ptr<Run> &run, const ScopeApply &apply);
    void applyProfiles(const std::shared_ptr<Run> &run, const QList<quillora::platform::CloudDocumentSnapshot> &documents);
    QCoro::Task<> updateReminders(std::shared_ptr<Run> run, QSet<QString> pulledRemoteIds, QStringList removedLocalIds);

    // Progress.
    void publish(const SyncProgress &progress);
    void markScopePending(const QString &scope);
    void markScopeInitialized(const QString &scope);
    void setPeriodsKnown(bool known);

    qint64 nowMs() const;
    qint64 backoffMs(int failures) const;

    SyncDevice m_device;
    FirestoreService m_cloud;
    std::shared_ptr<Run> m_run;
    QString m_scopeKey = QStringLiteral("root");
    QTimer m_timer;
    // Runs the next slice of the pulled documents waiting to be applied.
    QTimer m_applyTimer;
    int m_tick = 0;
    bool m_flushing = false;
    // Profiles whose change failed to go up: when each may be tried again.
    QHash<QString, qint64> m_profileRetryAt;
    SyncProgress m_progress;
    int m_profilesRevision = 0;
    QSet<QString> m_pendingScopes;
    bool m_periodsKnown = false;

    struct PendingStart {
        bool done = false;
        std::exception_ptr error;
    };
    std::shared_ptr<PendingStart> m_startInFlight;
    // The callers that joined the start in flight, each woken on its own when it ends.
    WaitList m_startWaiters{this};
};
