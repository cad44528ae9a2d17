#include "pages/home_page/home_page_wrapper_state.h"

#include "app_localizations.h"
#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/dialogs/start_questions.h"
#include "l10n_qml.h"
#include "redux/app_flags.h"
#include "redux/app_start.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/auth/auth_service.h"
#include "services/database/database_notices.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "services/notification/notification_router.h"
#include "services/notification/notification_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_setup_service.h"
#include "services/profiles/profile_switch_controller.h"
#include "services/review/app_review_service.h"
#include "services/sync/scholastic_year_manager.h"
#include "services/sync/sync_service.h"
#include "services/widgets/events_widget_sync_service.h"

#include <QLoggingCategory>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcGate, "quillora.gate")

using quillora::platform::Clock;
using quillora::platform::Preferences;

namespace {

HomePageWrapperState::ProfileSwitcher &switcherSlot()
{
    static HomePageWrapperState::ProfileSwitcher switcher = [](StudentProfile profile) {
        return ProfileSwitchController::instance().switchTo(std::move(profile), AppStore::instance());
    };
    return switcher;
}

void logFailure(const char *prefix, const std::exception &e)
{
    qCWarning(lcGate).noquote() << QString::fromUtf8(prefix) + QString::fromUtf8(e.what());
}

// A profile as its name shows it to the student; the default name when it has none.
QString shownName(const StudentProfile &profile)
{
    const QString name = profile.name.trimmed();
    return name.isEmpty() ? L10n::instance()->catalog().profileDefaultName() : name;
}

} // namespace

HomePageWrapperState::HomePageWrapperState(QObject *parent)
    : QObject(parent)
{
    connect(&NotificationService::instance(), &NotificationService::notificationClicked, this,
        [this](const QString &payload) { auto handling = handleNotificationTap(payload); });
    connect(&SyncService::instance(), &SyncService::profilesRevisionChanged, this,
        [this] { auto refreshing = refreshProfilesFromRegistry(); });
    connect(&DatabaseNotices::instance(), &DatabaseNotices::reported, this, [this] {
        if (!m_loading)
            auto showing = showDatabaseNotices();
    });
    connect(&AppStart::instance(), &AppStart::gateDecided, this, &HomePageWrapperState::takeDecision);
    // Built again within a start (a language change): the page the start chose, at once.
    if (AppStart::instance().gateDecision())
        takeDecision();
}

QUrl HomePageWrapperState::page() const
{
    if (m_loading)
        return QUrl();
    return QUrl(m_onboardingCompleted ? kHomePageUrl : kOnboardingUrl);
}

QVariantMap HomePageWrapperState::pageProperties() const
{
    if (m_loading || m_onboardingCompleted)
        return QVariantMap();
    return {{QStringLiteral("isLegacyMigrated"), m_hasLocalData}};
}

void HomePageWrapperState::takeDecision()
{
    const std::optional<AppStart::GateDecision> &decision = AppStart::instance().gateDecision();
    if (!decision)
        return;
    if (!m_loading && m_onboardingCompleted == decision->onboardingCompleted && m_hasLocalData == decision->hasLocalData)
        return;
    m_hasLocalData = decision->hasLocalData;
    m_onboardingCompleted = decision->onboardingCompleted;
    m_loading = false;
    emit changed();
}

QCoro::Task<void> HomePageWrapperState::showDatabaseNotices()
{
    // One loop at a time, whichever gate started it: it shows what is reported meanwhile too.
    static bool showing = false;
    if (showing)
        co_return;
    showing = true;
    const auto done = qScopeGuard([] { showing = false; });
    for (QList<DatabaseNotice> notices = DatabaseNotices::instance().take(); !notices.isEmpty();
         notices = DatabaseNotices::instance().take()) {
        for (const DatabaseNotice &notice : std::as_const(notices)) {
            const AppLocalizations &texts = L10n::instance()->catalog();
            QString title;
            QString message;
            switch (notice.kind) {
            case DatabaseNotice::Kind::damagedKeptAside:
                title = texts.dataDamagedTitle();
                message = texts.dataDamagedMessage(notice.keptAs);
                break;
            case DatabaseNotice::Kind::repaired:
                title = texts.dataRepairedTitle();
                message = texts.dataRepairedMessage();
                break;
            case DatabaseNotice::Kind::newerVersion:
                title = texts.dataNewerVersionTitle();
                message = texts.dataNewerVersionMessage();
                break;
            }
            co_await CustomDialog::showInfoDialog(title, message);
        }
    }
}

void HomePageWrapperState::setProfileSwitcher(ProfileSwitcher switcher)
{
    switcherSlot() = std::move(switcher);
}

void HomePageWrapperState::startAfterFirstFrame()
{
    if (m_started)
        return;
    m_started = true;
    // A gate built again within the start has the decision already, or gets it when the first
    // gate's checks end.
    if (AppStart::instance().claim(AppStart::Work::gateChecks))
        auto checking = checkOnboardingAndYear();
}

QCoro::Task<void> HomePageWrapperState::handleNotificationTap(QString payload)
{
    try {
        NotificationRouter::handle(payload);
    } catch (const std::exception &e) {
        logFailure("Errore apertura notifica: ", e);
    }
    co_return;
}

void HomePageWrapperState::setupProfiles()
{
    ProfileSetupService::instance().ensureRootProfile();
    ProfileRegistryService &registry = ProfileRegistryService::instance();
    const QList<StudentProfile> profiles = registry.listProfiles();
    const std::optional<StudentProfile> active = registry.getActiveProfile();
    AppStore &store = AppStore::instance();
    store.dispatch(SetProfiles(profiles));
    if (active)
        store.dispatch(SetActiveProfile(*active));
}

QCoro::Task<void> HomePageWrapperState::checkOnboardingAndYear()
{
    // The checks belong to the start, not to this gate: a window built again meanwhile (the
    // start's language check, a language chosen) deletes this gate, and they go on without it.
    const quint64 start = AppStart::instance().number();

    // 1. The widget payload, in the background.
    try {
        EventsWidgetSyncService::instance().sync();
    } catch (const std::exception &e) {
        logFailure("Errore sync iniziale widget: ", e);
    }

    // 2. and 3. Onboarding, or data of an earlier installation. The checks belong to the start:
    // they go on when this page is built again meanwhile (a language change), and the gate built
    // in its place shows what they decide.
    const bool completed = co_await OnboardingService::instance().hasCompletedOnboarding();
    if (AppStart::instance().number() != start)
        co_return;
    bool hasLocalData = false;
    if (!completed) {
        try {
            // Records written by this device's own unfinished onboarding (its trial) do not make
            // the student a returning one.
            hasLocalData = !OnboardingService::instance().startedAsNew()
                && LocalDatabaseService::instance().hasExistingUserData();
        } catch (const std::exception &e) {
            logFailure("Errore check dati locali per skip onboarding: ", e);
        }
    }

    // 4. The student profiles.
    if (completed || hasLocalData) {
        try {
            setupProfiles();
        } catch (const std::exception &e) {
            logFailure("Errore setup profili: ", e);
        }
    }

    // 5. Files picked for an event that was never saved.
    try {
        co_await AttachmentStorageService::instance().clearStaging();
    } catch (const std::exception &e) {
        logFailure("Pulizia staging allegati fallita: ", e);
    }

    // 6. Leave the spinner: this gate, or the one built in its place, shows the chosen page.
    if (AppStart::instance().number() != start)
        co_return;
    AppStart::instance().decideGate({completed, hasLocalData});
    // The active profile's file could not be opened: the start went on with another profile, or
    // with none. Told on the window the student keeps, in its language, once: the window shown
    // now may be replaced by the start's language check.
    if (const std::optional<StudentProfile> refused = ProfileSetupService::instance().takeRefusedProfile()) {
        const StudentProfile refusedProfile = *refused;
        const StartQuestions::Question told = [refusedProfile]() -> QCoro::Task<void> {
            const std::optional<StudentProfile> open = ProfileRegistryService::instance().getActiveProfile();
            const AppLocalizations &texts = L10n::instance()->catalog();
            AppToast::error(ToastHost::instance(),
                texts.profileOpenErrorAtStart(shownName(refusedProfile), open ? shownName(*open) : texts.profileDefaultName()));
            co_return;
        };
        auto telling = StartQuestions::instance().ask(told);
    }
    if (ProfileSetupService::instance().takeNoneOpened()) {
        const StartQuestions::Question told = []() -> QCoro::Task<void> {
            const AppLocalizations &texts = L10n::instance()->catalog();
            const QString title = texts.profileOpenFailedAtStartTitle();
            const QString message = texts.profileOpenFailedAtStartMessage();
            co_await CustomDialog::showInfoDialog(title, message);
        };
        auto telling = StartQuestions::instance().ask(told);
    }
    // What opening the databases found is told on the window the student keeps, before the
    // start's other questions.
    if (DatabaseNotices::instance().hasPending()) {
        const StartQuestions::Question notices = []() -> QCoro::Task<void> { co_await showDatabaseNotices(); };
        auto telling = StartQuestions::instance().ask(notices);
    }

    // 7.
    if (!completed)
        co_return;

    // 8. Count the start in the account's record.
    if (!AppFlags::restrictedMode) {
        if (const auto user = AuthService::instance().currentUser())
            auto counting = FirestoreService::instance().updateAccessStats(user->uid);
    }

    // 9. The days of use, and on the seventh the review question, in its turn among the start's
    // questions: on the window the student keeps, after the language check.
    {
        const StartQuestions::Question review = []() -> QCoro::Task<void> {
            const QPointer<QObject> context(&StartQuestions::instance());
            co_await AppReviewService::instance().trackDailyUsageAndCheck(context);
        };
        auto tracking = StartQuestions::instance().ask(review);
    }

    // 10. The sync engine starts before the rollover question: the question is about the
    // account's periods, which the engine brings.
    if (!AppFlags::restrictedMode) {
        try {
            co_await SyncService::instance().start();
        } catch (const std::exception &e) {
            logFailure("Errore avvio sync: ", e);
        }
    }

    // 11. The rollover question, in its turn among the start's questions.
    if (AppStart::instance().number() != start)
        co_return;
    co_await checkScholasticYear();
}

QCoro::Task<void> HomePageWrapperState::checkScholasticYear()
{
    const quint64 start = AppStart::instance().number();
    ScholasticYearManager &manager = ScholasticYearManager::instance();
    // Another device of the account may have made the new year already: with the cloud in use
    // the question waits until the engine has brought the account's periods here (offline, until
    // the device is back online), so that it is asked about what the account holds.
    SyncService &sync = SyncService::instance();
    if (!AppFlags::restrictedMode && sync.hasEngine() && !sync.periodsKnown() && manager.checkNewScholasticYear()) {
        co_await sync.waitForPeriods();
        if (AppStart::instance().number() != start)
            co_return;
    }
    bool offer = false;
    try {
        offer = co_await manager.shouldShowNewYearConfiguration();
    } catch (const std::exception &e) {
        logFailure("Errore controllo nuovo anno scolastico: ", e);
    }
    if (!offer)
        co_return;

    // The question takes its turn among the start's questions, and opens on the window kept.
    std::optional<ArchiveYearDialog::ArchiveAction> choice;
    const StartQuestions::Question newYear = [&choice]() -> QCoro::Task<void> {
        choice = co_await ArchiveYearDialog::show();
    };
    co_await StartQuestions::instance().ask(newYear);
    if (!choice)
        co_return; // closed without an answer, or never shown: asked again at the next start
    const int year = Clock::instance().now().date().year();
    try {
        // The periods may have changed while the dialog was open (the new year arrived from
        // another device): only a year that still calls for it is archived and made.
        bool stillNeeded = false;
        if (*choice == ArchiveYearDialog::ArchiveAction::Archive)
            stillNeeded = co_await manager.shouldShowNewYearConfiguration();
        if (stillNeeded) {
            // The semesters belong to the profile whose database is open.
            const std::optional<StudentProfile> profile = ProfileRegistryService::instance().getActiveProfile();
            const QString profileId = profile ? profile->id : QStringLiteral("root");
            co_await manager.archiveCurrentYear();
            co_await manager.createNewYearPeriods(year, L10n::instance()->catalog(), profileId);
            AppToast::success(ToastHost::instance(), L10n::instance()->catalog().periodCreatedSuccess());
        }
    } catch (const std::exception &e) {
        // The new periods were not made: record nothing, so the question comes again at the
        // next start.
        logFailure("Errore creazione nuovo anno scolastico: ", e);
        co_return;
    }
    co_await manager.setLastCheckedYear(year);
}

QCoro::Task<void> HomePageWrapperState::refreshProfilesFromRegistry()
{
    QPointer<HomePageWrapperState> self(this);
    try {
        ProfileRegistryService &registry = ProfileRegistryService::instance();
        const QList<StudentProfile> profiles = registry.listProfiles();
        const std::optional<StudentProfile> active = registry.getActiveProfile();
        AppStore &store = AppStore::instance();
        const std::optional<StudentProfile> before = store.state().activeProfile;
        store.dispatch(SetProfiles(profiles));
        if (!active)
            co_return;
        // Another profile became active through the cloud: the switch itself publishes it, and it
        // would see no change if the store already held the new profile.
        if (before && before->id != active->id && switcherSlot()) {
            try {
                co_await switcherSlot()(*active);
            } catch (const ProfileOpenError &e) {
                // Its file cannot be opened: the profile shown stays the active one.
                logFailure("Errore refresh profili: ", e);
                registry.setActiveProfileId(before->id);
                if (self)
                    AppToast::error(self.data(), L10n::instance()->catalog().profileOpenError());
            }
            co_return;
        }
        store.dispatch(SetActiveProfile(*active));
    } catch (const std::exception &e) {
        logFailure("Errore refresh profili: ", e);
    }
    co_return;
}

void HomePageWrapperState::finishOnboarding()
{
    // The onboarding has stored its answers and made the root profile; the store learns the
    // profiles and the home page replaces the wizard.
    try {
        setupProfiles();
    } catch (const std::exception &e) {
        logFailure("Errore setup profili: ", e);
    }
    // A gate built again later in this start shows the home page too.
    AppStart::instance().decideGate({true, m_hasLocalData});
    // The answers and the trial's events reach the account now rather than at the next return
    // to the foreground.
    if (!AppFlags::restrictedMode)
        auto starting = startSyncAfterOnboarding();
}

QCoro::Task<void> HomePageWrapperState::startSyncAfterOnboarding()
{
    try {
        co_await SyncService::instance().start();
    } catch (const std::exception &e) {
        logFailure("Errore avvio sync: ", e);
    }
}
