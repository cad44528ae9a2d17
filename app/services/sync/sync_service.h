#pragma once

#include "services/sync/sync_progress.h"
#include "utils/wait_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>

// The front of the sync engine that the shell talks to: start and stop, the engine's progress and
// the counter of profile-registry changes that arrived from the cloud. The engine itself is
// installed with setEngine(); until one is installed a start only logs that there is nothing to run.
//
// start() may be called from several places at once (start-up, resume, the gate page): while a
// start runs, further calls wait for that same start and end with its outcome.
class SyncService : public QObject {
    Q_OBJECT
    Q_PROPERTY(SyncProgress progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int profilesRevision READ profilesRevision NOTIFY profilesRevisionChanged)

public:
    struct Engine {
        // Starts the engine for the signed-in user and the active profile.
        std::function<QCoro::Task<void>()> start;
        std::function<void()> stop;
    };

    static SyncService &instance();

    // Replaces the engine (an empty Engine removes it).
    void setEngine(Engine engine);

    QCoro::Task<void> start();
    // Stops the engine. A start that is still under way no longer counts: the next start (after a
    // profile switch, say) runs on its own instead of joining it.
    void stop();
    bool isStarting() const { return bool(m_pending); }

    SyncProgress progress() const { return m_progress; }
    // Published by the engine; listeners hear only real changes.
    void setProgress(const SyncProgress &progress);

    // True when an engine is installed behind the service.
    bool hasEngine() const { return bool(m_engine.start); }
    // Whether the running engine has taken the account's periods of the active profile from the
    // cloud (see SyncEngine::periodsKnown); published by the engine.
    bool periodsKnown() const { return m_periodsKnown; }
    void setPeriodsKnown(bool known);
    // Waits until periodsKnown() holds. It may wait for as long as the device is offline.
    QCoro::Task<void> waitForPeriods();

    // Raised each time a cloud change of the profile registry altered the local registry.
    int profilesRevision() const { return m_profilesRevision; }
    // Called by the engine when that happened.
    void notifyProfileRegistryChanged();

signals:
    void progressChanged();
    void profilesRevisionChanged();
    void startFinished();
    void periodsKnownChanged();

private:
    SyncService() = default;

    struct PendingStart {
        bool done = false;
        std::exception_ptr error;
    };

    Engine m_engine;
    std::shared_ptr<PendingStart> m_pending;
    SyncProgress m_progress;
    int m_profilesRevision = 0;
    bool m_periodsKnown = false;
    // The callers that joined a running start, and those waiting for the periods; each woken on
    // its own.
    WaitList m_startWaiters{this};
    WaitList m_periodWaiters{this};
};
