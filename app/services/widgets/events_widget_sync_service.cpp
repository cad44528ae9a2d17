#include "services/widgets/events_widget_sync_service.h"

#include "app_localizations.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "platform/home_widget/home_widget.h"
#include "services/prompts/student_prompts.h"
#include "services/widgets/ordered_json.h"

#include <QJsonValue>
#include <algorithm>
#include <stdexcept>

using quillora::platform::Clock;
using quillora::platform::HomeWidget;

namespace {

EventsWidgetSyncService::EventsInRangeQuery &eventsInRangeQuery()
{
    static EventsWidgetSyncService::EventsInRangeQuery query;
    return query;
}

bool isWidgetCategory(const QString &category)
{
    return category == QLatin1String("homework") || category == QLatin1String("test")
        || category == QLatin1String("reminder");
}

QByteArray eventObject(const EventDiary &event)
{
    OrderedJsonObject o;
    o.add(u"id", event.id.value_or(QString()));
    o.add(u"title", event.title.value_or(QString()).trimmed());
    o.add(u"category", event.category);
    o.add(u"date", EventsWidgetSyncService::localTimeText(event.date));
    o.add(u"dateMs", event.date.toMSecsSinceEpoch());
    o.add(u"subjectId", event.subjectId ? QJsonValue(*event.subjectId) : QJsonValue(QJsonValue::Null));
    o.add(u"important", event.important);
    o.add(u"scheduled", event.scheduled);
    o.add(u"done", event.done);
    return o.toJson();
}

QByteArray eventArray(const QList<EventDiary> &events)
{
    QList<QByteArray> elements;
    for (const EventDiary &event : events)
        elements.append(eventObject(event));
    return OrderedJsonObject::array(elements);
}

QByteArray dayObject(const QList<EventDiary> &events)
{
    QList<EventDiary> todo;
    QList<EventDiary> done;
    for (const EventDiary &event : events)
        (event.done ? done : todo).append(event);
    OrderedJsonObject o;
    o.addJson(u"todo", eventArray(todo));
    o.addJson(u"done", eventArray(done));
    return o.toJson();
}

} // namespace

EventsWidgetSyncService &EventsWidgetSyncService::instance()
{
    static EventsWidgetSyncService service;
    return service;
}

void EventsWidgetSyncService::setEventsInRangeQuery(EventsInRangeQuery query)
{
    eventsInRangeQuery() = std::move(query);
}

QString EventsWidgetSyncService::localTimeText(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

EventsWidgetSyncService::Range EventsWidgetSyncService::rangeFor(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    Range range;
    range.today = today;
    range.tomorrow = today.addDays(1);
    range.todayStart = today.startOfDay();
    range.rangeEnd = today.addDays(kRangeDays).startOfDay().addMSecs(-1);
    return range;
}

QByteArray EventsWidgetSyncService::buildPayload(const QList<EventDiary> &eventsInRange, const Range &range,
    const QDateTime &generatedAt)
{
    QList<EventDiary> kept;
    for (const EventDiary &event : eventsInRange) {
        if (isWidgetCategory(event.category))
            kept.append(event);
    }
    std::stable_sort(kept.begin(), kept.end(),
        [](const EventDiary &a, const EventDiary &b) { return a.date < b.date; });

    QList<EventDiary> today;
    QList<EventDiary> tomorrow;
    for (const EventDiary &event : std::as_const(kept)) {
        const QDate day = event.date.toLocalTime().date();
        if (day == range.today)
            today.append(event);
        else if (day == range.tomorrow)
            tomorrow.append(event);
    }

    const QDateTime generatedLocal = generatedAt.toLocalTime();
    OrderedJsonObject counts;
    counts.add(u"today", qint64(today.size()));
    counts.add(u"tomorrow", qint64(tomorrow.size()));

    OrderedJsonObject payload;
    payload.add(u"schemaVersion", kSchemaVersion);
    payload.add(u"generatedAt", localTimeText(generatedLocal));
    payload.add(u"generatedAtMs", generatedLocal.toMSecsSinceEpoch());
    // Whole minutes, truncated toward zero.
    payload.add(u"timezoneOffsetMinutes", generatedLocal.offsetFromUtc() / 60);
    payload.add(u"rangeDays", kRangeDays);
    payload.add(u"rangeStartMs", range.todayStart.toMSecsSinceEpoch());
    payload.add(u"rangeEndMs", range.rangeEnd.toMSecsSinceEpoch());
    payload.addJson(u"counts", counts.toJson());
    payload.addJson(u"events", eventArray(kept));
    payload.addJson(u"today", dayObject(today));
    payload.addJson(u"tomorrow", dayObject(tomorrow));
    return payload.toJson();
}

void EventsWidgetSyncService::sync()
{
    const EventsInRangeQuery &query = eventsInRangeQuery();
    if (!query)
        throw std::runtime_error("no events query connected to the widget payload");
    const Range range = rangeFor(Clock::instance().now());
    const QList<EventDiary> events = query(range.todayStart, range.rangeEnd);
    const QByteArray payload = buildPayload(events, range, Clock::instance().now());

    HomeWidget &bridge = HomeWidget::instance();
    bridge.saveWidgetData(kPayloadKey, QString::fromUtf8(payload));
    bridge.updateWidget(kWidgetName, kWidgetName, kWidgetName, kAndroidProvider);
}

QCoro::Task<bool> WidgetSetupService::promptAddWidget(QPointer<QObject> context)
{
    if (!context)
        co_return false;
    const AppLocalizations &texts = L10n::instance()->catalog();
    const QString title = texts.onboardingWidgetSetupTitle();
    const QString message = texts.onboardingWidgetSetupDescriptionIOS();
    co_await StudentPrompts::tell(title, message);
    co_return true;
}
