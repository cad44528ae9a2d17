// The local cloud's file storage, remote configuration and analytics sink.
#include "cloud_test_helpers.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace quillora::platform;
using namespace quillora::test;

// Runs the local cloud's storage, remote configuration and analytics through the app objects that
// client code uses, with each test building its own cloud. Most storage tests act through two
// signed-in devices or accounts, so what one writes is checked by reading it through the other.
// Expected failures are compared as error code strings, where an empty string means the call
// succeeded. Remote configuration is driven by switching faults on and off between fetches and by
// reopening the cloud with the same options. The analytics test makes its calls first and then
// reads back the cloud's log.
class TestLocalCloudServices : public QObject {
    Q_OBJECT

private slots:
    // Takes one object through its life at a single path: upload from a file, overwrite from
    // memory, removal, then every kind of access to a path that holds nothing.
    void storageKeepsObjects()
    {
        TwoDevices d;
        TempDataDir dir;
        CloudStorage &storage = d.a->storage();
        const QString path = d.path("attachments/root/1700000000000/1700000000001_ab12.pdf");

        QFile source(dir.file("source.pdf"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        // The length is given because the content holds a zero byte: 9 bytes of header text plus 2
        // binary ones make 11. Without it the array would end at the zero byte, and the test would
        // no longer show that binary content survives.
        source.write(QByteArray("%PDF-1.7\n\x00\x01", 11));
        // Closing flushes the buffered bytes to disk; putFile gets only the file name, so it must
        // find them there.
        source.close();
        await(storage.putFile(path, source.fileName(), "application/pdf"));

        // The other device downloads it into a file.
        await(d.b->storage().writeToFile(path, dir.file("copy.pdf")));
        QFile copy(dir.file("copy.pdf"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("%PDF-1.7\n\x00\x01", 11));

        await(storage.putData(path, "replaced", "application/pdf"));
        QCOMPARE(await(d.b->storage().getData(path)), QByteArray("replaced"));
        // The size and type are told without the content.
        const CloudObjectMetadata metadata = await(d.b->storage().getMetadata(path));
        // Eight is the length of "replaced", not the 11 bytes of the first upload, so the metadata
        // must follow the overwrite.
        QCOMPARE(metadata.size, qint64(8));
        QCOMPARE(metadata.contentType, QStringLiteral("application/pdf"));

        await(storage.remove(path));
        QCOMPARE(failureOf(storage.getData(path)), QStringLiteral("object-not-found"));
        // Removing twice is an error, not a silent success; callers that clean up must expect this
        // code.
        QCOMPARE(failureOf(storage.remove(path)), QStringLiteral("object-not-found"));
        QCOMPARE(failureOf(storage.writeToFile(path, dir.file("none.pdf"))),
                 QStringLiteral("object-not-found"));
        QCOMPARE(failureOf(storage.getMetadata(path)), QStringLiteral("object-not-found"));
        // A failed download must not leave an empty or partial target file behind.
        QVERIFY(!QFile::exists(dir.file("none.pdf")));
        // The object is also absent at this point, so the code tells a missing local source apart
        // from a missing object.
        QCOMPARE(failureOf(storage.putFile(path, dir.file("missing.pdf"), "application/pdf")),
                 QStringLiteral("invalid-argument"));
    }

    // Each row holds a path and the code expected when a signed-in device uploads there. {uid} is
    // a placeholder because the account exists only once the test body has created it.
    void storageAccess_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("code");
        QTest::newRow("own attachments") << "users/{uid}/attachments/root/1/a.jpg" << "";
        QTest::newRow("another account") << "users/other/attachments/root/1/a.jpg" << "permission-denied";
        // Access to chat images hangs on a chat document: the test creates c1 and never c2, so
        // these two rows differ only in that.
        QTest::newRow("image of an own chat") << "ai_chats/c1/1700000000000_0.jpg" << "";
        QTest::newRow("image of an unknown chat") << "ai_chats/c2/1700000000000_0.jpg" << "permission-denied";
        QTest::newRow("elsewhere") << "public/a.jpg" << "permission-denied";
        // The path starts inside the account's own space, so a plain prefix check would let it
        // through. It is refused for its shape, before any question of rights.
        QTest::newRow("climbing out") << "users/{uid}/../other/a.jpg" << "invalid-argument";
        QTest::newRow("empty segment") << "users/{uid}//a.jpg" << "invalid-argument";
    }

    // Tries each path twice, uploading while signed in and reading after signing out.
    void storageAccess()
    {
        QFETCH(QString, path);
        QFETCH(QString, code);
        TwoDevices d;
        // Must come before the upload, since the ai_chats/c1 row succeeds only if this account
        // already has the chat.
        await(d.a->documents().set(d.path("chats/c1"), {{"title", "Chat"}}));
        path.replace("{uid}", d.uid);
        QCOMPARE(failureOf(d.a->storage().putData(path, "x", "image/jpeg")), code);
        await(d.a->auth().signOut());
        // Signed out, the rows that succeeded turn into permission-denied, while the others keep
        // their code. The "climbing out" row still gives invalid-argument, so the path's shape is
        // judged ahead of the session.
        QCOMPARE(failureOf(d.a->storage().getData(path)),
                 code.isEmpty() ? QStringLiteral("permission-denied") : code);
    }

    // A chat id is in every image URL: another account that makes a chat of the same id in its
    // own space still cannot touch the images.
    void chatImagesAnswerOnlyToTheAccountThatWroteThem()
    {
        TwoDevices d;
        await(d.a->documents().set(d.path("chats/c1"), {{"title", "Chat"}}));
        const QString image = "ai_chats/c1/1700000000000_0.jpg";
        await(d.a->storage().putData(image, "jpeg bytes", "image/jpeg"));

        auto intruder = d.cloud->createApp("intruder");
        const QString other = await(intruder->auth().signInAnonymously()).uid;
        // Gives the intruder a chat c1 of its own. A check that only asked whether the caller has
        // such a chat would now pass, so the refusals below must come from the image's recorded
        // owner.
        await(intruder->documents().set("users/" + other + "/chats/c1", {{"title", "Mine"}}));
        CloudStorage &storage = intruder->storage();
        const QString denied = QStringLiteral("permission-denied");
        // Every operation is tried, since one left unguarded would be enough to read, replace or
        // delete the image.
        QCOMPARE(failureOf(storage.getData(image)), denied);
        QCOMPARE(failureOf(storage.putData(image, "replaced", "image/jpeg")), denied);
        QCOMPARE(failureOf(storage.downloadUrl(image)), denied);
        QCOMPARE(failureOf(storage.getMetadata(image)), denied);
        QCOMPARE(failureOf(storage.remove(image)), denied);
        TempDataDir dir;
        QCOMPARE(failureOf(storage.writeToFile(image, dir.file("copy.jpg"))), denied);
        QVERIFY(!QFile::exists(dir.file("copy.jpg")));

        // The owner's other device still has it, untouched; the intruder's own new image is its.
        QCOMPARE(await(d.b->storage().getData(image)), QByteArray("jpeg bytes"));
        // Same chat id but a new file name: ownership belongs to the single object, not to the
        // chat id, so both accounts can keep images under ai_chats/c1 and neither reaches the
        // other's.
        const QString own = "ai_chats/c1/1700000000001_0.jpg";
        await(storage.putData(own, "other bytes", "image/jpeg"));
        QCOMPARE(failureOf(d.a->storage().getData(own)), denied);
        QCOMPARE(failureOf(d.a->storage().putData(own, "x", "image/jpeg")), denied);
        QCOMPARE(await(storage.getData(own)), QByteArray("other bytes"));

        // Once the owner deleted it, the path is free again.
        await(d.a->storage().remove(image));
        // The same upload was denied above. It works now because removal takes the owner record
        // away with the object.
        await(storage.putData(image, "new", "image/jpeg"));
        QCOMPARE(await(storage.getData(image)), QByteArray("new"));
    }

    // A store written before owners were recorded: a chat image goes to the one account holding
    // that chat; with two holders nobody but the server reaches it.
    void chatImagesOfAnOlderStoreGetTheirOwner()
    {
        TempDataDir dir;
        auto cloud = LocalCloud::open(fastOptions(dir.file("cloud")));
        auto a = cloud->createApp("a");
        auto b = cloud->createApp("b");
        const QString uidA = await(a->auth().signInAnonymously()).uid;
        const QString uidB = await(b->auth().signInAnonymously()).uid;
        await(a->documents().set("users/" + uidA + "/chats/c1", {{"title", "A"}}));
        await(a->documents().set("users/" + uidA + "/chats/c2", {{"title", "A"}}));
        // Chat c1 now has one holder, A, while c2 has two. That difference decides who gets each
        // image in the upgrade.
        await(b->documents().set("users/" + uidB + "/chats/c2", {{"title", "B"}}));
        await(a->storage().putData("ai_chats/c1/1.jpg", "one", "image/jpeg"));
        await(a->storage().putData("ai_chats/c2/2.jpg", "two", "image/jpeg"));
        {
            // The handle and the query live in this inner block because removeDatabase must run
            // only after both are destroyed; otherwise Qt warns that the connection is still in
            // use.
            auto older = QSqlDatabase::addDatabase("QSQLITE", "older");
            older.setDatabaseName(dir.file("cloud/cloud.sqlite"));
            QVERIFY(older.open());
            QSqlQuery q(older);
            QVERIFY(q.exec("ALTER TABLE storage_objects DROP COLUMN owner_uid"));
            // Dropping the column alone is not enough: the stored version must also go back to 1,
            // so that the next open sees an older store and upgrades it.
            QVERIFY(q.exec("UPDATE meta SET value = 1 WHERE key = 'schema_version'"));
        }
        QSqlDatabase::removeDatabase("older");
        // Another process opens the folder and brings the store up to date.
        auto upgraded = LocalCloud::open(fastOptions(dir.file("cloud")));
        // B gets a chat c1 only after the upgrade. A still reads the image and B does not, so the
        // owner was settled once during the upgrade and is not worked out again on each request.
        await(b->documents().set("users/" + uidB + "/chats/c1", {{"title", "B"}}));
        QCOMPARE(await(a->storage().getData("ai_chats/c1/1.jpg")), QByteArray("one"));
        QCOMPARE(failureOf(b->storage().getData("ai_chats/c1/1.jpg")), QStringLiteral("permission-denied"));
        // A uploaded this image, but that record went with the dropped column. Two accounts hold
        // c2, so neither is picked.
        QCOMPARE(failureOf(a->storage().getData("ai_chats/c2/2.jpg")), QStringLiteral("permission-denied"));
        QCOMPARE(failureOf(b->storage().getData("ai_chats/c2/2.jpg")), QStringLiteral("permission-denied"));
    }

    // The URL is read through the cloud object, not an app, so no account is involved and the
    // token in the URL alone grants access.
    void downloadUrlsReadWithoutSigningIn()
    {
        TwoDevices d;
        await(d.a->documents().set(d.path("chats/c1"), {{"title", "Chat"}}));
        const QString path = "ai_chats/c1/1700000000000_0.jpg";
        await(d.a->storage().putData(path, "jpeg bytes", "image/jpeg"));
        const QString url = await(d.a->storage().downloadUrl(path));
        QVERIFY(url.startsWith("quillora-cloud://storage/ai_chats/c1/"));
        QCOMPARE(d.cloud->readDownloadUrl(url), QByteArray("jpeg bytes"));

        QString code;
        try {
            // Puts an extra x in front of the token and leaves the path as it was, so only the
            // token can cause the refusal. If nothing were thrown, code would stay empty and the
            // comparison would fail.
            d.cloud->readDownloadUrl(QString(url).replace("token=", "token=x"));
        } catch (const CloudException &e) {
            code = e.code();
        }
        QCOMPARE(code, QStringLiteral("permission-denied"));
        await(d.a->storage().remove(path));
        try {
            // The token is the genuine one, so the answer is about the missing object. If nothing
            // were thrown, code would still hold permission-denied from before and the comparison
            // would fail.
            d.cloud->readDownloadUrl(url);
        } catch (const CloudException &e) {
            code = e.code();
        }
        QCOMPARE(code, QStringLiteral("object-not-found"));
        QCOMPARE(failureOf(d.a->storage().downloadUrl(path)), QStringLiteral("object-not-found"));
    }

    // Follows one key through a failed fetch, a successful one, one answered from the last fetch
    // and one forced by a zero interval, then through a restart.
    void remoteConfigServesDefaultsThenFetchedValues()
    {
        TempDataDir dir;
        LocalCloudOptions options = fastOptions(dir.file("cloud"));
        // Kept beside the cloud folder, in a directory that outlives the block below, so the
        // second open finds the state the first one left.
        options.clientStateFile = dir.file("device/local_cloud_client.json");
        const QString key = "subject_app_links_json";
        {
            auto cloud = LocalCloud::open(options);
            auto app = cloud->createApp(Cloud::defaultAppName);
            CloudRemoteConfig &config = app->remoteConfig();
            // The first value limits how long a fetch may take, the second how soon a new fetch
            // may follow the last.
            config.setSettings(std::chrono::seconds(60), std::chrono::hours(1));
            config.setDefaults({{key, ""}});
            await(config.ensureInitialized());
            // Initializing alone does not fetch.
            QCOMPARE(config.lastFetchStatus(), CloudRemoteConfig::FetchStatus::NoFetchYet);

            // Without network on the first run: the defaults stay.
            CloudFaults offline;
            offline.offline = true;
            LocalCloudApp::from(*app)->setFaults(offline);
            QCOMPARE(failureOf(config.fetchAndActivate()), QStringLiteral("unavailable"));
            QCOMPARE(config.lastFetchStatus(), CloudRemoteConfig::FetchStatus::Failure);
            QCOMPARE(config.getString(key), QString());
            LocalCloudApp::from(*app)->setFaults({});

            cloud->publishRemoteConfig({{key, R"({"math":{"android":"a"}})"}});
            // This succeeds well within the hour after the failed attempt, so a failure does not
            // start the minimum interval. The result is true because new values became active.
            QVERIFY(await(config.fetchAndActivate()));
            QCOMPARE(config.getString(key), QStringLiteral(R"({"math":{"android":"a"}})"));
            QCOMPARE(config.lastFetchStatus(), CloudRemoteConfig::FetchStatus::Success);
            QVERIFY(config.lastFetchTime().isValid());

            // Within the minimum interval the last fetch answers, even offline.
            cloud->publishRemoteConfig({{key, "[]"}});
            LocalCloudApp::from(*app)->setFaults(offline);
            // False means nothing new was activated. A real fetch would have failed with
            // unavailable, as it did above, so the network was not asked.
            QVERIFY(!await(config.fetchAndActivate()));
            QCOMPARE(config.getString(key), QStringLiteral(R"({"math":{"android":"a"}})"));
            LocalCloudApp::from(*app)->setFaults({});
            // With a zero interval the next call fetches again and picks up the "[]" published
            // earlier.
            config.setSettings(std::chrono::seconds(60), std::chrono::milliseconds(0));
            QVERIFY(await(config.fetchAndActivate()));
            QCOMPARE(config.getString(key), QStringLiteral("[]"));
            QCOMPARE(config.getString("unknown"), QString());
        }
        // The next run starts with the values activated before.
        auto cloud = LocalCloud::open(options);
        auto app = cloud->createApp(Cloud::defaultAppName);
        // No defaults are set and nothing is fetched in this run, so the value and the status
        // below can only come from saved state.
        QCOMPARE(app->remoteConfig().getString(key), QStringLiteral("[]"));
        QCOMPARE(app->remoteConfig().lastFetchStatus(), CloudRemoteConfig::FetchStatus::Success);
        QCOMPARE(CloudRemoteConfig::statusName(app->remoteConfig().lastFetchStatus()),
                 QStringLiteral("success"));
    }

    // Sets a 100 ms limit against a 30 s delay. The 5 s bound is loose enough for a slow machine,
    // yet far below the delay, so passing it shows that the limit ended the wait.
    void remoteConfigFetchTimesOut()
    {
        auto cloud = LocalCloud::open(fastOptions());
        auto app = cloud->createApp(Cloud::defaultAppName);
        CloudRemoteConfig &config = app->remoteConfig();
        config.setSettings(std::chrono::milliseconds(100), std::chrono::hours(1));
        CloudFaults slow;
        slow.delay = std::chrono::seconds(30);
        LocalCloudApp::from(*app)->setFaults(slow);
        const quillora::test::ProgressClock timer;
        QCOMPARE(failureOf(config.fetchAndActivate()), QStringLiteral("deadline-exceeded"));
        QVERIFY(timer.elapsedMs() < 5000);
    }

    void analyticsRecordsEvents()
    {
        TwoDevices d;
        CloudAnalytics &analytics = d.a->analytics();
        // Set before the event is logged, because the entry is expected to carry this user id.
        await(analytics.setUserId(d.uid));
        await(analytics.setUserProperty("school_level", "high_school"));
        await(analytics.logEvent("diary_event_created",
                                 {{"screen_name", "diary"}, {"event_type", "homework"}}));
        // This name starts with a digit and contains a space; the next one is well formed but 41
        // characters long.
        QCOMPARE(failureOf(analytics.logEvent("1bad name", {})), QStringLiteral("invalid-argument"));
        QCOMPARE(failureOf(analytics.logEvent(QString(41, 'a'), {})), QStringLiteral("invalid-argument"));

        const auto log = d.cloud->analyticsLog();
        // Five calls were made and three are logged, in call order: the two refused events leave
        // no entry.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.at(0).kind, QStringLiteral("user_id"));
        QCOMPARE(log.at(1).kind, QStringLiteral("user_property"));
        QCOMPARE(log.at(1).name, QStringLiteral("school_level"));
        QCOMPARE(log.at(1).value.toString(), QStringLiteral("high_school"));
        QCOMPARE(log.at(2).name, QStringLiteral("diary_event_created"));
        QCOMPARE(log.at(2).userId, d.uid);
        QCOMPARE(log.at(2).app, QStringLiteral("device-a"));
        QCOMPARE(log.at(2).value.toMap().value("event_type").toString(), QStringLiteral("homework"));
    }
};

QTEST_GUILESS_MAIN(TestLocalCloudServices)
#include "tst_local_cloud_services.moc"
