#pragma once

// Conversions between Qt and ICU shared by the date, time and number formatters.

#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace icu_text {

icu::UnicodeString toIcu(const QString &text);
QString fromIcu(const icu::UnicodeString &text);
// The ICU locale of a language tag ("en-US", "pt_BR", "it"); English for a blank or unknown tag.
// Its numbers are always written with the digits 0-9 and its dates in the Gregorian calendar.
icu::Locale localeOf(const QString &localeTag);

} // namespace icu_text
