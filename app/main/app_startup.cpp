#include "main/app_startup.h"

#include "main/app_flags.h"
#include "main/startup.h"
#include "platform/device/device_environment.h"
#include "platform/home_widget/home_widget.h"
#include "redux/app_store.h"
#include "services/language/app_language_service.h"
#include "services/notification/notification_service.h"
#include "services/widgets/events_widget_sync_service.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

using quillora::platform::DeviceEnvironment;
using quillora::platform::HomeWidget;

QCoro::Task<void> prepareFirstFrame()
{
    co_await startup::decideCloudAvailability();
    const QString language = startup::resolveLanguage(AppLanguageService().getSavedLanguageCode(),
        DeviceEnvironment::instance().languageCode());
    AppStore::instance().dispatch(SetAppLang(language));
}

QCoro::Task<void> initializeApp()
{
    try {
        HomeWidget::instance().setAppGroupId(EventsWidgetSyncService::kAppGroupId);
    } catch (const std::exception &e) {
        qCWarning(lcStartup).noquote() << QString::fromLatin1("App group non impostato: ") + QString::fromUtf8(e.what());
    }
    // The notification steps are not guarded: when they fail, the rest of the start does not run.
    co_await NotificationService::instance().initialize();
    co_await NotificationService::instance().refreshDailyHomeworkCheckNotifications();
    if (AppFlags::restrictedMode)
        co_return;
}
