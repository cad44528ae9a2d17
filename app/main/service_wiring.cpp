#include "main/service_wiring.h"

#include "components/diary/event_attachments_section.h"
#include "components/dialogs/custom_dialog.h"
#include "pages/account/account_sync_page.h"
#include "pages/ai/ai_chat_page.h"
#include "pages/ai/camera_capture_page.h"
#include "pages/ai/study_plan_manager_page.h"
#include "pages/ai/tutor_ai_page.h"
#include "pages/diary/add_event_page.h"
#include "pages/diary/event_attachment_actions.h"
#include "pages/diary/day_diary_state.h"
#include "pages/diary/diary_page.h"
#include "pages/grades/grades_page_state.h"
#include "pages/home_page/home_page_state.h"
#include "pages/onboarding/onboarding_ai_trial.h"
#include "pages/onboarding/onboarding_steps.h"
#include "pages/onboarding/onboarding_trials.h"
#include "pages/profile/profile_page.h"
#include "pages/settings/manage_periods_page.h"
#include "platform/prefs/preferences.h"
#include "services/attachments/attachment_service.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_reset.h"
#include "services/database/local_database_service.h"
#include "services/database/subject_catalog_matcher.h"
#include "services/notification/notification_router.h"
#include "services/notification/notification_service.h"
#include "services/profiles/account_replacement.h"
#include "services/profiles/profile_switch_controller.h"
#include "services/remote_config/remote_config_service.h"
#include "services/subject_app_links/subject_app_links_service.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_service.h"
#include "services/sync/sync_state_reset.h"
#include "services/widgets/events_widget_sync_service.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcWiring, "quillora.wiring")

void wireServices()
{
    LocalDatabaseService &db = LocalDatabaseService::instance();
    // A write of events asks for the widget payload; it is rebuilt off the UI thread, once for a
    // burst of writes, from the file that is active when the write happens.
    db.setEventsChangedHook([] { EventsWidgetSyncService::instance().requestSync(); });
    // Events applied from the cloud reach the widget too: every committed change of the diary
    // table asks for a rebuild (requests of one burst share it).
    EventsWidgetSyncService::followStoreChanges();
    EventsWidgetSyncService::setBackgroundEventsSource([] {
        const QString path = LocalDatabaseService::instance().activeDbPath();
        return EventsWidgetSyncService::EventsInRangeQuery([path](const QDateTime &from, const QDateTime &to) {
            return LocalDatabaseService::readEventsByDateRange(path, from, to);
        });
    });
    EventsWidgetSyncService::setEventsInRangeQuery([](const QDateTime &from, const QDateTime &to) {
        return LocalDatabaseService::instance().getEventsByDateRange(from, to);
    });
    // The last writes reach the widget before the process ends, whichever way it ends.
    static bool flushAtExit = false;
    if (!flushAtExit && QCoreApplication::instance()) {
        flushAtExit = true;
        qAddPostRoutine([] { EventsWidgetSyncService::instance().flush(); });
    }
    NotificationService::setEventsOfDayQuery([](const QDateTime &dayStart) {
        return LocalDatabaseService::instance().getEventsByDate(dayStart);
    });
    NotificationRouter::setEventLookup({
        [](const QString &id) { return LocalDatabaseService::instance().getEvent(id); },
        [](const QString &remoteId) { return LocalDatabaseService::instance().getEventByRemoteId(remoteId); },
    });
    NotificationPermissionStepState::install();
    HomePageState::setAccountSyncPage([](QPointer<QObject>) { return AccountSyncPageState::show(AccountSyncInitialMode::link); });
    ProfilePageState::setAccountSyncPage([](QPointer<QObject>) { return AccountSyncPageState::show(AccountSyncInitialMode::link); });
    TrialAIStepState::installTryOutPages();
    TrialStudyPlanStepState::installStudyPlanPages();
    GradesPageState::setManagePeriodsPage([](QPointer<QObject> context) { return ManagePeriodsPageState::show(context); });
    DiaryPagerState::setAiChatPage([](QPointer<QObject> context) { return AiChatPageState::show(context); });
    DayDiaryState::setTutorPage([](QPointer<QObject> context, EventDiary event) { return TutorAiPageState::show(context, event); });
    AddEventPageState::setAiChatPage([](QPointer<QObject> context, AddEventPageState::AiChatArgs args) {
        AiChatPageArgs chatArgs;
        chatArgs.subjectId = args.subjectId;
        chatArgs.initialPrompt = args.prompt;
        chatArgs.initialTool = args.forcedTool;
        return AiChatPageState::show(context, chatArgs);
    });
    DiaryPagerState::setStudyPlanManagerPage([](QPointer<QObject> context) { return StudyPlanManagerPageState::show(context); });
    SubjectAppLinksService::setRemoteOverridesSource([] { return RemoteConfigService::instance().getSubjectAppLinksJson(); });
    SubjectAppLinksService::setSubjectKeyForName([](const QString &name) { return SubjectCatalogMatcher::idForName(name); });
    LocalDatabaseReset::setHooks(
        [] { AttachmentStorageService::instance().deleteActiveProfileDir(); },
        [] { auto cancelling = NotificationService::instance().cancelAllEventNotifications(); });
    EventAttachmentActions::installAttachmentService();
    CustomDialog::installStudentPrompts();
    ProfileSwitchController::setVisiblePagesReload([] {
        DiaryPage::reloadEvents();
        HomePage::reloadAfterProfileSwitch();
    });
    EventAttachmentsSectionState::setCameraCapturePage([] { return CameraCapturePageState::show(); });
    db.setAttachmentRemovedRemotelyHook(&AttachmentService::removeLocalFileOfRemoteDelete);
    // A damaged database replaced by a new one takes its profile's records from the account again.
    db.setDamagedFileReplacedHook([](const QString &fileName) {
        SyncStateReset::clearScope(AttachmentStorageService::profileSegmentForDbFile(fileName),
            quillora::platform::Preferences::instance());
    });
    installSyncEngine();
}

namespace {
SyncEngine *engine = nullptr;
}

void uninstallSyncEngine()
{
    if (!engine)
        return;
    SyncService::instance().stop();
    SyncService::instance().setEngine({});
    SyncService::instance().setPeriodsKnown(false);
    delete engine;
    engine = nullptr;
}

void installSyncEngine()
{
    SyncService &front = SyncService::instance();
    // A second call puts the engine back in front of the service (after a test replaced it).
    // While the device's data waits to be replaced by a new account's, none of it may go up into
    // that account: the start that finishes the replacement (the gate's profile set-up) comes first.
    const auto start = []() -> QCoro::Task<void> {
        if (AccountReplacement::isPending()) {
            qCWarning(lcWiring) << "Sync non avviata: sostituzione dei dati locali in sospeso";
            co_return;
        }
        co_await engine->start();
    };
    if (engine) {
        front.setEngine({start, [] { engine->stop(); }});
        return;
    }
    SyncDevice device = SyncDevice::system();
    device.flushPendingAttachments = [] { return AttachmentService::instance().flushPendingUploads(); };
    engine = new SyncEngine(device, &front);
    front.setEngine({start, [] { engine->stop(); }});
    // Screens hear of the engine's changes from the event loop, never from inside a listener
    // callback: a screen that reacts by stopping the engine (a profile switch) cannot pull the
    // listeners away from under the code that is applying a snapshot.
    QObject::connect(engine, &SyncEngine::progressChanged, &front, [&front] {
        // The engine may be gone by the time the loop gets here (it is removed at a new start).
        QMetaObject::invokeMethod(&front, [&front, live = QPointer<SyncEngine>(engine)] {
            if (live)
                front.setProgress(live->progress());
        }, Qt::QueuedConnection);
    });
    QObject::connect(engine, &SyncEngine::periodsKnownChanged, &front, [&front] {
        QMetaObject::invokeMethod(&front, [&front, live = QPointer<SyncEngine>(engine)] {
            front.setPeriodsKnown(live && live->periodsKnown());
        }, Qt::QueuedConnection);
    });
    QObject::connect(engine, &SyncEngine::profilesRevisionChanged, &front, [&front] {
        QMetaObject::invokeMethod(&front, [&front] { front.notifyProfileRegistryChanged(); }, Qt::QueuedConnection);
    });
    // Another account signed in (or nobody): the engine does not go on for the old one.
    QObject::connect(&AuthService::instance(), &AuthService::authStateChanges, engine,
        [] { auto restarting = engine->onSignedInUserChanged(); });
}
