#pragma once

// The services of one local cloud app. Every coroutine copies the shared state it needs before
// its first suspension, so an app deleted while a call waits does not leave the call dangling.

#include "platform/cloud/local/local_cloud_store.h"

#include <QPointer>

namespace quillora::platform::localcloud {

class LocalAuth final : public CloudAuth {
public:
    LocalAuth(std::shared_ptr<Store> store, std::shared_ptr<AppContext> context,
              std::shared_ptr<ClientState> clientState);

    std::optional<CloudUser> currentUser() const override { return m_context->user; }
    QCoro::Task<CloudUser> signInAnonymously() override;
    QCoro::Task<CloudUser> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<CloudUser> linkWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<> sendPasswordResetEmail(QString email) override;
    void setLanguageCode(const QString &code) override { m_context->languageCode = code; }
    QString languageCode() const override { return m_context->languageCode; }
    QCoro::Task<QString> idToken(bool forceRefresh) override;
    QCoro::Task<> signOut() override;

private:
    // Installs the signed-in account (or none), forgets the previous session and tells listeners.
    void setSession(const std::optional<CloudUser> &user, const QString &refreshToken);
    void persist();
    QString openSession(const QString &uid);

    std::shared_ptr<Store> m_store;
    std::shared_ptr<AppContext> m_context;
    std::shared_ptr<ClientState> m_clientState;
};

class LocalDocuments final : public CloudDocuments {
public:
    LocalDocuments(std::shared_ptr<Store> store, std::shared_ptr<AppContext> context)
        : m_store(std::move(store)), m_context(std::move(context))
    {
    }

    QString newDocumentId() const override;
    QCoro::Task<CloudDocumentSnapshot> get(QString documentPath) override;
    QCoro::Task<> set(QString documentPath, QVariantMap data) override;
    QCoro::Task<> setMerge(QString documentPath, QVariantMap data) override;
    QCoro::Task<> update(QString documentPath, QVariantMap fields) override;
    QCoro::Task<> remove(QString documentPath) override;
    QCoro::Task<QString> add(QString collectionPath, QVariantMap data) override;
    QCoro::Task<> commit(CloudWriteBatch batch) override;
    QCoro::Task<CloudQuerySnapshot> query(CloudQuery query) override;
    CloudListenerRegistration listen(CloudQuery query, CloudSnapshotCallback onSnapshot,
                                     CloudErrorCallback onError) override;

private:
    std::shared_ptr<Store> m_store;
    std::shared_ptr<AppContext> m_context;
};

class LocalStorage final : public CloudStorage {
public:
    LocalStorage(std::shared_ptr<Store> store, std::shared_ptr<AppContext> context)
        : m_store(std::move(store)), m_context(std::move(context))
    {
    }

    QCoro::Task<> putData(QString path, QByteArray data, QString contentType) override;
    QCoro::Task<> putFile(QString path, QString localFile, QString contentType) override;
    QCoro::Task<QByteArray> getData(QString path) override;
    QCoro::Task<CloudObjectMetadata> getMetadata(QString path) override;
    QCoro::Task<> writeToFile(QString path, QString localFile) override;
    QCoro::Task<QString> downloadUrl(QString path) override;
    QCoro::Task<> remove(QString path) override;

private:
    std::shared_ptr<Store> m_store;
    std::shared_ptr<AppContext> m_context;
};

class LocalRemoteConfig final : public CloudRemoteConfig {
public:
    LocalRemoteConfig(std::shared_ptr<Store> store, std::shared_ptr<AppContext> context,
                      std::shared_ptr<ClientState> clientState);

    void setSettings(std::chrono::milliseconds fetchTimeout,
                     std::chrono::milliseconds minimumFetchInterval) override;
    void setDefaults(const QVariantMap &defaults) override;
    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<bool> fetchAndActivate() override;
    QString getString(const QString &key) const override;
    FetchStatus lastFetchStatus() const override;
    QDateTime lastFetchTime() const override;

    struct State;

private:
    std::shared_ptr<Store> m_store;
    std::shared_ptr<AppContext> m_context;
    std::shared_ptr<State> m_state;
};

class LocalAnalytics final : public CloudAnalytics {
public:
    LocalAnalytics(std::shared_ptr<Store> store, std::shared_ptr<AppContext> context)
        : m_store(std::move(store)), m_context(std::move(context))
    {
    }

    QCoro::Task<> logEvent(QString name, QVariantMap parameters) override;
    QCoro::Task<> setUserId(QString id) override;
    QCoro::Task<> setUserProperty(QString name, QString value) override;

private:
    std::shared_ptr<Store> m_store;
    std::shared_ptr<AppContext> m_context;
};

// Throws "permission-denied" unless principal may touch the storage object at path: its own
// "users/{uid}/..." objects, and images of AI chats ("ai_chats/{chatId}/..."): an existing one
// only when principal wrote it first (owner: the object's owner, "" for none; nullopt when no
// object is there), a new one while "users/{uid}/chats/{chatId}" exists.
void checkObjectAccess(Store &store, const Principal &principal, const QString &path,
                       const std::optional<QString> &owner);

} // namespace quillora::platform::localcloud
