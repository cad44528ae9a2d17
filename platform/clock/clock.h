#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace quillora::platform {

// A moment on the clock that runs from the device's start, asleep or awake, and that setting the
// date and time does not move: which start it counts from (`bootId`) and the milliseconds since.
// Two such moments measure the time between them only when they name the same start.
struct SinceBoot {
    QString bootId;
    qint64 ms = 0;
};

// The source of "now" for everything that depends on time. Tests install a FakeClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Now on the clock that runs from the device's start; none where the system does not tell it
    // (the date and time then measure the time between two moments).
    virtual std::optional<SinceBoot> sinceBoot() const { return std::nullopt; }
    // False for a clock that only a test moves: timers on it (`ClockTimer`) fire when it is moved.
    virtual bool movesByItself() const { return true; }

    static Clock &instance();
    // Replaces the process-wide clock (tests); nullptr restores the system clock.
    static void setInstance(std::unique_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::optional<SinceBoot> sinceBoot() const override;
};

// A clock that stands still until a test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    bool movesByItself() const override { return false; }
    // Moving the clock fires the `ClockTimer`s that are due by then.
    void set(const QDateTime &now);
    void advanceMs(qint64 ms) { set(m_now.addMSecs(ms)); }

private:
    QDateTime m_now;
};

} // namespace quillora::platform
