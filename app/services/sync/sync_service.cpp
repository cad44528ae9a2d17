/*
 * Lets several callers share one engine start and passes the engine's state on to listeners. Each
 * start has its own shared record of completion and error, which joined callers hold on to even
 * after stop() lets go of it.
 */
#include "services/sync/sync_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSyncService, "quillora.sync")

SyncService &SyncService::instance()
{
    static SyncService *service = new SyncService();
    return *service;
}

void SyncService::setEngine(Engine engine)
{
    m_engine = std::move(engine);
}

QCoro::Task<void> SyncService::start()
{
    if (m_pending) {
        // Fold into the start that is already running.
        const std::shared_ptr<PendingStart> pending = m_pending;
        // After a stop() two starts can overlap and share this wait list, so a wake may belong to
        // the other one; the caller checks its own start again.
        while (!pending->done)
            co_await m_startWaiters.wait();
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return;
    }
    const auto pending = std::make_shared<PendingStart>();
    m_pending = pending;
    try {
        if (m_engine.start)
            co_await m_engine.start();
        else
            qCInfo(lcSyncService) << "Sync: nessun motore installato, avvio saltato";
    } catch (...) {
        pending->error = std::current_exception();
    }
    // Set before the wake, because woken callers test it and would otherwise wait again.
    pending->done = true;
    // After a stop() a newer start may be registered here, and it must stay.
    if (m_pending == pending)
        m_pending.reset();
    m_startWaiters.wakeAll();
    emit startFinished();
    if (pending->error)
        std::rethrow_exception(pending->error);
}

void SyncService::stop()
{
    m_pending.reset();
    if (m_engine.stop)
        m_engine.stop();
}

void SyncService::setProgress(const SyncProgress &progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void SyncService::notifyProfileRegistryChanged()
{
    ++m_profilesRevision;
    emit profilesRevisionChanged();
}

void SyncService::setPeriodsKnown(bool known)
{
    if (known == m_periodsKnown)
        return;
    m_periodsKnown = known;
    m_periodWaiters.wakeAll();
    emit periodsKnownChanged();
}

QCoro::Task<void> SyncService::waitForPeriods()
{
    // Checked again after each wake, since a change to false wakes the waiters too.
    while (!m_periodsKnown)
        co_await m_periodWaiters.wait();
}
