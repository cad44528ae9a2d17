#pragma once

#include "classes/event_diary.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Writes the home-screen widget's only input: one JSON text with the diary events of the next 14
// days, kept in the app-group store under "events_widget_payload_v1", then asks the system to
// reload "EventsWidget". The payload's members, their order and their JSON types are the contract
// with the widget.
class EventsWidgetSyncService {
public:
    static inline const QString kAppGroupId = QStringLiteral("group.com.tolvane.quillora.diary");
    static inline const QString kPayloadKey = QStringLiteral("events_widget_payload_v1");
    static inline const QString kWidgetName = QStringLiteral("EventsWidget");
    static inline const QString kAndroidProvider = QStringLiteral("com.tolvane.quillora.diary.EventsWidgetProvider");
    static constexpr int kSchemaVersion = 2;
    static constexpr int kRangeDays = 14;

    // How long a first request waits for more before its rebuild starts.
    static constexpr int kCoalesceMs = 50;

    static EventsWidgetSyncService &instance();
    ~EventsWidgetSyncService();

    // Rebuilds and stores the payload, then requests the reload. Failures (the query, the store,
    // the reload request) are raised to the caller, which ignores them: the widget keeps the
    // previous payload. A rebuild asked for by requestSync() and still waiting is served by this
    // one; one under way finishes first.
    void sync();

    // Asks for the payload to be rebuilt off the UI thread, as of now: the first request waits
    // kCoalesceMs for more, then one rebuild serves every request made until it starts (a burst
    // of writes costs one rebuild); a request made during a rebuild gets the next one. The
    // events come from the reader the background source gives at the request. Failures are
    // logged; the widget keeps the previous payload.
    void requestSync();
    // Returns once no rebuild is waiting or under way, without the wait for more requests: the
    // app calls it when it quits, so that its last writes reach the widget.
    void flush();

    // Asks for a rebuild after every committed write of events to the active profile's database,
    // the student's and those the sync engine applies from the cloud alike (the store's change
    // notices), so that the widget follows what other devices changed too. Connected once; later
    // calls do nothing.
    static void followStoreChanges();

    // The days the payload covers, from the moment `now`: local midnight of today up to the last
    // millisecond of the 14th calendar day.
    struct Range {
        QDateTime todayStart;
        QDateTime rangeEnd;
        QDate today;
        QDate tomorrow;
    };
    static Range rangeFor(const QDateTime &now);

    // The payload for the events the query gave for `range`; generatedAt is the moment of writing.
    static QByteArray buildPayload(const QList<EventDiary> &eventsInRange, const Range &range,
        const QDateTime &generatedAt);

    // "2025-03-14T08:30:00.000": local date and time with milliseconds, no zone.
    static QString localTimeText(const QDateTime &dateTime);

    // Where the events come from: those whose date lies between from and to, both included, by
    // date ascending. The database's getEventsByDateRange is connected here.
    using EventsInRangeQuery = std::function<QList<EventDiary>(const QDateTime &from, const QDateTime &to)>;
    static void setEventsInRangeQuery(EventsInRangeQuery query);
    // Where a rebuild off the UI thread reads the events: called on the UI thread at every request
    // (so it can name the active database file), it gives the query that the rebuilding thread
    // runs, which opens what it reads itself.
    using BackgroundEventsSource = std::function<EventsInRangeQuery()>;
    static void setBackgroundEventsSource(BackgroundEventsSource source);

private:
    struct Background;

    EventsWidgetSyncService();
    std::unique_ptr<Background> m_background;
};

// Tells the user how to add the widget to the home screen.
class WidgetSetupService {
public:
    // False at once when the context is gone; otherwise shows the instructions and gives true
    // when they are closed.
    static QCoro::Task<bool> promptAddWidget(QPointer<QObject> context);
};
