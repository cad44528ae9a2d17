#pragma once

#include <QString>

class Locale;

// The language and country codes of a locale, as the defaults by country compare them.
class LocaleCodes {
public:
    LocaleCodes() = delete;

    // The lower-cased language code, deprecated codes replaced ("iw" -> "he").
    static QString languageOf(const Locale &locale);
    // The upper-cased country code, deprecated region codes replaced ("DD" -> "DE"); empty when absent.
    static QString countryOf(const Locale &locale);
};
