#pragma once

#include "platform/cloud/cloud_analytics.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_documents.h"
#include "platform/cloud/cloud_remote_config.h"
#include "platform/cloud/cloud_storage.h"

#include <memory>

namespace quillora::platform {

// One client of the cloud: its own signed-in account and the services that act for it. The
// default app lives as long as the process; further named apps (a second sign-in to check a
// password, say) are created and deleted on demand.
class CloudApp {
public:
    virtual ~CloudApp() = default;

    virtual QString name() const = 0;
    virtual CloudAuth &auth() = 0;
    virtual CloudDocuments &documents() = 0;
    virtual CloudStorage &storage() = 0;
    virtual CloudRemoteConfig &remoteConfig() = 0;
    virtual CloudAnalytics &analytics() = 0;
};

// Where the cloud lives; makes the apps.
class CloudBackend {
public:
    virtual ~CloudBackend() = default;
    // name is Cloud::defaultAppName for the default app, whose sign-in and cached configuration
    // outlast the process; other apps keep theirs in memory.
    virtual std::unique_ptr<CloudApp> createApp(const QString &name) = 0;
};

// The process-wide entry to the cloud.
class Cloud {
public:
    static inline const QString defaultAppName = QStringLiteral("[DEFAULT]");
    // Preference that names the local cloud's folder; by default "<data dir>/local_cloud".
    static inline const QString folderPreferenceKey = QStringLiteral("local_cloud_dir");

    // Opens the configured backend (the local cloud in its folder) unless one is installed.
    // Throws CloudException when it cannot be opened.
    static QCoro::Task<> initialize();
    static bool isInitialized();

    // The default app. Throws CloudException "no-app" before initialize().
    static CloudApp &app();
    // A named app, or nullptr.
    static CloudApp *app(const QString &name);
    // Creates a named app on the same backend (or answers the existing one).
    static CloudApp &initializeApp(const QString &name);
    // Deletes a named app; the default app cannot be deleted.
    static void deleteApp(const QString &name);

    // Installs a backend (tests, another folder) and drops every app; nullptr uninstalls.
    static void setBackend(std::shared_ptr<CloudBackend> backend);
    static std::shared_ptr<CloudBackend> backend();
};

} // namespace quillora::platform
