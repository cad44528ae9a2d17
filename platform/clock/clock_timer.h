#pragma once

#include <QObject>
#include <QTimer>

namespace quillora::platform {

// A single-shot timer counted on the process clock (`Clock::instance()`). Under a clock that moves
// by itself (the system clock, a walk's clock) it is a plain QTimer. Under a clock that a test moves
// (`FakeClock`) it fires only when the clock is set past its deadline, at that moment and in the
// order of the deadlines, so a test decides whether a timer of the app or a reply comes first.
class ClockTimer final : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    void start(int ms);
    void stop();
    bool isActive() const;

    // Fires every timer whose deadline is at or before `nowMs`, earliest first (FakeClock calls it).
    static void fireDue(qint64 nowMs);

signals:
    void timeout();

private:
    void unregister();

    QTimer m_timer;
    qint64 m_deadlineMs = 0;
    bool m_manual = false;
};

} // namespace quillora::platform
