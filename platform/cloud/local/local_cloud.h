#pragma once

#include "platform/cloud/cloud.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace quillora::platform {

namespace localcloud {
class Store;
class ClientState;
struct AppContext;
} // namespace localcloud

struct LocalCloudOptions {
    // Folder of the shared store ("cloud.sqlite" inside it); several processes may open the same
    // folder, each a device. Empty: a store in memory that lives as long as the LocalCloud.
    QString folder;
    // File in which the default app keeps its sign-in and fetched configuration across restarts
    // (owner-only permissions; the device's keychain). Empty: kept in memory.
    QString clientStateFile;
    // PBKDF2-HMAC-SHA256 rounds for new password hashes (stored with each hash).
    int passwordHashRounds = 310000;
    // How often live queries look for other processes' writes.
    std::chrono::milliseconds pollInterval{200};
    // The server's clock in microseconds since the epoch; the system clock when empty.
    std::function<qint64()> clock;
};

// What a test makes the cloud do for one app (one device's connection).
struct CloudFaults {
    // Calls fail at once with "unavailable" ("network-request-failed" for authentication); live
    // queries pause and catch up when back online.
    bool offline = false;
    // Every call waits this long before it runs.
    std::chrono::milliseconds delay{0};
    // Non-empty: calls fail with this code and message; live queries report it while the
    // failure is not counted.
    QString failCode;
    QString failMessage;
    // How many calls fail before the failure clears itself; 0 or negative: until changed.
    int failCount = 0;
    // The services these faults apply to.
    CloudServices services = allCloudServices();
    // Non-empty: the failure above hits only document calls on a path that contains this text;
    // other calls pass and are not counted (a test can fail one feature's write while sync runs).
    QString pathContains;
    // Set: runs as each document call starts, with the call's paths, before the faults above; a
    // test lands another client's writes between this client's read and its write.
    std::function<void(const QStringList &paths)> beforeCall;
    // Set: each file storage call, after the faults above, waits for the task this returns before
    // it runs; it is given the call ("put", "get", "metadata", "download", "url", "remove") and the
    // object's path. A test slows or holds chosen uploads, or fails one by throwing.
    std::function<QCoro::Task<>(const QString &call, const QString &path)> storageCall;
};

// One client of the local cloud: the app's own sign-in, services and faults.
class LocalCloudApp : public CloudApp {
public:
    ~LocalCloudApp() override;

    QString name() const override;
    CloudAuth &auth() override;
    CloudDocuments &documents() override;
    CloudStorage &storage() override;
    CloudRemoteConfig &remoteConfig() override;
    CloudAnalytics &analytics() override;

    void setFaults(const CloudFaults &faults);
    CloudFaults faults() const;

    // The local app behind an app, or nullptr for another backend's.
    static LocalCloudApp *from(CloudApp &app);

private:
    friend class LocalCloud;
    LocalCloudApp(std::shared_ptr<localcloud::Store> store,
                  std::shared_ptr<localcloud::AppContext> context,
                  std::shared_ptr<localcloud::ClientState> clientState);

    struct Services;
    std::shared_ptr<localcloud::Store> m_store;
    std::shared_ptr<localcloud::AppContext> m_context;
    std::unique_ptr<Services> m_services;
};

// The default cloud backend: a SQLite store in a folder (or in memory) with server-assigned,
// strictly increasing commit times, salted password hashes, per-account access rules
// ("users/{uid}/..." only for that uid) and a change log through which live queries see the
// writes of other processes sharing the folder. Its accounts fail by themselves with
// "invalid-email", "user-not-found", "wrong-password", "weak-password", "email-already-in-use",
// "no-current-user", "provider-already-linked", "user-token-expired" and, offline,
// "network-request-failed"; the other codes a real service may give ("too-many-requests",
// "requires-recent-login", ...) come from CloudFaults.
class LocalCloud : public CloudBackend {
public:
    // Opens (creating when needed) the store. Throws CloudException "unavailable" when the folder
    // or database cannot be opened.
    static std::shared_ptr<LocalCloud> open(LocalCloudOptions options);
    // The configured folder: the preference Cloud::folderPreferenceKey, else
    // "<data dir>/local_cloud".
    static QString configuredFolder();

    ~LocalCloud() override;

    std::unique_ptr<CloudApp> createApp(const QString &name) override;

    // Server side, for the AI relay and tests; access rules do not apply.
    // The document store with full access.
    std::unique_ptr<CloudDocuments> createAdminDocuments();
    // The uid a valid, unexpired ID token belongs to; throws CloudAuthException
    // "id-token-expired" or "invalid-id-token".
    QString verifyIdToken(const QString &token);
    // The object behind a download URL; throws CloudException "object-not-found" or
    // "permission-denied" (unknown token).
    QByteArray readDownloadUrl(const QString &url);
    // The paths of the stored objects that start with prefix, sorted.
    QStringList storedObjects(const QString &prefix) const;
    // Replaces the values that remote configuration serves.
    void publishRemoteConfig(const QVariantMap &values);

    struct Mail {
        QString kind; // "password_reset"
        QString email;
        QString language;
        QDateTime sentAt;
    };
    QList<Mail> sentMails() const;

    struct AnalyticsRecord {
        QString app;
        QString userId;
        QString kind; // "event", "user_id", "user_property"
        QString name;
        QVariant value; // event parameters (map) or the text set
    };
    QList<AnalyticsRecord> analyticsLog() const;

    QString folder() const;

private:
    explicit LocalCloud(LocalCloudOptions options);

    LocalCloudOptions m_options;
    std::shared_ptr<localcloud::Store> m_store;
    std::shared_ptr<localcloud::ClientState> m_clientState;
};

} // namespace quillora::platform
