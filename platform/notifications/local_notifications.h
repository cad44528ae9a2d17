#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillora::platform {

// A notification handed to the system: shown once, at `when`, until it is cancelled.
struct ScheduledNotification {
    int id = 0;
    QString title;
    QString body;
    std::optional<QString> payload;
    QDateTime when; // carries the zone it was scheduled in

    friend bool operator==(const ScheduledNotification &, const ScheduledNotification &) = default;
};

// Raised by a platform call that cannot do what was asked.
class NotificationPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The phone's local-notification facility: notifications scheduled by id, shown by the system
// even when the app is not running, and the taps on them. Every call may raise
// NotificationPlatformError.
class LocalNotifications : public QObject {
    Q_OBJECT
public:
    // Sets the client up; taps reach tapped() from here on.
    virtual void initialize() = 0;
    // Whether the system allows the app's notifications; nullopt when it gives no answer.
    virtual std::optional<bool> areNotificationsEnabled() = 0;
    // Asks the user for alert, badge and sound permission; nullopt when the system gives no answer.
    virtual QCoro::Task<std::optional<bool>> requestPermissions() = 0;
    // Schedules a notification; one already pending under the same id is replaced.
    virtual void schedule(const ScheduledNotification &notification) = 0;
    // Cancelling an id that is not pending is harmless.
    virtual void cancel(int id) = 0;
    virtual QList<ScheduledNotification> pendingNotifications() = 0;
    // The IANA name of the device's time zone.
    virtual QString deviceTimeZone() = 0;
    // Opens the system's notification settings, where the user allows or forbids the app's
    // notifications; false when the system has no such page.
    virtual bool openSystemSettings() { return false; }

    // The system's side: a notification (or the in-app banner standing in for it) was tapped.
    void reportTap(const std::optional<QString> &payload) { emit tapped(payload); }

    static LocalNotifications &instance();
    // Replaces the process-wide client (tests); nullptr restores the desktop one.
    static void setInstance(std::unique_ptr<LocalNotifications> client);

signals:
    void tapped(const std::optional<QString> &payload);
    // No system notification service took the notification: the app's window shows it itself.
    void bannerRequested(const quillora::platform::ScheduledNotification &notification);
};

} // namespace quillora::platform
