#pragma once

#include "models/grade_system.h"

#include <QString>

#include <optional>

class Locale;

// Chooses the default grading scale of a locale and school level.
class GradeSystemDefaults {
public:
    GradeSystemDefaults() = delete;

    // The default scale for a locale ("it_IT", "de", "fr_CA"); a university level (trimmed, any case:
    // "university", "università", "universita") picks the university scale where a country has one.
    static GradeSystem defaultForLocale(const Locale &locale, const std::optional<QString> &schoolLevel = std::nullopt);
    static GradeSystem defaultForLocale(const QString &localeName, const std::optional<QString> &schoolLevel = std::nullopt);

    // The locale the pages use for defaults: the app's language with the country of the device's
    // locale (left out when it is blank).
    static Locale effectiveLocale(const QString &appLanguageCode);
};
