// The gate's start-up decisions against a fresh data folder and the local cloud in memory: which
// page it shows, when it sets up the profiles, counts the start and starts the sync engine, and
// how it answers the school-year rollover.
#include "screen_fixture.h"
#include "home_test_fakes.h"

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "redux/app_flags.h"
#include "redux/app_start.h"
#include "pages/home_page/home_page_wrapper_state.h"
#include "platform/clock/clock.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"
#include "services/firestore/firestore_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/sync/scholastic_year_manager.h"
#include "services/sync/sync_service.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

void addPeriod(const QString &name, const QDateTime &from, const QDateTime &to)
{
    ScholasticPeriod period;
    period.name = name;
    period.from = from;
    period.to = to;
    LocalDatabaseService::instance().insertScholasticPeriod(period);
}

// The gate's rollover check, noting when it has ended.
QCoro::Task<void> checkAndMark(HomePageWrapperState *gate, bool *done)
{
    co_await gate->checkScholasticYear();
    *done = true;
}

} // namespace

class TestHomePageWrapperState : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    std::shared_ptr<LocalCloud> m_cloud;
    QString m_uid;
    int m_syncStarts = 0;

    Preferences &prefs() { return Preferences::instance(); }
    LocalDatabaseService &db() { return LocalDatabaseService::instance(); }

    qint64 accesses()
    {
        const auto user = await(FirestoreService::instance().getUser(m_uid));
        return user ? user->numberOfAccesses : -1;
    }

    // A past school year whose only term ended in June; the clock stands in September.
    void schoolYearOver()
    {
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(2026, 9, 10), QTime(8, 0))));
        prefs().setInt(ScholasticYearManager::kLastYearCheckKey, 2025);
        addPeriod("Old", day(2025, 9, 1), day(2026, 6, 30));
    }

private slots:
    void initTestCase() { L10n::instance()->setLanguage("en"); }

    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        ProfileRegistryService::instance().close();
        db().close();
        db().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(8, 0))));
        m_cloud = quillora::test::installSignedInCloud(&m_uid);
        await(FirestoreService::instance().createUserIfNotExists(m_uid));
        AppFlags::restrictedMode = false;
        AppStart::instance().begin();
        m_syncStarts = 0;
        SyncService::instance().setEngine({[this]() -> QCoro::Task<void> {
                                               ++m_syncStarts;
                                               co_return;
                                           },
            {}});
        // The installed engine has brought the account's periods.
        SyncService::instance().setPeriodsKnown(true);
    }

    void cleanup()
    {
        SyncService::instance().setEngine({});
        SyncService::instance().setPeriodsKnown(false);
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        ProfileRegistryService::instance().close();
        db().close();
        Clock::setInstance(nullptr);
        AppFlags::restrictedMode = false;
    }

    void freshDeviceShowsOnboarding()
    {
        HomePageWrapperState gate;
        QVERIFY(gate.loading());
        await(gate.checkOnboardingAndYear());
        QVERIFY(!gate.loading());
        QVERIFY(!gate.onboardingCompleted());
        QVERIFY(!gate.hasLocalData());
        QVERIFY(ProfileRegistryService::instance().listProfiles().isEmpty());
        QCOMPARE(m_syncStarts, 0);
        QCOMPARE(accesses(), 0);
    }

    void earlierInstallationKeepsItsData()
    {
        addPeriod("Term", day(2025, 9, 1), day(2026, 6, 30));
        HomePageWrapperState gate;
        await(gate.checkOnboardingAndYear());
        QVERIFY(!gate.onboardingCompleted());
        QVERIFY(gate.hasLocalData());
        const auto profiles = ProfileRegistryService::instance().listProfiles();
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.first().id, QString("root"));
        QCOMPARE(AppStore::instance().state().activeProfile->id, QString("root"));
        QCOMPARE(m_syncStarts, 0);
    }

    void onboardedStartCountsAndStartsSync()
    {
        prefs().setBool(OnboardingService::kOnboardingCompletedKey, true);
        HomePageWrapperState gate;
        QSignalSpy changed(&gate, &HomePageWrapperState::changed);
        await(gate.checkOnboardingAndYear());
        QVERIFY(gate.onboardingCompleted());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_syncStarts, 1);
        QTRY_COMPARE(accesses(), 1);
    }

    // A language change builds the gate again within the start: the new one shows the page the
    // start chose at once and checks, counts and starts nothing again; also when the first gate
    // went before its checks ended.
    void gateBuiltAgainWithinTheStart_data()
    {
        QTest::addColumn<bool>("firstGoesEarly");
        QTest::newRow("after the decision") << false;
        QTest::newRow("during the checks") << true;
    }

    void gateBuiltAgainWithinTheStart()
    {
        QFETCH(bool, firstGoesEarly);
        prefs().setBool(OnboardingService::kOnboardingCompletedKey, true);
        auto *first = new HomePageWrapperState;
        first->startAfterFirstFrame();
        if (!firstGoesEarly)
            QTRY_COMPARE(m_syncStarts, 1);
        delete first;
        HomePageWrapperState again;
        again.startAfterFirstFrame();
        QTRY_VERIFY(!again.loading());
        QVERIFY(again.onboardingCompleted());
        QCOMPARE(again.page(), QUrl(HomePageWrapperState::kHomePageUrl));
        QTRY_COMPARE(m_syncStarts, 1);
        QTRY_COMPARE(accesses(), 1);
        QTest::qWait(50);
        QCOMPARE(m_syncStarts, 1);
        QCOMPARE(accesses(), 1);
    }

    // The gate names one page at a time: none while it checks, then the one it chose.
    void onePageAtATime()
    {
        HomePageWrapperState gate;
        QCOMPARE(gate.page(), QUrl());
        addPeriod("Term", day(2025, 9, 1), day(2026, 6, 30));
        await(gate.checkOnboardingAndYear());
        QCOMPARE(gate.page(), QUrl(HomePageWrapperState::kOnboardingUrl));
        QCOMPARE(gate.pageProperties().value("isLegacyMigrated"), QVariant(true));
        gate.finishOnboarding();
        QCOMPARE(gate.page(), QUrl(HomePageWrapperState::kHomePageUrl));
        QVERIFY(gate.pageProperties().isEmpty());
        // A gate built later in the start shows the home page too.
        HomePageWrapperState again;
        QCOMPARE(again.page(), QUrl(HomePageWrapperState::kHomePageUrl));
    }

    // The end of the wizard shows the home page and starts the sync engine at once (not in
    // restricted mode), so the answers and the trial's events reach the account.
    void finishedOnboardingStartsSync_data()
    {
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<int>("starts");
        QTest::newRow("online") << false << 1;
        QTest::newRow("restricted") << true << 0;
    }

    void finishedOnboardingStartsSync()
    {
        QFETCH(bool, restricted);
        QFETCH(int, starts);
        AppFlags::restrictedMode = restricted;
        HomePageWrapperState gate;
        await(gate.checkOnboardingAndYear());
        QVERIFY(!gate.onboardingCompleted());
        gate.finishOnboarding();
        QVERIFY(gate.onboardingCompleted());
        QTRY_COMPARE(m_syncStarts, starts);
        QTest::qWait(20);
        QCOMPARE(m_syncStarts, starts);
    }

    // The cloud record alone can say onboarding is done (a reinstall on the same account).
    void onboardingFlagFromTheCloudRecord()
    {
        auto user = await(FirestoreService::instance().getUser(m_uid));
        user->hasCompletedOnboarding = true;
        await(FirestoreService::instance().updateUser(*user));
        HomePageWrapperState gate;
        await(gate.checkOnboardingAndYear());
        QVERIFY(gate.onboardingCompleted());
    }

    void restrictedModeSkipsCloudButNotRollover()
    {
        AppFlags::restrictedMode = true;
        prefs().setBool(OnboardingService::kOnboardingCompletedKey, true);
        schoolYearOver();
        DialogScript dialogs;
        dialogs.answers << QString("skip");
        HomePageWrapperState gate;
        await(gate.checkOnboardingAndYear());
        QCOMPARE(dialogs.kinds, QStringList{"archiveYear"});
        QCOMPARE(m_syncStarts, 0);
        QTest::qWait(50);
        QCOMPARE(accesses(), 0);
    }

    // Until the engine has brought the account's periods, nothing is asked; then the question is
    // about what the account holds: a new year another device made means no question and no
    // second set of semesters.
    void rolloverWaitsForTheAccountsPeriods_data()
    {
        QTest::addColumn<bool>("newYearFromAnotherDevice");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("the account has the new year") << true << QStringList{};
        QTest::newRow("the account has only the old year") << false << QStringList{"archiveYear"};
    }

    void rolloverWaitsForTheAccountsPeriods()
    {
        QFETCH(bool, newYearFromAnotherDevice);
        QFETCH(QStringList, asked);
        SyncService::instance().setPeriodsKnown(false);
        schoolYearOver();
        DialogScript dialogs;
        dialogs.answers << QString("archive");
        HomePageWrapperState gate;
        bool done = false;
        auto checking = checkAndMark(&gate, &done);
        QTest::qWait(50);
        QVERIFY(!done);
        QVERIFY(dialogs.kinds.isEmpty());

        if (newYearFromAnotherDevice) {
            addPeriod("Primo semestre 2026/2027", day(2026, 9, 1), day(2027, 1, 31));
            addPeriod("Secondo semestre 2026/2027", day(2027, 2, 1), day(2027, 6, 30));
        }
        SyncService::instance().setPeriodsKnown(true);
        QVERIFY(QTest::qWaitFor([&] { return done; }));
        QCOMPARE(dialogs.kinds, asked);
        QCOMPARE(db().getScholasticPeriods(true).size(), 3);
    }

    void rolloverAnswers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("writesFail"); // the periods table refuses every change
        QTest::addColumn<int>("recordedYear"); // 0: nothing recorded
        QTest::addColumn<QStringList>("activePeriods");
        QTest::addColumn<int>("toastCount");
        QTest::newRow("archive") << QVariant("archive") << false << 2026
                                 << QStringList{"First Semester 2026/2027", "Second Semester 2026/2027"} << 1;
        QTest::newRow("skip") << QVariant("skip") << false << 2026 << QStringList{"Old"} << 0;
        QTest::newRow("dismissed") << QVariant() << false << 0 << QStringList{"Old"} << 0;
        // Nothing was archived or created, so the offer must come back.
        QTest::newRow("archive fails") << QVariant("archive") << true << 0 << QStringList{"Old"} << 0;
    }

    void rolloverAnswers()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, writesFail);
        QFETCH(int, recordedYear);
        QFETCH(QStringList, activePeriods);
        QFETCH(int, toastCount);
        schoolYearOver();
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        if (writesFail) {
            for (const char *change : {"UPDATE", "INSERT"})
                sql::exec(db().database(), QStringLiteral("CREATE TEMP TRIGGER refuse_%1 BEFORE %1 ON main.scholastic_periods "
                                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END").arg(change));
        }
        {
            DialogScript dialogs;
            dialogs.answers << answer;
            HomePageWrapperState gate;
            await(gate.checkScholasticYear());
            QCOMPARE(dialogs.kinds, QStringList{"archiveYear"});
        }
        if (writesFail) {
            for (const char *change : {"UPDATE", "INSERT"})
                sql::exec(db().database(), QStringLiteral("DROP TRIGGER temp.refuse_%1").arg(change));
        }
        QCOMPARE(ScholasticYearManager::instance().getLastCheckedYear().value_or(0), recordedYear == 0 ? 2025 : recordedYear);
        QStringList names;
        for (const ScholasticPeriod &period : db().getActiveScholasticPeriods())
            names << period.name;
        names.sort();
        QCOMPARE(names, activePeriods);
        QCOMPARE(toasts.size(), toastCount);

        // Asked again at the next start only when nothing was recorded.
        DialogScript again;
        again.answers << QString("skip");
        HomePageWrapperState next;
        await(next.checkScholasticYear());
        QCOMPARE(again.kinds.size(), recordedYear == 0 ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestHomePageWrapperState)
#include "tst_home_page_wrapper_state.moc"
