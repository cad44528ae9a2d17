#pragma once

#include "utils/localized_date_time_format.h"

#include <QDate>
#include <QString>

// Dates of the grade screens, in the locale's own patterns.
namespace grade_formats {

// Day, abbreviated month and year ("Dec 14, 2026", "14. Dez. 2026", "2026年12月14日"): the date of
// a grade card, of the single-grade chart and of the form's date field.
inline QString longDate(const QString &localeTag, const QDate &date)
{
    return LocalizedDateTimeFormat::formatDate(localeTag, QStringLiteral("yMMMd"), date);
}

// Day and month in digits, in the locale's order ("12/14" in American English, "14/12" in
// British English and French, "14.12." in German): the one rule for a day without its year, used
// by the grade chart's axis and tooltips and by the period ranges of the school-year set-up.
inline QString shortDate(const QString &localeTag, const QDate &date)
{
    return LocalizedDateTimeFormat::formatDate(localeTag, QStringLiteral("MMdd"), date);
}

// Day, month and year in digits ("12/14/2026", "14.12.2026", "2026/12/14"): period ranges.
inline QString numericDate(const QString &localeTag, const QDate &date)
{
    return LocalizedDateTimeFormat::formatDate(localeTag, QStringLiteral("yMMdd"), date);
}

} // namespace grade_formats
