/*
 * Holds the one backend of the process and the apps made from it, in a registry shared by all the
 * static methods. initialize() installs the local cloud unless a backend is already there; after
 * that, apps are created on first request and reused. Changing the backend drops the apps, and a
 * Qt exit routine releases both.
 */
#include "platform/cloud/cloud.h"

#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <map>

namespace quillora::platform {

namespace {

// Apps go before the backend that made them: both clearing places follow that order, and so does
// the reverse destruction of these members.
struct Registry {
    std::shared_ptr<CloudBackend> backend;
    std::map<QString, std::unique_ptr<CloudApp>> apps;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// The apps and the backend hold database connections and timers: they go before the application
// object does, not at static destruction.
void releaseAtExit()
{
    registry().apps.clear();
    registry().backend.reset();
}

CloudException noApp()
{
    return CloudException(CloudService::Core, QStringLiteral("no-app"),
                          QStringLiteral("The cloud has not been initialized."));
}

} // namespace

QCoro::Task<> Cloud::initialize()
{
    // A backend installed earlier, such as a test's, is kept. If opening throws, nothing is
    // installed and a later call can try again.
    if (!registry().backend) {
        LocalCloudOptions options;
        options.folder = LocalCloud::configuredFolder();
        options.clientStateFile = QDir(Paths::dataDir()).filePath(QStringLiteral("local_cloud_client.json"));
        setBackend(LocalCloud::open(options));
    }
    co_return;
}

bool Cloud::isInitialized()
{
    return bool(registry().backend);
}

CloudApp &Cloud::app()
{
    Registry &r = registry();
    if (!r.backend)
        throw noApp();
    // The lookup inserts an empty slot. Should createApp() throw, the slot stays null and the next
    // call tries again.
    auto &slot = r.apps[defaultAppName];
    if (!slot)
        slot = r.backend->createApp(defaultAppName);
    return *slot;
}

CloudApp *Cloud::app(const QString &name)
{
    // The default app is created here if need be; any other name is just looked up.
    if (name == defaultAppName)
        return isInitialized() ? &app() : nullptr;
    const auto it = registry().apps.find(name);
    return it == registry().apps.end() ? nullptr : it->second.get();
}

CloudApp &Cloud::initializeApp(const QString &name)
{
    if (name == defaultAppName)
        return app();
    Registry &r = registry();
    if (!r.backend)
        throw noApp();
    auto &slot = r.apps[name];
    if (!slot)
        slot = r.backend->createApp(name);
    return *slot;
}

void Cloud::deleteApp(const QString &name)
{
    // Erasing destroys the app, so references and pointers to it must no longer be used.
    if (name != defaultAppName)
        registry().apps.erase(name);
}

void Cloud::setBackend(std::shared_ptr<CloudBackend> backend)
{
    static bool cleanupRegistered = false;
    // Without an application object the registration is left to a later call; the flag keeps it
    // from being added twice.
    if (!cleanupRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(releaseAtExit);
        cleanupRegistered = true;
    }
    Registry &r = registry();
    r.apps.clear();
    r.backend = std::move(backend);
}

std::shared_ptr<CloudBackend> Cloud::backend()
{
    return registry().backend;
}

QString CloudRemoteConfig::statusName(FetchStatus status)
{
    switch (status) {
    case FetchStatus::NoFetchYet:
        return QStringLiteral("noFetchYet");
    case FetchStatus::Success:
        return QStringLiteral("success");
    case FetchStatus::Failure:
        return QStringLiteral("failure");
    case FetchStatus::Throttled:
        // Note the spelling, which differs from the enumerator's.
        return QStringLiteral("throttle");
    }
    return QString();
}

} // namespace quillora::platform
