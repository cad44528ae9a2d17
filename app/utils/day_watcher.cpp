#include "utils/day_watcher.h"

#include "platform/clock/clock.h"

#include <QGuiApplication>
#include <QTimeZone>

#include <algorithm>

using quillora::platform::Clock;

namespace {

// The timer looks at least this often, so a clock change the device does not announce is seen
// within a minute too.
constexpr qint64 kLongestWaitMs = 60 * 1000;
// A little past midnight, so the look falls on the new day.
constexpr qint64 kPastMidnightMs = 20;

} // namespace

DayWatcher &DayWatcher::instance()
{
    // Never destroyed: it outlives every screen that listens to it.
    static DayWatcher *watcher = new DayWatcher();
    return *watcher;
}

DayWatcher::DayWatcher() : m_today(today())
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DayWatcher::recheck);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                recheck();
        });
    arm();
}

QDate DayWatcher::today()
{
    return Clock::instance().now().date();
}

void DayWatcher::recheck()
{
    const QDate now = today();
    arm();
    if (now == m_today)
        return;
    m_today = now;
    emit dateChanged(now);
}

void DayWatcher::arm()
{
    const QDateTime now = Clock::instance().now();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), now.timeZone());
    const qint64 untilMidnight = now.msecsTo(midnight) + kPastMidnightMs;
    m_timer.start(std::chrono::milliseconds(std::clamp<qint64>(untilMidnight, 0, kLongestWaitMs)));
}
