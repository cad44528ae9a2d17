#pragma once

#include <QDate>
#include <QString>

// Dates of the grade screens written with a fixed field pattern ("dd MMM yyyy") in the
// language of `localeTag`: month names and digits follow the locale.
namespace grade_formats {

QString formatDate(const QString &localeTag, const QString &pattern, const QDate &date);

// "dd MMM yyyy": the date of a grade card, of the single-grade chart and of the form's date field.
inline QString longDate(const QString &localeTag, const QDate &date)
{
    return formatDate(localeTag, QStringLiteral("dd MMM yyyy"), date);
}

} // namespace grade_formats
