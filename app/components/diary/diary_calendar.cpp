/*
 * Turns events and a chosen date into ready-to-paint cells for a week strip and a month grid.
 * Events are first grouped by day; each layout then works out its dates, looks up the events of
 * each date and derives marks and dot colours from them. The functions keep no state, and "today"
 * is passed in rather than read from a clock, so the same arguments give the same cells.
 */
#include "components/diary/diary_calendar.h"
#include "utils/theme/color_alpha.h"

#include "classes/subject.h"
#include "utils/calendar_week.h"

#include <algorithm>

namespace {

const QColor kBlue(0xFF2196F3);
const QColor kGrey(0xFF9E9E9E);

} // namespace

namespace diary_calendar {

QDate weekStart(const QDate &day)
{
    return calendar_week::startOf(day);
}

EventsByDay groupByDay(const QList<EventDiary> &events)
{
    EventsByDay out;
    for (const EventDiary &event : events)
        out[event.date.date()].append(event);
    return out;
}

QColor subjectColorOf(const EventDiary &event, const SubjectColors &colors)
{
    const QString key = event.subjectId.value_or(QString()).trimmed();
    if (key.isEmpty())
        return kGrey;
    const auto found = colors.constFind(key);
    // A user colour wins over the built-in one. The cast keeps the low 32 bits of the stored
    // number, and fromRgba reads the alpha from them too.
    if (found != colors.constEnd())
        return QColor::fromRgba(QRgb(*found));
    return QColor::fromRgba(QRgb(Subject::getColorById(key)));
}

} // namespace diary_calendar

QList<QDate> WeekStripLayout::weekDays(const QDate &selected, int pageOffset)
{
    // The offset is widened before it is multiplied, so a large page number cannot overflow int.
    // With Wednesday the 15th selected, offset 0 starts at Monday the 13th and offset -1 at Monday
    // the 6th.
    const QDate monday = diary_calendar::weekStart(selected).addDays(7 * qint64(pageOffset));
    QList<QDate> days;
    for (int i = 0; i < 7; ++i)
        days << monday.addDays(i);
    return days;
}

bool WeekStripLayout::isCompletable(const QString &category)
{
    return category == QLatin1String("homework") || category == QLatin1String("study_plan")
        || category == QLatin1String("reminder");
}

bool WeekStripLayout::allCompletableDone(const QList<EventDiary> &events)
{
    // Stays false for a day without completable events, so an empty day or one with only tests
    // does not count as done.
    bool any = false;
    for (const EventDiary &event : events) {
        if (!isCompletable(event.category))
            continue;
        if (!event.done)
            return false;
        any = true;
    }
    return any;
}

QList<WeekStripLayout::Cell> WeekStripLayout::cells(const QDate &selected, int pageOffset, const QDate &today,
    const EventsByDay &eventsByDay, const SubjectColors &colors)
{
    QList<Cell> out;
    for (const QDate &day : weekDays(selected, pageOffset)) {
        Cell cell;
        cell.date = day;
        cell.selected = day == selected;
        cell.today = day == today;
        // value() yields an empty list for a day without events and adds nothing to the map.
        const QList<EventDiary> events = eventsByDay.value(day);
        cell.allDone = allCompletableDone(events);
        for (qsizetype i = 0; i < events.size() && i < kMaxDots; ++i) {
            const EventDiary &event = events.at(i);
            cell.dots << CalendarDot{diary_calendar::subjectColorOf(event, colors), isCompletable(event.category) && !event.done};
        }
        // The order sets the priority: a selected day keeps the blue border even when all is done,
        // and a finished today shows green. The fill and text colours below ignore allDone.
        if (cell.selected) {
            cell.borderColor = kBlue;
            cell.borderWidth = 2.2;
        } else if (cell.allDone) {
            cell.borderColor = QColor(0xFF66BB6A);
            cell.borderWidth = 1.8;
        } else if (cell.today) {
            // fromRgba is needed for the translucent blue, because the QColor constructor taking a
            // QRgb ignores the alpha byte.
            cell.borderColor = QColor::fromRgba(0x5A2196F3);
            cell.borderWidth = 1.8;
        } else {
            cell.borderColor = theme::withAlpha(Qt::black, 0.06);
            cell.borderWidth = 1.0;
        }
        cell.fillColor = cell.selected ? theme::withAlpha(kBlue, 0.1) : cell.today ? theme::withAlpha(kBlue, 0.06) : theme::withAlpha(Qt::white, 0.6);
        cell.numberColor = cell.selected || cell.today ? kBlue : QColor::fromRgba(0xDD000000);
        cell.labelColor = cell.selected ? kBlue : QColor(0xFF757575);
        out << cell;
    }
    return out;
}

qreal WeekStripLayout::cellSize(qreal rowWidth)
{
    // Each seventh of the row gives up 6 units before clamping: a width of 360 gives about 45.4,
    // 400 reaches the cap of 48, and a row not yet laid out, with width 0, gives 34.
    return std::clamp(rowWidth / 7 - 6, 34.0, 48.0);
}

qreal WeekStripLayout::dayNumberSize(qreal cellSize)
{
    return std::clamp(cellSize * 0.42, 14.0, 20.0);
}

qreal WeekStripLayout::weekdayLabelSize(qreal cellSize)
{
    return std::clamp(cellSize * 0.28, 10.0, 14.0);
}

QDateTime MonthCalendarGrid::normalizeDate(const QDateTime &dateTime)
{
    return QDateTime(dateTime.date(), QTime(0, 0));
}

QList<QDate> MonthCalendarGrid::daysInMonth(const QDate &month)
{
    const QDate first(month.year(), month.month(), 1);
    const int leading = calendar_week::daysIntoWeek(first);
    const int rows = rowCount(month);
    QList<QDate> days;
    // Steps back to the Monday on or before the 1st. A month starting on Thursday has three
    // leading days, so its first cell is the 29th of a 31-day previous month.
    const QDate start = first.addDays(-leading);
    for (int i = 0; i < rows * 7; ++i)
        days << start.addDays(i);
    return days;
}

int MonthCalendarGrid::rowCount(const QDate &month)
{
    const QDate first(month.year(), month.month(), 1);
    const int leading = calendar_week::daysIntoWeek(first);
    // Adding 6 rounds the division up: 31 days with 5 leading cells give 42 / 7 = 6 rows, and 28
    // days with none give 34 / 7 = 4.
    return (first.daysInMonth() + leading + 6) / 7;
}

QList<MonthCalendarGrid::Cell> MonthCalendarGrid::cells(const QDate &month, const QDate &selected, const QDate &today,
    const EventsByDay &eventsByDay, const SubjectColors &colors)
{
    QList<Cell> out;
    for (const QDate &day : daysInMonth(month)) {
        Cell cell;
        cell.date = day;
        cell.inMonth = day.month() == month.month() && day.year() == month.year();
        cell.selected = day == selected;
        cell.today = day == today;
        const QList<EventDiary> events = eventsByDay.value(day);
        for (qsizetype i = 0; i < events.size() && i < kMaxDots; ++i)
            cell.dots << diary_calendar::subjectColorOf(events.at(i), colors);
        out << cell;
    }
    return out;
}

QList<EventDiary> MonthCalendarGrid::sortedByReminder(QList<EventDiary> events)
{
    std::stable_sort(events.begin(), events.end(), [](const EventDiary &a, const EventDiary &b) {
        // Two events without a reminder compare as equal both ways, as a strict weak ordering
        // requires; the stable sort then keeps their given order.
        if (a.localNotification && b.localNotification)
            return a.localNotification->millisecondsSinceEpoch() < b.localNotification->millisecondsSinceEpoch();
        return a.localNotification.has_value() && !b.localNotification.has_value();
    });
    return events;
}
