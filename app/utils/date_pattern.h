#pragma once

#include <QDate>
#include <QString>

// A date written with a fixed ICU pattern ("dd/MM", "dd MMM yyyy", "EEE") in a locale, with the
// locale's month and day names and digits. `localeTag` is a language tag such as "it" or "pt-BR".
// An invalid date gives an empty text.
QString formatDatePattern(const QString &localeTag, const QString &pattern, const QDate &date);
