/*
 * Picks a default scale by a chain of early returns that runs from the narrowest rule to the
 * widest: language with country, then country, then language, and decimal10 when nothing matches.
 * The first match ends the search, so the order of these groups is part of the result. The text
 * overload parses the locale name and hands it to the Locale overload, while effectiveLocale
 * builds a locale suited as input for it.
 */
#include "models/grade_system_defaults.h"

#include "app_localizations.h"
#include "platform/device/device_environment.h"
#include "utils/locale_codes.h"

#include <QHash>

GradeSystem GradeSystemDefaults::defaultForLocale(const Locale &locale, const std::optional<QString> &schoolLevel)
{
    const QString language = LocaleCodes::languageOf(locale);
    const QString country = LocaleCodes::countryOf(locale);
    const QString level = schoolLevel.value_or(QString()).trimmed().toLower();
    // The accented name needs QStringLiteral: QLatin1String would read the UTF-8 bytes of "à" as
    // two characters.
    const bool university = level == QLatin1String("university") || level == QStringLiteral("università")
        || level == QLatin1String("universita");
    const QString tag = language + QLatin1Char('-') + country;
    // Compares case-sensitively, so the codes must arrive as lower-case languages and upper-case
    // countries.
    const auto in = [](const QString &code, std::initializer_list<const char *> codes) {
        return std::any_of(codes.begin(), codes.end(), [&code](const char *c) { return code == QLatin1String(c); });
    };

    // The pairs must come before the country rules, which would answer for the whole country: CA
    // gives letters and BE gives decimal20, whatever the language.
    if (tag == QLatin1String("fr-CA"))
        return GradeSystem::percentage;
    if (tag == QLatin1String("en-CA"))
        return GradeSystem::letters;
    if (tag == QLatin1String("fr-BE"))
        return GradeSystem::decimal20;
    if (tag == QLatin1String("nl-BE"))
        return GradeSystem::decimal10;
    if (country == QLatin1String("IT"))
        return university ? GradeSystem::decimal30 : GradeSystem::decimal10;
    // The school level has no effect on this rule; it matters for IT, DE, the AT group and the
    // Italian language.
    if (in(country, {"FR", "BE", "LU", "MC"}))
        return GradeSystem::decimal20;
    if (in(country, {"CH", "LI"}))
        return GradeSystem::swiss6;
    if (country == QLatin1String("DE"))
        return university ? GradeSystem::decimal4 : GradeSystem::germany6;
    if (in(country, {"AT", "CZ", "SK"}))
        return university ? GradeSystem::decimal4 : GradeSystem::austria5;
    if (country == QLatin1String("NL"))
        return GradeSystem::decimal10;
    if (in(country, {"ES", "BR"}))
        return GradeSystem::decimal10_0to10;
    if (country == QLatin1String("PT"))
        return GradeSystem::decimal20;
    if (in(country, {"MX", "AR", "CL", "CO", "PE", "VE"}))
        return GradeSystem::percentage;
    if (country == QLatin1String("RU"))
        return GradeSystem::russia5;
    if (country == QLatin1String("TR"))
        return GradeSystem::percentage50;
    if (country == QLatin1String("JP"))
        return GradeSystem::japan5;
    if (in(country, {"KR", "CN", "TW", "HK", "MO", "SG", "ID", "IN", "SA", "AE", "EG", "MA", "DZ", "TN", "QA", "KW",
                        "OM", "JO", "LB"}))
        return GradeSystem::percentage;
    // CA gets here with languages other than French and English, whose pairs have returned above.
    if (in(country, {"US", "UK", "GB", "CA", "AU", "NZ", "IE"}))
        return GradeSystem::letters;

    // Reached when the country is empty or in none of the lists. Countries go first because a
    // language can span several scales: "pt" with BR has already returned decimal10_0to10, while
    // "pt" alone gives decimal20.
    if (language == QLatin1String("it"))
        return university ? GradeSystem::decimal30 : GradeSystem::decimal10;
    if (in(language, {"fr", "pt"}))
        return GradeSystem::decimal20;
    if (language == QLatin1String("de"))
        return GradeSystem::germany6;
    if (language == QLatin1String("es"))
        return GradeSystem::decimal10_0to10;
    if (language == QLatin1String("nl"))
        return GradeSystem::decimal10;
    if (language == QLatin1String("ru"))
        return GradeSystem::russia5;
    if (language == QLatin1String("tr"))
        return GradeSystem::percentage50;
    if (language == QLatin1String("ja"))
        return GradeSystem::japan5;
    if (in(language, {"ko", "zh", "id", "hi", "ar"}))
        return GradeSystem::percentage;
    if (language == QLatin1String("en"))
        return GradeSystem::letters;
    return GradeSystem::decimal10;
}

GradeSystem GradeSystemDefaults::defaultForLocale(const QString &localeName, const std::optional<QString> &schoolLevel)
{
    return defaultForLocale(Locale::fromString(localeName), schoolLevel);
}

// The app's language replaces the device's, but the country stays: "en" on an it_IT device gives
// English with IT, and defaultForLocale then answers by the country rule, not with letters.
Locale GradeSystemDefaults::effectiveLocale(const QString &appLanguageCode)
{
    const Locale device = Locale::fromString(quillora::platform::DeviceEnvironment::instance().localeName());
    const QString country = device.countryCode().trimmed();
    return Locale(appLanguageCode, {}, country);
}
