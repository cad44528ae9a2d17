#pragma once

#include "vistrel_interface.h"
#include "widget_payload.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace vistrel {

// One timeline entry: the moment it was made (the view's "today" is that moment's calendar day) and
// the payload read then, or none when nothing readable was found.
class EventsWidgetEntry final : public WidgetEntry {
public:
    EventsWidgetEntry(QDateTime date, std::optional<WidgetPayload> payload)
        : m_date(std::move(date)), m_payload(std::move(payload)) {}

    QDateTime date() const override { return m_date; }
    const std::optional<WidgetPayload> &payload() const { return m_payload; }

private:
    QDateTime m_date;
    std::optional<WidgetPayload> m_payload;
};

// The timeline provider. It keeps nothing between requests: every snapshot and timeline reads the
// store again.
class EventsWidgetProvider {
public:
    explicit EventsWidgetProvider(QString appGroupsRoot) : m_appGroupsRoot(std::move(appGroupsRoot)) {}

    // Shown while the widget loads: no store read, no events.
    std::shared_ptr<const EventsWidgetEntry> placeholder(const QDateTime &now) const;
    std::shared_ptr<const EventsWidgetEntry> snapshot(const QDateTime &now) const;
    // Exactly one entry, made now, with the reload instant below.
    WidgetTimeline timeline(const QDateTime &now) const;

    // The earlier of six hours after now and one minute past the day change, where the day change
    // is the start of now's local day plus 86,400 s (fixed seconds, so on a day of 23 or 25 hours it
    // is not the next midnight).
    static QDateTime reloadInstant(const QDateTime &now);

private:
    QString m_appGroupsRoot;
};

} // namespace vistrel
