#pragma once

#include "app_localizations.h"
#include "l10n_qml.h"
#include "utils/ui/ui_texts.h"

#include <QLinearGradient>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Small pieces the grades page and its sheets share.
namespace grades_ui {

using ui_texts::texts;

// The "stableId" a screen's subject row carries, when it is set and not blank.
inline std::optional<QString> stableIdOf(const QVariantMap &row)
{
    const QVariant id = row.value(QStringLiteral("stableId"));
    if (id.isNull() || id.toString().trimmed().isEmpty())
        return std::nullopt;
    return id.toString();
}

// The colours of a gradient's stops, as QML takes them.
inline QVariantList gradientColors(const QLinearGradient &gradient)
{
    QVariantList out;
    for (const auto &stop : gradient.stops())
        out << stop.second;
    return out;
}

} // namespace grades_ui
