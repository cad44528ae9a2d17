/*
 * Brings a locale's language and country codes to one spelling, so that codes differing only in
 * case or age compare equal.
 */
#include "utils/locale_codes.h"

#include "app_localizations.h"

#include <QHash>

QString LocaleCodes::languageOf(const Locale &locale)
{
    // Locale replaces the retired codes ("iw" -> "he"); lower-case first so "IW" is replaced too.
    return Locale(locale.languageCode().trimmed().toLower()).languageCode();
}

QString LocaleCodes::countryOf(const Locale &locale)
{
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    // The table's keys are capitals, so "dd" must become "DD" before it can turn into "DE".
    const QString country = locale.countryCode().trimmed().toUpper();
    return replaced.value(country, country);
}
