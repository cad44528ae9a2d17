#pragma once

// Simulated devices for the sync engine: each has its own cloud client (sign-in, faults), its own
// preference store, profile registry and database files, and its own engine, and all share one
// local cloud in this process. A device's files live in the databases folder under a prefix
// ("" for the first device, "b_" for the next ...); use() makes its active file the database
// service's, so that the test's local writes go through the same code as the app's.

#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"
#include "services/sync/sync_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <memory>

namespace quillora::test {

class SimDevice {
public:
    // app: the device's cloud client, already signed in.
    SimDevice(platform::CloudApp &app, QString filePrefix)
        : m_app(&app)
        , m_prefix(std::move(filePrefix))
    {
        StudentProfile root;
        root.id = QStringLiteral("root");
        root.isLegacyRoot = true;
        root.setupComplete = true;
        profiles.append(root);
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

    SyncDevice device()
    {
        SyncDevice d;
        d.currentUid = [this] { return uid(); };
        d.documents = [this]() -> platform::CloudDocuments & { return m_app->documents(); };
        d.preferences = [this]() -> platform::Preferences & { return prefs; };
        d.activeProfile = [this]() -> std::optional<StudentProfile> {
            for (const StudentProfile &p : std::as_const(profiles)) {
                if (p.id == activeProfileId)
                    return p;
            }
            return std::nullopt;
        };
        d.listProfiles = [this] { return profiles; };
        d.mergeRemoteProfiles = [this](const QList<StudentProfile> &remote) {
            bool changed = false;
            for (const StudentProfile &p : remote) {
                const auto it = std::find(profiles.begin(), profiles.end(), p);
                if (it == profiles.end()) {
                    profiles.append(p);
                    changed = true;
                } else if (p.updatedAt > it->updatedAt) {
                    const bool root = it->isLegacyRoot;
                    *it = p;
                    it->isLegacyRoot = root;
                    changed = true;
                }
            }
            return changed;
        };
        d.databasePath = [this](const StudentProfile &p) {
            return platform::Paths::childPath(platform::Paths::databasesDir(), fileOf(p));
        };
        d.ensureEventReminders = [this](QList<EventDiary> events) -> QCoro::Task<> {
            for (const EventDiary &e : events)
                remindedEventIds.append(e.id.value_or(QString()));
            co_return;
        };
        d.nowMs = [this] { return nowMs; };
        d.tickInterval = tickInterval;
        return d;
    }

    QString fileOf(const StudentProfile &profile) const { return m_prefix + profile.dbFileName(); }
    QString activeFile() const
    {
        for (const StudentProfile &p : profiles) {
            if (p.id == activeProfileId)
                return fileOf(p);
        }
        return m_prefix + QStringLiteral("school.db");
    }

    // Makes this device's active database the one the database service writes to.
    LocalDatabaseService &use() const
    {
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
    QList<StudentProfile> profiles;
    QString activeProfileId = QStringLiteral("root");
    // The clock of the retry back-off; tests move it.
    qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // Automatic ticks stay out of the way; tests tick by hand.
    std::chrono::milliseconds tickInterval{std::chrono::hours(1)};
    QStringList remindedEventIds;

private:
    platform::CloudApp *m_app;
    QString m_prefix;
    std::unique_ptr<SyncEngine> m_engine;
};

// Runs the event loop until pred holds or timeoutMs passed; answers pred().
template<typename Pred>
bool waitUntil(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return pred();
}

// Lets the live queries deliver what is committed (they look for changes every few ms).
inline void letListenersCatchUp(int ms = 600)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

} // namespace quillora::test
