#pragma once

#include "platform/notifications/local_notifications.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The in-app banner that shows a due notification when no notification service of the desktop
// takes it. A tap on it counts as a tap on the notification; it hides by itself after a while.
class NotificationBanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
public:
    static constexpr int kShowMs = 6000;

    // A banner over the given client (tests); the QML singleton uses the process-wide one.
    explicit NotificationBanner(quillora::platform::LocalNotifications &client, QObject *parent = nullptr);
    static NotificationBanner *create(QQmlEngine *, QJSEngine *);

    bool shown() const { return m_shown; }
    QString title() const { return m_current.title; }
    QString body() const { return m_current.body; }

    Q_INVOKABLE void tap();
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    void show(const quillora::platform::ScheduledNotification &notification);

    quillora::platform::LocalNotifications &m_client;
    quillora::platform::ScheduledNotification m_current;
    bool m_shown = false;
    QTimer m_hideTimer;
};
