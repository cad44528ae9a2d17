#pragma once

#include "app_localizations.h"
#include "l10n_qml.h"

namespace ui_texts {

// The catalog of the language the screens show now.
inline const AppLocalizations &texts()
{
    return L10n::instance()->catalog();
}

} // namespace ui_texts
