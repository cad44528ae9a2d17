/*
 * Screens what a cloud read delivered before it is applied. usable() filters a batch by its
 * "updatedAt" stamps, tombstoneOf() turns a deletion document into the record it names, and
 * positionIsAhead() checks a stored position against the read time. They work on their arguments
 * alone, and a rejected document costs a log line, not an exception, so the rest of the batch goes
 * on.
 */
#include "services/sync/pulled_documents.h"

#include "utils/value_readers.h"

#include <QLoggingCategory>

#include <cmath>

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
        // The type is compared exactly, without conversion: a number, a text or a missing field
        // goes to the else branch.
        if (stamp.metaType() == QMetaType::fromType<CloudTimestamp>()) {
            const CloudTimestamp at = stamp.value<CloudTimestamp>();
            if (!record_values::isRecordTime(at.millisecondsSinceEpoch())) {
                qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                        + " scartato, updatedAt fuori intervallo";
                continue;
            }
            // A stamp equal to the read time passes; only a later one is set aside.
            if (readTime && at > *readTime) {
                qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                        + " messo da parte, updatedAt nel futuro";
                continue;
            }
        } else {
            qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                    + " scartato, updatedAt non è un'ora del cloud";
            continue;
        }
        out.append(doc);
    }
    return out;
}

std::optional<Tombstone> tombstoneOf(const QString &scope, const CloudDocumentSnapshot &doc)
{
    const QVariant entityType = doc.data.value(QStringLiteral("entityType"));
    if (!record_values::isText(entityType) || entityType.toString().isEmpty()) {
        qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                + " scartato, entityType non è un testo";
        return std::nullopt;
    }
    // With the underscore, "vote" does not match the id "votes_42", while "votes" does and leaves
    // "42" as the named record.
    const QString prefix = entityType.toString() + QLatin1Char('_');
    if (!doc.id.startsWith(prefix)) {
        qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                + " scartato, entityType diverso dal suo percorso";
        return std::nullopt;
    }
    const QString named = doc.id.mid(prefix.size());
    QVariant remoteId = doc.data.value(QStringLiteral("remoteId"));
    if (record_values::isNull(remoteId))
        remoteId = named;
    // A number names the record only when it is exactly whole (numbers may travel as doubles).
    QString text;
    if (record_values::isText(remoteId) || record_values::isInteger(remoteId)) {
        text = record_values::toText(remoteId);
    } else if (record_values::isFloating(remoteId)) {
        const double d = remoteId.toDouble();
        // 42.0 becomes "42"; 42.5 or NaN leaves the text empty. The bound lies below 2^53, up to
        // which a double holds whole numbers exactly, and keeps the cast to qint64 in range.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            text = QString::number(qint64(d));
    }
    if (!record_values::isDocumentId(text)) {
        qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                + " scartato, remoteId non è un id di documento";
        return std::nullopt;
    }
    // Compared as text, so "042" does not match an id ending in "_42".
    if (text != named) {
        qCWarning(lcSync).noquote() << "Sync " + scope + ": documento " + doc.id.left(64)
                + " scartato, remoteId diverso dal suo percorso";
        return std::nullopt;
    }
    return Tombstone{entityType.toString(), text};
}

bool positionIsAhead(qint64 positionMs, const std::optional<CloudTimestamp> &readTime)
{
    // Without a read time nothing counts as ahead. With a read at 1500 ms, position 1500 still
    // fits and 1501 is ahead.
    return readTime && positionMs > readTime->millisecondsSinceEpoch();
}

} // namespace pulled_documents
