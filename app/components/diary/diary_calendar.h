#pragma once

#include "classes/event_diary.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>

// The diary's calendar layouts, computed on calendar dates in local time so that weeks and months
// that contain a daylight-saving change still show every date once under its own weekday. The
// QML of the week strip and the month grid only paints what these return.

// Events grouped by their local calendar day, each list in the order given.
using EventsByDay = QMap<QDate, QList<EventDiary>>;
// Subject colours (ARGB) by trimmed subject key.
using SubjectColors = QHash<QString, qint64>;

namespace diary_calendar {

// The Monday of the day's week.
QDate weekStart(const QDate &day);
// The events grouped by the calendar day of their date, keeping their order.
EventsByDay groupByDay(const QList<EventDiary> &events);
// The colour of an event's subject: the user's colour for its key, else the built-in subject's,
// else grey.
QColor subjectColorOf(const EventDiary &event, const SubjectColors &colors);

} // namespace diary_calendar

// One dot under a day: the subject colour, drawn as a ring for an open completable event.
struct CalendarDot {
    QColor color;
    bool ring = false;
    friend bool operator==(const CalendarDot &, const CalendarDot &) = default;
};

// The seven-day strip of a day page, Monday first.
class WeekStripLayout {
public:
    static constexpr int kMaxDots = 3;

    struct Cell {
        QDate date;
        bool selected = false;
        bool today = false;
        bool allDone = false;
        QList<CalendarDot> dots;
        QColor borderColor;
        qreal borderWidth = 1;
        QColor fillColor;
        QColor numberColor;
        QColor labelColor;
    };

    // The week shown `pageOffset` weeks away from the week of `selected` (0: that week).
    static QList<QDate> weekDays(const QDate &selected, int pageOffset = 0);
    // The seven cells of that week, with their marks and dots.
    static QList<Cell> cells(const QDate &selected, int pageOffset, const QDate &today, const EventsByDay &eventsByDay,
        const SubjectColors &colors);
    // Homework, study sessions and reminders can be done; tests cannot.
    static bool isCompletable(const QString &category);
    // True when the day has completable events and all of them are done.
    static bool allCompletableDone(const QList<EventDiary> &events);
    // Sizes from the width of the strip's row: the circle 34..48, the day number 14..20, the
    // weekday label 10..14.
    static qreal cellSize(qreal rowWidth);
    static qreal dayNumberSize(qreal cellSize);
    static qreal weekdayLabelSize(qreal cellSize);
};

// The month page's grid: whole weeks, Monday to Sunday, from the week of the 1st to the week of
// the last day, so 4 to 6 rows.
class MonthCalendarGrid {
public:
    static constexpr int kMaxDots = 3;

    struct Cell {
        QDate date;
        bool inMonth = false;
        bool selected = false;
        bool today = false;
        QList<QColor> dots;
    };

    // The date's year, month and day at local midnight.
    static QDateTime normalizeDate(const QDateTime &dateTime);
    // The dates of the grid of the month that holds `month`, one per cell.
    static QList<QDate> daysInMonth(const QDate &month);
    static int rowCount(const QDate &month);
    static QList<Cell> cells(const QDate &month, const QDate &selected, const QDate &today, const EventsByDay &eventsByDay,
        const SubjectColors &colors);
    // A day's events for the list under the grid: those with a reminder first, by its time, then
    // the others in their order.
    static QList<EventDiary> sortedByReminder(QList<EventDiary> events);
};
