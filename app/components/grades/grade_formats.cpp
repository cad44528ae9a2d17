/*
 * Formats a calendar day with an ICU pattern in the given locale; an invalid date gives an empty
 * string.
 */
#include "components/grades/grade_formats.h"

#include "utils/icu_text.h"

#include <QDateTime>
#include <QTimeZone>
#include <memory>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace grade_formats {

QString formatDate(const QString &localeTag, const QString &pattern, const QDate &date)
{
    if (!date.isValid())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu_text::toIcu(pattern), icu_text::localeOf(localeTag), status);
    // Qt reads the pattern by its own rules, so this fallback can differ from ICU's text.
    if (U_FAILURE(status))
        return date.toString(pattern);
    // The calendar day itself, whatever the process time zone: noon UTC of that day.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
    const QDateTime noon(date, QTime(12, 0), QTimeZone::utc());
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, as toMSecsSinceEpoch does, so no scaling is
    // needed.
    format.format(static_cast<UDate>(noon.toMSecsSinceEpoch()), text);
    return icu_text::fromIcu(text);
}

} // namespace grade_formats
