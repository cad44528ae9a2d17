#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The user's choice of app language, kept in the preference "app_lang" and read back normalised
// and limited to the app's sixteen languages.
class AppLanguageService {
public:
    static inline const QString kPrefKey = QStringLiteral("app_lang");
    static inline const QString kFallbackLanguage = QStringLiteral("en");

    // The supported codes, in the app's order.
    static const QStringList &supportedLanguages();
    static bool isSupported(const QString &code) { return supportedLanguages().contains(code); }

    // "pt_BR" and " PT-br " give "pt"; blank or absent text gives none; a code that begins with
    // "-" gives "".
    static std::optional<QString> normalizeLanguageCode(const std::optional<QString> &code);

    // The saved code, only when it is one of the supported ones.
    std::optional<QString> getSavedLanguageCode() const;
    // Stores the normalised code, or "en" when that is not supported.
    void setSavedLanguageCode(const std::optional<QString> &code) const;
};
