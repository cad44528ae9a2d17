/*
 * Turns language codes into a bare lower-case language part and lets only the supported ones in or
 * out of the preference. Reading and writing share the same normalising and the same list, so a
 * stored code that is not supported reads as none.
 */
#include "services/language/app_language_service.h"

#include "platform/prefs/preferences.h"

using quillora::platform::Preferences;

const QStringList &AppLanguageService::supportedLanguages()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("it"), QStringLiteral("es"),
        QStringLiteral("fr"), QStringLiteral("pt"), QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("nl"),
        QStringLiteral("ru"), QStringLiteral("ar"), QStringLiteral("hi"), QStringLiteral("id"), QStringLiteral("zh"),
        QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("ro")};
    return codes;
}

std::optional<QString> AppLanguageService::normalizeLanguageCode(const std::optional<QString> &code)
{
    const QString trimmed = code.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString unified = trimmed;
    unified.replace(QLatin1Char('_'), QLatin1Char('-'));
    // "zh_Hant_TW" becomes "zh-Hant-TW" and then "zh". The "" left by a leading "-" is not in the
    // list, so both callers reject it.
    return unified.section(QLatin1Char('-'), 0, 0).toLower().trimmed();
}

std::optional<QString> AppLanguageService::getSavedLanguageCode() const
{
    const auto code = normalizeLanguageCode(Preferences::instance().getString(kPrefKey));
    if (!code || !isSupported(*code))
        return std::nullopt;
    return code;
}

void AppLanguageService::setSavedLanguageCode(const std::optional<QString> &code) const
{
    const auto normalized = normalizeLanguageCode(code);
    // No code stores "en" too, so the next read gives "en" and not none.
    Preferences::instance().setString(kPrefKey, normalized && isSupported(*normalized) ? *normalized : kFallbackLanguage);
}
