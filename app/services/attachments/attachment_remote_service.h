#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace quillora::platform {
class CloudStorage;
}

// The attachment files in the account's cloud file storage, at
// "users/{uid}/attachments/{profile segment}/{eventRemoteId}/{fileId}".
class AttachmentRemoteService {
public:
    static inline const QString kUnavailable = QStringLiteral("Firebase Storage non disponibile");

    static AttachmentRemoteService &instance();

    // The cloud path of a relative path in a profile; none when nobody is signed in, the cloud
    // cannot be reached or the relative path is not two plain segments.
    std::optional<QString> buildStoragePath(const QString &relativePath, const QString &segment) const;
    std::optional<QString> buildStoragePath(const QString &relativePath) const;

    // Puts the file at the cloud path with its content type and answers the path. Throws when
    // the storage cannot be obtained or the upload fails.
    QCoro::Task<QString> upload(QString file, QString contentType, QString cloudPath);
    // Writes the object into the target file: false without storage or without an object at the
    // path. Throws on other failures, among them an object at or above the size limit (its size
    // is read first and nothing is fetched or written then). The content is streamed to a file
    // beside the target and never held whole in memory.
    QCoro::Task<bool> download(QString cloudPath, QString targetFile);
    // Deletes the object; nothing happens without storage or without an object. Throws on other
    // failures.
    QCoro::Task<void> remove(QString cloudPath);

private:
    AttachmentRemoteService() = default;
    // The storage of the default cloud app; nullptr when the cloud is not set up.
    static quillora::platform::CloudStorage *storage();
};
