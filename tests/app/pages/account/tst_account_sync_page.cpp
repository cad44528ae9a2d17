// The account page without QML, against the local cloud in memory and the real sync engine: the
// checks before anything is touched, the error texts, linking (the uid and the data stay), signing
// in with replacement (only after a successful sign-in, every profile of the device replaced by
// the account's data, nothing of the guest uploaded into the account), the reset mail and
// signing out.
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "main/service_wiring.h"
#include "pages/account/account_sync_page.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_reset.h"
#include "services/onboarding/onboarding_service.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/profiles/account_replacement.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_setup_service.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_service.h"
#include "sync_devices.h"
#include "test_database.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// All in lower case without blanks, the form in which the cloud is expected to hold it. Tests that
// type it with blanks or capitals compare against this.
const QString kEmail = QStringLiteral("ana@example.com");
const QString kPassword = QStringLiteral("s3cret-pass");

// The members follow the argument order of ToastHost::shown, which toastsOf relies on when it
// reads the arguments by position.
struct Toast {
    int kind;
    QString title;
    QString message;
};

// Reads the whole spy anew on each call, so the result covers every toast since the spy was
// created. A size of 1 thus means that no second toast appeared at any step in between.
QList<Toast> toastsOf(const QSignalSpy &spy)
{
    QList<Toast> out;
    for (const auto &args : spy)
        out << Toast{args.at(0).toInt(), args.at(1).toString(), args.at(2).toString()};
    return out;
}

// Sorted by title, so the result can be compared directly with a list, whatever the insertion
// order was.
QStringList titlesIn(const QSqlDatabase &db)
{
    QStringList titles;
    for (const QVariantMap &row : sql::select(db, QStringLiteral("SELECT title FROM diary ORDER BY title")))
        titles << row.value(QStringLiteral("title")).toString();
    return titles;
}

// The date lies two days after the fake time that init() sets, so the entry is upcoming homework.
EventDiary homework(const QString &title)
{
    EventDiary e;
    e.category = QStringLiteral("homework");
    e.title = title;
    e.date = QDateTime(QDate(2026, 10, 14), QTime(9, 0));
    return e;
}

// Creates the missing parent folders first, because opening a file for writing does not create
// them. A failed QVERIFY leaves only this helper; the calling function goes on.
void touchFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Sync state is stored under keys that contain the account's uid. Searching for the uid therefore
// shows whether any state of that account is left, without knowing the single key names.
QStringList keysMentioning(const QString &text)
{
    QStringList out;
    for (const QString &key : Preferences::instance().keys()) {
        if (key.contains(text))
            out << key;
    }
    return out;
}

} // namespace

class TestAccountSyncPage : public QObject {
    Q_OBJECT

    std::shared_ptr<LocalCloud> m_cloud;
    // Made anew in init() for each test, so no test sees the databases or files of an earlier one.
    std::unique_ptr<TestDatabase> m_fixture;
    AuthService &auth = AuthService::instance();

    // Sets the faults of the default cloud app only; any other app keeps working. Passing a
    // default-constructed CloudFaults ends the faults.
    void setDefaultFaults(const CloudFaults &faults) { LocalCloudApp::from(Cloud::app())->setFaults(faults); }

    // Gives an empty text when nobody is signed in, so tests can compare uids without checking for
    // a user first.
    QString uid() const
    {
        const auto user = AuthService::instance().currentUser();
        return user ? user->uid : QString();
    }

    // Has a lasting effect: the shared store stays switched to the root profile's file after the
    // call, and later inserts go there.
    QSqlDatabase rootDb() const
    {
        LocalDatabaseService &store = LocalDatabaseService::instance();
        store.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        return store.database();
    }

    QString databaseFile(const QString &name) const { return QDir(Paths::databasesDir()).filePath(name); }
    // The segment is "root" for the root profile and the profile id for any other, such as "p_1".
    QString attachmentDir(const QString &segment) const
    {
        return QDir(Paths::documentsDir()).filePath(QStringLiteral("attachments/") + segment);
    }

    // The e-mail account, made on another device that has uploaded its own homework and profile.
    QString makeAccountWithData()
    {
        // A second app has its own session, so everything here happens without signing this device
        // in or out.
        CloudApp &other = Cloud::initializeApp(QStringLiteral("other_device"));
        // Starts anonymous and is then linked, so the uid read here stays valid for the e-mail
        // account and can be returned at the end.
        const QString accountUid = await(other.auth().signInAnonymously()).uid;
        await(other.auth().linkWithEmailAndPassword(kEmail, kPassword));
        {
            // The inner scope ends the simulated device before its cloud app is deleted below,
            // since the device works with that app.
            SimDevice device(other, QStringLiteral("b_"));
            LocalDatabaseService &store = device.use();
            store.initializeDefaultScholasticPeriodsIfNeeded();
            store.insertEvent(homework(QStringLiteral("Account homework")));
            // qFatal is used because the QVERIFY macros return without a value and cannot stand in
            // a function that returns a QString.
            if (!device.startAndSettle())
                qFatal("the other device's start did not end");
            // Its profile goes up with the first flush.
            await(device.engine().tick());
            device.engine().stop();
            device.dropEngine();
        }
        Cloud::deleteApp(QStringLiteral("other_device"));
        // The simulated device worked through the same store singleton, so the store must be
        // pointed back to this device's root file before the test goes on.
        LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        return accountUid;
    }

    // This device as a guest: the root profile and a second profile, each with homework and an
    // attachment folder, synced to its anonymous account.
    QString makeGuestDevice()
    {
        // The session comes first: the uploads further down go to this uid, and their completion
        // is recorded under it.
        const QString guestUid = await(auth.signInAnonymously())->uid;
        ProfileSetupService::instance().ensureRootProfile();
        LocalDatabaseService &store = LocalDatabaseService::instance();
        store.insertEvent(homework(QStringLiteral("Guest homework")));
        StudentProfile sibling;
        sibling.id = QStringLiteral("p_1");
        sibling.name = QStringLiteral("Luca");
        sibling.setupComplete = true;
        sibling.createdAt = sibling.updatedAt = 1;
        ProfileRegistryService::instance().upsertProfile(sibling);
        // The store writes to whichever file is active. Without this switch the second homework
        // would land in the root database, and without the switch back the later steps would run
        // on the sibling's file.
        store.setActiveDbFile(sibling.dbFileName());
        store.insertEvent(homework(QStringLiteral("Sibling homework")));
        store.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        touchFile(attachmentDir(QStringLiteral("root")) + QStringLiteral("/e1/photo.jpg"));
        touchFile(attachmentDir(QStringLiteral("p_1")) + QStringLiteral("/e2/photo.jpg"));
        // Started only after both profiles, their homework and their files exist, so the first
        // full upload covers all of it.
        await(SyncService::instance().start());
        // The rest of the start (both profiles' full uploads) goes on in the background.
        const auto uploaded = [&guestUid](const char *scope) {
            // The engine sets one flag for each account and scope once the full upload of that
            // scope is through. Both "root" and "p_1" must be set before the guest counts as
            // synced.
            return Preferences::instance().getBool(SyncEngine::bootstrapKey(guestUid, QString::fromLatin1(scope)));
        };
        // Without this wait, a later check that nothing of the guest reached the account would
        // prove little, as the guest's data might never have left the device.
        if (!waitUntil([&] { return uploaded("root") && uploaded("p_1"); }, 20000))
            qFatal("the guest's data did not go up");
        return guestUid;
    }

    // Reads the cloud through admin access, independent of who is signed in. Events of the root
    // profile lie directly under the user, those of other profiles under
    // users/<uid>/profiles/<id>/events, so both places are collected.
    QStringList cloudTitles(const QString &accountUid)
    {
        auto admin = m_cloud->createAdminDocuments();
        QStringList titles;
        for (const auto &doc : await(admin->query(CloudQuery(QStringLiteral("users/") + accountUid + QStringLiteral("/events")))).documents)
            titles << doc.data.value(QStringLiteral("title")).toString();
        for (const auto &profile : await(admin->query(CloudQuery(QStringLiteral("users/") + accountUid + QStringLiteral("/profiles")))).documents) {
            const QString path = QStringLiteral("users/") + accountUid + QStringLiteral("/profiles/") + profile.id + QStringLiteral("/events");
            for (const auto &doc : await(admin->query(CloudQuery(path))).documents)
                titles << doc.data.value(QStringLiteral("title")).toString();
        }
        // The titles come from several queries, so they are sorted to make the comparison with a
        // fixed list reliable.
        titles.sort();
        return titles;
    }

    // Finds profiles even when they have no events, which cloudTitles cannot show.
    QStringList cloudProfileIds(const QString &accountUid)
    {
        auto admin = m_cloud->createAdminDocuments();
        QStringList ids;
        for (const auto &doc : await(admin->query(CloudQuery(QStringLiteral("users/") + accountUid + QStringLiteral("/profiles")))).documents)
            ids << doc.id;
        ids.sort();
        return ids;
    }

private slots:
    // Runs once for the whole class, so the engine installed here is shared by all tests. A test
    // that swaps it has to put it back.
    void initTestCase()
    {
        LocalNotifications::setInstance(std::make_unique<FakeLocalNotifications>());
        installSyncEngine();
        // The database reset does not know about attachments by itself: this hook removes the
        // folder of the profile that is active at that moment.
        LocalDatabaseReset::setHooks([] { AttachmentStorageService::instance().deleteActiveProfileDir(); }, {});
    }

    void init()
    {
        L10n::instance()->setLanguage(QStringLiteral("en"));
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        m_fixture = std::make_unique<TestDatabase>(QDateTime(QDate(2026, 10, 12), QTime(10, 0)));
        // Closes a registry that may still be open on the previous test's file, so the next use
        // opens the one in the new fixture.
        ProfileRegistryService::instance().close();
        LocalCloudOptions options;
        // Fewer rounds make hashing a password cheap, and most tests here create or check at least
        // one.
        options.passwordHashRounds = 1000;
        options.pollInterval = std::chrono::milliseconds(20);
        m_cloud = LocalCloud::open(options);
        // Installed last, when the preferences and the databases are already fresh.
        Cloud::setBackend(m_cloud);
    }

    // The order matters: sync stops first, its listeners get time to finish, and only then do the
    // cloud and finally the databases go away. Otherwise a late callback could reach a backend or
    // a database that no longer exists.
    void cleanup()
    {
        SyncService::instance().stop();
        letListenersCatchUp(50);
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        ProfileRegistryService::instance().close();
        m_fixture.reset();
    }

    void missingFieldsStopBeforeAnyCall_data()
    {
        QTest::addColumn<int>("action"); // 0 link, 1 sign in, 2 reset mail
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("warning");
        QTest::newRow("link, empty password") << 0 << kEmail << "" << "Enter email and password.";
        // A field of blanks counts as empty, for the e-mail just as for the password.
        QTest::newRow("link, blank e-mail") << 0 << "   " << kPassword << "Enter email and password.";
        QTest::newRow("sign in, empty password") << 1 << kEmail << "" << "Enter email and password.";
        QTest::newRow("reset mail, blank e-mail") << 2 << "  " << "" << "Enter your email first.";
    }

    void missingFieldsStopBeforeAnyCall()
    {
        QFETCH(int, action);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, warning);
        const QString before = await(auth.signInAnonymously())->uid;
        AccountSyncPageState page;
        // Given no answers, because no question may appear; the recorded kinds must stay empty.
        DialogScript dialogs;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        page.setEmail(email);
        page.setPassword(password);
        if (action == 0)
            await(page.linkAnonymousAccount());
        else if (action == 1)
            await(page.signInExistingAccountRemoteWins());
        else
            await(page.sendPasswordReset());
        // Exactly one toast is expected, a warning and not an error, as nothing was attempted.
        const QList<Toast> shown = toastsOf(toasts);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, int(ToastHost::Warning));
        QCOMPARE(shown.first().message, warning);
        QVERIFY(dialogs.kinds.isEmpty());
        QCOMPARE(uid(), before);
        QVERIFY(auth.currentUser()->isAnonymous);
        QVERIFY(m_cloud->sentMails().isEmpty());
        QVERIFY(!page.busy());
    }

    // The error table, reached through linking with the cloud answering each code.
    void authErrorsBecomeTheirMessages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cloudMessage");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user-not-found") << "user-not-found" << "x" << "Account not found. Check the email.";
        QTest::newRow("wrong-password") << "wrong-password" << "x" << "Wrong email or password.";
        QTest::newRow("invalid-credential") << "invalid-credential" << "x" << "Wrong email or password.";
        QTest::newRow("too-many-requests") << "too-many-requests" << "x" << "Too many attempts. Try again later.";
        QTest::newRow("network-request-failed") << "network-request-failed" << "x" << "No connection. Please try again.";
        QTest::newRow("credential-already-in-use") << "credential-already-in-use" << "x"
                                                    << "This email is already associated with another account. Use a different email or sign in with that account.";
        QTest::newRow("invalid-email") << "invalid-email" << "x" << "Invalid email.";
        QTest::newRow("weak-password") << "weak-password" << "x" << "Password too weak (minimum 6 characters).";
        QTest::newRow("requires-recent-login") << "requires-recent-login" << "x" << "Sensitive operation: sign in again and try again.";
        // A code outside the table shows the cloud's own message. The rows above pass "x" as that
        // message, so showing it there would fail the test.
        QTest::newRow("other code with a message") << "operation-not-allowed" << "Not allowed here." << "Not allowed here.";
        // No fault: the e-mail really belongs to another account.
        QTest::newRow("e-mail of another account") << "" << "" << "This email is already associated with another account. Use a different email or sign in with that account.";
    }

    void authErrorsBecomeTheirMessages()
    {
        QFETCH(QString, code);
        QFETCH(QString, cloudMessage);
        QFETCH(QString, shown);
        // An empty code marks the row without a simulated fault: the account is really created, so
        // the refusal comes from the cloud's own check.
        if (code.isEmpty())
            makeAccountWithData();
        const QString before = await(auth.signInAnonymously())->uid;
        // The fault is set only after the anonymous sign-in, which uses the same service and would
        // otherwise fail too.
        if (!code.isEmpty()) {
            CloudFaults faults;
            faults.failCode = code;
            faults.failMessage = cloudMessage;
            faults.services = CloudService::Auth;
            setDefaultFaults(faults);
        }
        AccountSyncPageState page;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        page.setEmail(kEmail);
        // Differs from the password of the existing account, so linking cannot succeed by matching
        // it.
        page.setPassword(QStringLiteral("another-pass"));
        await(page.linkAnonymousAccount());
        const QList<Toast> out = toastsOf(toasts);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().kind, int(ToastHost::Error));
        QCOMPARE(out.first().message, shown);
        setDefaultFaults(CloudFaults());
        // A failed link leaves the guest as it was: same uid, still anonymous, and the page is
        // free for another try.
        QCOMPARE(uid(), before);
        QVERIFY(auth.currentUser()->isAnonymous);
        QVERIFY(page.anonymous());
        QVERIFY(!page.busy());
    }

    void linkKeepsTheUidAndTheRecords()
    {
        const QString guestUid = await(auth.signInAnonymously())->uid;
        ProfileSetupService::instance().ensureRootProfile();
        LocalDatabaseService::instance().insertEvent(homework(QStringLiteral("Guest homework")));
        AccountSyncPageState page;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        QSignalSpy userChanged(&page, &AccountSyncPageState::userChanged);
        // Blanks around the address are typed on purpose; the account must end up with the bare
        // address.
        page.setEmail(QStringLiteral("  ") + kEmail + QStringLiteral(" "));
        page.setPassword(kPassword);
        await(page.linkAnonymousAccount());

        QCOMPARE(uid(), guestUid);
        QCOMPARE(auth.currentUser()->email, kEmail);
        QVERIFY(!auth.currentUser()->isAnonymous);
        // The page follows the account by itself: the e-mail user and the session card now.
        QVERIFY(userChanged.size() >= 1);
        QVERIFY(!page.anonymous());
        QCOMPARE(page.typeLine(), QStringLiteral("Type: Email"));
        QCOMPARE(page.emailLine(), QStringLiteral("Email: ") + kEmail);
        QCOMPARE(page.uidLine(), QStringLiteral("UID: ") + guestUid);
        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().title, QStringLiteral("Account linked"));
        QCOMPARE(toastsOf(toasts).first().message, QStringLiteral("Great: now you can sync across devices."));
        // The busy state must end on success as well, or the page would refuse every later
        // operation.
        QVERIFY(!page.busy());
        // The data stays on the device and the engine, started by the link, uploads it.
        QCOMPARE(titlesIn(rootDb()), QStringList{"Guest homework"});
        // The progress may already say running or may arrive a little later through the event
        // loop, so both cases are accepted.
        QVERIFY(SyncService::instance().progress().running() || waitUntil([] { return SyncService::instance().progress().running(); }, 2000));
        // Checked under the old uid: linking keeps the account, so the homework appears there and
        // not under a new one.
        QVERIFY(waitUntil([&] { return cloudTitles(guestUid) == QStringList{"Guest homework"}; }));
    }

    // The link is done once the account accepted it: a sync start that fails afterwards is logged
    // and retried by the next start, and the page says the account is linked.
    void linkStaysASuccessWhenSyncCannotStart()
    {
        await(auth.signInAnonymously());
        // The co_return is never reached, but it makes the lambda a coroutine. The exception is
        // then kept in the task and appears when the task is awaited, as with a real start that
        // fails.
        SyncService::instance().setEngine({[]() -> QCoro::Task<void> {
                                               throw std::runtime_error("sync down");
                                               co_return;
                                           },
            [] {}});
        AccountSyncPageState page;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        page.setEmail(kEmail);
        page.setPassword(kPassword);
        await(page.linkAnonymousAccount());
        // The real engine goes back in before the first check, because a failing check leaves the
        // test at once. initTestCase runs only once, so the later tests would otherwise keep the
        // failing engine.
        installSyncEngine();
        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().kind, int(ToastHost::Success));
        QCOMPARE(toastsOf(toasts).first().title, QStringLiteral("Account linked"));
        QVERIFY(!auth.currentUser()->isAnonymous);
        QVERIFY(!page.busy());
    }

    void wrongPasswordChangesNothingAndAsksNothing()
    {
        makeAccountWithData();
        const QString guestUid = makeGuestDevice();
        AccountSyncPageState page;
        page.setInitialMode(int(AccountSyncInitialMode::login));
        // No answer is prepared: the password is checked before the question, so with a wrong one
        // the user is never asked to give up local data.
        DialogScript dialogs;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        page.setEmail(kEmail);
        page.setPassword(QStringLiteral("not-the-password"));
        await(page.signInExistingAccountRemoteWins());

        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().message, QStringLiteral("Wrong email or password."));
        QVERIFY(dialogs.kinds.isEmpty());
        QCOMPARE(uid(), guestUid);
        QVERIFY(auth.currentUser()->isAnonymous);
        QCOMPARE(titlesIn(rootDb()), QStringList{"Guest homework"});
        // The second profile's database must survive too, not only the root profile's records.
        QVERIFY(QFile::exists(databaseFile(QStringLiteral("school_p_1.db"))));
        QVERIFY(!page.busy());
    }

    // The check passes on its separate connection, then the sign-in itself finds no connection:
    // the device keeps its data, its profiles, its session and its sync.
    void offlineSignInKeepsDataAndUid()
    {
        const QString accountUid = makeAccountWithData();
        const QString guestUid = makeGuestDevice();
        // Remembered before the attempt, to show afterwards that exactly the same sync keys are
        // still there.
        const QStringList guestKeys = keysMentioning(guestUid);
        QVERIFY(!guestKeys.isEmpty());
        AccountSyncPageState page;
        DialogScript dialogs;
        dialogs.answers = {true};
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        CloudFaults offline;
        offline.offline = true;
        // Limited to sign-in calls on the default app. Documents stay reachable, so the sync of
        // the guest can go on.
        offline.services = CloudService::Auth;
        setDefaultFaults(offline);
        page.setEmail(kEmail);
        page.setPassword(kPassword);
        await(page.signInExistingAccountRemoteWins());
        setDefaultFaults(CloudFaults());

        // The question was asked, which shows that the password check had passed and the failure
        // came only with the actual sign-in.
        QCOMPARE(dialogs.kinds, QStringList{"confirm"});
        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().kind, int(ToastHost::Error));
        QCOMPARE(toastsOf(toasts).first().message, QStringLiteral("No connection. Please try again."));
        QCOMPARE(uid(), guestUid);
        QCOMPARE(titlesIn(rootDb()), QStringList{"Guest homework"});
        QVERIFY(QFile::exists(databaseFile(QStringLiteral("school_p_1.db"))));
        QVERIFY(QDir(attachmentDir(QStringLiteral("p_1"))).exists());
        QCOMPARE(ProfileRegistryService::instance().listProfiles().size(), 2);
        QCOMPARE(keysMentioning(guestUid), guestKeys);
        // The attempt must not leave sync stopped: the guest is still signed in and expects
        // further uploads.
        QVERIFY(SyncService::instance().progress().running());
        QCOMPARE(cloudTitles(accountUid), QStringList{"Account homework"});
        QVERIFY(!page.busy());
    }

    void replacementBringsTheAccountsDataAndUploadsNothingOfTheGuest()
    {
        const QString accountUid = makeAccountWithData();
        const QString guestUid = makeGuestDevice();
        // Makes sure that there is guest sync state at all, so the later check for its absence
        // means something.
        QVERIFY(!keysMentioning(guestUid).isEmpty());
        AccountSyncPageState page;
        page.setInitialMode(int(AccountSyncInitialMode::login));
        DialogScript dialogs;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        page.setEmail(QStringLiteral(" ") + kEmail);
        page.setPassword(kPassword);

        // Cancelled at the question: nothing happens.
        dialogs.answers = {false};
        await(page.signInExistingAccountRemoteWins());
        // The dialog is recorded although the answer was no; a cancelled attempt shows no toast
        // either.
        QCOMPARE(dialogs.kinds, QStringList{"confirm"});
        QVERIFY(toasts.isEmpty());
        QCOMPARE(uid(), guestUid);
        QCOMPARE(titlesIn(rootDb()), QStringList{"Guest homework"});

        // The same page and the same fields are used again, so a cancelled attempt must leave the
        // page ready for a second one.
        dialogs.answers = {true};
        await(page.signInExistingAccountRemoteWins());
        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().title, QStringLiteral("Sign in completed"));
        QCOMPARE(toastsOf(toasts).first().message, QStringLiteral("Ok: we're syncing data from the cloud."));
        QVERIFY(!page.busy());
        QCOMPARE(uid(), accountUid);
        QVERIFY(!page.anonymous());
        QVERIFY(SyncService::instance().progress().running());

        // The device: the account's records, one root profile, no trace of the guest's profiles.
        QVERIFY(waitUntil([&] { return titlesIn(rootDb()) == QStringList{"Account homework"}; }));
        // The guest had two profiles. After the replacement there is a single one, with the id
        // "root", and it is also the active one.
        const QList<StudentProfile> profiles = ProfileRegistryService::instance().listProfiles();
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.first().id, QStringLiteral("root"));
        QCOMPARE(ProfileRegistryService::instance().getActiveProfileId(), QStringLiteral("root"));
        QCOMPARE(LocalDatabaseService::instance().activeDbFileName(), LocalDatabaseService::kDefaultFileName);
        QVERIFY(!QFile::exists(databaseFile(QStringLiteral("school_p_1.db"))));
        QVERIFY(!QDir(attachmentDir(QStringLiteral("p_1"))).exists());
        // The root profile lives on under the same id, but its attachments belonged to the guest,
        // so that folder has to go as well.
        QVERIFY(!QDir(attachmentDir(QStringLiteral("root"))).exists());
        // The old account's sync state is gone.
        QCOMPARE(keysMentioning(guestUid), QStringList());

        // The account: its own records only, and no guest profile.
        letListenersCatchUp();
        // Another start gives the engine one more chance to upload anything left from the guest
        // before the account is inspected.
        await(SyncService::instance().start());
        QCOMPARE(cloudTitles(accountUid), QStringList{"Account homework"});
        QVERIFY(!cloudProfileIds(accountUid).contains(QStringLiteral("p_1")));
    }

    // A database file of the device that cannot be read, or that a newer version wrote, never
    // stops the replacement and never costs the account: the file is kept aside, the account's
    // data comes down, and nothing of the guest goes up.
    void localDamageNeverCostsTheAccount_data()
    {
        // Each of the two kinds of damage is tried on each of the two files: the records and the
        // profile registry.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("newer");
        QTest::newRow("damaged school.db") << "school.db" << false;
        QTest::newRow("damaged profiles.db") << "profiles.db" << false;
        QTest::newRow("newer school.db") << "school.db" << true;
        QTest::newRow("newer profiles.db") << "profiles.db" << true;
    }

    void localDamageNeverCostsTheAccount()
    {
        QFETCH(QString, file);
        QFETCH(bool, newer);
        const QString accountUid = makeAccountWithData();
        makeGuestDevice();
        // Sync and both databases are shut before the file is changed underneath them. An open
        // connection could still write to it or keep reading old content.
        SyncService::instance().stop();
        LocalDatabaseService::instance().close();
        ProfileRegistryService::instance().close();
        if (newer) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer_file");
            db.setDatabaseName(databaseFile(file));
            QVERIFY(db.open());
            // With this journal mode all content ends up in the main file and no separate log
            // remains, so the bytes read below are the complete database.
            QVERIFY(db.exec("PRAGMA journal_mode = DELETE").isActive());
            QVERIFY(db.exec("CREATE TABLE later_feature (id INTEGER PRIMARY KEY, body TEXT NOT NULL)").isActive());
            // The version number in the file header, together with a table the app does not have,
            // makes the file look like the work of a later release.
            QVERIFY(db.exec("PRAGMA user_version = 40").isActive());
            db.close();
        } else {
            // A block of equal bytes lacks the header text that every SQLite file starts with. The
            // file is there and can be opened, but it is no database.
            QFile damaged(databaseFile(file));
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(QByteArray(5000, '\x42'));
        }
        // Placed after the block because a connection may be removed only when no QSqlDatabase
        // object uses it any more. In the damaged case there is no connection of this name, and
        // the call has no effect.
        QSqlDatabase::removeDatabase("newer_file");
        QFile original(databaseFile(file));
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The exact content before the sign-in, compared at the end with the copy that was set
        // aside.
        const QByteArray bytes = original.readAll();
        original.close();

        AccountSyncPageState page;
        DialogScript dialogs;
        dialogs.answers = {true};
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        page.setEmail(kEmail);
        page.setPassword(kPassword);
        await(page.signInExistingAccountRemoteWins());

        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().title, QStringLiteral("Sign in completed"));
        QCOMPARE(uid(), accountUid);
        QVERIFY(!auth.currentUser()->isAnonymous);
        // The marker of an unfinished replacement must be gone, otherwise the next start would
        // treat this one as interrupted.
        QVERIFY(!AccountReplacement::isPending());
        QVERIFY(waitUntil([&] { return titlesIn(rootDb()) == QStringList{"Account homework"}; }));
        letListenersCatchUp();
        QCOMPARE(cloudTitles(accountUid), QStringList{"Account homework"});
        // The file is kept aside as it was.
        const QStringList kept = QDir(Paths::databasesDir()).entryList({file + (newer ? ".newer-*" : ".damaged-*")}, QDir::Files);
        // Exactly one copy, whose suffix tells the reason: for example school.db.newer-… for a
        // later version and school.db.damaged-… for an unreadable file.
        QCOMPARE(kept.size(), 1);
        QFile aside(databaseFile(kept.first()));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The copy is identical byte for byte, so no attempt was made to repair, upgrade or empty
        // it.
        QCOMPARE(aside.readAll(), bytes);
    }

    // The process ends between two steps of the replacement. Signed in already: the next start
    // replaces the device's data before anything syncs. Not signed in yet: nothing is replaced.
    void interruptedReplacementIsSettledAtTheNextStart_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("ended after the sign-in") << true;
        QTest::newRow("ended before the sign-in") << false;
    }

    void interruptedReplacementIsSettledAtTheNextStart()
    {
        QFETCH(bool, signedIn);
        const QString accountUid = makeAccountWithData();
        const QString guestUid = makeGuestDevice();
        SyncService::instance().stop();
        // The marker carries the guest's uid. The two rows differ only in whether that uid is
        // still the current one at the next start.
        AccountReplacement::markPending(guestUid);
        if (signedIn)
            await(auth.signInWithEmailPassword(kEmail, kPassword));
        // The next start: a return to the foreground may try sync before the gate sets up the
        // profiles; it must not run while the replacement waits.
        LocalDatabaseService::instance().close();
        // Closing both databases imitates the end of the process; they are opened again on the
        // next use, as after a real launch.
        ProfileRegistryService::instance().close();
        // This start comes too early and must have no effect. If sync ran now in the signed-in
        // case, the guest's records could go up into the account.
        await(SyncService::instance().start());
        letListenersCatchUp(200);
        QCOMPARE(SyncService::instance().progress().running(), false);
        // Setting up the profiles is the step that settles the waiting replacement. After it the
        // second start is allowed to run.
        ProfileSetupService::instance().ensureRootProfile();
        await(SyncService::instance().start());

        // Cleared in both rows: either the replacement was carried out or there was nothing to
        // replace.
        QVERIFY(!AccountReplacement::isPending());
        QVERIFY(waitUntil([] { return SyncService::instance().progress().running(); }));
        if (signedIn) {
            QCOMPARE(uid(), accountUid);
            QVERIFY(waitUntil([&] { return titlesIn(rootDb()) == QStringList{"Account homework"}; }));
            QCOMPARE(ProfileRegistryService::instance().listProfiles().size(), 1);
            QVERIFY(!QFile::exists(databaseFile(QStringLiteral("school_p_1.db"))));
            letListenersCatchUp();
            QCOMPARE(cloudTitles(accountUid), QStringList{"Account homework"});
            QVERIFY(!cloudProfileIds(accountUid).contains(QStringLiteral("p_1")));
        } else {
            // The sign-in never happened, so the guest keeps the session, both profiles and the
            // homework, and the marker alone must not delete anything.
            QCOMPARE(uid(), guestUid);
            QCOMPARE(titlesIn(rootDb()), QStringList{"Guest homework"});
            QCOMPARE(ProfileRegistryService::instance().listProfiles().size(), 2);
            QCOMPARE(cloudTitles(accountUid), QStringList{"Account homework"});
        }
    }

    void resetMailGoesOutInTheInterfaceLanguage()
    {
        makeAccountWithData();
        await(auth.signInAnonymously());
        L10n::instance()->setLanguage(QStringLiteral("it"));
        AccountSyncPageState page;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        // Capitals and blanks are typed on purpose; the mail must go to the stored form of the
        // address.
        page.setEmail(QStringLiteral(" ANA@example.com "));
        await(page.sendPasswordReset());
        QCOMPARE(m_cloud->sentMails().size(), 1);
        QCOMPARE(m_cloud->sentMails().first().email, kEmail);
        // The language follows the interface set above, Italian here, and not the English that
        // init() starts with.
        QCOMPARE(m_cloud->sentMails().first().language, QStringLiteral("it"));
        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().kind, int(ToastHost::Success));

        // An unknown address: the table's message.
        L10n::instance()->setLanguage(QStringLiteral("en"));
        page.setEmail(QStringLiteral("nobody@example.com"));
        await(page.sendPasswordReset());
        QCOMPARE(toastsOf(toasts).last().message, QStringLiteral("Account not found. Check the email."));
        // Still the one mail from the first request: the unknown address produced an error and no
        // second mail.
        QCOMPARE(m_cloud->sentMails().size(), 1);
        QVERIFY(!page.busy());
    }

    void signOutLeavesANewAnonymousAccountWithTheData()
    {
        const QString accountUid = makeAccountWithData();
        await(auth.signInWithEmailPassword(kEmail, kPassword));
        ProfileSetupService::instance().ensureRootProfile();
        await(SyncService::instance().start());
        // The account's homework and its sync keys must be present before signing out, because the
        // test later claims that the one stays and the others disappear.
        QVERIFY(waitUntil([&] { return titlesIn(rootDb()) == QStringList{"Account homework"}; }));
        QVERIFY(waitUntil([&] { return !keysMentioning(accountUid).isEmpty(); }));
        // Set to false first, so that the true read at the end can only come from signing out.
        Preferences::instance().setBool(OnboardingService::kOnboardingCompletedKey, false);
        AccountSyncPageState page;
        DialogScript dialogs;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);

        // Cancelled: still signed in.
        dialogs.answers = {false};
        // The cancelled dialog changes nothing, not even the toast list.
        await(page.signOut());
        QCOMPARE(uid(), accountUid);
        QVERIFY(toasts.isEmpty());

        dialogs.answers = {true};
        await(page.signOut());
        QCOMPARE(dialogs.kinds, (QStringList{"confirm", "confirm"}));
        QVERIFY(!uid().isEmpty());
        // Signing out does not leave the device without a user: there is a uid, but a different
        // one, and it is anonymous.
        QVERIFY(uid() != accountUid);
        QVERIFY(page.anonymous());
        QCOMPARE(page.typeLine(), QStringLiteral("Type: Anonymous"));
        QCOMPARE(page.uidLine(), QStringLiteral("UID: ") + uid());
        QCOMPARE(page.emailLine(), QString());
        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().message, QStringLiteral("Signed out."));
        QVERIFY(Preferences::instance().getBool(OnboardingService::kOnboardingCompletedKey));
        // The records stay on the device for the new anonymous user. Only the session and the sync
        // state end.
        QCOMPARE(titlesIn(rootDb()), QStringList{"Account homework"});
        // The engine stays stopped until the next launch (its progress arrives through the event loop).
        QVERIFY(waitUntil([] { return !SyncService::instance().progress().running(); }, 1000));
        // The first wait ends as soon as sync is seen stopped. This pause then gives a delayed
        // restart time to show itself before the second check.
        letListenersCatchUp(200);
        QVERIFY(!SyncService::instance().progress().running());
        QCOMPARE(keysMentioning(accountUid), QStringList());
        // Keys of this prefix are looked for separately, because they need not contain the uid and
        // could escape the search above.
        QCOMPARE(keysMentioning(QStringLiteral("sync_last_")), QStringList());
        QVERIFY(!page.busy());
    }

    void busyRefusesASecondOperation()
    {
        await(auth.signInAnonymously());
        AccountSyncPageState page;
        CloudFaults slow;
        // The delay keeps the first operation unfinished long enough for the others to be tried
        // during it. It is set after the anonymous sign-in, which is not slowed.
        slow.delay = std::chrono::milliseconds(200);
        slow.services = CloudService::Auth;
        setDefaultFaults(slow);
        page.setEmail(kEmail);
        page.setPassword(kPassword);
        // The task is kept and not awaited: it runs up to its first wait for the cloud and then
        // returns, so the page is already busy on the next line.
        auto linking = page.linkAnonymousAccount();
        QVERIFY(page.busy());
        // Switching the mode is refused as well, so the form cannot change under the running
        // operation.
        page.selectMode(int(AccountSyncInitialMode::login));
        QVERIFY(!page.loginMode());
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        // Refused without any message. With the e-mail filled in, this would otherwise have sent a
        // request and shown a toast.
        await(page.sendPasswordReset());
        QVERIFY(toasts.isEmpty());
        QVERIFY(waitUntil([&] { return !page.busy(); }));
        setDefaultFaults(CloudFaults());
        // The one toast belongs to the first operation, which finished normally in spite of the
        // refused attempts.
        QCOMPARE(toastsOf(toasts).size(), 1);
        QCOMPARE(toastsOf(toasts).first().title, QStringLiteral("Account linked"));
    }
};

QTEST_MAIN(TestAccountSyncPage)
#include "tst_account_sync_page.moc"
