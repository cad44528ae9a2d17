/*
 * Keeps scheduled notifications in a JSON file and hands each one to a D-Bus notification service
 * when its time comes. Scheduling and cancelling write the changed list first, then adopt it in
 * memory and re-arm a single-shot timer; its timeout runs deliverDue(), which shows what is due
 * and arms the timer again. A click travels back from the bus through the presenter's activated()
 * signal to reportTap(), while a notification the service does not take leaves as
 * bannerRequested(). The list is loaded on construction, but nothing is delivered until
 * initialize() has run.
 */
#include "platform/notifications/desktop_notifications.h"

#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QSaveFile>
#include <QTimeZone>
#include <algorithm>

Q_LOGGING_CATEGORY(lcDesktopNotify, "quillora.notifications.desktop")

namespace quillora::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The key sent with the bubble in show() and compared in onActionInvoked(); both must use the same
// text or clicks are ignored. By the freedesktop convention, "default" is the action of a click on
// the bubble itself.
const QString kDefaultAction = QStringLiteral("default");

// The timer re-checks at least this often, so a changed system clock or a suspended machine
// delays a notification by at most a minute.
constexpr qint64 kMaxWaitMs = 60'000;

QJsonObject toJson(const ScheduledNotification &n)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), n.id);
    o.insert(QStringLiteral("title"), n.title);
    o.insert(QStringLiteral("body"), n.body);
    // A missing payload is written as null, so fromJson() can tell it from an empty text.
    o.insert(QStringLiteral("payload"), n.payload ? QJsonValue(*n.payload) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("at"), n.when.toMSecsSinceEpoch());
    // The id is stored only for a time bound to a named zone. The instant does not depend on it,
    // because "at" counts from the epoch.
    o.insert(QStringLiteral("zone"), n.when.timeSpec() == Qt::TimeZone
            ? QString::fromUtf8(n.when.timeZone().id()) : QString());
    return o;
}

std::optional<ScheduledNotification> fromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue at = o.value(QStringLiteral("at"));
    // Without a numeric id and time an entry could be neither cancelled nor timed, so it is
    // dropped. A missing title or body just becomes empty.
    if (!id.isDouble() || !at.isDouble())
        return std::nullopt;
    ScheduledNotification n;
    n.id = id.toInt();
    n.title = o.value(QStringLiteral("title")).toString();
    n.body = o.value(QStringLiteral("body")).toString();
    const QJsonValue payload = o.value(QStringLiteral("payload"));
    if (payload.isString())
        n.payload = payload.toString();
    const QTimeZone zone(o.value(QStringLiteral("zone")).toString().toUtf8());
    // An id that gives no valid zone falls back to local time; the moment of delivery stays the
    // same, only the zone attached to it differs.
    n.when = zone.isValid() ? QDateTime::fromMSecsSinceEpoch(at.toInteger(), zone)
                            : QDateTime::fromMSecsSinceEpoch(at.toInteger());
    return n;
}
} // namespace

DbusNotificationPresenter::DbusNotificationPresenter(const QDBusConnection &bus) : m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Both subscriptions must succeed. Without ActionInvoked a click would be lost, and without
    // NotificationClosed the payloads of dismissed bubbles would pile up, so show() then reports
    // unavailable() instead.
    m_listening = m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)))
        && m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
            SLOT(onClosed(uint, uint)));
}

void DbusNotificationPresenter::show(const ScheduledNotification &notification)
{
    if (!m_bus.isConnected() || !m_listening) {
        emit unavailable(notification);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The arguments follow the order of the Notify call: id 0 asks for a new bubble rather than
    // replacing one, actions are pairs of key and label, and -1 leaves the display time to the
    // service.
    call << QStringLiteral("Quillora") << uint(0) << QString() << notification.title << notification.body
         << QStringList{kDefaultAction, QStringLiteral("Open")} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    // The reply comes after show() has returned, so the notification is captured by value. An
    // error, including no answer within 5000 ms, passes it on as unavailable().
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notification] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcDesktopNotify) << "No notification service:" << reply.error().name();
            emit unavailable(notification);
            return;
        }
        // The service's reply is the bubble's id, the same one its later signals carry.
        m_payloads.insert(reply.value(), notification.payload);
    });
}

void DbusNotificationPresenter::onActionInvoked(uint id, const QString &actionKey)
{
    // The service broadcasts to every client: only bubbles this process showed are ours.
    const auto it = m_payloads.constFind(id);
    if (it == m_payloads.constEnd() || actionKey != kDefaultAction)
        return;
    // Copied before the erase invalidates the iterator. The entry goes before the signal is
    // emitted, so a repeated action on the same bubble reports nothing.
    const std::optional<QString> payload = it.value();
    m_payloads.erase(it);
    emit activated(payload);
}

void DbusNotificationPresenter::onClosed(uint id, uint)
{
    // After a click the entry is already gone and this does nothing; it matters for bubbles that
    // expire or are dismissed.
    m_payloads.remove(id);
}

DesktopLocalNotifications::DesktopLocalNotifications(QString stateFilePath, std::unique_ptr<NotificationPresenter> presenter)
    : m_path(std::move(stateFilePath)), m_presenter(std::move(presenter))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DesktopLocalNotifications::deliverDue);
    load();
}

void DesktopLocalNotifications::initialize()
{
    // A second call would connect the signals again and report each tap twice.
    if (m_initialized)
        return;
    m_initialized = true;
    // The connections come before deliverDue(), because show() can emit unavailable() at once and
    // the notification would otherwise reach nobody.
    connect(m_presenter.get(), &NotificationPresenter::activated, this, &LocalNotifications::reportTap);
    connect(m_presenter.get(), &NotificationPresenter::unavailable, this, &LocalNotifications::bannerRequested);
    deliverDue();
}

std::optional<bool> DesktopLocalNotifications::areNotificationsEnabled()
{
    return m_permissionGranted;
}

QCoro::Task<std::optional<bool>> DesktopLocalNotifications::requestPermissions()
{
    // Saved before the flag changes, so a failed write leaves the permission as it was and the
    // error reaches the caller through the task.
    save(m_pending, true);
    m_permissionGranted = true;
    co_return true;
}

void DesktopLocalNotifications::schedule(const ScheduledNotification &notification)
{
    if (!notification.when.isValid())
        throw NotificationPlatformError("notification time is not valid");
    // Works on a copy: if save() throws, the pending list and the timer are unchanged and still
    // match the file.
    QList<ScheduledNotification> next = m_pending;
    next.removeIf([&](const ScheduledNotification &n) { return n.id == notification.id; });
    next.append(notification);
    save(next, m_permissionGranted);
    m_pending = std::move(next);
    arm();
}

void DesktopLocalNotifications::cancel(int id)
{
    QList<ScheduledNotification> next = m_pending;
    if (next.removeIf([id](const ScheduledNotification &n) { return n.id == id; }) == 0)
        return;
    save(next, m_permissionGranted);
    m_pending = std::move(next);
    arm();
}

QList<ScheduledNotification> DesktopLocalNotifications::pendingNotifications()
{
    return m_pending;
}

QString DesktopLocalNotifications::deviceTimeZone()
{
    return DeviceEnvironment::instance().timeZoneId();
}

bool DesktopLocalNotifications::openSystemSettings()
{
    // The panels of the common desktops, each started with the argument that opens its
    // notification page.
    static const QList<QPair<QString, QStringList>> panels = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
        {QStringLiteral("xfce4-notifyd-config"), {}},
    };
    // Tried in order; a panel that is not installed or fails to start gives way to the next one.
    for (const auto &[program, arguments] : panels) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty() && QProcess::startDetached(path, arguments))
            return true;
    }
    return false;
}

void DesktopLocalNotifications::deliverDue()
{
    if (!m_initialized)
        return;
    // The clock is read once, so collecting and removing use the same limit. With now at 10000,
    // entries at 9000 and 10000 are due and one at 12000 stays pending.
    const qint64 now = Clock::instance().nowMs();
    QList<ScheduledNotification> due;
    for (const ScheduledNotification &n : std::as_const(m_pending)) {
        if (n.when.toMSecsSinceEpoch() <= now)
            due.append(n);
    }
    if (!due.isEmpty()) {
        m_pending.removeIf([now](const ScheduledNotification &n) { return n.when.toMSecsSinceEpoch() <= now; });
        // The shortened list is written before anything is shown, so a restart does not show these
        // again. A failed write is only logged: this runs from the timer, where no caller could
        // handle the exception, and the user still gets the notifications.
        try {
            save(m_pending, m_permissionGranted);
        } catch (const NotificationPlatformError &e) {
            qCWarning(lcDesktopNotify) << e.what();
        }
        std::sort(due.begin(), due.end(), [](const ScheduledNotification &a, const ScheduledNotification &b) {
            return a.when < b.when;
        });
        // The loop runs over the local list, so a receiver that schedules or cancels during show()
        // does not disturb it.
        for (const ScheduledNotification &n : std::as_const(due))
            m_presenter->show(n);
    }
    arm();
}

void DesktopLocalNotifications::arm()
{
    if (!m_initialized || m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    qint64 next = m_pending.constFirst().when.toMSecsSinceEpoch();
    for (const ScheduledNotification &n : std::as_const(m_pending))
        next = std::min(next, n.when.toMSecsSinceEpoch());
    // An overdue entry gives 0 and fires on the next pass of the event loop. One due in 150 s
    // gives waits of 60, 60 and 30 s, with deliverDue() finding nothing due on the first two.
    const qint64 wait = std::clamp<qint64>(next - Clock::instance().nowMs(), 0, kMaxWaitMs);
    m_timer.start(int(wait));
}

// File form: {"permission": bool, "pending": [{"id", "title", "body", "payload" (text or null),
// "at" (ms since the epoch), "zone" (IANA id, empty for local time)}]}.
void DesktopLocalNotifications::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDesktopNotify) << "Cannot read scheduled notifications:" << file.errorString();
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        qCWarning(lcDesktopNotify) << "Scheduled notifications file is damaged, starting empty";
        return;
    }
    const QJsonObject root = doc.object();
    m_permissionGranted = root.value(QStringLiteral("permission")).toBool(false);
    const QJsonArray pending = root.value(QStringLiteral("pending")).toArray();
    for (const QJsonValue &v : pending) {
        if (const auto n = fromJson(v)) {
            // When an id occurs twice in the file the later entry wins, which keeps ids unique as
            // schedule() does.
            m_pending.removeIf([&](const ScheduledNotification &old) { return old.id == n->id; });
            m_pending.append(*n);
        }
    }
}

// Writes the state it is given, not the members, so callers can store a change before adopting it.
// QSaveFile replaces the old file only at commit(), so a failed write leaves the previous one in
// place.
void DesktopLocalNotifications::save(const QList<ScheduledNotification> &list, bool permission) const
{
    QJsonArray pending;
    for (const ScheduledNotification &n : list)
        pending.append(toJson(n));
    QJsonObject root;
    root.insert(QStringLiteral("permission"), permission);
    root.insert(QStringLiteral("pending"), pending);
    QSaveFile file(m_path);
    if (!Paths::openOwnerOnly(file) || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        throw NotificationPlatformError("cannot write scheduled notifications: " + file.errorString().toStdString());
}

} // namespace quillora::platform
