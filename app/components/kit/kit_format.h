#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// Locale-aware texts of the pickers (their dates come from LocalizedDateTimeFormat::formatDate).
namespace kit_format {

// How the locale writes a time of day (its "jm" pattern, as the app's time fields write times):
// with a day period and twelve hours ("h:mm a") or with 24 hours, the period before the hour
// ("aK:mm" in Japanese) or after it, and the period's two names ("AM", "PM").
struct ClockStyle {
    bool twelveHour = false;
    bool periodFirst = false;
    QStringList periodNames;
};
ClockStyle clockStyle(const QString &localeTag);

// A whole number in the locale's digits, without grouping, padded with zeros to `minDigits`.
QString formatNumber(const QString &localeTag, int value, int minDigits = 1);

} // namespace kit_format
