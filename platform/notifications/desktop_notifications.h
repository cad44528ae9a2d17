#pragma once

#include "platform/notifications/local_notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QTimer>

namespace quillora::platform {

// Puts a due notification in front of the user and reports the click on it.
class NotificationPresenter : public QObject {
    Q_OBJECT
public:
    virtual void show(const ScheduledNotification &notification) = 0;

signals:
    void activated(const std::optional<QString> &payload);
    // Nobody could show it (no notification service): the app has to.
    void unavailable(const quillora::platform::ScheduledNotification &notification);
};

// Shows notifications through the desktop notification service (org.freedesktop.Notifications on
// the session bus) with a default action, so a click on the bubble comes back as activated().
class DbusNotificationPresenter final : public NotificationPresenter {
    Q_OBJECT
public:
    explicit DbusNotificationPresenter(const QDBusConnection &bus = QDBusConnection::sessionBus());
    void show(const ScheduledNotification &notification) override;

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QHash<uint, std::optional<QString>> m_payloads;
    bool m_listening = false;
};

// The desktop stand-in for the system's notification scheduler. Scheduled notifications and the
// permission answer live in a JSON file, so they survive a restart; while the app runs, each one is
// shown once when it falls due (one missed while the app was closed is shown at the next start)
// and then leaves the pending list. The permission starts unanswered (not allowed) and a request
// grants it, as a user tapping "Allow" would.
class DesktopLocalNotifications final : public LocalNotifications {
    Q_OBJECT
public:
    DesktopLocalNotifications(QString stateFilePath, std::unique_ptr<NotificationPresenter> presenter);

    void initialize() override;
    std::optional<bool> areNotificationsEnabled() override;
    QCoro::Task<std::optional<bool>> requestPermissions() override;
    void schedule(const ScheduledNotification &notification) override;
    void cancel(int id) override;
    QList<ScheduledNotification> pendingNotifications() override;
    QString deviceTimeZone() override;
    // Starts the desktop's notification settings panel when one is installed (GNOME, KDE, Xfce).
    bool openSystemSettings() override;

    // Once initialised: shows and removes every pending notification that is due by the app clock.
    // The timer calls it.
    void deliverDue();

private:
    void load();
    // Writes the given state; raises NotificationPlatformError when the file cannot be written.
    void save(const QList<ScheduledNotification> &pending, bool permission) const;
    void arm();

    QString m_path;
    std::unique_ptr<NotificationPresenter> m_presenter;
    QList<ScheduledNotification> m_pending;
    bool m_permissionGranted = false;
    bool m_initialized = false;
    QTimer m_timer;
};

} // namespace quillora::platform
