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

// Day and month in digits ("12/14", "14.12.", "12/14"): the chart's axis labels and tooltips.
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
