#include "utils/date_pattern.h"

#include "utils/icu_text.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

Q_LOGGING_CATEGORY(lcDatePattern, "quillora.format")

QString formatDatePattern(const QString &localeTag, const QString &pattern, const QDate &date)
{
    if (!date.isValid())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu_text::toIcu(pattern), icu_text::localeOf(localeTag), status);
    if (U_FAILURE(status)) {
        qCWarning(lcDatePattern) << "date pattern unavailable:" << u_errorName(status);
        return date.toString(Qt::ISODate);
    }
    // The day is handed to ICU as noon GMT and written in GMT, so no zone can move it to another day.
    format.adoptTimeZone(icu::TimeZone::getGMT()->clone());
    const QDateTime noon(date, QTime(12, 0), QTimeZone::utc());
    icu::UnicodeString out;
    format.format(static_cast<UDate>(noon.toMSecsSinceEpoch()), out);
    return icu_text::fromIcu(out);
}
