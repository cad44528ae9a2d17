#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Locale-aware texts of the pickers (their dates come from LocalizedDateTimeFormat::formatDate).
namespace kit_format {

// A time of day with the locale's best 24-hour pattern ("HHmm" skeleton: "16:05", "١٦:٠٥").
QString formatTime(const QString &localeTag, const QTime &time);

// A whole number in the locale's digits, without grouping, padded with zeros to `minDigits`.
QString formatNumber(const QString &localeTag, int value, int minDigits = 1);

} // namespace kit_format
