#pragma once

#include <QDate>
#include <Qt>

// Where a week starts in every calendar the app draws: the diary's week strip and month grid and
// the date picker. Weeks run Monday to Sunday in every language, so a day stands in the same
// column wherever the student picks or reads it.
namespace calendar_week {

inline constexpr int kFirstDay = Qt::Monday;

// How many days `day` lies after the first day of its week (0..6).
inline int daysIntoWeek(const QDate &day)
{
    return (day.dayOfWeek() - kFirstDay + 7) % 7;
}

// The first day of the week that holds `day`.
inline QDate startOf(const QDate &day)
{
    return day.addDays(-daysIntoWeek(day));
}

} // namespace calendar_week
