#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>

class AppLocalizations;

// Locale-aware date and time texts, built from the locale's best patterns for date skeletons
// (ICU's pattern generator): "yMMMd" for dates, "jm" for times (12- or 24-hour as the locale
// uses). The locale is a language tag ("en-US", "it", "pt_BR") or the locale of a catalog.
// A date-time is written with its own date and time fields.
//
// Dates and times follow the full locale, language and region: a tag that names only a language
// (the catalogue's "en") takes the region of the device when the device speaks that language, so
// a British student reads day-first dates and an American one month-first (fullLocale).
class LocalizedDateTimeFormat {
public:
    LocalizedDateTimeFormat() = delete;

    // Date and time: the "yMMMd" text, a space, the "jm" text ("Mar 5, 2024 3:07 PM").
    static QString formatDateTime(const QString &localeTag, const QDateTime &dateTime);
    static QString formatDateTime(const AppLocalizations &catalog, const QDateTime &dateTime);
    // Hours and minutes ("3:07 PM", "15:07").
    static QString formatTime(const QString &localeTag, const QDateTime &dateTime);
    static QString formatTime(const AppLocalizations &catalog, const QDateTime &dateTime);
    // A time of day, written as formatTime writes it.
    static QString formatTimeOfDay(const QString &localeTag, QTime time);
    static QString formatTimeOfDay(const AppLocalizations &catalog, QTime time);
    // An "HH:mm" text as formatTimeOfDay writes it; text that is no such time comes back unchanged.
    static QString formatTimeFromHHmm(const QString &localeTag, const QString &text);
    static QString formatTimeFromHHmm(const AppLocalizations &catalog, const QString &text);
    // "H:m" with blanks allowed around the text and each number: hour 0..23, minute 0..59; none
    // for anything else (no colon, seconds, letters).
    static std::optional<QTime> tryParseHHmm(const QString &text);

    // A calendar day written with the locale's own pattern for an ICU date skeleton: the locale
    // chooses the order of the fields, the punctuation, the month and weekday names and the digits
    // ("yMMMd": "Dec 14, 2026", "14. Dez. 2026", "2026年12月14日"; "MMMEd": "Tue, Dec 15",
    // "12月15日(火)"). Every date the app shows is written here. Empty for an invalid date.
    static QString formatDate(const QString &localeTag, const QString &skeleton, const QDate &date);
    static QString formatDate(const AppLocalizations &catalog, const QString &skeleton, const QDate &date);
    // A date-time's own fields written with the locale's pattern for any skeleton ("HHmm").
    static QString formatSkeleton(const QString &localeTag, const QString &skeleton, const QDateTime &dateTime);

    // The locale every text here is written in: the tag itself when it names a region; else, when
    // the device speaks the tag's language, that language with the device's region ("en" on an
    // en_GB device: "en_GB"); else the tag.
    static QString fullLocale(const QString &localeTag);

    // The locale's pattern for a date skeleton ("yMMMd" -> "MMM d, y" in English).
    static QString bestPattern(const QString &localeTag, const QString &skeleton);
};

