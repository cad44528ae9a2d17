#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Locale-aware texts of the pickers' headers.
namespace kit_format {

// `date` written with the locale's best pattern for an ICU date skeleton ("yMMMM" -> "May 2024",
// "2024年5月"). `localeTag` is a language tag such as "en" or "pt-BR".
QString formatDate(const QString &localeTag, const QString &skeleton, const QDate &date);

// A time of day with the locale's best 24-hour pattern ("HHmm" skeleton: "16:05", "١٦:٠٥").
QString formatTime(const QString &localeTag, const QTime &time);

// A whole number in the locale's digits, without grouping, padded with zeros to `minDigits`.
QString formatNumber(const QString &localeTag, int value, int minDigits = 1);

} // namespace kit_format
