/*
 * Holds the state of a time picker as raw requests for minimum, maximum and selection, and derives
 * the times it reports from them on each read. The time setters end in update(), which compares
 * the derived times with the last ones and emits only for real changes. Because the raw requests
 * are kept, bounds and selection can arrive in any order. Wheel indexes are turned into 24-hour
 * values before they are stored, and the locale tag decides the clock style and labels.
 */
#include "components/kit/time_picker_model.h"

#include "components/kit/kit_format.h"
#include "platform/clock/clock.h"
#include "utils/localized_date_time_format.h"

#include <QLocale>

namespace {
// Without this, a selection of 14:30:45 would count as later than a maximum of 14:30.
QTime minutesOnly(const QTime &time)
{
    return time.isValid() ? QTime(time.hour(), time.minute()) : QTime();
}
} // namespace

TimePickerModel::TimePickerModel(QObject *parent) : QObject(parent)
{
    // setLocaleTag() returns early for the tag already set, so the style of the default tag is
    // loaded here.
    const kit_format::ClockStyle clock = kit_format::clockStyle(m_localeTag);
    m_twelveHour = clock.twelveHour;
    m_periodFirst = clock.periodFirst;
    m_periodNames = clock.periodNames;
    m_lastMinimum = minimumTime();
    m_lastMaximum = maximumTime();
    m_lastSelection = selectedTime();
}

QTime TimePickerModel::clamp(const QTime &time, const QTime &minimum, const QTime &maximum)
{
    // With a minimum of 18:00 and a maximum of 12:00 both limits become 12:00, and so does the
    // result.
    const QTime low = minimum > maximum ? maximum : minimum;
    if (time < low)
        return low;
    if (time > maximum)
        return maximum;
    return time;
}

QTime TimePickerModel::minimumTime() const
{
    const QTime low = m_requestedMinimum.isValid() ? minutesOnly(m_requestedMinimum) : QTime(0, 0);
    const QTime high = maximumTime();
    return low > high ? high : low;
}

QTime TimePickerModel::maximumTime() const
{
    return m_requestedMaximum.isValid() ? minutesOnly(m_requestedMaximum) : QTime(23, 59);
}

void TimePickerModel::setMinimumTime(const QTime &time)
{
    m_requestedMinimum = time;
    update();
}

void TimePickerModel::setMaximumTime(const QTime &time)
{
    m_requestedMaximum = time;
    update();
}

QTime TimePickerModel::selectedTime() const
{
    // The request is not overwritten by its clamped value: 20:00 under a maximum of 18:00 reads as
    // 18:00, and as 20:00 again once the maximum is 22:00.
    const QTime base = m_requested.isValid() ? m_requested : quillora::platform::Clock::instance().now().time();
    return clamp(minutesOnly(base), minimumTime(), maximumTime());
}

void TimePickerModel::setSelectedTime(const QTime &time)
{
    m_requested = time;
    update();
}

void TimePickerModel::setHour(int hour)
{
    if (hour < 0 || hour > 23)
        return;
    // The minute comes from the clamped selection, and the new time is clamped in turn: from 10:05
    // with a minimum of 08:30, hour 8 gives 08:30.
    m_requested = QTime(hour, minute());
    update();
}

void TimePickerModel::setMinute(int minute)
{
    if (minute < 0 || minute > 59)
        return;
    m_requested = QTime(hour(), minute);
    update();
}

QTime TimePickerModel::parse(const QString &text)
{
    return QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
}

bool TimePickerModel::hourEnabled(int hour) const
{
    return hour >= minimumTime().hour() && hour <= maximumTime().hour();
}

bool TimePickerModel::minuteEnabled(int minute) const
{
    if (minute < 0 || minute > 59)
        return false;
    const QTime time(hour(), minute);
    return time >= minimumTime() && time <= maximumTime();
}

void TimePickerModel::update()
{
    const QTime minimum = minimumTime();
    const QTime maximum = maximumTime();
    const QTime selection = selectedTime();
    const bool rangeMoved = minimum != m_lastMinimum || maximum != m_lastMaximum;
    const bool selectionMoved = selection != m_lastSelection;
    // Stored before the signals, so that a slot which calls a setter compares against the present
    // state.
    m_lastMinimum = minimum;
    m_lastMaximum = maximum;
    m_lastSelection = selection;
    if (rangeMoved)
        emit rangeChanged();
    if (selectionMoved) {
        emit selectedTimeChanged();
        emit displayTextChanged();
    }
}

void TimePickerModel::setLocaleTag(const QString &tag)
{
    if (tag == m_localeTag)
        return;
    m_localeTag = tag;
    const kit_format::ClockStyle clock = kit_format::clockStyle(tag);
    m_twelveHour = clock.twelveHour;
    m_periodFirst = clock.periodFirst;
    m_periodNames = clock.periodNames;
    emit localeTagChanged();
    emit displayTextChanged();
}

bool TimePickerModel::periodOnLeft() const
{
    if (!m_twelveHour)
        return false;
    const bool rightToLeft = QLocale(m_localeTag).textDirection() == Qt::RightToLeft;
    return m_periodFirst != rightToLeft;
}

QString TimePickerModel::displayText() const
{
    return LocalizedDateTimeFormat::formatTimeOfDay(m_localeTag, selectedTime());
}

QString TimePickerModel::twoDigits(int value) const
{
    return kit_format::formatNumber(m_localeTag, value, 2);
}

void TimePickerModel::setHourIndex(int index)
{
    if (index < 0 || index >= hourCount())
        return;
    // In the second period index 0 is hour 12 and index 3 is hour 15.
    setHour(m_twelveHour ? index + 12 * period() : index);
}

void TimePickerModel::setPeriod(int period)
{
    if (period < 0 || period > 1)
        return;
    // For period 0, hour 15 becomes 3 and noon (12) becomes 0, midnight.
    setHour(hour() % 12 + 12 * period);
}

QString TimePickerModel::hourLabel(int index) const
{
    if (!m_twelveHour)
        return twoDigits(index);
    return kit_format::formatNumber(m_localeTag, index == 0 ? 12 : index);
}

QString TimePickerModel::periodLabel(int period) const
{
    return m_periodNames.value(period);
}

bool TimePickerModel::hourIndexEnabled(int index) const
{
    return hourEnabled(m_twelveHour ? index + 12 * period() : index);
}

bool TimePickerModel::periodEnabled(int period) const
{
    if (period < 0 || period > 1)
        return false;
    // The period's twelve hours must overlap the range: 13:00 to 17:00 disables period 0, because
    // 13 is past its last hour, 11.
    return minimumTime().hour() <= 12 * period + 11 && maximumTime().hour() >= 12 * period;
}
