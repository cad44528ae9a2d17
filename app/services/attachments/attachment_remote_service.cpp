/*
 * Moves attachment files between the local disk and the signed-in user's part of the cloud
 * storage. Callers first build a cloud path and then pass it to upload, download or remove, which
 * ask for the storage again on each call. Without storage, upload throws, download answers false
 * and remove does nothing. A missing object counts as an ordinary outcome in download and remove,
 * while other cloud errors reach the caller.
 */
#include "services/attachments/attachment_remote_service.h"

#include "platform/cloud/cloud.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/auth/auth_service.h"

#include <QFile>
#include <QFileInfo>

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
    // For the user u1, the segment p1 and the normalized path "ev1/f1.pdf" the result is
    // "users/u1/attachments/p1/ev1/f1.pdf".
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

// The arguments are taken by value because the coroutine keeps its own copies, which must outlive
// the wait below even when the caller's strings are gone.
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
    // The size is asked first: an object at or above the limit is never fetched.
    std::optional<CloudObjectMetadata> metadata;
    std::exception_ptr error;
    try {
        metadata = co_await cloud->getMetadata(cloudPath);
    } catch (const CloudException &e) {
        // A missing object leaves both error and metadata empty, so the method answers false
        // further down; any other cloud error is kept and rethrown.
        if (e.code() != kAttachmentObjectNotFound)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
    if (!metadata)
        co_return false;
    if (metadata->size >= AttachmentStorageService::kMaxFileBytes)
        throw std::runtime_error("file troppo grande");
    // Streamed into a file beside the target, which takes the target's place only when it is
    // whole and within the limit (the object may have changed since its size was read).
    const QString partial = targetFile + QStringLiteral(".part");
    bool found = true;
    try {
        co_await cloud->writeToFile(cloudPath, partial);
    } catch (const CloudException &e) {
        if (e.code() == kAttachmentObjectNotFound)
            found = false;
        else
            error = std::current_exception();
    } catch (...) {
        // Every kind of failure is held back here, so that the partial file is removed before the
        // error goes on to the caller.
        error = std::current_exception();
    }
    if (error || !found) {
        QFile::remove(partial);
        if (error)
            std::rethrow_exception(error);
        co_return false;
    }
    if (QFileInfo(partial).size() >= AttachmentStorageService::kMaxFileBytes) {
        QFile::remove(partial);
        throw std::runtime_error("file troppo grande");
    }
    // QFile::rename does not overwrite an existing file, so the old target has to go first. It is
    // removed only after the new content has passed the checks above.
    QFile::remove(targetFile);
    if (!QFile::rename(partial, targetFile)) {
        QFile::remove(partial);
        throw std::runtime_error("file locale non scrivibile");
    }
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
        // An object that is already gone counts as removed, so deleting the same path twice does
        // not fail.
        if (e.code() != kAttachmentObjectNotFound)
            throw;
    }
}
