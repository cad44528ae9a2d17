#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>

class Locale;

// The dates of a school year (first and last day, by month and day) and its number of default
// periods. Every date it gives is the local midnight that begins that day.
struct SchoolYearCalendar {
    int startMonth = 9;
    int startDay = 1;
    int endMonth = 6;
    int endDay = 30;
    int periodCount = 2;

    static const SchoolYearCalendar russian; // 1 Sep - 31 May, four periods
    static const SchoolYearCalendar standard; // 1 Sep - 30 Jun, two periods

    // True when the last day falls before the first within a calendar year (the year spans two).
    bool wraps() const;
    // The calendar year in which the school year holding that date began.
    int startYearFor(const QDateTime &date) const;
    QDateTime startFor(const QDateTime &date) const;
    QDateTime endFor(const QDateTime &date) const;
    // The school year of the date cut into `count` (at least 1) consecutive ranges of whole calendar
    // days: each but the last spans total / count days after its start, the next begins on the
    // following day, and the last ends on the school year's last day.
    QList<QPair<QDateTime, QDateTime>> splitInto(int count, const QDateTime &date) const;

    friend bool operator==(const SchoolYearCalendar &, const SchoolYearCalendar &) = default;
};

// Chooses the school-year calendar of a locale.
class SchoolYearDefaults {
public:
    SchoolYearDefaults() = delete;
    // The Russian calendar for the country RU, or for Russian without a country; else the standard one.
    static SchoolYearCalendar forLocale(const Locale &locale);
};
