#include "platform/clock/clock.h"

namespace quillora::platform {

namespace {
std::unique_ptr<Clock> &slot()
{
    static std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
    return clock;
}
} // namespace

Clock &Clock::instance()
{
    return *slot();
}

void Clock::setInstance(std::unique_ptr<Clock> clock)
{
    slot() = clock ? std::move(clock) : std::make_unique<SystemClock>();
}

} // namespace quillora::platform
