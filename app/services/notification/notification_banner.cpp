/*
 * Holds one notification at a time and shows it until a tap, a dismissal or the timer ends it.
 * Both the timer and a tap go through dismiss(), which reports a change only if the banner was
 * showing.
 */
#include "services/notification/notification_banner.h"

#include <QJSEngine>

using quillora::platform::LocalNotifications;
using quillora::platform::ScheduledNotification;

NotificationBanner::NotificationBanner(LocalNotifications &client, QObject *parent)
    : QObject(parent), m_client(client)
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kShowMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &NotificationBanner::dismiss);
    connect(&m_client, &LocalNotifications::bannerRequested, this, &NotificationBanner::show);
}

NotificationBanner *NotificationBanner::create(QQmlEngine *, QJSEngine *)
{
    static NotificationBanner *single = new NotificationBanner(LocalNotifications::instance());
    // Without this the QML engine could delete the object that the static pointer still holds.
    QJSEngine::setObjectOwnership(single, QJSEngine::CppOwnership);
    return single;
}

void NotificationBanner::show(const ScheduledNotification &notification)
{
    // A newer notification takes the place of the one shown.
    m_current = notification;
    m_shown = true;
    // Starting a running timer begins it anew, so a replacement gets its full time.
    m_hideTimer.start();
    emit changed();
}

void NotificationBanner::tap()
{
    if (!m_shown)
        return;
    // Copied first, since slots run by dismiss() may replace m_current.
    const std::optional<QString> payload = m_current.payload;
    dismiss();
    m_client.reportTap(payload);
}

void NotificationBanner::dismiss()
{
    m_hideTimer.stop();
    if (!m_shown)
        return;
    m_shown = false;
    emit changed();
}
