#pragma once

// Simulated devices for the sync engine: each has its own cloud client (sign-in, faults), its own
// preference store, profile registry (a real registry in its own file) and database files, its
// own reminders and its own engine, and all share one local cloud in this process. A device's
// files live in the databases folder under a prefix ("" for the first device, "b_" for the
// next ...); use() makes its active file the database service's, so that the test's local writes
// go through the same code as the app's.

#include "test_support.h"
#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"
#include "services/database/tx.h"
#include "services/profiles/profile_files.h"
#include "services/profiles/profile_registry_service.h"
#include "services/sync/sync_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QMap>
#include <functional>
#include <memory>

namespace quillora::test {

// The process clock of tests whose devices' clocks disagree: the real time moved by the skew of
// the device that SimDevice::use() selected last, and the time since the process started moved by
// the time that device's test let pass. Installed by the test; without it use() leaves the clock
// alone.
class SkewedClock final : public platform::Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(skewMs); }
    std::optional<platform::SinceBoot> sinceBoot() const override
    {
        static const QElapsedTimer started = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return platform::SinceBoot{bootId, started.elapsed() + passedMs};
    }
    qint64 skewMs = 0;
    qint64 passedMs = 0;
    QString bootId = QStringLiteral("first start");
};

class SimDevice {
public:
    // app: the device's cloud client, already signed in.
    SimDevice(platform::CloudApp &app, QString filePrefix)
        : m_app(&app)
        , m_prefix(std::move(filePrefix))
        , m_registry(std::make_unique<ProfileRegistryService>(m_prefix + QStringLiteral("profiles.db")))
    {
        // As the first start after the onboarding makes it.
        StudentProfile root;
        root.id = QStringLiteral("root");
        root.remoteId = root.id;
        root.isLegacyRoot = true;
        root.setupComplete = true;
        saveProfile(root);
    }

    platform::CloudApp &app() const { return *m_app; }
    platform::LocalCloudApp &localApp() const { return *platform::LocalCloudApp::from(*m_app); }
    QString uid() { return m_app->auth().currentUser() ? m_app->auth().currentUser()->uid : QString(); }

    // The engine of the device; created on first use with the settings below.
    SyncEngine &engine()
    {
        if (!m_engine)
            m_engine = std::make_unique<SyncEngine>(device());
        return *m_engine;
    }
    void dropEngine() { m_engine.reset(); }

    // Starts the engine and waits for the background part of its start.
    bool startAndSettle(int timeoutMs = 20000)
    {
        await(engine().start());
        return waitUntilSettled(timeoutMs);
    }
    bool waitUntilSettled(int timeoutMs = 20000);
    // Starts the engine where the cloud does not answer (offline): the start's wait for the
    // cloud's first records runs out on the device's clock, then the rest of the start is
    // waited for.
    bool startWithoutTheCloud(int timeoutMs = 20000)
    {
        await(engine().start());
        nowMs += SyncEngine::kFirstRecordsWaitMs;
        return waitUntilSettled(timeoutMs);
    }

    ProfileRegistryService &registry() const { return *m_registry; }
    // The registry's profiles that are not deleted.
    QList<StudentProfile> profiles() const { return m_registry->listProfiles(); }
    // Adds or changes a profile as the profile screens do (a blank name stored as an empty text).
    void saveProfile(StudentProfile profile) const
    {
        if (profile.name.isNull())
            profile.name = QString::fromLatin1("");
        m_registry->upsertProfile(profile);
    }

    SyncDevice device()
    {
        SyncDevice d;
        d.currentUid = [this] { return uid(); };
        d.documents = [this]() -> platform::CloudDocuments & { return m_app->documents(); };
        d.preferences = [this]() -> platform::Preferences & { return prefs; };
        d.registry = [this]() -> ProfileRegistryService & { return *m_registry; };
        // As the registry answers for the stored active id: that profile unless it is deleted or
        // missing, else the root profile.
        d.activeProfile = [this]() -> std::optional<StudentProfile> {
            const std::optional<StudentProfile> active = m_registry->getProfile(activeProfileId);
            if (active && !active->deletedAt)
                return active;
            return m_registry->getRootProfile();
        };
        d.databasePath = [this](const StudentProfile &p) {
            return platform::Paths::childPath(platform::Paths::databasesDir(), fileOf(p));
        };
        d.removeProfileFiles = [this](const StudentProfile &p) { ProfileFiles::remove(fileOf(p), attachmentSegmentOf(p)); };
        // The device's reminders: event id -> when it rings.
        d.updateEventReminders = [this](QList<EventDiary> events) -> QCoro::Task<> {
            for (const EventDiary &e : events) {
                const QString id = e.id.value_or(QString());
                remindedEventIds.append(id);
                const std::optional<QDateTime> at = e.localNotificationDate();
                if (e.localNotificationActive && at)
                    reminders.insert(id, *at);
                else
                    reminders.remove(id);
            }
            co_return;
        };
        d.cancelEventReminders = [this](QStringList ids) -> QCoro::Task<> {
            for (const QString &id : ids)
                reminders.remove(id);
            co_return;
        };
        d.nowMs = [this] { return nowMs; };
        d.tickInterval = tickInterval;
        d.atPushPoint = [this](SyncPushPoint point) {
            if (atPushPoint)
                atPushPoint(point);
        };
        return d;
    }

    QString fileOf(const StudentProfile &profile) const { return m_prefix + profile.dbFileName(); }
    // The device's attachment folder of a profile (under the shared documents folder).
    QString attachmentSegmentOf(const StudentProfile &profile) const
    {
        return m_prefix + (profile.isLegacyRoot ? QStringLiteral("root") : profile.id);
    }
    QString activeFile() const
    {
        const std::optional<StudentProfile> active = m_registry->getProfile(activeProfileId);
        return active ? fileOf(*active) : m_prefix + QStringLiteral("school.db");
    }

    // Makes this device's active database the one the database service writes to (and its clock
    // the process clock, when a SkewedClock is installed).
    LocalDatabaseService &use() const
    {
        if (auto *clock = dynamic_cast<SkewedClock *>(&platform::Clock::instance())) {
            clock->skewMs = clockSkewMs;
            clock->passedMs = timePassedMs;
            clock->bootId = bootId;
        }
        LocalDatabaseService &store = LocalDatabaseService::instance();
        store.setActiveDbFile(activeFile());
        return store;
    }
    QSqlDatabase db() const { return use().database(); }

    qint64 outboxSize() const
    {
        return sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).value_or(0).toLongLong();
    }

    platform::MemoryPreferences prefs;
    QString activeProfileId = QStringLiteral("root");
    // The clock of the retry back-off and of a start's wait for the cloud's first records; tests
    // move it.
    qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // How far the device's clock is off (see SkewedClock).
    qint64 clockSkewMs = 0;
    // How much time the test let pass on the device beyond the real time: its clock since the
    // start runs that much further (see SkewedClock). Setting the device's clock right moves
    // clockSkewMs alone.
    qint64 timePassedMs = 0;
    // The start of the device its clock since the start counts from (see SkewedClock); a test
    // restarting the device names another.
    QString bootId = QStringLiteral("first start");
    // Called at each point of a push where a fault may strike (see SyncDevice::atPushPoint).
    std::function<void(SyncPushPoint)> atPushPoint;
    // Keeps the active database file as it stands on disk now, for killAtDiskImage().
    void keepDiskImage()
    {
        const QString image = diskImagePath();
        QFile::remove(image);
        sql::exec(db(), QStringLiteral("VACUUM INTO ?"), {image});
    }
    // The app is killed: the engine ends without another step, and the active database holds what
    // its file held on disk at keepDiskImage() (put back through SQLite, so that no connection
    // still open reads a file swapped under it).
    void killAtDiskImage()
    {
        m_engine.reset();
        const QSqlDatabase database = db();
        sql::exec(database, QStringLiteral("ATTACH DATABASE ? AS killed"), {diskImagePath()});
        {
            Tx tx(database);
            for (const QVariantMap &table : sql::select(database,
                     QStringLiteral("SELECT name FROM killed.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_stat%'"))) {
                const QString name = sql::identifier(table.value(QStringLiteral("name")).toString());
                sql::exec(database, QStringLiteral("DELETE FROM main.%1").arg(name));
                sql::exec(database, QStringLiteral("INSERT INTO main.%1 SELECT * FROM killed.%1").arg(name));
            }
            tx.commit();
        }
        sql::exec(database, QStringLiteral("DETACH DATABASE killed"));
        QFile::remove(diskImagePath());
    }
    // Automatic ticks stay out of the way; tests tick by hand.
    std::chrono::milliseconds tickInterval{std::chrono::hours(1)};
    QStringList remindedEventIds;
    QMap<QString, QDateTime> reminders;

private:
    QString diskImagePath() const
    {
        return platform::Paths::childPath(platform::Paths::databasesDir(), m_prefix + QStringLiteral("killed-image.db"))
            .value_or(QString());
    }

    platform::CloudApp *m_app;
    QString m_prefix;
    std::unique_ptr<ProfileRegistryService> m_registry;
    std::unique_ptr<SyncEngine> m_engine;
};

// Two devices signed in to one account on a fresh local cloud, as the two-device suites start
// each case: device A links an email to its anonymous account on the process's cloud app, device B
// signs in with it on an app of its own.
// The account and the quick local cloud that the two-device suites share.
inline const QString kTwoDeviceEmail = QStringLiteral("ana@example.com");
inline const QString kTwoDevicePassword = QStringLiteral("s3cret-pass");

inline platform::LocalCloudOptions fastCloud()
{
    platform::LocalCloudOptions options;
    options.passwordHashRounds = 1000;
    options.pollInterval = std::chrono::milliseconds(20);
    return options;
}

struct SignedInDevices {
    std::shared_ptr<platform::LocalCloud> cloud;
    std::unique_ptr<platform::CloudDocuments> admin;
    std::unique_ptr<platform::CloudApp> appB;
    std::unique_ptr<SimDevice> a;
    std::unique_ptr<SimDevice> b;
    QString uid;

    // False when device B did not reach device A's account.
    bool start(const QString &email, const QString &password, const platform::LocalCloudOptions &options);
    // The shared account on a quick cloud.
    bool start() { return start(kTwoDeviceEmail, kTwoDevicePassword, fastCloud()); }
    void stop();
    // Starts both devices' engines; false unless both settle and run.
    bool startBoth();
    // Ticks both devices (each clock a tick further every round) until their outboxes are empty
    // and `rest` holds; false when that never came.
    bool settle(const std::function<bool()> &rest);
};

// Runs the event loop until pred holds or timeoutMs passed on the progress clock; answers the
// last look.
template<typename Pred>
bool waitUntil(Pred pred, int timeoutMs = 10000)
{
    // The answer is the last look's: a look may act (a tick, a clock step), so one more look after
    // a yes could undo what was just seen.
    const ProgressClock timer;
    bool met = pred();
    while (!met && timer.elapsedMs() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        met = pred();
    }
    return met;
}

inline bool SimDevice::waitUntilSettled(int timeoutMs)
{
    return waitUntil([this] { return !engine().startWorkPending(); }, timeoutMs);
}

// Lets the live queries deliver what is committed (they look for changes every few ms). The time
// is counted leaving out waits for a core, so a crowded machine gets as many looks as an idle one.
inline void letListenersCatchUp(int ms = 600)
{
    const ProgressClock timer;
    while (timer.elapsedMs() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Ticks the device by hand, its clock a tick further each time, and lets its live queries deliver
// for catchUpMs after each tick, until done holds or timeoutMs passed; answers the last look.
template<typename Pred>
bool tickUntil(SimDevice &device, Pred done, int timeoutMs = 20000, int catchUpMs = 50)
{
    return waitUntil([&] {
        device.nowMs += SyncEngine::kTickMs;
        device.use();
        await(device.engine().tick());
        letListenersCatchUp(catchUpMs);
        return done();
    }, timeoutMs);
}

inline bool SignedInDevices::start(const QString &email, const QString &password, const platform::LocalCloudOptions &options)
{
    using platform::Cloud;
    cloud = platform::LocalCloud::open(options);
    Cloud::setBackend(cloud);
    admin = cloud->createAdminDocuments();
    uid = await(Cloud::app().auth().signInAnonymously()).uid;
    await(Cloud::app().auth().linkWithEmailAndPassword(email, password));
    appB = cloud->createApp("device-b");
    const bool sameAccount = await(appB->auth().signInWithEmailAndPassword(email, password)).uid == uid;
    a = std::make_unique<SimDevice>(Cloud::app(), QString());
    b = std::make_unique<SimDevice>(*appB, QStringLiteral("b_"));
    return sameAccount;
}

// Cuts the device off from the cloud, or brings it back.
inline void setOffline(SimDevice &device, bool offline)
{
    platform::CloudFaults faults;
    faults.offline = offline;
    device.localApp().setFaults(faults);
}

inline bool SignedInDevices::startBoth()
{
    return a->startAndSettle() && b->startAndSettle()
        && waitUntil([this] { return a->engine().progress().phase() == SyncProgress::kPhaseRunning; })
        && waitUntil([this] { return b->engine().progress().phase() == SyncProgress::kPhaseRunning; });
}

inline bool SignedInDevices::settle(const std::function<bool()> &rest)
{
    for (int round = 0; round < 60; ++round) {
        for (SimDevice *d : {a.get(), b.get()}) {
            d->nowMs += SyncEngine::kTickMs;
            d->use();
            await(d->engine().tick());
        }
        letListenersCatchUp(100);
        if (a->outboxSize() == 0 && b->outboxSize() == 0 && rest())
            return true;
    }
    return false;
}

inline void SignedInDevices::stop()
{
    a.reset();
    b.reset();
    letListenersCatchUp(50);
    LocalDatabaseService::instance().close();
    appB.reset();
    admin.reset();
    platform::Cloud::setBackend(nullptr);
    cloud.reset();
}

} // namespace quillora::test
