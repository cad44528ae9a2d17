#include "platform/clock/clock.h"

#include "platform/clock/clock_timer.h"

#include <QFile>

#if defined(Q_OS_LINUX) || defined(Q_OS_ANDROID)
#include <time.h>
#endif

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

std::optional<SinceBoot> SystemClock::sinceBoot() const
{
#if defined(Q_OS_LINUX) || defined(Q_OS_ANDROID)
    // The kernel names each start of the device; read once, as it holds until the next start.
    static const QString bootId = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(file.read(64)).trimmed();
    }();
    timespec since{};
    if (bootId.isEmpty() || clock_gettime(CLOCK_BOOTTIME, &since) != 0)
        return std::nullopt;
    return SinceBoot{bootId, qint64(since.tv_sec) * 1000 + since.tv_nsec / 1000000};
#else
    // Elsewhere no clock at hand is known to count the time the device sleeps.
    return std::nullopt;
#endif
}

void FakeClock::set(const QDateTime &now)
{
    m_now = now;
    ClockTimer::fireDue(m_now.toMSecsSinceEpoch());
}

} // namespace quillora::platform
