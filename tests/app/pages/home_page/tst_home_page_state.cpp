// The home page's decisions without QML: widget links, the add button and its action per tab,
// the static tab switch, the post-frame prompts and the reload after the first cloud import.
#include "screen_fixture.h"
#include "home_test_fakes.h"

#include "cloud_await.h"
#include "redux/app_flags.h"
#include "redux/app_start.h"
#include "pages/diary/diary_page.h"
#include "pages/grades/grades_page_state.h"
#include "pages/home_page/home_page_state.h"
#include "pages/schedule/schedule_page_state.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "services/notification/notification_router.h"
#include "services/sync/sync_service.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

// Drives HomePageState directly and checks its choices through what they leave behind: the tab
// index, opened sheets, prompt pages, preferences, analytics events and signals. Much of the state
// involved is process-wide, so init() resets the database, clock, device fakes, flags and sync
// progress before each test, and each test then builds its own page. AppStart::begin() opens a new
// start; a test that needs several app opens calls it before each page, while pages built without
// it share the start begun in init(). Prompts are replaced by coroutines that append to m_pages
// and finish at once, so that list holds their order.
class TestHomePageState : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    FakeLocalNotifications *m_notifications = nullptr;
    FakeAnalyticsClient *m_analytics = nullptr;
    QStringList m_pages; // the full-screen prompt pages opened, in order
    // The connectivity check reads this when it is called, so a test can go offline after init().
    bool m_online = true;

    Preferences &prefs() { return Preferences::instance(); }
    // Reads the stored counter and not the page, so it still answers after the page that counted
    // has been destroyed.
    qint64 openCount() { return prefs().getInt(HomePageState::kAppOpenCountKey); }

    QStringList loggedEvents() const
    {
        QStringList names;
        for (const auto &event : m_analytics->events)
            names << event.name;
        return names;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        // Closed before the default file is made active, so no connection to an earlier test's
        // folder carries over.
        LocalDatabaseService::instance().close();
        LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        // This is "today" for every test here: a term from 1 February to 30 June 2025 contains it,
        // and a widget link for tomorrow means 31 March.
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(2025, 3, 30), QTime(22, 30))));
        // The device object ends with init(), while the two fakes taken from it are used for the
        // whole test; they must outlive it.
        const quillora::test::RecordingDevice device;
        m_notifications = device.notifications;
        m_analytics = device.analytics;
        AppFlags::restrictedMode = false;
        // Makes the first page of a test a new open, even where the test does not call begin()
        // itself.
        AppStart::instance().begin();
        m_online = true;
        m_pages.clear();
        HomePageState::setConnectivityCheck([this] { return m_online; });
        HomePageState::setWidgetPromptPage([this](QPointer<QObject>) -> QCoro::Task<void> {
            m_pages << QString::fromLatin1("widget");
            co_return;
        });
        // A test may install its own page here without restoring this one, because init() sets it
        // again before the next test.
        NotificationPermissionPromptService::setPermissionPage([this](QPointer<QObject>, QString source) -> QCoro::Task<void> {
            m_pages << source;
            co_return;
        });
        // Progress lives in the shared service; a phase left by an earlier test would otherwise be
        // what the next page sees when it is built.
        SyncService::instance().setProgress(SyncProgress::idle());
    }

    void cleanup()
    {
        // The database is closed while its folder is still there: m_dir keeps the folder until the
        // next init() replaces it.
        LocalDatabaseService::instance().close();
        Clock::setInstance(nullptr);
        AppFlags::restrictedMode = false;
    }

    void widgetLinkDay_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QDateTime>("expected");
        // In Rome time, 24 hours after 30 March 00:00 is 31 March 01:00, so adding a fixed day
        // length would miss the midnight expected for tomorrow.
        const QDateTime now(QDate(2025, 3, 30), QTime(22, 30)); // the night clocks go forward in Rome
        QTest::newRow("today") << "quillora://events_widget?target=today" << QDateTime(QDate(2025, 3, 30), QTime(0, 0));
        QTest::newRow("no query") << "quillora://events_widget" << QDateTime(QDate(2025, 3, 30), QTime(0, 0));
        // The next calendar day, although this day has only 23 hours.
        QTest::newRow("tomorrow") << "quillora://events_widget?target=tomorrow" << QDateTime(QDate(2025, 3, 31), QTime(0, 0));
        // The query value is decoded, trimmed and compared without regard to case before it is
        // matched.
        QTest::newRow("tomorrow, padded and upper case") << "quillora://events_widget?target=%20TOMORROW%20"
                                                          << QDateTime(QDate(2025, 3, 31), QTime(0, 0));
        QTest::newRow("tomorrow wins over date") << "quillora://events_widget?target=tomorrow&date=2025-01-01"
                                                 << QDateTime(QDate(2025, 3, 31), QTime(0, 0));
        QTest::newRow("date") << "quillora://events_widget?date=2025-01-01" << QDateTime(QDate(2025, 1, 1), QTime(0, 0));
        // Unlike tomorrow, today does not override a date: the link gives 1 January, not 30 March.
        QTest::newRow("date with today") << "quillora://events_widget?target=today&date=2025-01-01"
                                         << QDateTime(QDate(2025, 1, 1), QTime(0, 0));
        QTest::newRow("date-time") << "quillora://events_widget?date=2025-02-03T15:20:00" << QDateTime(QDate(2025, 2, 3), QTime(0, 0));
        // A date that cannot be parsed yields now unchanged, with its 22:30, whereas the readable
        // links give midnight. 30 February is treated the same way as plain text.
        QTest::newRow("unreadable date") << "quillora://events_widget?date=someday" << now;
        QTest::newRow("impossible date") << "quillora://events_widget?date=2025-02-30" << now;
        // Only the query decides the day; scheme and host are not checked by this function.
        QTest::newRow("other scheme and host") << "https://example.org/x?target=tomorrow" << QDateTime(QDate(2025, 3, 31), QTime(0, 0));
    }

    void widgetLinkDay()
    {
        QFETCH(QString, link);
        QFETCH(QDateTime, expected);
        const QDateTime now(QDate(2025, 3, 30), QTime(22, 30));
        QCOMPARE(HomePageState::dayForWidgetLink(QUrl(link), now), expected);
    }

    void widgetLinkOpensDiaryOnThatDay()
    {
        HomePageState home;
        // Leaves the diary first, since a new page already starts there and the switch back would
        // not show.
        home.tapTab(HomePageState::kGradesTab);
        home.handleHomeWidgetUri(QUrl("quillora://events_widget?target=tomorrow"));
        QCOMPARE(home.currentIndex(), HomePageState::kDiaryTab);
        // The diary is told after the tab switch has started.
        QTRY_COMPARE(DiaryPage::notifier()->requestedDate(), QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    }

    void addButtonPerTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("shown");
        QTest::newRow("diary") << 0 << true;
        QTest::newRow("schedule") << 1 << true;
        QTest::newRow("grades") << 2 << true;
        QTest::newRow("profile") << 3 << false;
    }

    void addButtonPerTab()
    {
        QFETCH(int, tab);
        QFETCH(bool, shown);
        HomePageState home;
        // A swipe reaches the tab the same way a tap does.
        home.setCurrentIndex(tab);
        QCOMPARE(home.currentIndex(), tab);
        QCOMPARE(home.showExtraButton(), shown);
    }

    void addActionPerTab()
    {
        // No answers are scripted, so each sheet is dismissed from the event loop; that reply is
        // what lets the awaited showAddMenu() finish.
        SheetScript sheets;
        HomePageState home;

        // Diary: the add-event sheet on the diary's day, as homework.
        DiaryPage::notifier()->setCurrentSelectedDate(QDate(2025, 4, 2));
        await(home.showAddMenu());
        QCOMPARE(sheets.opened, QStringList{"AddEventPage.qml"});
        // The notifier holds a plain date; the sheet receives it as a date-time at midnight.
        QCOMPARE(sheets.properties.last().value("date").toDateTime(), QDateTime(QDate(2025, 4, 2), QTime(0, 0)));
        QCOMPARE(sheets.properties.last().value("initialCategory").toString(), QString("homework"));

        // Schedule: nothing while the timetable page has not been built, its own sheet once it is.
        home.tapTab(HomePageState::kScheduleTab);
        await(home.showAddMenu());
        // Still the one sheet from the diary step, so the call ended without opening anything.
        QCOMPARE(sheets.opened.size(), 1);
        {
            // It is enough that this object exists: the same call that did nothing above now opens
            // the slot sheet.
            SchedulePageState schedule;
            await(home.showAddMenu());
            QCOMPARE(sheets.opened.last(), QString("AddScheduleSlotBottomSheet.qml"));
        }

        // Grades without its page and without a period: the period set-up opens; closed without a
        // configuration, no grade sheet follows.
        home.tapTab(HomePageState::kGradesTab);
        await(home.showAddMenu());
        // One sheet each from diary, schedule and this step; a grade sheet following the dismissed
        // set-up would make it four.
        QCOMPARE(sheets.opened.size(), 3);
        QCOMPARE(sheets.opened.last(), QString("ScholasticConfigGatePage.qml"));
        // With the grades page built, its own add flow runs (with a period for today).
        {
            ScholasticPeriod period;
            period.name = "Spring";
            period.from = QDateTime(QDate(2025, 2, 1), QTime(0, 0));
            period.to = QDateTime(QDate(2025, 6, 30), QTime(0, 0));
            LocalDatabaseService::instance().insertScholasticPeriod(period);
            GradesPageState grades;
            await(home.showAddMenu());
            QCOMPARE(sheets.opened.last(), QString("AddGradeBottomSheet.qml"));
        }
    }

    // No GradesPageState exists here, so the home page's own path runs. With a term covering the
    // clock's day it goes straight to the grade sheet, and a sheet answered with true makes the
    // page emit rebuilt once.
    void quickAddGradeNeedsAPeriod()
    {
        SheetScript sheets;
        HomePageState home;
        home.tapTab(HomePageState::kGradesTab);
        ScholasticPeriod period;
        period.name = "Spring";
        period.from = QDateTime(QDate(2025, 2, 1), QTime(0, 0));
        period.to = QDateTime(QDate(2025, 6, 30), QTime(0, 0));
        LocalDatabaseService::instance().insertScholasticPeriod(period);
        sheets.answers << true;
        QSignalSpy rebuilt(&home, &HomePageState::rebuilt);
        await(home.showAddMenu());
        // Comparing the whole list also proves that the period set-up did not open first.
        QCOMPARE(sheets.opened, QStringList{"AddGradeBottomSheet.qml"});
        QCOMPARE(rebuilt.size(), 1);
    }

    void goToTab()
    {
        // Holds only if pages from earlier tests have unregistered themselves on destruction; the
        // constructor registers the new one.
        QCOMPARE(HomePage::current(), nullptr);
        HomePage::goToTab(2); // no home page: nothing happens, nothing breaks
        HomePageState home;
        QCOMPARE(HomePage::current(), &home);
        // An index outside the tabs, above or below, is ignored and leaves the current tab as it
        // was.
        HomePage::goToTab(7);
        QCOMPARE(home.currentIndex(), 0);
        HomePage::goToTab(-1);
        QCOMPARE(home.currentIndex(), 0);
        HomePage::goToTab(2);
        QCOMPARE(home.currentIndex(), 2);
        // The static switch jumps to the tab, while a tap turns the animation on again.
        QVERIFY(!home.animateTabChange());
        home.tapTab(1);
        QVERIFY(home.animateTabChange());
    }

    // The soft prompt takes the second counted open; the widget prompt waits for the next one.
    void softPromptThenWidgetPrompt()
    {
        m_notifications->enabled = false;
        {
            AppStart::instance().begin();
            HomePageState first;
            await(first.postFrameInit());
        }
        QCOMPARE(openCount(), 1);
        QVERIFY(m_pages.isEmpty());
        {
            AppStart::instance().begin();
            HomePageState second;
            await(second.postFrameInit());
        }
        QCOMPARE(m_pages, QStringList{"home_soft_prompt"});
        QVERIFY(prefs().getBool(NotificationPermissionPromptService::kPromptedKey));
        // Both prompts could have applied at this open; the unset flag shows that only one is
        // taken per open.
        QVERIFY(!prefs().getBool(HomePageState::kWidgetPromptShownKey));
        {
            AppStart::instance().begin();
            HomePageState third;
            await(third.postFrameInit());
        }
        QCOMPARE(m_pages, (QStringList{"home_soft_prompt", "widget"}));
        {
            AppStart::instance().begin();
            HomePageState fourth;
            await(fourth.postFrameInit());
        }
        QCOMPARE(m_pages.size(), 2); // each prompt once per installation
        QCOMPARE(loggedEvents().count("home_viewed"), 4);
        QVariant session;
        // Looked up by key, so parameter order does not matter; a missing key leaves session
        // invalid, which reads as 0 and fails the check.
        for (const auto &[key, value] : *m_analytics->events.last().parameters)
            if (key == "session_number")
                session = value;
        QCOMPARE(session.toInt(), 4);
    }

    // A home page built again within the start (a language change) is no new open: it counts,
    // asks and logs nothing.
    void pageBuiltAgainWithinTheStartIsNoOpen()
    {
        m_notifications->enabled = false;
        // With one open already stored, the first page below is the second open and asks at once.
        prefs().setInt(HomePageState::kAppOpenCountKey, 1);
        {
            HomePageState first;
            await(first.postFrameInit());
        }
        QCOMPARE(m_pages, QStringList{"home_soft_prompt"});
        // If these three pages counted, the stored number would be 5 instead of 2 and the widget
        // prompt would have appeared at the third open.
        for (int rebuild = 0; rebuild < 3; ++rebuild) {
            HomePageState again;
            await(again.postFrameInit());
        }
        QCOMPARE(openCount(), 2);
        QCOMPARE(m_pages, QStringList{"home_soft_prompt"});
        QVERIFY(!prefs().getBool(HomePageState::kWidgetPromptShownKey));
        QCOMPARE(loggedEvents().count("home_viewed"), 1);
    }

    // Notifications already allowed: no soft prompt, so the widget prompt comes at the second open.
    void widgetPromptWhenSoftPromptDoesNotApply()
    {
        m_notifications->enabled = true;
        prefs().setInt(HomePageState::kAppOpenCountKey, 1);
        HomePageState home;
        await(home.postFrameInit());
        QCOMPARE(m_pages, QStringList{"widget"});
    }

    // The page goes (a language change rebuilds the window) while the soft prompt is open: the
    // widget prompt waits, but the open is still logged.
    void pageClosedDuringThePromptStillLogsTheOpen()
    {
        m_notifications->enabled = false;
        // This page becomes open number 3 and the soft prompt still comes, so it is due from the
        // second open on, not only at exactly that one.
        prefs().setInt(HomePageState::kAppOpenCountKey, 2);
        NotificationPermissionPromptService::setPermissionPage([this](QPointer<QObject> context, QString source) -> QCoro::Task<void> {
            m_pages << source;
            // The context is the home page itself, so it is destroyed while its own
            // postFrameInit() is suspended in this prompt.
            delete context.data();
            co_return;
        });
        // Allocated on the heap because the prompt page deletes it; the QPointer then turns null,
        // which is checked below.
        QPointer<HomePageState> home = new HomePageState;
        const auto running = home->postFrameInit();
        // The coroutine has to run to its end without its page, so whatever it does after the
        // prompt must not touch members unguarded.
        QTRY_VERIFY(running.isReady());
        QVERIFY(!home);
        QCOMPARE(m_pages, QStringList{"home_soft_prompt"});
        QCOMPARE(loggedEvents().count("home_viewed"), 1);
    }

    void opensOfflineOrRestrictedAreNotCounted()
    {
        m_notifications->enabled = false;
        // One more counted open would be the second and bring up a prompt, so a wrong count shows
        // in both checks at the end.
        prefs().setInt(HomePageState::kAppOpenCountKey, 1);
        m_online = false;
        {
            AppStart::instance().begin();
            HomePageState home;
            await(home.postFrameInit());
        }
        AppFlags::restrictedMode = true;
        // Back online, so restricted mode alone is what keeps the second open from counting.
        m_online = true;
        {
            AppStart::instance().begin();
            HomePageState home;
            await(home.postFrameInit());
        }
        QCOMPARE(openCount(), 1);
        QVERIFY(m_pages.isEmpty());
    }

    void firstImportFinishedReloadsPagesOnce()
    {
        SyncService &sync = SyncService::instance();
        // Set before the page is built, so the banner must come from the state found at
        // construction and not from a change signal.
        sync.setProgress(SyncProgress(true, SyncProgress::kPhaseImporting, 2));
        HomePageState home;
        SchedulePageState schedule;
        GradesPageState grades;
        QSignalSpy diaryReloads(DiaryPage::notifier(), &DiaryPage::reloadRequested);
        QVERIFY(home.importBannerVisible());

        // Progress within the import updates the counts but reloads nothing yet.
        sync.setProgress(SyncProgress(true, SyncProgress::kPhaseImporting, 1, {{"events", 3}}));
        QCOMPARE(home.importedCounts().value("events").toInt(), 3);
        QCOMPARE(diaryReloads.size(), 0);
        // Leaving the importing phase hides the banner and triggers the reload. The next update,
        // from 5 to 6 events in the same phase, must not trigger another, so each counter below
        // stays at 1.
        sync.setProgress(SyncProgress(true, SyncProgress::kPhaseRunning, 0, {{"events", 5}}));
        QVERIFY(!home.importBannerVisible());
        sync.setProgress(SyncProgress(true, SyncProgress::kPhaseRunning, 0, {{"events", 6}}));
        QCOMPARE(diaryReloads.size(), 1);
        QCOMPARE(schedule.refreshCount(), 1);
        QCOMPARE(grades.refreshCount(), 1);
    }

    void notificationRequestOpensDiary()
    {
        HomePageState home;
        home.tapTab(HomePageState::kProfileTab);
        NotificationNavigation::openDiaryDate(QDateTime(QDate(2025, 5, 6), QTime(8, 0)));
        // Checked without waiting: the page reacts to the request within the call. The time of
        // day, 8:00, is kept, unlike for a dated widget link.
        QCOMPARE(home.currentIndex(), HomePageState::kDiaryTab);
        QCOMPARE(DiaryPage::notifier()->requestedDate(), QDateTime(QDate(2025, 5, 6), QTime(8, 0)));
        // The page has to consume the request, or it would remain pending after being served.
        QVERIFY(!NotificationNavigation::notifier()->pending());
    }
};

// Runs with a core application only, so nothing in these tests may need a window; the event loop
// that queued replies and the QTRY checks rely on is still there.
QTEST_GUILESS_MAIN(TestHomePageState)
#include "tst_home_page_state.moc"
