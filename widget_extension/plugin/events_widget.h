#pragma once

// The widget definition: one static configuration of kind "EventsWidget" with no user options, the
// extension's only widget.

#include "vistrel_interface.h"

#include <QList>
#include <QString>

namespace vistrel {

struct EventsWidget {
    static QString kind() { return QStringLiteral("EventsWidget"); }
    static QList<WidgetFamily> supportedFamilies()
    {
        return {WidgetFamily::SystemSmall, WidgetFamily::SystemMedium, WidgetFamily::SystemLarge};
    }
};

} // namespace vistrel
