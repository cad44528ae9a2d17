#include "platform/clock/clock.h"

#include "platform/clock/clock_timer.h"

namespace quillora::platform {

namespace {
std::unique_ptr<Clock> &clockSlot()
{
    static std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
    return clock;
}
} // namespace

Clock &Clock::instance()
{
    return *clockSlot();
}

void Clock::setInstance(std::unique_ptr<Clock> clock)
{
    clockSlot() = clock ? std::move(clock) : std::make_unique<SystemClock>();
}

void FakeClock::set(const QDateTime &now)
{
    m_now = now;
    ClockTimer::fireDue(m_now.toMSecsSinceEpoch());
}

} // namespace quillora::platform
