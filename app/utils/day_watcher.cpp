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

qint64 DayWatcher::msUntilNextLook()
{
    const QDateTime now = Clock::instance().now();
    const QDate tomorrow = now.date().addDays(1);
    // Where the clocks move forward at midnight, 00:00 of that day does not exist (a date-time
    // built from it is invalid, and a wait measured to it is none): the day starts at the first
    // moment that does.
    // The offset is given only for a fixed offset from UTC (with local time Qt ignores it and
    // says so in the log, at every look).
    QDateTime dayStart;
    switch (now.timeSpec()) {
    case Qt::TimeZone:
        dayStart = tomorrow.startOfDay(now.timeZone());
        break;
    case Qt::OffsetFromUTC:
        dayStart = tomorrow.startOfDay(Qt::OffsetFromUTC, now.offsetFromUtc());
        break;
    default:
        dayStart = tomorrow.startOfDay(now.timeSpec());
        break;
    }
    if (!dayStart.isValid())
        return kLongestWaitMs;
    const qint64 untilDayStart = now.msecsTo(dayStart) + kPastMidnightMs;
    return std::clamp<qint64>(untilDayStart, 0, kLongestWaitMs);
}

void DayWatcher::arm()
{
    m_timer.start(std::chrono::milliseconds(msUntilNextLook()));
}
