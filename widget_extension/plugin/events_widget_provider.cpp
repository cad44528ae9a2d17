/*
 * Builds timeline entries from the host's instant and a fresh store read, and works out when the
 * next timeline is due.
 */
#include "events_widget_provider.h"

#include "app_group_store.h"

namespace vistrel {

std::shared_ptr<const EventsWidgetEntry> EventsWidgetProvider::placeholder(const QDateTime &now) const
{
    return std::make_shared<const EventsWidgetEntry>(now, std::nullopt);
}

std::shared_ptr<const EventsWidgetEntry> EventsWidgetProvider::snapshot(const QDateTime &now) const
{
    return std::make_shared<const EventsWidgetEntry>(now, loadPayload(m_appGroupsRoot));
}

WidgetTimeline EventsWidgetProvider::timeline(const QDateTime &now) const
{
    WidgetTimeline timeline;
    timeline.entries.append(snapshot(now));
    timeline.reloadAfter = reloadInstant(now);
    return timeline;
}

QDateTime EventsWidgetProvider::reloadInstant(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const QDateTime sixHoursMark = local.addSecs(6 * 3600);
    // On a 24-hour day, 20:00 gives marks at 02:00 and 00:01, so 00:01 wins; 10:00 gives 16:00 and
    // 00:01, so 16:00 wins.
    const QDateTime dayChangeMark = local.date().startOfDay().addSecs(86400 + 60);
    return dayChangeMark < sixHoursMark ? dayChangeMark : sixHoursMark;
}

} // namespace vistrel
