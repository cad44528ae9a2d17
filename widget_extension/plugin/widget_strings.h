#pragma once

// The widget's own string table. Keys: widget_display_name, widget_description, widget_today,
// widget_tomorrow, widget_no_events, widget_open_app_to_update.

#include <QString>

namespace vistrel {

// The text of key in the language (an ISO 639-1 code); an unknown language reads the English
// table, and a key without text reads as the key itself.
QString widgetText(const QString &key, const QString &languageCode);

// The language of the device's locale ("it" for it_IT), as the string table should use it.
QString deviceLanguage();

bool isRightToLeft(const QString &languageCode);

} // namespace vistrel
