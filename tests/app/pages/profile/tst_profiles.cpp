// Several student profiles on one device, without QML: the switch (sync stopped and restarted,
// the database file, the store), adding a profile with its set-up, deleting the active one, the
// set-up gate, a failed switch in the switcher, the gate page's switch after a cloud change, and
// the profile tab's header, counts and sync dialog.
#include "screen_fixture.h"
#include "../home_page/home_test_fakes.h"

#include "classes/subject.h"
#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "redux/app_flags.h"
#include "pages/home_page/home_page_wrapper_state.h"
#include "pages/profile/profile_page.h"
#include "pages/profile/profile_setup_gate.h"
#include "pages/profile/profile_switcher.h"
#include "platform/clock/clock.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/database/database_files.h"
#include "services/database/database_notices.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_setup_service.h"
#include "services/profiles/profile_switch_controller.h"
#include "services/sync/sync_service.h"
#include "test_database.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Mid-month on purpose: the offsets used below, from two days back to five days ahead, stay within
// March, while one month back falls on 10 February.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0));

// Only the date and the done flag vary between the events of these tests. The event is just built
// here; the caller inserts it into whichever database file is active.
EventDiary homework(const QDateTime &date, bool done = false)
{
    EventDiary event;
    event.category = QStringLiteral("homework");
    event.title = QStringLiteral("Exercises");
    event.date = date;
    event.subjectId = QStringLiteral("math");
    event.done = done;
    return event;
}

// Counts the diary rows of a database file that need not be the active one. It opens the file
// under a connection name of its own, so the service's connection is not replaced; the callers
// close the service's database first.
qint64 diaryRowsIn(const QString &fileName)
{
    const QString path = Paths::databasesDir() + QLatin1Char('/') + fileName;
    const QString connection = QStringLiteral("tst_profiles_peek");
    qint64 count = -1;
    {
        QSqlDatabase db = LocalDatabaseService::openDatabaseFile(path, connection);
        count = countRows(db, QStringLiteral("diary"));
        db.close();
    }
    // The inner block has already destroyed the QSqlDatabase handle. Qt wants no handle left when
    // a connection is removed, otherwise it warns that the connection is still in use.
    QSqlDatabase::removeDatabase(connection);
    return count;
}

// The message text is the third argument of ToastHost::shown, hence index 2. Comparing the whole
// list checks both the wording and that no further toast appeared.
QStringList profileToasts(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.at(2).toString();
    return out;
}

} // namespace

// One object runs all the tests, and the services it drives are singletons, so nothing is fresh by
// itself: init() rebuilds the directory, preferences, clock, cloud, sync engine and active
// profile, and cleanup() detaches them. The sync engine is a fake that only writes down its calls
// in m_sync, which lets a test check that a switch stopped and restarted it, or left it alone.
class TestProfiles : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    // Kept besides being the installed backend, so that a test can write to the cloud as another
    // device would, through createAdminDocuments().
    std::shared_ptr<LocalCloud> m_cloud;
    // Filled in by installSignedInCloud(); it makes up the path of the signed-in user's record,
    // "users/" followed by this id.
    QString m_uid;
    QStringList m_sync; // "stop" and "start", in order
    // While true, the fake engine notes "start" and then throws, so a failed start still shows up
    // in m_sync.
    bool m_failStart = false;
    // A copy taken in init(). It does not follow later changes in the registry, so tests read the
    // registry again when they check the stored profile.
    StudentProfile m_root;

    ProfileRegistryService &registry() { return ProfileRegistryService::instance(); }
    LocalDatabaseService &db() { return LocalDatabaseService::instance(); }

    // Adds a profile to the registry without switching to it. The number serves as id and as both
    // times: 1000 gives "p_1000", whose database file is then school_p_1000.db.
    StudentProfile addChild(const QString &name, qint64 id, bool setupComplete)
    {
        StudentProfile child;
        child.id = QStringLiteral("p_%1").arg(id);
        child.name = name;
        child.setupComplete = setupComplete;
        child.createdAt = id;
        child.updatedAt = id;
        registry().upsertProfile(child);
        return child;
    }

    // The profile as it waits in the registry's outbox for the sync engine to send it.
    std::optional<StudentProfile> waitingForTheCloud(const QString &id)
    {
        for (const ProfileRegistryService::PendingChange &change : registry().pendingProfileChanges()) {
            if (change.profileId == id)
                return change.profile;
        }
        // No change is waiting for this id. Callers that use the result directly with -> count on
        // an entry being there.
        return std::nullopt;
    }

private slots:
    // Toasts, default names and level lines are compared as literal English text.
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    // The order matters: the new data directory comes first, then the services are closed so that
    // their next use opens files there, and preferences, clock and cloud are in place before the
    // root profile is created.
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        registry().close();
        db().close();
        // A test may have ended on an added profile's file; the name outlives close(), so it is
        // put back to the main profile's.
        db().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Clock::setInstance(std::make_unique<FakeClock>(kNow));
        m_cloud = quillora::test::installSignedInCloud(&m_uid);
        AppFlags::restrictedMode = false;
        m_sync.clear();
        m_failStart = false;
        // The engine is a pair of callbacks, start and stop. Both append to the same list, so the
        // list shows their order as well as their number.
        SyncService::instance().setEngine({[this]() -> QCoro::Task<void> {
                                               m_sync << QStringLiteral("start");
                                               if (m_failStart)
                                                   throw std::runtime_error("sync down");
                                               // Makes the lambda a coroutine even though it waits
                                               // for nothing. The exception above therefore travels
                                               // in the task and reaches whoever awaits it, not the
                                               // code that merely calls the lambda.
                                               co_return;
                                           },
            [this] { m_sync << QStringLiteral("stop"); }});
        Preferences::instance().setString(QStringLiteral("user_name"), QStringLiteral("Giulia"));
        m_root = ProfileSetupService::instance().ensureRootProfile();
        // The store is not rebuilt between tests and could still hold the profile the previous
        // test switched to.
        AppStore::instance().dispatch(SetActiveProfile(m_root));
    }

    // The engine goes first because its callbacks capture this object. The cloud is likewise
    // uninstalled as backend before the test gives up its own reference.
    void cleanup()
    {
        SyncService::instance().setEngine({});
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        registry().close();
        db().close();
        Clock::setInstance(nullptr);
        AppFlags::restrictedMode = false;
    }

    // The row counts tell the two files apart: one event goes in before the switch and two after
    // it, so a write to the wrong file would change both the 2 and the 1 expected at the end.
    void switchMovesDatabaseAndSync()
    {
        db().insertEvent(homework(kNow));
        // The active profile again: nothing stops or starts.
        await(ProfileSwitchController::instance().switchTo(m_root, AppStore::instance()));
        QVERIFY(m_sync.isEmpty());

        const StudentProfile anna = addChild(QStringLiteral("Anna"), 1000, true);
        await(ProfileSwitchController::instance().switchTo(anna, AppStore::instance()));
        // Exactly one stop followed by one start: the engine is not left running across the change
        // of file, nor restarted twice.
        QCOMPARE(m_sync, (QStringList{"stop", "start"}));
        QCOMPARE(db().activeDbFileName(), QString("school_p_1000.db"));
        // The registry and the store each record the active profile, and a switch has to move
        // both.
        QCOMPARE(*registry().getActiveProfileId(), anna.id);
        QCOMPARE(AppStore::instance().state().activeProfile->id, anna.id);

        // New events land in Anna's file; the main profile's file keeps what it had.
        db().insertEvent(homework(kNow.addDays(1)));
        db().insertEvent(homework(kNow.addDays(2)));
        QCOMPARE(countRows(db().database(), "diary"), 2);
        // The main profile's file is no longer the active one, so it is read through a separate
        // connection after the service has let go of its own.
        db().close();
        QCOMPARE(diaryRowsIn(QStringLiteral("school.db")), 1);
    }

    // The script holds a single answer, which the form takes. The two pages after it find none
    // left, which counts as closing them, and the set-up must still finish with defaults.
    void addingAProfileSetsItUp()
    {
        SheetScript sheets;
        // The colour is a double because that is how a number from QML this large arrives:
        // 0xFFE57373 is 4293227379, beyond a signed 32-bit int. The spaces around the name test
        // the trimming.
        sheets.answers << QVariantMap{{"name", "  Anna "}, {"color", double(0xFFE57373u)}, {"level", "middle"}};
        // The subject page and the period page are both closed without saving.
        QVERIFY(await(showAddProfileFlow(&sheets)));
        QCOMPARE(sheets.opened, (QStringList{"ProfileFormSheet.qml", "SelectSubjectsPage.qml", "ScholasticConfigGatePage.qml"}));

        // A new profile's id is "p_" and the clock's time in milliseconds, which the fake clock
        // makes predictable.
        const QString id = QStringLiteral("p_%1").arg(kNow.toMSecsSinceEpoch());
        const auto anna = registry().getProfile(id);
        QVERIFY(anna);
        QCOMPARE(anna->name, QString("Anna"));
        QCOMPARE(anna->colorValue, qint64(0xFFE57373));
        QCOMPARE(anna->schoolLevel, std::optional<QString>("middle"));
        QVERIFY(anna->setupComplete);
        QCOMPARE(AppStore::instance().state().activeProfile->id, id);
        QVERIFY(QFile::exists(Paths::databasesDir() + "/school_" + id + ".db"));
        // Her own file: the default subjects and, with the period page closed, default periods.
        QCOMPARE(db().activeDbFileName(), "school_" + id + ".db");
        QVERIFY(countRows(db().database(), "subjects") > 0);
        QVERIFY(countRows(db().database(), "scholastic_periods") > 0);
        // The copy waiting to be sent must carry the finished set-up too, not just the state in
        // which the profile was first created.
        QVERIFY(waitingForTheCloud(id)->setupComplete);

        // A cancelled form creates nothing; a blank name is stored empty and shown as "Student".
        SheetScript &more = sheets;
        QVERIFY(!await(showAddProfileFlow(&more)));
        // The main profile and Anna; the cancelled form left no third one.
        QCOMPARE(registry().listProfiles().size(), 2);
        // Ids come from the clock, so at an unchanged time the next profile would get Anna's id.
        // One minute later it gets its own.
        Clock::setInstance(std::make_unique<FakeClock>(kNow.addSecs(60)));
        more.answers << QVariantMap{{"name", "   "}};
        QVERIFY(await(showAddProfileFlow(&more)));
        const QVariantList rows = profile_flows::rows(registry().listProfiles());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.last().toMap().value("name").toString(), QString("Student"));
        // The placeholder belongs to the rows made for display. The registry keeps the empty name,
        // so the word "Student" is not stored as if it had been typed.
        QCOMPARE(registry().listProfiles().last().name, QString(""));
    }

    // The answers are taken in the order the sheets open: the form's map, the picker's rows, then
    // true from the period page.
    void chosenSubjectsReplaceTheDefaults()
    {
        SheetScript sheets;
        SelectSubjectsPageState page;
        QCOMPARE(page.selectedCount(), SelectSubjectsPageState::preselectedIds().size());
        // Replaces the preselected ids altogether, so the expected total is these two plus the
        // custom subject below, three rows.
        page.setSelectedIds({QStringLiteral("math"), QStringLiteral("history")});
        // A subject made in the picker becomes a new row.
        Subject robotics;
        robotics.id = QStringLiteral("custom_1");
        robotics.name = QStringLiteral("Robotics");
        robotics.color = 0xFF00897B;
        page.setSelectedSubjects(page.selectedSubjects() << robotics.toJson());
        sheets.answers << QVariantMap{{"name", "Anna"}} << QVariant(page.selectedRows()) << true;
        QVERIFY(await(showAddProfileFlow(&sheets)));
        // The text is more than a table name: the condition goes into the query as well and leaves
        // out rows marked as deleted.
        QCOMPARE(countRows(db().database(), "subjects WHERE deletedAt IS NULL"), 3);
        QCOMPARE(countRows(db().database(), "subjects WHERE subject = 'Robotics'"), 1);
        // The period page reported a configured year: no default periods are added.
        QCOMPARE(countRows(db().database(), "scholastic_periods"), 0);
    }

    // Runs three attempts on the same page: the main profile, refused outright; Anna with the
    // question answered no; Anna with it answered yes. Only the last may touch the file, the
    // registry and the sync engine.
    void deletingTheActiveProfileGoesBackToTheMainOne()
    {
        const StudentProfile anna = addChild(QStringLiteral("Anna"), 1000, true);
        await(ProfileSwitchController::instance().switchTo(anna, AppStore::instance()));
        db().insertEvent(homework(kNow));
        const QString file = Paths::databasesDir() + "/school_p_1000.db";
        QVERIFY(QFile::exists(file));
        // Forgets the stop and start of the switch to Anna, so that the pair checked later can
        // only come from the deletion.
        m_sync.clear();

        DialogScript dialogs;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        ManageProfilesPageState page;
        page.load();
        // The main profile is refused before any question.
        await(page.deleteProfile(m_root));
        QCOMPARE(profileToasts(toasts), QStringList{"The main profile cannot be deleted."});
        QVERIFY(dialogs.kinds.isEmpty());
        // Cancelled: Anna stays.
        dialogs.answers << false;
        await(page.deleteProfile(anna));
        QVERIFY(QFile::exists(file));

        dialogs.answers << true;
        await(page.deleteProfile(anna));
        // Deleting the active profile includes a full switch back to the main one, so Anna's file
        // is no longer in use once it has to disappear.
        QCOMPARE(m_sync, (QStringList{"stop", "start"}));
        QCOMPARE(db().activeDbFileName(), QString("school.db"));
        QCOMPARE(AppStore::instance().state().activeProfile->id, m_root.id);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(registry().listProfiles().size(), 1);
        QCOMPARE(page.profileList().size(), 1);
        QVERIFY(page.anythingChanged());
        // Deletion leaves a marked record: listProfiles() passes over it, but getProfile() still
        // finds it with its deletion time, and the same mark waits to be sent to the cloud.
        QVERIFY(registry().getProfile(anna.id)->deletedAt);
        QVERIFY(waitingForTheCloud(anna.id)->deletedAt);
    }

    // The setupComplete flag alone does not decide. Anna's is false but her file holds an event,
    // so the gate sets the flag without opening a page; Marco's file has nothing of his own, so
    // the wizard runs.
    void profileWithDataSkipsTheWizard()
    {
        const StudentProfile anna = addChild(QStringLiteral("Anna"), 1000, false);
        await(ProfileSwitchController::instance().switchTo(anna, AppStore::instance()));
        db().insertEvent(homework(kNow));
        // Leaves Anna again, since choosing the profile that is already active would end the
        // switcher without a switch.
        await(ProfileSwitchController::instance().switchTo(m_root, AppStore::instance()));

        SheetScript sheets;
        ProfileSwitcherSheetState switcher;
        QSignalSpy finished(&switcher, &ProfileSwitcherSheetState::finished);
        switcher.load();
        await(switcher.selectProfile(anna));
        QVERIFY(sheets.opened.isEmpty());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(registry().getProfile(anna.id)->setupComplete);

        // Without data the gate runs the wizard; the empty timetable the timetable tab makes
        // when it loads is no data of the student's.
        const StudentProfile marco = addChild(QStringLiteral("Marco"), 2000, false);
        // The controller only switches and does not run the gate, so the flag is still false when
        // the gate is called directly below.
        await(ProfileSwitchController::instance().switchTo(marco, AppStore::instance()));
        Timetable tabDefault;
        tabDefault.title = QStringLiteral("School timetable");
        tabDefault.active = true;
        db().insertTimetable(tabDefault);
        QVERIFY(await(ProfileSetupGate::ensure(&sheets)));
        // The name form is absent because the profile already exists. Both pages are closed
        // unanswered, and the set-up is still marked complete.
        QCOMPARE(sheets.opened, (QStringList{"SelectSubjectsPage.qml", "ScholasticConfigGatePage.qml"}));
        QVERIFY(registry().getProfile(marco.id)->setupComplete);
    }

    // The argument of finished tells whether the profile changed: false for choosing the active
    // one. A failed switch sends no signal at all, so the sheet stays usable for another try.
    void switcherRefusesTheActiveProfileAndRecoversFromAFailedSwitch()
    {
        const StudentProfile anna = addChild(QStringLiteral("Anna"), 1000, true);
        ProfileSwitcherSheetState switcher;
        QSignalSpy finished(&switcher, &ProfileSwitcherSheetState::finished);
        switcher.load();
        QCOMPARE(switcher.profileList().size(), 2);
        await(switcher.selectProfile(m_root));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(m_sync.isEmpty());

        finished.clear();
        m_failStart = true;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        await(switcher.selectProfile(anna));
        QCOMPARE(toasts.size(), 1);
        // A switching flag left on after the failure would keep the sheet busy, so it has to fall
        // back on the error path as well.
        QVERIFY(!switcher.switching());
        QVERIFY(finished.isEmpty());
        // Ready for another choice.
        m_failStart = false;
        await(switcher.selectProfile(anna));
        QCOMPARE(finished.size(), 1);
    }

    // A profile whose file cannot be opened is not switched to: the student is told, and the
    // main profile stays active, its file read and written, the sync engine left running.
    void aProfileThatCannotOpenLeavesThePreviousOneActive_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to a folder that is not there") << "link";
        QTest::newRow("a file of a newer version") << "newer";
        QTest::newRow("an id too long for a file name") << "long id";
    }

    // Each case makes the file impossible to open for a different reason, while everything checked
    // afterwards is the same: one toast, and no trace of the attempt in the store, the registry,
    // the database service or the sync engine.
    void aProfileThatCannotOpenLeavesThePreviousOneActive()
    {
        QFETCH(QString, kind);
        db().insertEvent(homework(kNow));
        StudentProfile anna = addChild(QStringLiteral("Anna"), 1000, true);
        const QString file = Paths::databasesDir() + "/school_p_1000.db";
        if (kind == QLatin1String("link")) {
            // The link itself exists but points into a folder that does not. SQLite creates a
            // missing file, not a missing folder, so opening fails.
            QVERIFY(QFile::link(m_dir->path() + "/missing/school.db", file));
        } else if (kind == QLatin1String("newer")) {
            QSqlDatabase newer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_profiles_newer"));
            newer.setDatabaseName(file);
            QVERIFY(newer.open());
            // SQLite keeps user_version in the file's header. Writing it also brings the file into
            // being, with a version the app does not know.
            QSqlQuery(newer).exec(QStringLiteral("PRAGMA user_version = 99"));
            newer.close();
            // Drops the last handle to the connection, which has to happen before the connection
            // is removed.
            newer = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("tst_profiles_newer"));
        } else {
            // Changes the local copy only. With 300 digits the file name exceeds the 255 bytes
            // that common file systems allow.
            anna.id = "p_" + QString(300, QLatin1Char('1'));
        }
        int reloads = 0;
        // Counts requests to reload the visible pages. The callback refers to a local variable, so
        // it is taken out again right after the attempt.
        ProfileSwitchController::setVisiblePagesReload([&reloads] { ++reloads; });
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        ProfileSwitcherSheetState switcher;
        QSignalSpy finished(&switcher, &ProfileSwitcherSheetState::finished);
        switcher.load();

        await(switcher.selectProfile(anna));
        ProfileSwitchController::setVisiblePagesReload({});
        QCOMPARE(profileToasts(toasts), QStringList{"We couldn't open this profile. You're still on the current profile."});
        QVERIFY(finished.isEmpty());
        QVERIFY(!switcher.switching());
        // An empty list means that the failure is noticed before the engine is stopped, so there
        // is nothing to restart.
        QVERIFY(m_sync.isEmpty());
        QCOMPARE(reloads, 0);
        QCOMPARE(AppStore::instance().state().activeProfile->id, m_root.id);
        QCOMPARE(*registry().getActiveProfileId(), m_root.id);
        QCOMPARE(db().activeDbFileName(), QString("school.db"));
        QCOMPARE(countRows(db().database(), "diary"), 1);
        // Reading alone would not prove that the old connection still works, so a second event is
        // written and then counted in the file itself.
        db().insertEvent(homework(kNow.addDays(1)));
        db().close();
        QCOMPARE(diaryRowsIn(QStringLiteral("school.db")), 2);
        if (kind == QLatin1String("newer")) {
            // Left as the newer version wrote it; the notice about it is not this test's.
            QCOMPARE(database_files::readHeader(file).userVersion, 99);
            // Takes the notice out of the shared object, so that it does not linger into a later
            // test.
            DatabaseNotices::instance().take();
        }
    }

    // Here the registry changes first and the switch has to follow, the reverse of a choice made
    // in the switcher. The gate object has to exist beforehand, as it is what reacts to the
    // notification.
    void gatePageFollowsACloudSwitch()
    {
        const StudentProfile anna = addChild(QStringLiteral("Anna"), 1000, true);
        HomePageWrapperState gate;
        registry().setActiveProfileId(anna.id); // as the cloud's registry apply would
        SyncService::instance().notifyProfileRegistryChanged();
        // The notification only sets the switch going, so the test lets the event loop run until
        // the file has changed.
        QTRY_COMPARE(db().activeDbFileName(), QString("school_p_1000.db"));
        QCOMPARE(AppStore::instance().state().activeProfile->id, anna.id);
        QCOMPARE(m_sync, (QStringList{"stop", "start"}));

        // A profile whose file cannot be opened: refused with a message, Anna stays active.
        const StudentProfile marco = addChild(QStringLiteral("Marco"), 2000, true);
        QVERIFY(QFile::link(m_dir->path() + "/missing/school.db", Paths::databasesDir() + "/school_p_2000.db"));
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        registry().setActiveProfileId(marco.id);
        SyncService::instance().notifyProfileRegistryChanged();
        QTRY_COMPARE(profileToasts(toasts), QStringList{"We couldn't open this profile. You're still on the current profile."});
        QCOMPARE(db().activeDbFileName(), QString("school_p_1000.db"));
        QCOMPARE(AppStore::instance().state().activeProfile->id, anna.id);
        // The registry already named Marco when the switch was refused, so it has to be set back
        // to Anna.
        QCOMPARE(*registry().getActiveProfileId(), anna.id);
        // Still the pair from the first switch: the refused one neither stopped nor started the
        // engine.
        QCOMPARE(m_sync, (QStringList{"stop", "start"}));
    }

    // Pending are 10, 11 and 12 March, completed are 8 and 15 March. The event of 10 February is
    // not done either, so counting it would show 4 pending instead of 3.
    void profileTabShowsTheMonth()
    {
        for (int i = 0; i < 3; ++i)
            db().insertEvent(homework(kNow.addDays(i)));
        db().insertEvent(homework(kNow.addDays(-2), true));
        db().insertEvent(homework(kNow.addDays(5), true));
        db().insertEvent(homework(kNow.addMonths(-1))); // last month
        ProfilePageState page;
        await(page.loadProfile());
        page.loadStats();
        QCOMPARE(page.pending(), 3);
        QCOMPARE(page.completed(), 2);
        QVERIFY(!page.loadingStats());
    }

    // The rows go down the order in which a name is looked for: the profile's own, then the
    // student name in the preferences, then "Student". The unknown level "wizard" reads as high
    // school, and the class "3B" is shown for the main profile but not for an added one.
    void profileHeader_data()
    {
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("root");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("profile name") << " Giulia " << "" << "university" << true << "Giulia" << "University  ·  3B";
        QTest::newRow("student name") << "" << " Bea " << "" << true << "Bea" << "High school  ·  3B";
        QTest::newRow("neither") << "" << "" << "wizard" << true << "Student" << "High school  ·  3B";
        QTest::newRow("added profile, no class") << "Anna" << "" << "middle" << false << "Anna" << "Middle school";
    }

    void profileHeader()
    {
        QFETCH(QString, profileName);
        QFETCH(QString, userName);
        QFETCH(QString, level);
        QFETCH(bool, root);
        QFETCH(QString, name);
        QFETCH(QString, line);
        AppFlags::restrictedMode = true; // the student's name from this device only
        Preferences &prefs = Preferences::instance();
        prefs.setString(ProfilePageState::kUserNameKey, userName);
        prefs.setString(ProfilePageState::kSchoolClassKey, QStringLiteral("3B"));
        StudentProfile profile = root ? m_root : addChild(QStringLiteral("x"), 1000, true);
        profile.name = profileName;
        profile.schoolLevel = level;
        registry().upsertProfile(profile);
        // Only the registry is told, without a switch, so the store still holds the main profile
        // while the header is expected to show the registry's active one.
        registry().setActiveProfileId(profile.id);
        ProfilePageState page;
        await(page.loadProfile());
        QCOMPARE(page.displayName(), name);
        QCOMPARE(page.initial(), name.left(1));
        QCOMPARE(page.levelLine(), line);
    }

    // Three outcomes must stay apart: an invalid QVariant for a dismissed dialog does nothing,
    // false opens the account page, and true starts the sync. Treating a dismissal as false would
    // open the page unasked.
    void syncDialogAnswers()
    {
        DialogScript dialogs;
        int accountPages = 0;
        // Stands in for the account page and counts its openings. It refers to a local variable,
        // so the last line of the test removes it.
        ProfilePageState::setAccountSyncPage([&accountPages](QPointer<QObject>) -> QCoro::Task<void> {
            ++accountPages;
            co_return;
        });
        ProfilePageState page;
        dialogs.answers << QVariant(); // dismissed
        await(page.showSyncDialog());
        QCOMPARE(accountPages, 0);
        QVERIFY(m_sync.isEmpty());
        dialogs.answers << false; // the other button
        await(page.showSyncDialog());
        QCOMPARE(accountPages, 1);
        dialogs.answers << true;
        await(page.showSyncDialog());
        // A single start without a stop: syncing from the dialog is no profile switch.
        QCOMPARE(m_sync, QStringList{"start"});
        // Restricted: information only, whatever the answer.
        AppFlags::restrictedMode = true;
        dialogs.answers << true;
        await(page.showSyncDialog());
        QCOMPARE(m_sync, QStringList{"start"});
        QCOMPARE(accountPages, 1);
        ProfilePageState::setAccountSyncPage({});
    }

    // An unknown level falls back to "high_school" as soon as it is set. The name is checked when
    // saving, and a blank one must hold back the other fields too.
    void editSheetNeedsAName()
    {
        EditProfileSheetState sheet;
        sheet.setLevel(QStringLiteral("wizard"));
        QCOMPARE(sheet.level(), QString("high_school"));
        sheet.setName(QStringLiteral("   "));
        sheet.setSchoolClass(QStringLiteral("4C"));
        QVERIFY(!await(sheet.saveProfile()));
        QVERIFY(sheet.nameError());
        // The class was valid, but the refused save must not have stored it.
        QCOMPARE(Preferences::instance().getString(ProfilePageState::kSchoolClassKey), QString());
        sheet.setName(QStringLiteral(" Giulia R. "));
        sheet.setSchoolClass(QStringLiteral(" 4C "));
        QVERIFY(await(sheet.saveProfile()));
        QCOMPARE(Preferences::instance().getString(ProfilePageState::kUserNameKey), QString("Giulia R."));
        QCOMPARE(Preferences::instance().getString(ProfilePageState::kSchoolClassKey), QString("4C"));
        QCOMPARE(Preferences::instance().getString(ProfilePageState::kSchoolLevelKey), QString("high_school"));
    }

    // The profile forms send what the student changed, not the values they opened with: a change
    // another device made meanwhile (stored here, or in the cloud's user record) stays.
    void editsKeepWhatChangedElsewhere()
    {
        // The updatedAt values put the steps in order: opened at ...000, recoloured elsewhere at
        // ...001, renamed here at ...002. The edited copy still carries the old colour, so storing
        // it whole would undo the other device's change even though it is the newest.
        const StudentProfile opened = addChild(QStringLiteral("Anna"), 1765000000000, true);
        registry().upsertProfile(opened.copyWith({.colorValue = 0xFFE53935, .updatedAt = 1765000000001}));
        const StudentProfile edited = opened.copyWith({.name = QStringLiteral("Annina"), .updatedAt = 1765000000002});
        const StudentProfile stored = await(profile_flows::storeProfileChanges(opened, edited));
        // The same result has to show in three places: the returned profile, the registry and the
        // copy waiting to be sent.
        for (const std::optional<StudentProfile> &p : {std::optional(stored), registry().getProfile(opened.id), waitingForTheCloud(opened.id)}) {
            QVERIFY(p);
            QCOMPARE(p->name, QString("Annina"));
            QCOMPARE(p->colorValue, qint64(0xFFE53935));
        }

        // The root profile's sheet opened on "high_school"; another device set "university".
        auto admin = m_cloud->createAdminDocuments();
        const QString user = QStringLiteral("users/") + m_uid;
        const QVariantMap elsewhere{{QStringLiteral("schoolLevel"), QStringLiteral("university")}};
        // Written straight to the cloud, past this device, so the sheet opened below still starts
        // from the outdated level.
        await(admin->setMerge(user, elsewhere));
        EditProfileSheetState sheet;
        sheet.open(QStringLiteral("Giulia"), QStringLiteral("high_school"), QString());
        sheet.setName(QStringLiteral("Giulia R."));
        QVERIFY(await(sheet.saveProfile()));
        const QVariantMap record = await(admin->get(user)).data;
        QCOMPARE(record.value("userName").toString(), QString("Giulia R."));
        // The student left the level alone, so the save must send the name without the
        // "high_school" the sheet was showing.
        QCOMPARE(record.value("schoolLevel").toString(), QString("university"));
    }

    // The root profile's sheet takes the profile as it opens: a name another device gives the
    // profile while the sheet is open is not taken for the student's change.
    void theRootSheetKeepsANameSetElsewhereWhileOpen()
    {
        AppFlags::restrictedMode = true; // the name and level from this device only
        // Empties the outbox, so that no change of this device is still waiting when the other
        // device's rename is merged below.
        for (const ProfileRegistryService::PendingChange &change : registry().pendingProfileChanges())
            registry().markProfileChangeSent(change.profileId, change.upTo);
        ProfilePageState page;
        await(page.loadProfile());
        SheetScript sheets;
        sheets.answers << true;
        // Runs at the moment the sheet is requested, after the page has taken its starting values
        // and before the scripted answer counts as a save. That is the gap in which a rename from
        // elsewhere could be mistaken for an edit.
        connect(SheetHost::instance(), &SheetHost::requested, &sheets, [this] {
            // While the sheet is open: another device's rename arrives, and the student changes
            // only the school level.
            QVERIFY(registry().mergeRemoteProfiles({m_root.copyWith({.name = QStringLiteral("Giulia B.")})}));
            Preferences::instance().setString(ProfilePageState::kSchoolLevelKey, QStringLiteral("university"));
        });
        page.editPressed();
        // editPressed() returns nothing to await, so the new level is polled for. Its arrival
        // shows that the save went through, which keeps the check of the name from passing too
        // early.
        QTRY_COMPARE(registry().getProfile(m_root.id)->schoolLevel, std::optional<QString>(QStringLiteral("university")));
        QCOMPARE(registry().getProfile(m_root.id)->name, QStringLiteral("Giulia B."));
        QCOMPARE(sheets.opened, QStringList{"EditProfileBottomSheet.qml"});
    }
};

// Runs on a QCoreApplication without a window system. The event loop it provides is enough for the
// tasks and signals here, since the page states are used without their QML.
QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
