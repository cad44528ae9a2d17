/*
 * Puts a thin layer around a cloud app so that a test can tell which storage reads took place,
 * while the wrapped app still does the work. The app layer hands out its own storage layer and
 * forwards its other calls unchanged. The storage layer appends the method's name to a list that
 * the test owns and then passes the call on.
 */
#pragma once

// A cloud app whose storage notes each read it is asked for, to tell what a download reads.

#include "platform/cloud/cloud.h"
#include "platform/cloud/cloud_storage.h"

#include <QStringList>
#include <memory>

namespace quillora::test {

class RecordingStorage final : public platform::CloudStorage {
public:
    // Both are kept as references, so the wrapped storage and the list must outlive this object.
    RecordingStorage(platform::CloudStorage &inner, QStringList &calls) : m_inner(inner), m_calls(calls) {}
    QCoro::Task<> putData(QString path, QByteArray data, QString type) override { return m_inner.putData(path, data, type); }
    QCoro::Task<> putFile(QString path, QString file, QString type) override { return m_inner.putFile(path, file, type); }
    // Noted at the call itself, before the returned task is awaited.
    QCoro::Task<QByteArray> getData(QString path) override { m_calls << "getData"; return m_inner.getData(path); }
    QCoro::Task<platform::CloudObjectMetadata> getMetadata(QString path) override { m_calls << "getMetadata"; return m_inner.getMetadata(path); }
    QCoro::Task<> writeToFile(QString path, QString file) override { m_calls << "writeToFile"; return m_inner.writeToFile(path, file); }
    QCoro::Task<QString> downloadUrl(QString path) override { return m_inner.downloadUrl(path); }
    QCoro::Task<> remove(QString path) override { return m_inner.remove(path); }

private:
    platform::CloudStorage &m_inner;
    QStringList &m_calls;
};

class RecordingApp final : public platform::CloudApp {
public:
    // The storage layer is built from the moved-in app, so m_inner must stay declared before
    // m_storage.
    RecordingApp(std::unique_ptr<platform::CloudApp> inner, QStringList &calls) : m_inner(std::move(inner)), m_storage(m_inner->storage(), calls) {}
    QString name() const override { return m_inner->name(); }
    platform::CloudAuth &auth() override { return m_inner->auth(); }
    platform::CloudDocuments &documents() override { return m_inner->documents(); }
    platform::CloudStorage &storage() override { return m_storage; }
    platform::CloudRemoteConfig &remoteConfig() override { return m_inner->remoteConfig(); }
    platform::CloudAnalytics &analytics() override { return m_inner->analytics(); }

private:
    std::unique_ptr<platform::CloudApp> m_inner;
    RecordingStorage m_storage;
};

} // namespace quillora::test
