/*
 * Wraps a single document read so that a CloudException with the code "data-loss" comes back as an
 * absent snapshot, while other exceptions pass to the awaiting caller.
 */
#include "services/sync/cloud_looks.h"

#include "platform/cloud/cloud_documents.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

using quillora::platform::CloudDocumentSnapshot;
using quillora::platform::CloudException;

namespace cloud_looks {

bool isUnreadable(const CloudException &error)
{
    return error.code() == QLatin1String("data-loss");
}

// The path is copied into the coroutine; docs is a reference and must outlive the task.
QCoro::Task<CloudDocumentSnapshot> lookAt(quillora::platform::CloudDocuments &docs, QString path)
{
    try {
        co_return co_await docs.get(path);
    } catch (const CloudException &e) {
        if (!isUnreadable(e))
            throw;
    }
    qCWarning(lcSync).noquote() << "Sync: documento " + path.section(QLatin1Char('/'), -2).left(96)
            + " illeggibile nel cloud, contato come assente";
    CloudDocumentSnapshot absent;
    absent.path = path;
    absent.id = path.section(QLatin1Char('/'), -1);
    co_return absent;
}

} // namespace cloud_looks
