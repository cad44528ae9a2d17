#include "main/app_startup.h"

#include "redux/app_flags.h"
#include "redux/app_start.h"
#include "main/startup.h"
#include "platform/device/device_environment.h"
#include "platform/home_widget/home_widget.h"
#include "redux/app_store.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/firestore/firestore_service.h"
#include "services/language/app_language_service.h"
#include "services/remote_config/remote_config_service.h"
#include "services/sync/sync_service.h"
#include "services/notification/notification_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/widgets/events_widget_sync_service.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>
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

namespace {
// Ends the start's language check however initializeApp ends: done, stopped early or failed.
struct LanguageCheckEnd {
    quint64 start = AppStart::instance().number();
    ~LanguageCheckEnd() { AppStart::instance().endLanguageCheck(start); }
};
} // namespace

QCoro::Task<void> initializeApp()
{
    AppStart::instance().beginLanguageCheck();
    const LanguageCheckEnd ending;
    // A language saved on this device wins over the cloud's: no check can rebuild the window.
    if (AppLanguageService().getSavedLanguageCode())
        AppStart::instance().endLanguageCheck(ending.start);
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
    try {
        co_await AuthService::instance().ensureValidSession();
        // Both log their own failures and never throw; nothing waits for them (a started task
        // runs to its end when its handle goes).
        auto ensuring = OnboardingService::instance().ensureAuthenticated();
        auto uploading = OnboardingService::instance().checkAndSyncOfflineData();
    } catch (const std::exception &e) {
        qCWarning(lcStartup).noquote() << QString::fromLatin1("Errore autenticazione iniziale: ") + QString::fromUtf8(e.what());
    }
    co_await checkRemoteLanguage();
}

QCoro::Task<void> checkRemoteLanguage()
{
    try {
        // A language chosen on this device always wins.
        if (AppLanguageService().getSavedLanguageCode())
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(500));
        const auto user = AuthService::instance().currentUser();
        if (!user)
            co_return;
        const auto record = co_await FirestoreService::instance().getUser(user->uid);
        if (!record)
            co_return;
        const auto code = AppLanguageService::normalizeLanguageCode(record->userAppLang);
        if (!code || code->isEmpty() || !AppLanguageService::isSupported(*code))
            co_return;
        if (*code == AppStore::instance().state().appLang)
            co_return;
        qCDebug(lcStartup).noquote() << QString::fromLatin1("Aggiorno lingua da remoto: ") + *code;
        AppStore::instance().dispatch(SetAppLang(*code));
    } catch (const std::exception &) {
        // Any failure leaves the language as the start resolved it.
    }
}

namespace {
QCoro::Task<void> restartSyncOnResume()
{
    try {
        co_await SyncService::instance().start();
    } catch (const std::exception &e) {
        qCWarning(lcStartup).noquote() << QString::fromLatin1("Errore riavvio sync al resume: ") + QString::fromUtf8(e.what());
    }
}
} // namespace

void startCloudListeners(QObject *owner)
{
    if (AppFlags::restrictedMode)
        return;
    // Coming back to the foreground restarts the sync engine (it folds repeated starts into one).
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, owner, [](Qt::ApplicationState state) {
        static bool wasInBackground = false;
        if (state != Qt::ApplicationActive) {
            wasInBackground = true;
            return;
        }
        if (wasInBackground) {
            wasInBackground = false;
            auto restarting = restartSyncOnResume();
        }
    });
    auto configuring = RemoteConfigService::instance().initialize();
    QObject::connect(&AuthService::instance(), &AuthService::authStateChanges, owner,
        [](const std::optional<quillora::platform::CloudUser> &user) {
            try {
                AnalyticsService::instance().setUserId(user ? std::optional<QString>(user->uid) : std::nullopt);
            } catch (const std::exception &) {
            }
        });
    // The sign-in stream starts with the user already signed in (a restored session).
    try {
        if (const auto user = AuthService::instance().currentUser())
            AnalyticsService::instance().setUserId(user->uid);
    } catch (const std::exception &) {
    }
}
