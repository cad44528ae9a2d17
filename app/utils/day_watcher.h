#pragma once

#include <QDate>
#include <QObject>
#include <QTimer>

// Tells the screens when the local date changes while the app runs: at local midnight, when the
// app comes back to the foreground on another day, and when the device announces that its clock
// or time zone changed. Each screen keeps its own "today" and compares it with the date it is told,
// so a notice that changes nothing for it costs nothing.
class DayWatcher : public QObject {
    Q_OBJECT
public:
    static DayWatcher &instance();

    // The date as the clock gives it now.
    static QDate today();
    // Looks at the clock again at once (the device's clock or time zone was changed) and sets the
    // timer for the next local midnight.
    void recheck();
    // How long the timer waits from the clock's now: until a little past the first moment of the
    // next local day (midnight, or the first moment after it that exists where the clocks skip
    // midnight), at most a minute.
    static qint64 msUntilNextLook();

signals:
    // The local date is no longer the one of the last look.
    void dateChanged(const QDate &today);

private:
    DayWatcher();
    void arm();

    QDate m_today;
    QTimer m_timer;
};
