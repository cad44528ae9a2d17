/*
 * Runs the notification permission step and the widget set-up step as small coroutines. The
 * invokable methods launch one and let its task object go; the coroutine carries on by itself and
 * reports back through signals. The permission paths write the prompted flag before they emit
 * continued, and the paths that wait for a service hold a QPointer to the page, which may be
 * destroyed meanwhile.
 */
#include "pages/onboarding/onboarding_steps.h"

#include "components/kit/sheet_host.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_service.h"
#include "services/notification/notification_router.h"
#include "services/notification/notification_service.h"
#include "services/widgets/events_widget_sync_service.h"

using quillora::platform::Preferences;

namespace {

QVariantMap originProperties(const QString &origin)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("origin"), origin);
    return properties;
}

// The source becomes the page's origin, which the page later logs as screen_name. Parameters are
// taken by value so that they live in the coroutine while it is suspended.
QCoro::Task<void> openPermissionPage(QPointer<QObject>, QString source)
{
    co_await SheetHost::instance()->open(QUrl(NotificationPermissionStepState::kPageUrl), originProperties(source),
        SheetOptions::fullScreenPage());
}

} // namespace

NotificationPermissionStepState::NotificationPermissionStepState(QObject *parent)
    : QObject(parent)
{
}

void NotificationPermissionStepState::install()
{
    NotificationPermissionPromptService::setPermissionPage(openPermissionPage);
}

void NotificationPermissionStepState::setOrigin(const QString &origin)
{
    if (origin == m_origin)
        return;
    m_origin = origin;
    emit originChanged();
}

void NotificationPermissionStepState::start()
{
    auto running = checkPermissionStatus();
}

void NotificationPermissionStepState::enable()
{
    auto running = requestPermission();
}

void NotificationPermissionStepState::later()
{
    auto running = deferPermission();
}

void NotificationPermissionStepState::markPrompted() const
{
    Preferences::instance().setBool(NotificationPermissionPromptService::kPromptedKey, true);
}

void NotificationPermissionStepState::log(const QString &event) const
{
    QVariantMap parameters;
    parameters.insert(QStringLiteral("screen_name"), m_origin);
    AnalyticsService::instance().logEvent(event, parameters);
}

QCoro::Task<void> NotificationPermissionStepState::checkPermissionStatus()
{
    QPointer<NotificationPermissionStepState> self(this);
    const bool enabled = co_await NotificationService::instance().areNotificationsEnabled();
    // Without the permission nothing is stored or emitted: the page stays and waits for enable()
    // or later().
    if (!enabled || !self)
        co_return;
    markPrompted();
    emit continued();
}

QCoro::Task<void> NotificationPermissionStepState::requestPermission()
{
    QPointer<NotificationPermissionStepState> self(this);
    // Copied before the first wait, because the outcome is logged even when the page is gone by
    // then and m_origin with it.
    const QString origin = m_origin;
    markPrompted();
    log(QString::fromLatin1("notification_permission_requested"));
    NotificationService &notifications = NotificationService::instance();
    co_await notifications.requestPermissions();
    // The outcome is read back from the service; the request's own result is not used.
    const bool enabled = co_await notifications.areNotificationsEnabled();
    QVariantMap parameters;
    parameters.insert(QString::fromLatin1("screen_name"), origin);
    AnalyticsService::instance().logEvent(
        enabled ? QString::fromLatin1("notification_permission_granted") : QString::fromLatin1("notification_permission_denied"),
        parameters);
    if (self)
        emit continued();
}

// Nothing is awaited here, so the flag, the log entry and the signal are all done before later()
// returns.
QCoro::Task<void> NotificationPermissionStepState::deferPermission()
{
    markPrompted();
    log(QString::fromLatin1("notification_permission_deferred"));
    emit continued();
    co_return;
}

WidgetSetupStepState::WidgetSetupStepState(QObject *parent)
    : QObject(parent)
{
}

void WidgetSetupStepState::add()
{
    auto running = addWidget();
}

QCoro::Task<void> WidgetSetupStepState::addWidget()
{
    QPointer<WidgetSetupStepState> self(this);
    const bool confirmed = co_await WidgetSetupService::promptAddWidget(this);
    if (!self)
        co_return;
    // A declined prompt moves on at once; a confirmed one keeps the page open until finish() emits
    // continued.
    if (!confirmed) {
        emit continued();
        co_return;
    }
    m_succeeded = true;
    emit succeededChanged();
}
