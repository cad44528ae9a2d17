/*
 * Holds the home page's selected tab, its first-import banner and add button, and runs the work
 * that follows the first frame. The constructor puts the page in a static slot, through which
 * HomePage's functions and the queued prompts find it. startAfterFirstFrame launches
 * postFrameInit, which waits for the language check; then the first page of the start alone asks
 * about tracking, counts the open, shows the prompts and logs. Navigation requests and widget
 * links both select the diary tab and then open a day there. The page can be deleted while a
 * coroutine is suspended, so code that needs it afterwards tests a QPointer first.
 */
#include "pages/home_page/home_page_state.h"

#include "components/dialogs/start_questions.h"
#include "components/kit/sheet_host.h"
#include "redux/app_flags.h"
#include "redux/app_start.h"
#include "redux/app_store.h"
#include "pages/diary/diary_page.h"
#include "pages/grades/grades_page_state.h"
#include "pages/grades/scholastic_config_gate_page.h"
#include "pages/onboarding/onboarding_steps.h"
#include "pages/profile/profile_page.h"
#include "pages/profile/profile_setup_gate.h"
#include "pages/schedule/schedule_page_state.h"
#include "pages/settings/settings_page.h"
#include "platform/clock/clock.h"
#include "platform/home_widget/home_widget.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "services/notification/notification_router.h"
#include "services/notification/notification_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/review/app_review_service.h"
#include "services/sync/sync_service.h"
#include "services/tracking/app_tracking_transparency_service.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUrlQuery>
#include <utility>

Q_LOGGING_CATEGORY(lcHome, "quillora.home")

using quillora::platform::Clock;
using quillora::platform::HomeWidget;
using quillora::platform::Preferences;

namespace {

// The page constructed last owns this slot. Being a QPointer, it reads as null once that page is
// deleted, so callers test it before use.
QPointer<HomePageState> &currentHomePageSlot()
{
    static QPointer<HomePageState> state;
    return state;
}

// Set while the window is rebuilt for a language chosen on the settings page.
bool &settingsAfterRebuildSlot()
{
    // Static, so that the request outlives the old page and reaches the constructor of the next
    // one, which takes and resets it.
    static bool pending = false;
    return pending;
}

// Asked only when an open is about to be counted. An empty function set in its place means that no
// open is counted.
std::function<bool()> &connectivitySlot()
{
    static std::function<bool()> check = [] { return !startup::deviceIsOffline(); };
    return check;
}

QCoro::Task<void> openWidgetSetupPage(QPointer<QObject>)
{
    co_await SheetHost::instance()->open(QUrl(WidgetSetupStepState::kPageUrl), QVariantMap(), SheetOptions::fullScreenPage());
}

HomePageState::PageOpener &widgetPromptSlot()
{
    static HomePageState::PageOpener opener = openWidgetSetupPage;
    return opener;
}

// Empty until setAccountSyncPage fills it; until then openSyncDetails only writes a log line.
HomePageState::PageOpener &accountSyncSlot()
{
    static HomePageState::PageOpener opener;
    return opener;
}

QVariantMap tab(const QString &icon, const QString &labelKey)
{
    QVariantMap map;
    map.insert(QStringLiteral("icon"), icon);
    map.insert(QStringLiteral("labelKey"), labelKey);
    return map;
}

QVariantMap homeViewedParameters(qint64 count)
{
    QVariantMap parameters;
    parameters.insert(QStringLiteral("screen_name"), QStringLiteral("home"));
    parameters.insert(QStringLiteral("session_number"), count);
    return parameters;
}

} // namespace

HomePageState::HomePageState(QObject *parent)
    : QObject(parent)
    , m_language(AppStore::instance().state().appLang)
{
    connect(NotificationNavigation::notifier(), &NotificationNavigation::changed, this, &HomePageState::onNavigationRequest);
    // Taken before connecting, so an import already running when the page is built is still
    // noticed when it finishes.
    m_wasImporting = importing(SyncService::instance().progress());
    connect(&SyncService::instance(), &SyncService::progressChanged, this, &HomePageState::onProgressChanged);
    currentHomePageSlot() = this;
    // The exchange clears the flag as it reads it, so one rebuild request affects one page. The
    // members are set directly, without a signal, because nothing can be connected to this object
    // yet.
    if (std::exchange(settingsAfterRebuildSlot(), false)) {
        m_currentIndex = kProfileTab;
        m_animate = false;
        m_reopenSettings = true;
    }
}

HomePageState::~HomePageState()
{
    // During a rebuild the new page may register before the old one is destroyed; the old page
    // must then leave the slot alone.
    if (currentHomePageSlot() == this)
        currentHomePageSlot() = nullptr;
}

void HomePageState::setConnectivityCheck(std::function<bool()> isOnline)
{
    connectivitySlot() = std::move(isOnline);
}

void HomePageState::setWidgetPromptPage(PageOpener opener)
{
    // An empty opener brings the default back, so the slot always holds something callable and
    // maybeShowWidgetPrompt can call it untested.
    widgetPromptSlot() = opener ? std::move(opener) : PageOpener(openWidgetSetupPage);
}

void HomePageState::setAccountSyncPage(PageOpener opener)
{
    accountSyncSlot() = std::move(opener);
}

QVariantList HomePageState::tabs() const
{
    QVariantList list;
    // The order must match kDiaryTab to kProfileTab, since the position in this list is the tab
    // index.
    list << tab(QStringLiteral("menu_book"), QStringLiteral("navDiary"))
         << tab(QStringLiteral("calendar_month"), QStringLiteral("navSchedule"))
         << tab(QStringLiteral("school"), QStringLiteral("navGrades"))
         << tab(QStringLiteral("person"), QStringLiteral("navProfile"));
    return list;
}

bool HomePageState::importing(const SyncProgress &progress)
{
    // A running sync with no initial scopes left is an ordinary one, and shows no banner.
    return progress.running() && progress.pendingInitialScopes() > 0;
}

bool HomePageState::importBannerVisible() const
{
    return importing(SyncService::instance().progress());
}

QVariantMap HomePageState::importedCounts() const
{
    const SyncProgress progress = SyncService::instance().progress();
    QVariantMap counts;
    for (const char *key : {"subjects", "periods", "events", "votes"})
        counts.insert(QString::fromLatin1(key), progress.importedCount(QString::fromLatin1(key)));
    return counts;
}

// An index outside the tabs changes nothing. For the current tab only m_animate is updated, with
// no signal. Otherwise both members are set before currentIndexChanged, which notifies for both
// properties, so QML reads the new animation choice together with the new index.
void HomePageState::setIndex(int index, bool animate)
{
    if (index < 0 || index >= kTabCount)
        return;
    m_animate = animate;
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentIndexChanged();
}

void HomePageState::setCurrentIndex(int index)
{
    setIndex(index, true);
}

void HomePageState::tapTab(int index)
{
    setIndex(index, true);
}

void HomePageState::goToTabImpl(int index)
{
    setIndex(index, false);
}

void HomePageState::reloadAllPagesAfterProfileSwitch()
{
    DiaryPage::reloadEvents();
    // The diary is reloaded through a static call; the other pages are refreshed only if they
    // exist at this moment.
    if (auto *schedule = SchedulePageState::current())
        schedule->refreshAfterSync();
    if (auto *grades = GradesPageState::current())
        grades->refreshAfterSync();
    if (auto *profile = ProfilePageState::current())
        profile->refresh();
}

void HomePageState::onNavigationRequest()
{
    const auto request = NotificationNavigation::notifier()->request();
    if (!request)
        return;
    setIndex(kDiaryTab, true);
    DiaryPage::openDate(request->date);
    NotificationNavigation::clear();
}

void HomePageState::onProgressChanged()
{
    const SyncProgress progress = SyncService::instance().progress();
    // With the sync running and the pending scopes going 2, 1, 0, this is true, true, false, and
    // the pages reload once, at the 0. If the sync stops with scopes still pending it also turns
    // false, but running() is false then and nothing is reloaded.
    const bool importingNow = importing(progress);
    // The first import has just finished: show what it brought.
    if (m_wasImporting && !importingNow && progress.running())
        reloadAllPagesAfterProfileSwitch();
    m_wasImporting = importingNow;
    emit progressChanged();
}

void HomePageState::openSyncDetails()
{
    if (accountSyncSlot()) {
        auto opening = accountSyncSlot()(this);
        return;
    }
    qCInfo(lcHome) << "Pagina account non disponibile";
}

// With `now` at 15:30 on the 10th, target=tomorrow gives the 11th at 00:00 even if a date is
// present, no parameters give the 10th at 00:00, and an unreadable date gives the 10th at 15:30,
// time included.
QDateTime HomePageState::dayForWidgetLink(const QUrl &link, const QDateTime &now)
{
    const QUrlQuery query(link);
    const QString target = query.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded).trimmed().toLower();
    const QString date = query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded).trimmed();
    if (target == QLatin1String("tomorrow"))
        return QDateTime(now.date().addDays(1), QTime(0, 0));
    if (date.isEmpty())
        return QDateTime(now.date(), QTime(0, 0));
    QDate day = QDate::fromString(date, Qt::ISODate);
    if (!day.isValid()) {
        const QDateTime moment = QDateTime::fromString(date, Qt::ISODateWithMs);
        if (moment.isValid())
            day = moment.toLocalTime().date();
    }
    return day.isValid() ? QDateTime(day, QTime(0, 0)) : now;
}

void HomePageState::handleHomeWidgetUri(const std::optional<QUrl> &link)
{
    if (!link)
        return;
    const QDateTime day = dayForWidgetLink(*link, Clock::instance().now());
    // The timer below has this page as its context, so the day is not opened if the page is
    // deleted before the event loop gets there.
    setIndex(kDiaryTab, true);
    // The diary opens the day once the tab switch is under way.
    QTimer::singleShot(0, this, [day] { DiaryPage::openDate(day); });
}

void HomePageState::setupHomeWidgetListener(bool withLaunchLink)
{
    try {
        HomeWidget &bridge = HomeWidget::instance();
        // Only the page that opens the start follows the launch link; a page rebuilt for a
        // language change would otherwise jump to that day again. An exception from the bridge is
        // logged, and the page works on without widget links.
        if (withLaunchLink)
            handleHomeWidgetUri(bridge.initiallyLaunchedFromHomeWidget());
        m_widgetTapConnection = connect(&bridge, &HomeWidget::widgetClicked, this,
            [this](const QUrl &link) { handleHomeWidgetUri(link); });
    } catch (const std::exception &e) {
        qCInfo(lcHome).noquote() << QString::fromLatin1("Widget non disponibile: ") + QString::fromUtf8(e.what());
    }
}

// This guard is per page object, against repeated calls from QML. Work that must happen once per
// start is guarded separately, by the claim in postFrameInit.
void HomePageState::startAfterFirstFrame()
{
    if (m_postFrameStarted)
        return;
    m_postFrameStarted = true;
    // The task is not awaited: a QCoro coroutine starts at once and keeps running after its Task
    // object is dropped.
    auto running = postFrameInit();
}

QCoro::Task<void> HomePageState::reopenSettings()
{
    QPointer<HomePageState> self(this);
    co_await SettingsPageState::show(this);
    // As after the profile page's own settings entry: the monthly counts are read again.
    if (self) {
        if (ProfilePageState *profile = ProfilePageState::current())
            profile->refresh();
    }
}

QCoro::Task<void> HomePageState::postFrameInit()
{
    QPointer<HomePageState> self(this);
    // Started without awaiting, so the settings page can stay open while the rest of this work
    // goes on.
    if (std::exchange(m_reopenSettings, false))
        auto reopening = reopenSettings();
    // The start's language check may still rebuild the window in the cloud record's language: the
    // open's work (its prompts above all) waits for it, so that nothing is asked on a window that
    // is about to go. When the check changed the language, the page built again does the work.
    co_await AppStart::instance().languageCheckDone();
    if (!self || AppStore::instance().state().appLang != m_language)
        co_return;
    // The open belongs to the start: only its first home page counts it, asks and logs it. A page
    // built again within the start (a language change) only follows the taps.
    const bool opening = AppStart::instance().claim(AppStart::Work::homeOpen);
    if (opening)
        co_await maybeRequestTrackingAfterOnboarding();
    if (self)
        co_await runPromptSteps(opening);
    // Every open is logged, also when the page went while a prompt was shown.
    if (opening)
        logHomeViewed();
}

// Taps and links are connected first, so they are followed even while the prompts wait for their
// turn. A page that does not open the start stops after that.
QCoro::Task<void> HomePageState::runPromptSteps(bool opening)
{
    m_tapConnection = connect(&NotificationService::instance(), &NotificationService::notificationClicked, this,
        [this](const QString &payload) { auto handling = handleNotificationTap(payload); });

    setupHomeWidgetListener(opening);
    if (!opening)
        co_return;

    Preferences &prefs = Preferences::instance();
    // The count goes up before the prompts are queued, because both of them read it. A start in
    // restricted mode, or one the check reports as offline, leaves it unchanged.
    if (!AppFlags::restrictedMode && connectivitySlot() && connectivitySlot()())
        prefs.setInt(kAppOpenCountKey, prefs.getInt(kAppOpenCountKey) + 1);

    // The two prompts take their turn among the start's questions, on the home page shown then
    // (this one, or the one built in its place meanwhile).
    const StartQuestions::Question prompts = []() -> QCoro::Task<void> {
        const QPointer<HomePageState> page = currentHomePageSlot();
        if (!page)
            co_return;
        // The result goes on to the widget prompt, which gives way when this one was shown, so one
        // start never shows both.
        const bool softPromptShown = co_await page->maybeShowNotificationSoftPrompt();
        if (page)
            co_await page->maybeShowWidgetPrompt(softPromptShown);
    };
    co_await StartQuestions::instance().ask(prompts);
}

// Uses no member of the page, so it can run to its end even if the page is deleted meanwhile. The
// handled mark is tested before the pending request is consumed, and set only after the request
// has completed.
QCoro::Task<void> HomePageState::maybeRequestTrackingAfterOnboarding()
{
    const AppTrackingTransparencyService tracking;
    if (tracking.isRequestHandled())
        co_return;
    if (!tracking.consumeRequestPending())
        co_return;
    co_await tracking.requestIfNeeded();
    tracking.markRequestHandled();
}

// The payload is taken by value because the coroutine may outlive the signal's argument. When
// routing throws, the satisfaction check is skipped.
QCoro::Task<void> HomePageState::handleNotificationTap(QString payload)
{
    QPointer<HomePageState> self(this);
    try {
        NotificationRouter::handle(payload);
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << QString::fromLatin1("Errore apertura notifica: ") + QString::fromUtf8(e.what());
        co_return;
    }
    if (self)
        auto checking = AppReviewService::instance().checkSatisfaction(self.data());
}

QCoro::Task<bool> HomePageState::maybeShowNotificationSoftPrompt()
{
    const int count = int(Preferences::instance().getInt(kAppOpenCountKey));
    co_return co_await NotificationPermissionPromptService::instance().maybeShowSoftPrompt(this, count);
}

// At a count of 1 this returns; at 2 the page opens, provided the soft prompt was not shown. If it
// was, the shown flag stays unset and a later start tries again.
QCoro::Task<void> HomePageState::maybeShowWidgetPrompt(bool softPromptShown)
{
    if (softPromptShown)
        co_return;
    Preferences &prefs = Preferences::instance();
    if (prefs.getBool(kWidgetPromptShownKey))
        co_return;
    if (prefs.getInt(kAppOpenCountKey) < 2)
        co_return;
    // Stored before the page opens, so closing the app while it is on screen does not bring the
    // prompt back.
    prefs.setBool(kWidgetPromptShownKey, true);
    co_await widgetPromptSlot()(this);
}

// Called after the prompt steps, so session_number includes this open if it was counted. Being
// static, it needs no living page, and a logging failure goes no further than the log.
void HomePageState::logHomeViewed()
{
    try {
        AnalyticsService::instance().logEvent(QStringLiteral("home_viewed"),
            homeViewedParameters(Preferences::instance().getInt(kAppOpenCountKey)));
    } catch (const std::exception &e) {
        qCInfo(lcHome).noquote() << QString::fromLatin1("home_viewed non registrato: ") + QString::fromUtf8(e.what());
    }
}

void HomePageState::addTapped()
{
    auto adding = showAddMenu();
}

QCoro::Task<void> HomePageState::showAddMenu()
{
    switch (m_currentIndex) {
    case kDiaryTab:
        co_await showAddEventBottomSheet();
        break;
    case kScheduleTab: {
        // Without a schedule page the tap does nothing, unlike the grades tab, where addGrade can
        // open its own sheet.
        QPointer<SchedulePageState> schedule = SchedulePageState::current();
        if (schedule)
            co_await schedule->addLessonFromExternal();
        break;
    }
    case kGradesTab:
        co_await addGrade();
        break;
    default:
        co_await showAddEventBottomSheet();
        break;
    }
}

QCoro::Task<void> HomePageState::showAddEventBottomSheet()
{
    QPointer<HomePageState> self(this);
    co_await ProfileSetupGate::ensure(this);
    if (!self)
        co_return;
    // The tab is read after the set-up gate has closed, so it is the tab selected now that counts.
    // Away from the diary no day is selected, and the event starts from the current time.
    const QDateTime date = m_currentIndex == kDiaryTab ? DiaryPage::currentSelectedDate() : Clock::instance().now();
    const std::optional<bool> saved = co_await AddEventPage::showAsBottomSheet(this, date, std::nullopt, QString::fromLatin1("homework"));
    // A sheet closed without an answer gives no value and counts as not saved. The reload is a
    // static call, so it works even if this page has gone.
    if (saved.value_or(false))
        DiaryPage::reloadEvents();
}

QCoro::Task<void> HomePageState::addGrade()
{
    QPointer<HomePageState> self(this);
    co_await ProfileSetupGate::ensure(this);
    if (!self)
        co_return;
    // An existing grades page takes over the whole action. The period check and the sheet below
    // are only for when there is none.
    QPointer<GradesPageState> grades = GradesPageState::current();
    if (grades) {
        co_await grades->addGradeFromExternal();
        co_return;
    }
    const bool periodReady = co_await ensureScholasticConfigForQuickAdd();
    if (!self || !periodReady)
        co_return;
    const AddGradeResult result = co_await AddGradeBottomSheet::show(this);
    if (!self)
        co_return;
    // The review check runs detached, so it does not delay the rebuild below. A vote of exactly
    // 6.0 qualifies; 5.75 does not.
    if (result.inserted && result.inserted->vote >= 6.0)
        auto checking = AppReviewService::instance().checkSatisfaction(self.data());
    if (!result.isEmpty()) {
        // The counter gives QML a different value after each non-empty result, so bindings on
        // rebuilds are evaluated again.
        ++m_rebuilds;
        emit rebuilt();
    }
}

// A period covering now answers true without any page. A failed read is logged and treated like a
// missing period, so the gate page opens and its result decides.
QCoro::Task<bool> HomePageState::ensureScholasticConfigForQuickAdd()
{
    QPointer<HomePageState> self(this);
    try {
        if (LocalDatabaseService::instance().getActiveScholasticPeriodForDate(Clock::instance().now()))
            co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << QString::fromLatin1("Errore lettura periodo attivo: ") + QString::fromUtf8(e.what());
    }
    const QString level = co_await OnboardingService::instance().getSavedSchoolLevel();
    if (!self)
        co_return false;
    co_return co_await ScholasticConfigGatePage::show(this, level);
}

void HomePage::returnToSettingsAfterRebuild()
{
    // Must be set before the new page is constructed, since only the constructor reads it.
    settingsAfterRebuildSlot() = true;
}

void HomePage::goToTab(int index)
{
    // With no home page alive the call is dropped; the tab is not remembered for the next page.
    if (HomePageState *state = currentHomePageSlot())
        state->goToTabImpl(index);
}

void HomePage::reloadAfterProfileSwitch()
{
    if (HomePageState *state = currentHomePageSlot())
        state->reloadAllPagesAfterProfileSwitch();
}

HomePageState *HomePage::current()
{
    return currentHomePageSlot();
}
