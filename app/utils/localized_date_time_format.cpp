/*
 * Writes dates and times the way a locale does, and reads hour and minute text back into a time.
 * The formatters complete the language tag with the device's region, get from bestPattern the
 * pattern that suits a skeleton, and hand both to formatWithPattern, which writes the date-time's
 * own clock fields. Two caches save the costly ICU objects: patterns are shared between threads
 * under a mutex, formatters belong to one thread. The overloads taking a catalogue only supply its
 * locale code.
 */
#include "utils/localized_date_time_format.h"

#include "app_localizations.h"
#include "platform/device/device_environment.h"
#include "utils/icu_text.h"
#include "utils/value_readers.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

Q_LOGGING_CATEGORY(lcDateFormat, "quillora.dateformat")

using icu_text::fromIcu;
using icu_text::localeOf;
using icu_text::toIcu;

namespace {

// Gives null, after logging, when ICU cannot build the formatter, so the caller must check before
// use.
std::unique_ptr<icu::SimpleDateFormat> gmtFormat(const QString &localeTag, const QString &pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), localeOf(localeTag), status);
    if (U_FAILURE(status)) {
        qCWarning(lcDateFormat) << "Date format unavailable:" << u_errorName(status);
        return nullptr;
    }
    // The formatter takes ownership of the zone it adopts, while getGMT() returns ICU's own shared
    // object, hence the clone.
    format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    return format;
}

// Formats the date-time's own fields with an ICU pattern: the wall-clock time is handed to ICU as a
// GMT moment and formatted in GMT, so no zone conversion can shift it. A formatter costs far more
// to build than to use (a screen of dates builds hundreds), so each thread keeps the ones it made;
// a formatter is not shared between threads.
QString formatWithPattern(const QString &localeTag, const QString &pattern, const QDateTime &dateTime)
{
    constexpr qsizetype kKeptFormatters = 64;
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
    // The line break keeps tag and pattern apart in the key, so two different pairs do not run
    // together.
    const QString key = localeTag + QLatin1Char('\n') + pattern;
    std::shared_ptr<icu::SimpleDateFormat> format = formatters.value(key);
    if (!format) {
        format = gmtFormat(localeTag, pattern);
        // A failure is not kept: this call falls back to ISO text and the next one tries again.
        if (!format)
            return dateTime.toString(Qt::ISODate);
        // At 64 entries the whole cache is emptied before the new formatter goes in, which bounds
        // the memory of each thread without tracking use.
        if (formatters.size() >= kKeptFormatters)
            formatters.clear();
        formatters.insert(key, format);
    }
    // The fields are relabelled as UTC, not converted: 08:30 in Rome becomes 08:30 UTC, which the
    // GMT formatter writes as 08:30.
    const QDateTime wallClock(dateTime.date(), dateTime.time(), Qt::UTC);
    icu::UnicodeString out;
    format->format(static_cast<UDate>(wallClock.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

// The parts of a locale tag: language, script ("Hant", four letters) and region ("GB", "419").
struct TagParts {
    QString language;
    QString script;
    QString region;
};

// Accepts both separators and sorts the fields after the language by length: "zh-Hant-TW" gives
// "zh", "Hant" and "TW". A four-letter field counts as the script only before a region, and fields
// of other lengths are skipped.
TagParts partsOf(const QString &tag)
{
    TagParts parts;
    const QStringList fields = QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString &field = fields.at(i);
        if (i == 0)
            parts.language = field.toLower();
        else if (field.size() == 4 && parts.script.isEmpty() && parts.region.isEmpty())
            parts.script = field;
        else if ((field.size() == 2 || field.size() == 3) && parts.region.isEmpty())
            parts.region = field.toUpper();
    }
    return parts;
}

} // namespace

QString LocalizedDateTimeFormat::fullLocale(const QString &localeTag)
{
    const TagParts tag = partsOf(localeTag);
    // A tag that names its own region is respected as it stands.
    if (tag.language.isEmpty() || !tag.region.isEmpty())
        return localeTag;
    const TagParts device = partsOf(quillora::platform::DeviceEnvironment::instance().localeName());
    // The region is borrowed only from a device in the same language: on an en_GB device "en"
    // becomes "en_GB", while "it" stays "it".
    if (device.language != tag.language || device.region.isEmpty())
        return localeTag;
    // The script stays the catalogue's: Chinese texts are written in simplified characters also
    // where the region alone would imply traditional ones (zh_TW, zh_HK).
    QString script = tag.script;
    if (script.isEmpty() && tag.language == QLatin1String("zh"))
        script = QStringLiteral("Hans");
    return tag.language + (script.isEmpty() ? QString() : QLatin1Char('_') + script) + QLatin1Char('_') + device.region;
}

QString LocalizedDateTimeFormat::bestPattern(const QString &requestedTag, const QString &skeleton)
{
    // The key holds the completed tag, so a change of the device's region leads to another entry
    // instead of an outdated pattern.
    const QString localeTag = fullLocale(requestedTag);
    static QMutex mutex;
    static QHash<QString, QString> cache;
    const QString key = localeTag + QLatin1Char('|') + skeleton;
    // Held until the pattern is stored, so threads asking for the same one at once build it a
    // single time.
    QMutexLocker lock(&mutex);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(localeOf(localeTag), status));
    // The skeleton itself stands in as the pattern when ICU fails at either step.
    QString pattern = skeleton;
    if (U_SUCCESS(status)) {
        const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
        if (U_SUCCESS(status))
            pattern = fromIcu(best);
    }
    if (U_FAILURE(status))
        qCWarning(lcDateFormat) << "Date pattern unavailable:" << skeleton << u_errorName(status);
    // The fallback is stored too, so a failing pair is tried and logged once.
    cache.insert(key, pattern);
    return pattern;
}

QString LocalizedDateTimeFormat::formatDate(const QString &localeTag, const QString &skeleton, const QDate &date)
{
    if (!date.isValid())
        return QString();
    // Noon of the day, written in GMT: no zone can move it to another day.
    return formatSkeleton(localeTag, skeleton, QDateTime(date, QTime(12, 0), Qt::UTC));
}

QString LocalizedDateTimeFormat::formatDate(const AppLocalizations &catalog, const QString &skeleton, const QDate &date)
{
    return formatDate(catalog.localeCode(), skeleton, date);
}

QString LocalizedDateTimeFormat::formatSkeleton(const QString &localeTag, const QString &skeleton, const QDateTime &dateTime)
{
    // bestPattern completes the tag itself, so both arguments rest on the same region rule.
    return formatWithPattern(fullLocale(localeTag), bestPattern(localeTag, skeleton), dateTime);
}

QString LocalizedDateTimeFormat::formatDateTime(const QString &localeTag, const QDateTime &dateTime)
{
    return formatWithPattern(fullLocale(localeTag), bestPattern(localeTag, QStringLiteral("yMMMd")), dateTime)
        + QLatin1Char(' ') + formatTime(localeTag, dateTime);
}

QString LocalizedDateTimeFormat::formatDateTime(const AppLocalizations &catalog, const QDateTime &dateTime)
{
    return formatDateTime(catalog.localeCode(), dateTime);
}

QString LocalizedDateTimeFormat::formatTime(const QString &localeTag, const QDateTime &dateTime)
{
    // In a skeleton "j" asks for the locale's preferred hour cycle, so 14:30 comes out in 12-hour
    // or 24-hour form accordingly.
    return formatWithPattern(fullLocale(localeTag), bestPattern(localeTag, QStringLiteral("jm")), dateTime);
}

QString LocalizedDateTimeFormat::formatTime(const AppLocalizations &catalog, const QDateTime &dateTime)
{
    return formatTime(catalog.localeCode(), dateTime);
}

QString LocalizedDateTimeFormat::formatTimeOfDay(const QString &localeTag, QTime time)
{
    // The date is a filler that the hour and minute pattern never shows; seconds are dropped.
    return formatTime(localeTag, QDateTime(QDate(2000, 1, 1), QTime(time.hour(), time.minute())));
}

QString LocalizedDateTimeFormat::formatTimeOfDay(const AppLocalizations &catalog, QTime time)
{
    return formatTimeOfDay(catalog.localeCode(), time);
}

QString LocalizedDateTimeFormat::formatTimeFromHHmm(const QString &localeTag, const QString &text)
{
    const auto time = tryParseHHmm(text);
    // Text that is not a valid time is returned unchanged, so the caller still has something to
    // show.
    return time ? formatTimeOfDay(localeTag, *time) : text;
}

QString LocalizedDateTimeFormat::formatTimeFromHHmm(const AppLocalizations &catalog, const QString &text)
{
    return formatTimeFromHHmm(catalog.localeCode(), text);
}

std::optional<QTime> LocalizedDateTimeFormat::tryParseHHmm(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // Exactly one colon is required: "08:30:00" splits into three parts and gives no time.
    if (parts.size() != 2)
        return std::nullopt;
    const auto hour = record_values::tryParseInt(parts.at(0));
    const auto minute = record_values::tryParseInt(parts.at(1));
    // The range is checked before the narrowing to int, and "24:00" is refused because hours end
    // at 23.
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return QTime(int(*hour), int(*minute));
}
