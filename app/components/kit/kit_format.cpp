/*
 * Answers two locale questions for the pickers through ICU: how a time of day is laid out, and how
 * a number is written. Both answers are kept in static maps, by language tag or by tag and width,
 * that are never emptied. The maps have no lock, so calls must not run on several threads at once.
 */
#include "components/kit/kit_format.h"

#include "utils/icu_text.h"
#include "utils/localized_date_time_format.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

using icu_text::fromIcu;
using icu_text::localeOf;

Q_LOGGING_CATEGORY(lcKitFormat, "quillora.kit")

namespace kit_format {

ClockStyle clockStyle(const QString &localeTag)
{
    static QHash<QString, ClockStyle> styles;
    if (const auto it = styles.constFind(localeTag); it != styles.cend())
        return *it;
    // The pattern's letters outside quoted literals ("HH 'h' mm" has an hour field, not an 'h').
    const QString pattern = LocalizedDateTimeFormat::bestPattern(localeTag, QStringLiteral("jm"));
    QString fields;
    // A doubled quote, which stands for a literal apostrophe, flips this twice and so changes
    // nothing.
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted)
            fields += c;
    }
    ClockStyle style;
    // indexOf gives -1 for an absent letter, so the larger result is the position of the one
    // present, or -1 for a 24-hour pattern.
    const qsizetype twelve = std::max(fields.indexOf(QLatin1Char('h')), fields.indexOf(QLatin1Char('K')));
    const qsizetype period = std::max({fields.indexOf(QLatin1Char('a')), fields.indexOf(QLatin1Char('b')),
        fields.indexOf(QLatin1Char('B'))});
    style.twelveHour = twelve >= 0;
    // "h:mm a" has the hour at 0 and the period at 5, so the period comes last; "aK:mm" has them
    // at 1 and 0, so it comes first.
    style.periodFirst = style.twelveHour && period >= 0 && period < twelve;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(localeOf(localeTag), status);
    int32_t count = 0;
    const icu::UnicodeString *names = U_SUCCESS(status) ? symbols.getAmPmStrings(count) : nullptr;
    // Both names are needed; anything less falls back to the English pair.
    if (names && count >= 2)
        style.periodNames = {fromIcu(names[0]), fromIcu(names[1])};
    else
        style.periodNames = {QStringLiteral("AM"), QStringLiteral("PM")};
    styles.insert(localeTag, style);
    return style;
}

QString formatNumber(const QString &localeTag, int value, int minDigits)
{
    // One formatter per locale and width; the pickers ask for dozens of numbers per frame.
    static QHash<QString, std::shared_ptr<icu::NumberFormat>> formatters;
    const QString key = localeTag + QLatin1Char('/') + QString::number(minDigits);
    auto it = formatters.find(key);
    if (it == formatters.end()) {
        UErrorCode status = U_ZERO_ERROR;
        // Held by shared_ptr because QHash copies its values. A failed creation is not stored:
        // that call returns plain digits and the next one tries again.
        std::shared_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeOf(localeTag), status));
        if (U_FAILURE(status) || !format)
            return QString::number(value).rightJustified(minDigits, QLatin1Char('0'));
        // Grouping would write the year 2024 as "2,024" in English.
        format->setGroupingUsed(false);
        format->setMinimumIntegerDigits(minDigits);
        it = formatters.insert(key, format);
    }
    icu::UnicodeString out;
    (*it)->format(int32_t(value), out);
    return fromIcu(out);
}

} // namespace kit_format
