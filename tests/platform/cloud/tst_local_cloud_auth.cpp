// The local cloud's accounts: anonymous sign-in, linking, e-mail sign-in, a second app that only
// checks a password, reset mails, ID tokens, the kept session and what the store keeps of a
// password.
#include "cloud_test_helpers.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace quillora::platform;
using namespace quillora::test;

// The tests sign in, link and sign out through apps created on a local cloud, waiting for each
// task with await or reading its error code with failureOf. Several apps on one cloud act as
// several devices sharing one store, and opening the same folder again acts as a restart. Tests
// that look at files on disk give the cloud a temporary folder; the others use fastOptions without
// one. Some also use the process-wide Cloud registry, whose backend is removed after each test.
class TestLocalCloudAuth : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and data row, also after a failed check that
    // returned early, so a registered backend never reaches the next test.
    void cleanup() { Cloud::setBackend(nullptr); }

    // Linking turns the anonymous account into an e-mail account in place. Documents live under
    // the uid, so a new uid would leave the user's earlier data behind.
    void linkingKeepsTheUid()
    {
        auto cloud = LocalCloud::open(fastOptions());
        auto app = cloud->createApp(Cloud::defaultAppName);
        CloudAuth &auth = app->auth();
        // Created before the first sign-in, so the counts below cover the whole test: one for the
        // sign-in, one for the link, one for the sign-out.
        QSignalSpy changes(&auth, &CloudAuth::authStateChanged);
        QVERIFY(!auth.currentUser());

        const CloudUser anonymous = await(auth.signInAnonymously());
        QVERIFY(anonymous.isAnonymous);
        QCOMPARE(anonymous.uid.size(), 28);
        QCOMPARE(changes.size(), 1);

        const CloudUser linked = await(auth.linkWithEmailAndPassword("Ana@Example.com", password));
        QCOMPARE(linked.uid, anonymous.uid);
        QVERIFY(!linked.isAnonymous);
        QCOMPARE(linked.email, email);
        QCOMPARE(*auth.currentUser(), linked);
        QCOMPARE(changes.size(), 2);
        // An account takes one e-mail link only. The count of 3 after the sign-out below also
        // shows that this refused link announced no change.
        QCOMPARE(failureOf(auth.linkWithEmailAndPassword("other@example.com", password)),
                 QStringLiteral("provider-already-linked"));

        // Another device signs in to the same account (the address in any case).
        auto other = cloud->createApp("device-b");
        QCOMPARE(await(other->auth().signInWithEmailAndPassword("ANA@example.com", password)).uid,
                 anonymous.uid);

        await(auth.signOut());
        QVERIFY(!auth.currentUser());
        QCOMPARE(changes.size(), 3);
        // Signing out with nobody signed in succeeds and announces nothing.
        await(auth.signOut());
        QCOMPARE(changes.size(), 3);
    }

    void accountErrors_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("code");
        QTest::newRow("link: malformed address") << "link" << "ana.example.com" << password << "invalid-email";
        // Five characters are too few for a password.
        QTest::newRow("link: short password") << "link" << "new@example.com" << "12345" << "weak-password";
        // TwoDevices has already linked this address to its own account before the row runs.
        QTest::newRow("link: address of another account") << "link" << email << password << "email-already-in-use";
        QTest::newRow("sign-in: wrong password") << "signIn" << email << "not-it" << "wrong-password";
        QTest::newRow("sign-in: unknown address") << "signIn" << "nobody@example.com" << password << "user-not-found";
        // Case is ignored in addresses, but blanks are not trimmed: the address is refused as
        // malformed, not looked up.
        QTest::newRow("sign-in: blanks around the address") << "signIn" << " ana@example.com" << password << "invalid-email";
        // In a regular expression, $ also matches just before a final newline, so a check that
        // relies on it would let this address through.
        QTest::newRow("sign-in: a final newline") << "signIn" << email + "\n" << password << "invalid-email";
        // Resets take no password, so the secret stays empty in these rows.
        QTest::newRow("reset: unknown address") << "reset" << "nobody@example.com" << "" << "user-not-found";
        QTest::newRow("reset: malformed address") << "reset" << "@example.com" << "" << "invalid-email";
    }

    void accountErrors()
    {
        QFETCH(QString, operation);
        QFETCH(QString, address);
        QFETCH(QString, secret);
        QFETCH(QString, code);
        TwoDevices d; // owns email
        auto app = d.cloud->createApp("device-c");
        CloudAuth &auth = app->auth();
        // Linking needs a signed-in account, or it would fail with no-current-user before looking
        // at the address. The user is also kept to compare with at the end.
        const CloudUser before = await(auth.signInAnonymously());
        QString failure;
        try {
            if (operation == "link")
                await(auth.linkWithEmailAndPassword(address, secret));
            else if (operation == "signIn")
                await(auth.signInWithEmailAndPassword(address, secret));
            else
                await(auth.sendPasswordResetEmail(address));
        } catch (const CloudAuthException &e) {
            failure = e.code();
        }
        // If nothing was thrown, failure is still empty, which equals none of the expected codes.
        QCOMPARE(failure, code);
        // A refused call leaves the session as it was, also a sign-in that would have replaced the
        // user.
        QCOMPARE(*auth.currentUser(), before);
    }

    // Without a signed-in user there is no account to link and none to issue a token for; both
    // calls give the same code.
    void linkingWithoutAnAccountFails()
    {
        auto cloud = LocalCloud::open(fastOptions());
        auto app = cloud->createApp(Cloud::defaultAppName);
        QCOMPARE(failureOf(app->auth().linkWithEmailAndPassword(email, password)),
                 QStringLiteral("no-current-user"));
        QCOMPARE(failureOf(app->auth().idToken(false)), QStringLiteral("no-current-user"));
    }

    // A password can be checked by signing in on a second, named app. The default app keeps its
    // own user and hears nothing of it.
    void verificationAppLeavesTheSessionAsItWas()
    {
        TwoDevices d;
        // Must come before Cloud::app(), which throws when no backend is set.
        Cloud::setBackend(d.cloud);
        CloudAuth &main = Cloud::app().auth();
        const CloudUser anonymous = await(main.signInAnonymously());
        // Created after the anonymous sign-in, so the expected count at the end is zero, over both
        // the failed and the successful check.
        QSignalSpy changes(&main, &CloudAuth::authStateChanged);

        CloudApp &verify = Cloud::initializeApp("auth_verify");
        QCOMPARE(Cloud::app("auth_verify"), &verify);
        QCOMPARE(failureOf(verify.auth().signInWithEmailAndPassword(email, "wrong")),
                 QStringLiteral("wrong-password"));
        await(verify.auth().signOut());
        // The verify reference must not be used after this; the lookup by name now gives a null
        // pointer.
        Cloud::deleteApp("auth_verify");
        QVERIFY(!Cloud::app("auth_verify"));
        QCOMPARE(*main.currentUser(), anonymous);

        // The name is free again once its app is deleted, so each check can start with a new app.
        CloudApp &again = Cloud::initializeApp("auth_verify");
        QCOMPARE(await(again.auth().signInWithEmailAndPassword(email, password)).uid, d.uid);
        await(again.auth().signOut());
        Cloud::deleteApp("auth_verify");
        QCOMPARE(*main.currentUser(), anonymous);
        QCOMPARE(changes.size(), 0);
    }

    void passwordsAreKeptOnlyAsSaltedHashes()
    {
        TempDataDir dir;
        const QString folder = dir.file("cloud");
        {
            // The cloud and its apps live in this inner block, so they are gone before the test
            // opens the database file itself.
            auto cloud = LocalCloud::open(fastOptions(folder));
            auto first = cloud->createApp("one");
            await(first->auth().signInAnonymously());
            await(first->auth().linkWithEmailAndPassword(email, password));
            auto second = cloud->createApp("two");
            await(second->auth().signInAnonymously());
            // A second account with the same password, so that two hashes of it can be compared.
            await(second->auth().linkWithEmailAndPassword("ben@example.com", password));
        }
        QStringList hashes;
        {
            // The database handle and the query must be destroyed before removeDatabase is called,
            // or Qt warns that the connection is still in use. The inner block sees to that.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
            db.setDatabaseName(folder + "/cloud.sqlite");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT password_hash FROM users WHERE password_hash IS NOT NULL"));
            while (q.next())
                hashes << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase("inspect");
        QCOMPARE(hashes.size(), 2);
        for (const QString &hash : hashes) {
            // The stored text is scheme, rounds, salt and hash, joined by $. Base64 has no $ in
            // its alphabet, so the split gives exactly four parts.
            const QStringList parts = hash.split('$');
            QCOMPARE(parts.size(), 4);
            QCOMPARE(parts.at(0), QStringLiteral("pbkdf2-sha256"));
            // The rounds are those set by fastOptions. Keeping them with each hash lets a password
            // be checked even if the option changes later.
            QCOMPARE(parts.at(1), QStringLiteral("1000"));
            QCOMPARE(QByteArray::fromBase64(parts.at(2).toLatin1()).size(), 16);
            // 32 bytes is the size of a SHA-256 result; the salt before it has 16.
            QCOMPARE(QByteArray::fromBase64(parts.at(3).toLatin1()).size(), 32);
        }
        // The same password under two salts gives two hashes.
        QVERIFY(hashes.at(0).section('$', 2) != hashes.at(1).section('$', 2));

        // Reads every file in the folder, not just the database, since SQLite may keep recent
        // writes in files beside it.
        QDirIterator files(folder, QDir::Files);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(password.toUtf8()), qPrintable(f.fileName()));
        }
    }

    void resetMailsCarryTheirLanguage()
    {
        TwoDevices d;
        CloudAuth &auth = d.b->auth();
        await(auth.sendPasswordResetEmail(email));
        // Applies to mails asked for from now on: the first one keeps "en", the language used when
        // none is set.
        auth.setLanguageCode("it");
        await(auth.sendPasswordResetEmail("ANA@example.com"));
        const auto mails = d.cloud->sentMails();
        QCOMPARE(mails.size(), 2);
        QCOMPARE(mails.at(0).kind, QStringLiteral("password_reset"));
        QCOMPARE(mails.at(0).email, email);
        QCOMPARE(mails.at(0).language, QStringLiteral("en"));
        QCOMPARE(mails.at(1).language, QStringLiteral("it"));
    }

    void idTokensExpireAndRefresh()
    {
        // The test's own clock, in microseconds. The lambda below holds a reference to it, so
        // adding to it moves the cloud's time without waiting; it is declared first so that it
        // outlives the cloud.
        qint64 nowUs = 1'700'000'000'000'000;
        LocalCloudOptions options = fastOptions();
        options.clock = [&nowUs] { return nowUs; };
        auto cloud = LocalCloud::open(options);
        auto app = cloud->createApp(Cloud::defaultAppName);
        CloudAuth &auth = app->auth();
        const QString uid = await(auth.signInAnonymously()).uid;

        const QString first = await(auth.idToken(false));
        QCOMPARE(cloud->verifyIdToken(first), uid);
        // While the token has enough time left, an unforced call gives the same one again.
        QCOMPARE(await(auth.idToken(false)), first);
        // Forcing makes a new token although the clock has not moved, so two tokens issued at the
        // same instant still differ.
        const QString forced = await(auth.idToken(true));
        QVERIFY(forced != first);

        nowUs += qint64(56) * 60 * 1'000'000; // within five minutes of expiry: renewed
        const QString renewed = await(auth.idToken(false));
        QVERIFY(renewed != forced);
        // forced is now 56 + 5 = 61 minutes old and has expired, while renewed is five minutes old
        // and still names the user.
        nowUs += qint64(5) * 60 * 1'000'000;
        QString code;
        try {
            cloud->verifyIdToken(forced);
        } catch (const CloudAuthException &e) {
            code = e.code();
        }
        QCOMPARE(code, QStringLiteral("id-token-expired"));
        QCOMPARE(cloud->verifyIdToken(renewed), uid);
        try {
            cloud->verifyIdToken("made-up");
        } catch (const CloudAuthException &e) {
            code = e.code();
        }
        // code still held id-token-expired from the check above, so this also fails if the made-up
        // token was accepted.
        QCOMPARE(code, QStringLiteral("invalid-id-token"));
    }

    void theSignInOutlastsARestart()
    {
        TempDataDir dir;
        LocalCloudOptions options = fastOptions(dir.file("cloud"));
        // Kept outside the store's folder: it belongs to the device, while the store is shared
        // between devices.
        options.clientStateFile = dir.file("device/local_cloud_client.json");
        QString uid;
        {
            // Leaving this block destroys the app and the cloud, as quitting would; only the files
            // remain for the next block.
            auto cloud = LocalCloud::open(options);
            auto app = cloud->createApp(Cloud::defaultAppName);
            uid = await(app->auth().signInAnonymously()).uid;
            // A named app keeps nothing on the device.
            auto other = cloud->createApp("auth_verify");
            await(other->auth().signInAnonymously());
        }
        const auto permissions = QFile::permissions(options.clientStateFile);
        QVERIFY(permissions.testFlag(QFileDevice::ReadOwner));
        // The file holds what is needed to continue the session, so group and others get no access
        // at all.
        const auto othersMask = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(!(permissions & othersMask));
        {
            auto cloud = LocalCloud::open(options);
            auto app = cloud->createApp(Cloud::defaultAppName);
            // The user is there as soon as the app is created, without a sign-in. The forced token
            // below then shows that the store still accepts the session.
            QCOMPARE(app->auth().currentUser()->uid, uid);
            QVERIFY(!await(app->auth().idToken(true)).isEmpty());
            QVERIFY(!cloud->createApp("auth_verify")->auth().currentUser());
        }

        // The same device against another cloud: the kept session is no longer accepted there.
        LocalCloudOptions elsewhere = options;
        // Only the store changes; the client file still names the user of the first one.
        elsewhere.folder = dir.file("another-cloud");
        auto cloud = LocalCloud::open(elsewhere);
        auto app = cloud->createApp(Cloud::defaultAppName);
        // The user comes from the device's file, so it shows even here. The mismatch comes out
        // only when a new token is asked of the store.
        QCOMPARE(app->auth().currentUser()->uid, uid);
        QCOMPARE(failureOf(app->auth().idToken(true)), QStringLiteral("user-token-expired"));
    }

    // The uid in the device's client file is only a claim: a call acts for an account only while
    // the store holds the session the client presents.
    void callsActOnlyForALiveSession()
    {
        TempDataDir dir;
        LocalCloudOptions options = fastOptions(dir.file("cloud"));
        options.clientStateFile = dir.file("device/local_cloud_client.json");
        auto cloud = LocalCloud::open(options);
        // A named app keeps nothing on the device, so it does not touch the client file that is
        // written by hand below.
        auto victim = cloud->createApp("victim");
        const QString uid = await(victim->auth().signInAnonymously()).uid;
        const QString doc = "users/" + uid + "/events/e1";
        await(victim->documents().set(doc, {{"title", "Mine"}}));
        await(victim->storage().putData("users/" + uid + "/a.jpg", "bytes", "image/jpeg"));

        // Opening a QFile for writing does not create missing folders.
        QVERIFY(QDir().mkpath(dir.file("device")));
        QFile file(options.clientStateFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The uid is real, but the store never issued this refresh token.
        file.write(QJsonDocument(QJsonObject{{"auth", QJsonObject{{"uid", uid},
                                                                   {"isAnonymous", true},
                                                                   {"refreshToken", "made-up"}}}})
                       .toJson());
        // Closing writes out what is buffered; without it the app created next could read an
        // incomplete file.
        file.close();
        auto device = LocalCloud::open(options)->createApp(Cloud::defaultAppName);
        // The app believes the file at first, which makes the refusals below the store's decision.
        QCOMPARE(device->auth().currentUser()->uid, uid);
        CloudDocuments &docs = device->documents();
        const QString denied = QStringLiteral("permission-denied");
        // Reading, writing, querying and fetching a file are tried one by one, since each has to
        // check the session.
        QCOMPARE(failureOf(docs.get(doc)), denied);
        QCOMPARE(failureOf(docs.set(doc, {{"title", "Taken"}})), denied);
        QCOMPARE(failureOf(docs.query(CloudQuery("users/" + uid + "/events"))), denied);
        QCOMPARE(failureOf(device->storage().getData("users/" + uid + "/a.jpg")), denied);
        QString listenError;
        // A listener reports the refusal through its error callback, not by throwing. The
        // registration is kept in a variable so that the listener still exists while the test
        // waits.
        auto registration = docs.listen(
            CloudQuery("users/" + uid + "/events"), [](const CloudQuerySnapshot &) {},
            [&](const CloudException &e) { listenError = e.code(); });
        // Runs the event loop until the callback has set the code, or fails after a timeout.
        QTRY_COMPARE(listenError, denied);
        QCOMPARE(failureOf(device->auth().idToken(true)), QStringLiteral("user-token-expired"));

        // The real session still works.
        QCOMPARE(await(victim->documents().get(doc)).data.value("title").toString(), QStringLiteral("Mine"));
    }

    // Every account's documents, password hashes and files are in the store: only its owner may
    // read the folder and its files, and a commit acknowledged to other devices survives power loss.
    void theStoreIsPrivateAndDurable()
    {
        TempDataDir dir;
        const QString folder = dir.file("cloud");
        {
            auto cloud = LocalCloud::open(fastOptions(folder));
            await(cloud->createApp("one")->auth().signInAnonymously());
        }
        // As a store made by an earlier version: open to everyone.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions::fromInt(0x7755)));
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QVERIFY(QFile::setPermissions(folder + "/" + name, QFileDevice::Permissions::fromInt(0x6644)));

        // The first run reopens the folder that was just opened to everyone, whose permissions
        // have to be tightened; the second makes a new folder, which has to start out private.
        for (int run = 0; run < 2; ++run) {
            TempDataDir fresh;
            const QString path = run == 0 ? folder : fresh.file("new-cloud");
            auto cloud = LocalCloud::open(fastOptions(path));
            // The sign-in writes to the store, so any file SQLite makes beside the database is
            // there to be checked while the cloud is still open.
            await(cloud->createApp("two")->auth().signInAnonymously());
            // 0x0077 selects the digits for group and others; nothing may be left of them.
            QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions::fromInt(0x0077), QFileDevice::Permissions());
            const QStringList files = QDir(path).entryList(QDir::Files);
            // Without this, an empty folder would pass, since the loop below would have nothing to
            // check.
            QVERIFY(files.contains("cloud.sqlite"));
            for (const QString &name : files)
                QVERIFY2(!(QFile::permissions(path + "/" + name) & QFileDevice::Permissions::fromInt(0x0077)),
                         qPrintable(name));
        }

        auto cloud = LocalCloud::open(fastOptions(folder));
        int synchronous = -1;
        // The synchronous setting belongs to a connection and is not kept in the file: a new
        // connection would show its own default, so the store's open one has to be asked.
        for (const QString &name : QSqlDatabase::connectionNames()) {
            // false asks for the connection as it is, without opening it if it is closed.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (!db.databaseName().startsWith(folder))
                continue;
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA synchronous") && q.next());
            synchronous = q.value(0).toInt();
        }
        QCOMPARE(synchronous, 2); // FULL
    }

    void offlineAndInjectedFailures()
    {
        auto cloud = LocalCloud::open(fastOptions());
        auto app = cloud->createApp(Cloud::defaultAppName);
        CloudFaults offline;
        offline.offline = true;
        // Faults are set on one app and replace those set before, so the next set, which leaves
        // offline alone, brings the network back.
        LocalCloudApp::from(*app)->setFaults(offline);
        QCOMPARE(failureOf(app->auth().signInAnonymously()), QStringLiteral("network-request-failed"));

        CloudFaults once;
        once.failCode = "too-many-requests";
        // Only one call fails: the first sign-in below is refused and the second succeeds.
        once.failCount = 1;
        once.services = CloudService::Auth;
        LocalCloudApp::from(*app)->setFaults(once);
        bool authError = false;
        try {
            await(app->auth().signInAnonymously());
        } catch (const CloudAuthException &e) {
            // An injected code has to arrive as the same exception type as a real account error,
            // or callers that catch CloudAuthException would miss it.
            authError = e.code() == "too-many-requests" && e.isAuthError();
        }
        QVERIFY(authError);
        QVERIFY(await(app->auth().signInAnonymously()).isAnonymous);

        // Signing out works offline.
        LocalCloudApp::from(*app)->setFaults(offline);
        await(app->auth().signOut());
        QVERIFY(!app->auth().currentUser());
    }

    void theRegistryNeedsABackend()
    {
        Cloud::setBackend(nullptr);
        QVERIFY(!Cloud::isInitialized());
        // Looking up an app by name gives a null pointer when there is none, while asking for the
        // default app throws.
        QCOMPARE(Cloud::app("auth_verify"), nullptr);
        QString code;
        try {
            Cloud::app();
        } catch (const CloudException &e) {
            code = e.code();
        }
        QCOMPARE(code, QStringLiteral("no-app"));

        TempDataDir dir;
        Paths::setDataDir(dir.path());
        // Preferences held in memory, so that the test neither reads nor changes the user's own
        // settings.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Has to be set before initialize(), which takes the store's folder from it; the database
        // found there below confirms that.
        Preferences::instance().setString(Cloud::folderPreferenceKey, dir.file("shared-cloud"));
        await(Cloud::initialize());
        QVERIFY(Cloud::isInitialized());
        QVERIFY(QFile::exists(dir.file("shared-cloud/cloud.sqlite")));
        QCOMPARE(Cloud::app().name(), Cloud::defaultAppName);
        Cloud::deleteApp(Cloud::defaultAppName);
        // The default app is still available after a request to delete it, unlike a named one.
        QVERIFY(Cloud::app(Cloud::defaultAppName));
        Preferences::setInstance(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestLocalCloudAuth)
#include "tst_local_cloud_auth.moc"
