/*
 * Leads a tapped notification to the diary and decides when to ask for notification permission. A
 * payload passes the repeat filter, is parsed and looked up as an event, and the event's date
 * becomes the request held by the navigation singleton, whose signal tells its listeners. The
 * look-up and the permission page are plugged in from outside and kept in function statics; until
 * they are set, taps open nothing and no page is shown.
 */
#include "services/notification/notification_router.h"

#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_service.h"
#include "services/notification/notification_payload.h"
#include "services/notification/notification_service.h"

#include <QJSEngine>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRouter, "quillora.notifications.router")

using quillora::platform::Clock;
using quillora::platform::Preferences;

namespace {

constexpr qint64 kRepeatWindowMs = 2000;

struct LastRouted {
    QString payload;
    std::optional<QDateTime> at;
};

LastRouted &lastRouted()
{
    static LastRouted last;
    return last;
}

NotificationRouter::EventLookup &eventLookup()
{
    static NotificationRouter::EventLookup lookup;
    return lookup;
}

NotificationPermissionPromptService::PermissionPage &permissionPage()
{
    static NotificationPermissionPromptService::PermissionPage page;
    return page;
}

QVariantMap softPromptParams(int sessionNumber)
{
    return {{QStringLiteral("screen_name"), QStringLiteral("home")}, {QStringLiteral("session_number"), sessionNumber}};
}

} // namespace

NotificationNavigation *NotificationNavigation::notifier()
{
    static NotificationNavigation *single = new NotificationNavigation();
    return single;
}

NotificationNavigation *NotificationNavigation::create(QQmlEngine *, QJSEngine *)
{
    // The C++ callers use the same object through notifier(), so the QML engine must not delete
    // it.
    QJSEngine::setObjectOwnership(notifier(), QJSEngine::CppOwnership);
    return notifier();
}

void NotificationNavigation::openDiaryDate(const QDateTime &date)
{
    notifier()->set(NotificationNavigationRequest{NotificationDestination::diary, date});
}

void NotificationNavigation::clear()
{
    notifier()->set(std::nullopt);
}

void NotificationNavigation::set(std::optional<NotificationNavigationRequest> request)
{
    m_request = std::move(request);
    // Emitted even when the request equals the last one, so a second tap for the same date is
    // still noticed.
    emit changed();
}

bool NotificationRouter::handle(const std::optional<QString> &payload)
{
    const QString text = payload.value_or(QString()).trimmed();
    if (text.isEmpty())
        return false;

    LastRouted &last = lastRouted();
    const QDateTime now = Clock::instance().now();
    // The window runs from the last accepted tap, as a dropped one does not move the time: after a
    // tap at 0 ms, repeats at 1500 and 2000 ms are dropped and one at 2500 ms passes. Another
    // payload passes at once.
    if (text == last.payload && last.at && last.at->msecsTo(now) <= kRepeatWindowMs)
        return false;
    // Recorded before the look-up, so a tap that finds no event starts the window too.
    last.payload = text;
    last.at = now;

    const NotificationPayloadData data = NotificationPayload::parse(text);
    if (data.type != NotificationPayloadType::event)
        return false;
    const QString value = data.value.value_or(QString()).trimmed();
    if (value.isEmpty())
        return false;

    const EventLookup &lookup = eventLookup();
    if (!lookup.byLocalId || !lookup.byRemoteId) {
        qCWarning(lcRouter) << "No event look-up connected; a tapped notification opens nothing";
        return false;
    }
    // The local id comes first and wins if the value would match both kinds.
    std::optional<EventDiary> event = lookup.byLocalId(value);
    if (!event)
        event = lookup.byRemoteId(value);
    if (!event)
        return false;
    NotificationNavigation::openDiaryDate(event->date);
    return true;
}

void NotificationRouter::setEventLookup(EventLookup lookup)
{
    eventLookup() = std::move(lookup);
}

void NotificationRouter::resetRepeatFilter()
{
    lastRouted() = LastRouted{};
}

NotificationPermissionPromptService &NotificationPermissionPromptService::instance()
{
    static NotificationPermissionPromptService service;
    return service;
}

void NotificationPermissionPromptService::setPermissionPage(PermissionPage page)
{
    permissionPage() = std::move(page);
}

bool NotificationPermissionPromptService::hasBeenPrompted() const
{
    try {
        return Preferences::instance().getBool(kPromptedKey);
    } catch (const std::exception &) {
        // A failed read counts as not prompted yet.
        return false;
    }
}

void NotificationPermissionPromptService::markPrompted() const
{
    try {
        Preferences::instance().setBool(kPromptedKey, true);
    } catch (const std::exception &) {
    }
}

QCoro::Task<bool> NotificationPermissionPromptService::maybeShowSoftPrompt(QPointer<QObject> context, int sessionNumber)
{
    // Nothing is marked in the first session, so a later one can still ask.
    if (sessionNumber < 2)
        co_return false;
    if (hasBeenPrompted())
        co_return false;
    if (co_await NotificationService::instance().areNotificationsEnabled()) {
        // Marked although nothing was shown, so turning notifications off later does not bring the
        // prompt up.
        markPrompted();
        co_return false;
    }
    // The context may have been destroyed during the wait above, which leaves the QPointer null.
    // The prompt stays unmarked for another session.
    if (!context)
        co_return false;
    // Marked before the page opens, so a call made while it is open stops at hasBeenPrompted().
    markPrompted();
    AnalyticsService::instance().logEvent(QString::fromLatin1("notification_soft_prompt_shown"),
        softPromptParams(sessionNumber));
    const PermissionPage &page = permissionPage();
    if (!page) {
        qCWarning(lcRouter) << "No notification permission page connected";
        co_return false;
    }
    co_await page(context, kSource);
    // True means the page was run to its end, not that permission was given.
    co_return true;
}
