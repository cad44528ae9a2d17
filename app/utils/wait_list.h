#pragma once

#include <QObject>
#include <QPointer>
#include <coroutine>
#include <map>
#include <memory>
#include <utility>

struct WaitListState;

// Coroutines that wait until something changes (their turn came, a check ended, an answer
// arrived) park here, each under an entry of its own, and wakeAll() resumes them one by one from
// the event queue. Nothing of one waiter lives in another's frame: a resumed coroutine may end,
// wake the list again or park anew while the others are still to be woken, and a waiter whose
// frame went before its wake-up was delivered is simply no longer parked. (Several coroutines
// awaiting one signal do not have this: each awaiter's connection is called from an event queued
// by the emission, whether or not its frame is still there.)
//
// Use it in a loop on the condition waited for, as with a condition variable:
//     while (!ready())
//         co_await m_waiters.wait();
class WaitList {
public:
    // Wake-ups are delivered through `owner`'s event queue and go with it.
    explicit WaitList(QObject *owner);
    // Waiters still parked stay suspended (their owner is gone, nothing of it may be touched).
    ~WaitList() = default;
    WaitList(const WaitList &) = delete;
    WaitList &operator=(const WaitList &) = delete;

    class Awaiter {
    public:
        // Moved only before it parks (the ticket, not the address, names its entry).
        Awaiter(Awaiter &&other) noexcept
            : m_state(std::move(other.m_state))
            , m_ticket(std::exchange(other.m_ticket, 0))
        {
        }
        Awaiter(const Awaiter &) = delete;
        Awaiter &operator=(const Awaiter &) = delete;
        Awaiter &operator=(Awaiter &&) = delete;
        ~Awaiter();
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}

    private:
        friend class WaitList;
        explicit Awaiter(std::weak_ptr<WaitListState> state)
            : m_state(std::move(state))
        {
        }
        std::weak_ptr<WaitListState> m_state;
        quint64 m_ticket = 0;
    };

    // Suspends the caller until the first wakeAll() made after it parked.
    [[nodiscard]] Awaiter wait() { return Awaiter(m_state); }
    // Resumes, from the event queue, every coroutine parked now; one that parks later waits for
    // the next wake-up.
    void wakeAll();
    int parked() const;

private:
    QPointer<QObject> m_owner;
    std::shared_ptr<WaitListState> m_state;
};
