#pragma once

#include "classes/event_diary.h"
#include "platform/notifications/local_notifications.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <functional>

class AppLocalizations;

// The app's only user of the local notifications: an event's reminder at the moment the user chose
// for it, and the daily homework check at 16:00 on the next ten weekdays saying whether tomorrow's
// homework is all done. It also owns the time zone of scheduling, the notification permission and
// the taps on notifications (notificationClicked, with the tapped payload).
//
// Every scheduled notification fires once, at its local date and time. A tap that arrives while
// nothing listens to notificationClicked is kept and delivered to the first listener.
class NotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr int kDailyCheckBaseId = 7000;
    static constexpr int kDailyCheckCount = 10;
    static inline const QString kDailyCheckPrefKey = QStringLiteral("notifications_daily_homework_check");
    static inline const QString kFallbackTimeZone = QStringLiteral("Europe/Rome");
    static inline const QString kPermissionPicture = QStringLiteral("notification.png");

    static NotificationService &instance();
    // A service over the given client; without one it uses the process-wide client at each call.
    explicit NotificationService(quillora::platform::LocalNotifications *client = nullptr, QObject *parent = nullptr);

    // Once per process: the time zone, the client and the tap handler.
    QCoro::Task<void> initialize();
    // False when the system gives no answer.
    QCoro::Task<bool> areNotificationsEnabled();
    QCoro::Task<bool> requestPermissions();
    // True when allowed; otherwise explains in a mascot dialog and, on a yes, asks the system.
    // A null or destroyed context counts as a page that is gone.
    QCoro::Task<bool> ensurePermissions(QPointer<QObject> context);

    QCoro::Task<void> scheduleEventNotification(EventDiary event);
    // Each event whose reminder is on and set, one after the other.
    QCoro::Task<void> scheduleMultipleNotifications(QList<EventDiary> events);
    // Schedules only the reminders the system does not hold yet (after changes from the cloud).
    QCoro::Task<void> ensureMultipleEventNotificationsScheduled(QList<EventDiary> events);
    // Events changed through the cloud: each reminder becomes what saving the event here would
    // make it: scheduled or moved when the event asks for one still to come (unless the system
    // holds exactly that one already), cancelled when it no longer does.
    QCoro::Task<void> updatePulledEventNotifications(QList<EventDiary> events);
    QCoro::Task<void> cancelEventNotification(QString eventId);
    // Cancels every pending event reminder; the daily checks stay. Gives the number cancelled.
    QCoro::Task<int> cancelAllEventNotifications();
    QCoro::Task<void> refreshDailyHomeworkCheckNotifications();
    QCoro::Task<void> cancelDailyHomeworkCheckNotifications();

    // The scheduling zone (the fallback zone until initialize has run).
    QTimeZone timeZone() const { return m_zone; }

    // The notification id of an event: h = 31 * h + c over the UTF-16 units, wrapping at 2^32,
    // then modulo 2147483647.
    static int notificationIdFor(const QString &eventId);
    // The local date and time in zone; a time inside a daylight-saving gap moves to the first
    // valid minute after the gap.
    static QDateTime atLocalTime(QDate date, QTime time, const QTimeZone &zone);
    // The daily check's moments from now: 16:00 local time on the next ten weekdays (today's when
    // 16:00 has not passed), stepping calendar days.
    static QList<QDateTime> dailyCheckOccurrences(const QDateTime &now, const QTimeZone &zone);
    // "All done" when the day has no homework or all of it is done, otherwise "pending".
    static QString dailyCheckBody(const QList<EventDiary> &eventsOfDay, const AppLocalizations &texts);
    // Title and body of an event's reminder.
    static QString reminderTitle(const EventDiary &event, const AppLocalizations &texts);
    static QString reminderBody(const EventDiary &event, const AppLocalizations &texts);
    // The catalog of the notification texts: the saved app language, else the device language.
    static const AppLocalizations &notificationTexts();

    // Where the daily check reads the events of one day (from the given local midnight for 24
    // hours, by date ascending). The database's getEventsByDate is connected here; until then no
    // events are seen.
    using EventsOfDayQuery = std::function<QList<EventDiary>(const QDateTime &dayStart)>;
    static void setEventsOfDayQuery(EventsOfDayQuery query);

signals:
    void notificationClicked(const QString &payload);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    quillora::platform::LocalNotifications &client() const;
    QCoro::Task<void> ensureInitialized();
    void configureTimeZone();
    void handleTap(const std::optional<QString> &payload);
    void deliverKeptTaps();
    void scheduleReminder(const EventDiary &event, const AppLocalizations &texts);
    // The reminder an event asks for now; none when it has none or its moment has passed.
    std::optional<quillora::platform::ScheduledNotification> reminderFor(const EventDiary &event, const AppLocalizations &texts) const;
    void cancelDailyChecks();

    quillora::platform::LocalNotifications *m_client = nullptr;
    bool m_initialized = false;
    bool m_timeZoneReady = false;
    QTimeZone m_zone;
    QStringList m_keptTaps;
};
