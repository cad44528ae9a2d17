/*
 * Stands in for the system's notifications in tests: each overridden call first adds a line to a
 * log, then acts on an in-memory list or returns a configured answer. Nothing falls due by itself;
 * a test simulates a tap through the inherited reportTap().
 */
#pragma once

#include "platform/notifications/local_notifications.h"

#include <QStringList>

namespace quillora::platform {

// The fake for tests: keeps the pending notifications in memory, records every call as a short
// line ("schedule 7000", "cancel 49", "pending", ...) and answers as configured.
class FakeLocalNotifications final : public LocalNotifications {
    Q_OBJECT
public:
    void initialize() override
    {
        record(QStringLiteral("initialize"));
        ++initializeCount;
    }
    std::optional<bool> areNotificationsEnabled() override
    {
        record(QStringLiteral("enabled"));
        return enabled;
    }
    QCoro::Task<std::optional<bool>> requestPermissions() override
    {
        record(QStringLiteral("requestPermissions"));
        // An unset answer stands for a system that gives none, and leaves the enabled state alone.
        if (permissionAnswer)
            enabled = permissionAnswer;
        co_return permissionAnswer;
    }
    void schedule(const ScheduledNotification &notification) override
    {
        // Recorded before the configured failure, so a failed attempt shows up in the calls but in
        // neither list.
        record(QStringLiteral("schedule %1").arg(notification.id));
        if (failSchedule)
            throw NotificationPlatformError("schedule failed");
        pending.removeIf([&](const ScheduledNotification &n) { return n.id == notification.id; });
        pending.append(notification);
        scheduled.append(notification);
    }
    void cancel(int id) override
    {
        record(QStringLiteral("cancel %1").arg(id));
        pending.removeIf([id](const ScheduledNotification &n) { return n.id == id; });
    }
    QList<ScheduledNotification> pendingNotifications() override
    {
        record(QStringLiteral("pending"));
        return pending;
    }
    QString deviceTimeZone() override
    {
        record(QStringLiteral("timeZone"));
        if (timeZoneFails)
            throw NotificationPlatformError("no time zone");
        return timeZone;
    }

    // Leaves no line in the call log, unlike pendingNotifications(). The pointer refers into the
    // list and is valid only until that list changes; null means the id is not pending.
    const ScheduledNotification *pendingById(int id) const
    {
        for (const ScheduledNotification &n : pending) {
            if (n.id == id)
                return &n;
        }
        return nullptr;
    }

    // Configuration.
    std::optional<bool> enabled = true;
    std::optional<bool> permissionAnswer = true;
    QString timeZone = QStringLiteral("Europe/Rome");
    bool timeZoneFails = false;
    bool failSchedule = false;

    // Observations.
    QStringList calls;
    QList<ScheduledNotification> pending;
    // Entries stay here after being cancelled or replaced, and failed calls are not included.
    QList<ScheduledNotification> scheduled; // every schedule call, in order
    int initializeCount = 0;

private:
    void record(const QString &call) { calls.append(call); }
};

} // namespace quillora::platform
