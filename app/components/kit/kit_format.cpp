#include "components/kit/kit_format.h"

#include "utils/icu_text.h"
#include "utils/localized_date_time_format.h"

#include <QDateTime>
#include <QHash>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

using icu_text::fromIcu;
using icu_text::localeOf;

namespace kit_format {

QString formatTime(const QString &localeTag, const QTime &time)
{
    if (!time.isValid())
        return QString();
    return LocalizedDateTimeFormat::formatSkeleton(localeTag, QStringLiteral("HHmm"), QDateTime(QDate(2000, 1, 1), time));
}

QString formatNumber(const QString &localeTag, int value, int minDigits)
{
    // One formatter per locale and width; the pickers ask for dozens of numbers per frame.
    static QHash<QString, std::shared_ptr<icu::NumberFormat>> formatters;
    const QString key = localeTag + QLatin1Char('/') + QString::number(minDigits);
    auto it = formatters.find(key);
    if (it == formatters.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::shared_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeOf(localeTag), status));
        if (U_FAILURE(status) || !format)
            return QString::number(value).rightJustified(minDigits, QLatin1Char('0'));
        format->setGroupingUsed(false);
        format->setMinimumIntegerDigits(minDigits);
        it = formatters.insert(key, format);
    }
    icu::UnicodeString out;
    (*it)->format(int32_t(value), out);
    return fromIcu(out);
}

} // namespace kit_format
