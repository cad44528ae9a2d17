#pragma once

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>

namespace quillora::platform {

// File storage: objects addressed by a path of plain segments ("users/u1/attachments/root/7/a.jpg").
// Failures throw CloudException with the codes "object-not-found", "permission-denied",
// "invalid-argument", "unavailable".
// What the store knows of an object without reading it.
struct CloudObjectMetadata {
    qint64 size = 0;
    QString contentType;
};

class CloudStorage {
public:
    virtual ~CloudStorage() = default;

    virtual QCoro::Task<> putData(QString path, QByteArray data, QString contentType) = 0;
    // Uploads a local file; a file that cannot be read fails with "invalid-argument".
    virtual QCoro::Task<> putFile(QString path, QString localFile, QString contentType) = 0;
    virtual QCoro::Task<QByteArray> getData(QString path) = 0;
    // The object's size and content type, without its content.
    virtual QCoro::Task<CloudObjectMetadata> getMetadata(QString path) = 0;
    // Writes the object into a local file (replaced when present), without handing its content
    // to the caller.
    virtual QCoro::Task<> writeToFile(QString path, QString localFile) = 0;
    // A URL that reads the object without signing in, for handing to a server.
    virtual QCoro::Task<QString> downloadUrl(QString path) = 0;
    virtual QCoro::Task<> remove(QString path) = 0;
};

} // namespace quillora::platform
