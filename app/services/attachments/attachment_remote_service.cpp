#include "services/attachments/attachment_remote_service.h"

#include "platform/cloud/cloud.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/auth/auth_service.h"

#include <QSaveFile>

#include <stdexcept>

using namespace quillora::platform;

namespace {
const QString kAttachmentObjectNotFound = QStringLiteral("object-not-found");
}

AttachmentRemoteService &AttachmentRemoteService::instance()
{
    static AttachmentRemoteService service;
    return service;
}

CloudStorage *AttachmentRemoteService::storage()
{
    if (!Cloud::isInitialized())
        return nullptr;
    try {
        return &Cloud::app().storage();
    } catch (const std::exception &) {
        return nullptr;
    }
}

std::optional<QString> AttachmentRemoteService::buildStoragePath(const QString &relativePath, const QString &segment) const
{
    const auto normalized = AttachmentStorageService::normalizedRelativePath(relativePath);
    if (!normalized || !storage())
        return std::nullopt;
    const auto user = AuthService::instance().currentUser();
    if (!user || user->uid.isEmpty())
        return std::nullopt;
    return QStringLiteral("users/") + user->uid + QStringLiteral("/attachments/") + segment + QLatin1Char('/') + *normalized;
}

std::optional<QString> AttachmentRemoteService::buildStoragePath(const QString &relativePath) const
{
    return buildStoragePath(relativePath, AttachmentStorageService::instance().activeProfileSegment());
}

QCoro::Task<QString> AttachmentRemoteService::upload(QString file, QString contentType, QString cloudPath)
{
    CloudStorage *cloud = storage();
    if (!cloud)
        throw std::runtime_error(kUnavailable.toStdString());
    co_await cloud->putFile(cloudPath, file, contentType);
    co_return cloudPath;
}

QCoro::Task<bool> AttachmentRemoteService::download(QString cloudPath, QString targetFile)
{
    CloudStorage *cloud = storage();
    if (!cloud)
        co_return false;
    QByteArray data;
    try {
        data = co_await cloud->getData(cloudPath);
    } catch (const CloudException &e) {
        if (e.code() == kAttachmentObjectNotFound)
            co_return false;
        throw;
    }
    if (data.size() >= AttachmentStorageService::kMaxFileBytes)
        throw std::runtime_error("file troppo grande");
    QSaveFile out(targetFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw std::runtime_error("file locale non scrivibile");
    co_return true;
}

QCoro::Task<void> AttachmentRemoteService::remove(QString cloudPath)
{
    CloudStorage *cloud = storage();
    if (!cloud)
        co_return;
    try {
        co_await cloud->remove(cloudPath);
    } catch (const CloudException &e) {
        if (e.code() != kAttachmentObjectNotFound)
            throw;
    }
}
