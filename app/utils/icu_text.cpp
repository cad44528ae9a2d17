#include "utils/icu_text.h"

namespace icu_text {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale localeOf(const QString &localeTag)
{
    QString tag = localeTag.trimmed();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (tag.isEmpty())
        tag = QStringLiteral("en");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return icu::Locale::getEnglish();
    // Numbers in dates, times and pickers use the digits 0-9 in every language, as the catalogue's
    // texts insert theirs: Arabic would otherwise mix Arabic-Indic digits in dates with Latin ones
    // in the same line of text.
    UErrorCode keywordStatus = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", keywordStatus);
    // Dates are written in the Gregorian calendar, the one the grids, the week strip and every
    // stored date use: a region's own default (the Islamic calendar in Saudi Arabia, the Buddhist
    // one in Thailand, the Persian one in Iran) would title a December grid with another month
    // and year.
    UErrorCode calendarStatus = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", calendarStatus);
    return locale;
}

} // namespace icu_text
