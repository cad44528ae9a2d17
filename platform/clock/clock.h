#pragma once

#include <QDateTime>
#include <memory>

namespace quillora::platform {

// The source of "now" for everything that depends on time. Tests install a FakeClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // False for a clock that only a test moves: timers on it (`ClockTimer`) fire when it is moved.
    virtual bool movesByItself() const { return true; }

    static Clock &instance();
    // Replaces the process-wide clock (tests); nullptr restores the system clock.
    static void setInstance(std::unique_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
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
