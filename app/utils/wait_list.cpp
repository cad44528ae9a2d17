#include "utils/wait_list.h"

#include <QMetaObject>

struct WaitListState {
    // Ticket to parked coroutine; tickets grow, so those parked before a wake-up come first.
    std::map<quint64, std::coroutine_handle<>> parked;
    quint64 nextTicket = 1;
};

WaitList::WaitList(QObject *owner)
    : m_owner(owner)
    , m_state(std::make_shared<WaitListState>())
{
}

WaitList::Awaiter::~Awaiter()
{
    // A frame destroyed while parked (or woken, and left before this) takes its entry with it.
    if (const std::shared_ptr<WaitListState> state = m_state.lock(); state && m_ticket != 0)
        state->parked.erase(m_ticket);
}

void WaitList::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    const std::shared_ptr<WaitListState> state = m_state.lock();
    if (!state)
        return; // cannot happen while the list's owner runs the await
    m_ticket = state->nextTicket++;
    state->parked.emplace(m_ticket, waiter);
}

void WaitList::wakeAll()
{
    if (m_state->parked.empty() || !m_owner)
        return;
    const quint64 before = m_state->nextTicket;
    const std::weak_ptr<WaitListState> weak = m_state;
    QMetaObject::invokeMethod(m_owner.data(), [weak, before] {
        // Looked up afresh for each waiter: the one resumed before may have ended others or
        // parked again (with a later ticket, for a later wake-up).
        for (;;) {
            const std::shared_ptr<WaitListState> state = weak.lock();
            if (!state || state->parked.empty() || state->parked.begin()->first >= before)
                return;
            const auto first = state->parked.begin();
            const std::coroutine_handle<> waiter = first->second;
            state->parked.erase(first);
            waiter.resume();
        }
    }, Qt::QueuedConnection);
}

int WaitList::parked() const
{
    return int(m_state->parked.size());
}
