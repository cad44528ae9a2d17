#include "services/sync/pulled_documents.h"

#include "utils/value_readers.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

using quillora::platform::CloudDocumentSnapshot;
using quillora::platform::CloudTimestamp;

namespace pulled_documents {

QList<CloudDocumentSnapshot> usable(const QString &scope, const QList<CloudDocumentSnapshot> &docs,
    const std::optional<CloudTimestamp> &readTime)
{
    QList<CloudDocumentSnapshot> out;
    out.reserve(docs.size());
    for (const CloudDocumentSnapshot &doc : docs) {
        const QVariant stamp = doc.data.value(QStringLiteral("updatedAt"));
        if (stamp.metaType() == QMetaType::fromType<CloudTimestamp>()) {
            const CloudTimestamp at = stamp.value<CloudTimestamp>();
            if (!record_values::isRecordTime(at.millisecondsSinceEpoch())) {
                qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                        + " scartato, updatedAt fuori intervallo";
                continue;
            }
            if (readTime && at > *readTime) {
                qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                        + " messo da parte, updatedAt nel futuro";
                continue;
            }
        }
        out.append(doc);
    }
    return out;
}

bool positionIsAhead(qint64 positionMs, const std::optional<CloudTimestamp> &readTime)
{
    return readTime && positionMs > readTime->millisecondsSinceEpoch();
}

} // namespace pulled_documents
