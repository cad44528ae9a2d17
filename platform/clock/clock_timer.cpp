#include "platform/clock/clock_timer.h"

#include "platform/clock/clock.h"

#include <QList>
#include <QPointer>
#include <algorithm>

namespace quillora::platform {

namespace {
// Timers waiting for a clock that a test moves. UI thread only, as the clock itself.
QList<ClockTimer *> &manualTimers()
{
    static QList<ClockTimer *> timers;
    return timers;
}
} // namespace

ClockTimer::ClockTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
}

ClockTimer::~ClockTimer()
{
    unregister();
}

void ClockTimer::start(int ms)
{
    stop();
    Clock &clock = Clock::instance();
    if (clock.movesByItself()) {
        m_timer.start(ms);
        return;
    }
    m_manual = true;
    m_deadlineMs = clock.nowMs() + std::max(ms, 0);
    manualTimers().append(this);
}

void ClockTimer::stop()
{
    m_timer.stop();
    unregister();
}

bool ClockTimer::isActive() const
{
    return m_timer.isActive() || m_manual;
}

void ClockTimer::unregister()
{
    if (!m_manual)
        return;
    m_manual = false;
    manualTimers().removeAll(this);
}

void ClockTimer::fireDue(qint64 nowMs)
{
    // A timer's slot may start, stop or delete timers: take one due timer at a time.
    for (;;) {
        QList<ClockTimer *> &timers = manualTimers();
        auto due = std::min_element(timers.begin(), timers.end(),
            [](const ClockTimer *a, const ClockTimer *b) { return a->m_deadlineMs < b->m_deadlineMs; });
        if (due == timers.end() || (*due)->m_deadlineMs > nowMs)
            return;
        QPointer<ClockTimer> timer(*due);
        timer->unregister();
        emit timer->timeout();
    }
}

} // namespace quillora::platform
