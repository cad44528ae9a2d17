// The app is killed (SIGKILL) while its sync engine drains the outbox; after a restart every
// record reaches the cloud, each exactly once. The device is this executable started again with
// "--device": a separate process sharing the on-disk local cloud with the test.
#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"
#include "services/sync/sync_engine.h"
#include "sync_devices.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Used by both processes: the test links these to its account, and the device signs in with them
// to reach the same one.
const QString kEmail = QStringLiteral("kill@example.com");
const QString kPassword = QStringLiteral("s3cret-pass");
constexpr int kRecords = 60;

// Both processes open the cloud through this function, so they share the folder with the same
// options.
LocalCloudOptions diskCloud(const QString &folder)
{
    LocalCloudOptions options;
    options.folder = folder;
    options.passwordHashRounds = 1000;
    options.pollInterval = std::chrono::milliseconds(50);
    return options;
}

// The device: writes kRecords events once (a restart finds them), then runs the engine, every
// cloud call slowed by delayMs, until the outbox is empty. Exit 0 when drained.
int runDevice(const QStringList &args)
{
    // args[1] is "--device", followed by the data folder, the cloud folder and the delay. A
    // missing delay reads as 0.
    const QString dataDir = args.value(2);
    const QString cloudDir = args.value(3);
    const int delayMs = args.value(4).toInt();
    Paths::setDataDir(dataDir);
    Preferences::setInstance(std::make_unique<FilePreferences>(dataDir + QStringLiteral("/preferences.json")));
    auto cloud = LocalCloud::open(diskCloud(cloudDir));
    Cloud::setBackend(cloud);
    const QString uid = await(Cloud::app().auth().signInWithEmailAndPassword(kEmail, kPassword)).uid;
    // The full upload ran in an earlier session: what follows goes through the outbox only.
    Preferences::instance().setBool(SyncEngine::bootstrapKey(uid, QStringLiteral("root")), true);
    Preferences::instance().setBool(SyncEngine::profilesPushedKey(uid), true);

    LocalDatabaseService &store = LocalDatabaseService::instance();
    // On the second run the 60 rows are already there; inserting again would make 120. All inserts
    // finish before the engine starts and "ready" is printed, so the kill cannot leave the set
    // half written.
    if (sql::scalar(store.database(), QStringLiteral("SELECT COUNT(*) FROM diary"))->toInt() == 0) {
        for (int i = 0; i < kRecords; ++i) {
            EventDiary e;
            e.category = QStringLiteral("homework");
            e.title = QStringLiteral("record %1").arg(i);
            e.date = QDateTime::currentDateTime();
            store.insertEvent(e);
        }
    }
    CloudFaults faults;
    faults.delay = std::chrono::milliseconds(delayMs);
    // Set after signing in, so the sign-in itself is not slowed.
    LocalCloudApp::from(Cloud::app())->setFaults(faults);

    SyncDevice device = SyncDevice::system();
    device.activeProfile = [] {
        StudentProfile root;
        // The same id as in the bootstrap key set above; with another one that flag would not
        // apply to this profile.
        root.id = QStringLiteral("root");
        root.isLegacyRoot = true;
        return std::optional<StudentProfile>(root);
    };
    device.updateEventReminders = {};
    device.cancelEventReminders = {};
    // Nothing here calls tick(), so the engine has to drain the outbox on its own timer.
    device.tickInterval = std::chrono::milliseconds(50);
    SyncEngine engine(device);
    await(engine.start());
    std::fputs("ready\n", stdout);
    // Output to a pipe is buffered, so without the flush the test might not see the line while the
    // device is still running.
    std::fflush(stdout);
    // Gives up after 60 seconds, less than the 90 the test waits for the second run, so a stuck
    // outbox shows up as exit code 1 and not as a timeout.
    const bool drained = waitUntil(
        [&] { return sql::scalar(store.database(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox"))->toInt() == 0; },
        60000);
    engine.stop();
    store.close();
    Cloud::setBackend(nullptr);
    return drained ? 0 : 1;
}

} // namespace

class TestSyncCrash : public QObject {
    Q_OBJECT

private slots:
    void killedDuringAFlushUploadsEverythingOnceAfterRestart()
    {
        QTemporaryDir dataDir;
        QTemporaryDir cloudDir;
        auto cloud = LocalCloud::open(diskCloud(cloudDir.path()));
        Cloud::setBackend(cloud);
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        await(Cloud::app().auth().linkWithEmailAndPassword(kEmail, kPassword));
        auto admin = cloud->createAdminDocuments();
        const auto uploaded = [&] { return await(admin->query(CloudQuery("users/" + uid + "/events"))).documents; };

        const QString self = QCoreApplication::applicationFilePath();
        QProcess first;
        first.start(self, {"--device", dataDir.path(), cloudDir.path(), "60"});
        QVERIFY(first.waitForStarted());
        QByteArray output;
        QVERIFY(waitUntil([&] {
            // The output is collected because the word may arrive in pieces. The wait also ends
            // when the process stops, so an early exit fails at the next check without using up
            // the 30 seconds.
            output += first.readAllStandardOutput();
            return output.contains("ready") || first.state() != QProcess::Running;
        }, 30000));
        QCOMPARE(first.state(), QProcess::Running);
        // Five uploads prove that the flush is under way. At 60 ms a call the rest should still be
        // waiting, which the count after the kill confirms.
        QVERIFY(waitUntil([&] { return uploaded().size() >= 5; }, 30000));
        first.kill(); // SIGKILL: no clean-up of any kind
        QVERIFY(first.waitForFinished());
        // A process that had ended by itself would report NormalExit, and the test would have
        // interrupted nothing.
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QVERIFY2(uploaded().size() < kRecords, "the kill came too late to interrupt the flush");

        QProcess second;
        // The same two folders, so this run finds the outbox the killed one left behind, now with
        // no delay.
        second.start(self, {"--device", dataDir.path(), cloudDir.path(), "0"});
        QVERIFY(second.waitForFinished(90000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // Titles are unique per record, so a lost record makes the map smaller than 60, and one
        // uploaded twice under different ids gives its title a count of 2.
        QMap<QString, int> titles;
        for (const auto &doc : uploaded())
            ++titles[doc.data.value("title").toString()];
        QCOMPARE(titles.size(), kRecords);
        for (auto it = titles.cbegin(); it != titles.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));

        admin.reset();
        Cloud::setBackend(nullptr);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Checked before the test runner sees the arguments, as this one executable plays both roles.
    // The application object comes first because both roles need it.
    if (args.value(1) == QLatin1String("--device"))
        return runDevice(args);
    TestSyncCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_crash.moc"
