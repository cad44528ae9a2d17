/*
 * Turns the diary events of the coming days into a JSON payload, stores it for the home screen
 * widget and asks for a reload. Store changes lead to requestSync, which leaves one request for a
 * background thread that waits a moment and then rebuilds, while sync rebuilds at once on the
 * caller's thread. Both paths go through rangeFor, buildPayload and storePayload, and share the
 * Background state, whose locks and counter keep an older request from overwriting a newer
 * payload. The events query and the background source have to be set before either path can work.
 */
#include "services/widgets/events_widget_sync_service.h"

#include "app_localizations.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "platform/home_widget/home_widget.h"
#include "services/database/store_changes.h"
#include "services/prompts/student_prompts.h"
#include "services/widgets/ordered_json.h"

#include <QJsonValue>
#include <QLoggingCategory>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

Q_LOGGING_CATEGORY(lcWidgetPayload, "quillora.widgets")

using quillora::platform::Clock;
using quillora::platform::HomeWidget;

namespace {

EventsWidgetSyncService::EventsInRangeQuery &eventsInRangeQuery()
{
    static EventsWidgetSyncService::EventsInRangeQuery query;
    return query;
}

// Called once for each request to obtain a query. That query then runs on the rebuilding thread,
// so it must be usable away from the thread that asked for it.
EventsWidgetSyncService::BackgroundEventsSource &backgroundEventsSource()
{
    static EventsWidgetSyncService::BackgroundEventsSource source;
    return source;
}

// Stores the payload in the app group and asks the system to reload the widget.
void storePayload(const QByteArray &payload)
{
    // The payload is saved before the update is asked for, so that a reload finds the new data.
    HomeWidget &bridge = HomeWidget::instance();
    bridge.saveWidgetData(EventsWidgetSyncService::kPayloadKey, QString::fromUtf8(payload));
    bridge.updateWidget(EventsWidgetSyncService::kWidgetName, EventsWidgetSyncService::kWidgetName,
        EventsWidgetSyncService::kWidgetName, EventsWidgetSyncService::kAndroidProvider);
}

// The match is exact and case-sensitive. An event of another category is left out of the lists and
// of the counts.
bool isWidgetCategory(const QString &category)
{
    return category == QLatin1String("homework") || category == QLatin1String("test")
        || category == QLatin1String("reminder");
}

QByteArray eventObject(const EventDiary &event)
{
    // A missing id or title becomes an empty string, while a missing subject becomes a JSON null.
    // The date goes out twice, as local text and as milliseconds since the epoch, because the text
    // carries no UTC offset.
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
    // Appending in turn keeps the incoming order within both lists, so events sorted by date stay
    // sorted.
    for (const EventDiary &event : events)
        (event.done ? done : todo).append(event);
    OrderedJsonObject o;
    o.addJson(u"todo", eventArray(todo));
    o.addJson(u"done", eventArray(done));
    return o.toJson();
}

} // namespace

// The rebuilding thread and what it shares with the UI thread.
struct EventsWidgetSyncService::Background {
    struct Request {
        EventsInRangeQuery query;
        QDateTime now;
    };

    // Guards the request, the flags and the counter below. It is never held during a rebuild, so
    // queuing a request does not wait for the database.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    // A single slot: a newer request replaces one that has not been taken yet.
    std::optional<Request> pending;
    bool building = false;
    // Set by flush to cut the coalescing wait short.
    bool hurry = false;
    bool stopping = false;
    // Counts the rebuilds of sync(): a request taken before one of them is older than what it
    // wrote and is dropped.
    quint64 syncs = 0;
    // Held for a whole rebuild, by the thread and by sync(), so that two never write at once.
    std::mutex rebuild;
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // The wait that follows this one has a fixed length. Requests arriving meanwhile
            // replace the pending one but do not prolong it, so steady writes cannot put off the
            // rebuild for ever.
            wake.wait(lock, [this] { return pending || stopping; });
            // The writes of the next few ms join this rebuild.
            wake.wait_for(lock, std::chrono::milliseconds(kCoalesceMs), [this] { return hurry || stopping; });
            if (stopping)
                return;
            // sync may have emptied the slot during the coalescing wait.
            if (!pending)
                continue;
            const Request request = std::move(*pending);
            pending.reset();
            // Set under the same lock that empties the slot, so flush cannot see an idle moment
            // between taking the request and building it.
            building = true;
            const quint64 syncsBefore = syncs;
            lock.unlock();
            {
                // The counter is compared only once the rebuild lock is held. If sync ran while
                // this thread waited, the count has moved, say from 4 to 5, and the request is
                // dropped. If sync starts after the check, it waits for this lock and writes last.
                const std::lock_guard rebuilding(rebuild);
                if (syncsBefore == syncCount())
                    build(request);
            }
            lock.lock();
            building = false;
            if (!pending)
                idle.notify_all();
        }
    }

    quint64 syncCount()
    {
        const std::lock_guard lock(mutex);
        return syncs;
    }

    static void build(const Request &request)
    {
        // Nothing may escape here: an exception leaving the thread's function would end the
        // process.
        try {
            const Range range = rangeFor(request.now);
            storePayload(buildPayload(request.query(range.todayStart, range.rangeEnd), range, request.now));
        } catch (const std::exception &e) {
            qCDebug(lcWidgetPayload).noquote() << "Errore aggiornamento widget: " + QString::fromUtf8(e.what());
        } catch (...) {
            qCDebug(lcWidgetPayload) << "Errore aggiornamento widget";
        }
    }
};

EventsWidgetSyncService::EventsWidgetSyncService() : m_background(std::make_unique<Background>()) {}

EventsWidgetSyncService::~EventsWidgetSyncService()
{
    {
        // The lock is released before the join, since the thread needs it to see the flag and
        // return. A rebuild already running is finished first.
        const std::lock_guard lock(m_background->mutex);
        m_background->stopping = true;
        m_background->pending.reset();
    }
    m_background->wake.notify_all();
    if (m_background->thread.joinable())
        m_background->thread.join();
}

EventsWidgetSyncService &EventsWidgetSyncService::instance()
{
    static EventsWidgetSyncService service;
    return service;
}

void EventsWidgetSyncService::followStoreChanges()
{
    // The receiver lives as long as the process; the connection is made once.
    static QObject *follower = nullptr;
    if (follower)
        return;
    follower = new QObject(&StoreChanges::instance());
    StoreChanges::followActive(follower, {"diary"}, [] { instance().requestSync(); });
}

void EventsWidgetSyncService::setBackgroundEventsSource(BackgroundEventsSource source)
{
    backgroundEventsSource() = std::move(source);
}

void EventsWidgetSyncService::requestSync()
{
    // Errors are logged rather than thrown, unlike in sync. The clock is read now, so the payload
    // covers the day of the request even if it is built later.
    const BackgroundEventsSource &source = backgroundEventsSource();
    Background::Request request;
    try {
        if (!source)
            throw std::runtime_error("no events source connected to the widget payload");
        request.query = source();
    } catch (const std::exception &e) {
        qCDebug(lcWidgetPayload).noquote() << "Errore aggiornamento widget: " + QString::fromUtf8(e.what());
        return;
    }
    request.now = Clock::instance().now();
    Background &b = *m_background;
    {
        const std::lock_guard lock(b.mutex);
        b.pending = std::move(request);
        // The thread starts with the first request. Its run blocks on the mutex until this scope
        // ends, then finds the request already in place, so no wake-up is lost.
        if (!b.thread.joinable())
            b.thread = std::thread([&b] { b.run(); });
    }
    b.wake.notify_all();
}

void EventsWidgetSyncService::flush()
{
    Background &b = *m_background;
    std::unique_lock lock(b.mutex);
    b.hurry = true;
    b.wake.notify_all();
    // Returns at once when nothing is queued or being built; a request queued during the wait is
    // waited for too.
    b.idle.wait(lock, [&b] { return !b.pending && !b.building; });
    b.hurry = false;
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
    // The range counts today as its first day and ends a millisecond before the day after its
    // last. With kRangeDays at 7, it runs from today's first moment to 23:59:59.999 six days
    // later. Adding calendar days instead of 24-hour spans keeps the limits right when the clocks
    // change.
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
    // Events with the same date keep the order the query gave them.
    std::stable_sort(kept.begin(), kept.end(),
        [](const EventDiary &a, const EventDiary &b) { return a.date < b.date; });

    QList<EventDiary> today;
    QList<EventDiary> tomorrow;
    for (const EventDiary &event : std::as_const(kept)) {
        // Days are compared in local time. An event later than tomorrow appears only in the full
        // list.
        const QDate day = event.date.toLocalTime().date();
        if (day == range.today)
            today.append(event);
        else if (day == range.tomorrow)
            tomorrow.append(event);
    }

    const QDateTime generatedLocal = generatedAt.toLocalTime();
    OrderedJsonObject counts;
    // Done events count too: two open and one done today give 3.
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
    Background &b = *m_background;
    {
        // This rebuild reads the store after any waiting request was made, so that request is
        // dropped, and the counter does the same for one already taken. Waiters in flush are woken
        // because the slot is now empty.
        const std::lock_guard lock(b.mutex);
        ++b.syncs;
        b.pending.reset();
    }
    b.idle.notify_all();
    // Taken only after the state mutex is released: the thread locks that mutex while holding this
    // one, and the opposite nesting here could deadlock.
    const std::lock_guard rebuilding(b.rebuild);
    const EventsInRangeQuery &query = eventsInRangeQuery();
    if (!query)
        throw std::runtime_error("no events query connected to the widget payload");
    const Range range = rangeFor(Clock::instance().now());
    const QList<EventDiary> events = query(range.todayStart, range.rangeEnd);
    storePayload(buildPayload(events, range, Clock::instance().now()));
}

QCoro::Task<bool> WidgetSetupService::promptAddWidget(QPointer<QObject> context)
{
    // The context is checked only before the message is shown and not used after it. True means
    // the message was told, not that a widget was added.
    if (!context)
        co_return false;
    const AppLocalizations &texts = L10n::instance()->catalog();
    const QString title = texts.onboardingWidgetSetupTitle();
    const QString message = texts.onboardingWidgetSetupDescriptionIOS();
    co_await StudentPrompts::tell(title, message);
    co_return true;
}
