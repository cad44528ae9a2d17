#pragma once

// The plug-in object the widget host loads: it answers the host's timeline requests with
// EventsWidgetProvider and draws entries with EventsWidgetView.

#include "vistrel_interface.h"

#include <QObject>

namespace vistrel {

class VistrelPlugin : public QObject, public WidgetExtension {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VistrelWidgetExtension_iid FILE "vistrel.json")
    Q_INTERFACES(vistrel::WidgetExtension)

public:
    QString kind() const override;
    QString displayName() const override;
    QString description() const override;
    QList<WidgetFamily> supportedFamilies() const override;

    void setAppGroupsRoot(const QString &dir) override;

    WidgetEntryPtr placeholder(const QDateTime &now) const override;
    WidgetEntryPtr snapshot(const QDateTime &now) const override;
    WidgetTimeline timeline(const QDateTime &now) const override;

    QImage render(const WidgetEntry &entry, const RenderContext &context) const override;
    QUrl tapUrl(const WidgetEntry &entry) const override;

private:
    QString m_appGroupsRoot;
};

} // namespace vistrel
