/*
 * Works out the school year around a date and cuts it into periods. startYearFor() settles which
 * year the date belongs to; startFor(), endFor() and through them splitInto() all build on that
 * answer. SchoolYearDefaults picks one of the two fixed calendars from a locale.
 */
#include "utils/school_year_calendar.h"

#include "app_localizations.h"
#include "utils/locale_codes.h"

#include <algorithm>

namespace {
QDateTime midnight(QDate date)
{
    return QDateTime(date, QTime(0, 0));
}
} // namespace

const SchoolYearCalendar SchoolYearCalendar::russian{9, 1, 5, 31, 4};
const SchoolYearCalendar SchoolYearCalendar::standard{9, 1, 6, 30, 2};

bool SchoolYearCalendar::wraps() const
{
    return endMonth < startMonth || (endMonth == startMonth && endDay < startDay);
}

int SchoolYearCalendar::startYearFor(const QDateTime &date) const
{
    const QDate d = date.date();
    if (!wraps())
        return d.year();
    // With the standard calendar, 10 February 2025 lies before 1 September and belongs to the year
    // begun in 2024; 1 September 2025 itself already opens the 2025 year.
    const bool onOrAfterStart = d.month() > startMonth || (d.month() == startMonth && d.day() >= startDay);
    return onOrAfterStart ? d.year() : d.year() - 1;
}

QDateTime SchoolYearCalendar::startFor(const QDateTime &date) const
{
    return midnight(QDate(startYearFor(date), startMonth, startDay));
}

QDateTime SchoolYearCalendar::endFor(const QDateTime &date) const
{
    // A year that wraps ends in the calendar year after its start: begun in 2024, the standard one
    // ends on 30 June 2025.
    const int year = startYearFor(date) + (wraps() ? 1 : 0);
    return midnight(QDate(year, endMonth, endDay));
}

// The ranges are counted in calendar days, so a clock change inside the year moves no boundary
// off midnight and every range covers the same days in every time zone.
QList<QPair<QDateTime, QDateTime>> SchoolYearCalendar::splitInto(int count, const QDateTime &date) const
{
    const QDate start = startFor(date).date();
    const QDate end = endFor(date).date();
    const int n = std::max(count, 1);
    // 1 September 2024 to 30 June 2025 is 302 days, so two periods get a chunk of 151: the first
    // ends on 30 January, the second runs from 31 January to 30 June. The last range takes what
    // the division leaves over.
    const qint64 chunk = start.daysTo(end) / n;
    QList<QPair<QDateTime, QDateTime>> periods;
    QDate cursor = start;
    for (int i = 0; i < n; ++i) {
        const QDate last = i == n - 1 ? end : cursor.addDays(chunk);
        periods.append({midnight(cursor), midnight(last)});
        cursor = last.addDays(1);
    }
    return periods;
}

SchoolYearCalendar SchoolYearDefaults::forLocale(const Locale &locale)
{
    const QString country = LocaleCodes::countryOf(locale);
    const QString language = LocaleCodes::languageOf(locale);
    // The language counts only when no country is given, so Russian with another country gets the
    // standard calendar.
    if (country == QLatin1String("RU") || (country.isEmpty() && language == QLatin1String("ru")))
        return SchoolYearCalendar::russian;
    return SchoolYearCalendar::standard;
}
