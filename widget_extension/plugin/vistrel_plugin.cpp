/*
 * Connects the host's interface to the provider, the view and the text lookup. The only state is
 * the app-groups root, from which each request builds a short-lived provider. setAppGroupsRoot()
 * therefore has to come before snapshot() or timeline(): with an empty root, their entries carry
 * no payload.
 */
#include "vistrel_plugin.h"

#include "events_widget.h"
#include "events_widget_provider.h"
#include "events_widget_view.h"
#include "widget_strings.h"

namespace vistrel {

QString VistrelPlugin::kind() const
{
    return EventsWidget::kind();
}

QString VistrelPlugin::displayName() const
{
    return widgetText(QStringLiteral("widget_display_name"), deviceLanguage());
}

QString VistrelPlugin::description() const
{
    return widgetText(QStringLiteral("widget_description"), deviceLanguage());
}

QList<WidgetFamily> VistrelPlugin::supportedFamilies() const
{
    return EventsWidget::supportedFamilies();
}

void VistrelPlugin::setAppGroupsRoot(const QString &dir)
{
    m_appGroupsRoot = dir;
}

WidgetEntryPtr VistrelPlugin::placeholder(const QDateTime &now) const
{
    return EventsWidgetProvider(m_appGroupsRoot).placeholder(now);
}

WidgetEntryPtr VistrelPlugin::snapshot(const QDateTime &now) const
{
    return EventsWidgetProvider(m_appGroupsRoot).snapshot(now);
}

WidgetTimeline VistrelPlugin::timeline(const QDateTime &now) const
{
    return EventsWidgetProvider(m_appGroupsRoot).timeline(now);
}

QImage VistrelPlugin::render(const WidgetEntry &entry, const RenderContext &context) const
{
    // An entry this plug-in did not make has nothing readable in it.
    const auto *own = dynamic_cast<const EventsWidgetEntry *>(&entry);
    // Keeps the foreign entry's date but has no payload, so the view draws its open-the-app
    // message. It is a named local because the view holds a reference to its entry until render()
    // returns.
    const EventsWidgetEntry unreadable(entry.date(), std::nullopt);
    const EventsWidgetView view(own ? *own : unreadable, context.family);
    return view.render(context.size, context.devicePixelRatio, deviceLanguage());
}

QUrl VistrelPlugin::tapUrl(const WidgetEntry &) const
{
    return EventsWidgetView::tapUrl();
}

} // namespace vistrel
