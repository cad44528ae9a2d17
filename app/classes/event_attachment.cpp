/*
 * Converts a file attachment between its typed struct and the name-keyed map that serves as both
 * table row and JSON form. Reading goes through two small helpers that decide whether a null turns
 * into a default or stays none, and writing puts none back as a null. The functions share no state
 * and may be called in any order.
 */
#include "classes/event_attachment.h"

#include "utils/value_readers.h"

namespace {

// The fallback replaces only what isNull reports as null; an empty text that counts as present is
// kept, so an empty MIME type does not turn into the default.
QString textOr(const QVariant &value, const QString &fallback)
{
    return record_values::isNull(value) ? fallback : record_values::toText(value);
}

std::optional<QString> optionalText(const QVariant &value)
{
    if (record_values::isNull(value))
        return std::nullopt;
    return record_values::toText(value);
}

} // namespace

EventAttachment EventAttachment::fromMap(const QVariantMap &row)
{
    EventAttachment a;
    a.id = optionalText(row.value(QStringLiteral("id")));
    a.eventRemoteId = textOr(row.value(QStringLiteral("eventRemoteId")), QString());
    a.fileName = textOr(row.value(QStringLiteral("fileName")), QString());
    a.relativePath = textOr(row.value(QStringLiteral("relativePath")), QString());
    a.mimeType = textOr(row.value(QStringLiteral("mimeType")), QStringLiteral("application/octet-stream"));
    // When wholeNumber yields none the size becomes 0, while the three times below stay none, so
    // an unknown time is never mistaken for the epoch.
    a.sizeBytes = record_values::wholeNumber(row.value(QStringLiteral("sizeBytes"))).value_or(0);
    a.storagePath = optionalText(row.value(QStringLiteral("storagePath")));
    a.remoteId = optionalText(row.value(QStringLiteral("remoteId")));
    a.createdAt = record_values::wholeNumber(row.value(QStringLiteral("createdAt")));
    a.updatedAt = record_values::wholeNumber(row.value(QStringLiteral("updatedAt")));
    a.deletedAt = record_values::wholeNumber(row.value(QStringLiteral("deletedAt")));
    return a;
}

QVariantMap EventAttachment::toMap() const
{
    QVariantMap row;
    // The test is on the text, not on the parsed number: an id such as "abc" still writes the key,
    // with intId's none as its value.
    if (id)
        row.insert(QStringLiteral("id"), record_values::nullable(intId()));
    row.insert(QStringLiteral("eventRemoteId"), eventRemoteId);
    row.insert(QStringLiteral("fileName"), fileName);
    row.insert(QStringLiteral("relativePath"), relativePath);
    row.insert(QStringLiteral("mimeType"), mimeType);
    row.insert(QStringLiteral("sizeBytes"), sizeBytes);
    row.insert(QStringLiteral("storagePath"), record_values::nullable(storagePath));
    row.insert(QStringLiteral("remoteId"), record_values::nullable(remoteId));
    row.insert(QStringLiteral("createdAt"), record_values::nullable(createdAt));
    row.insert(QStringLiteral("updatedAt"), record_values::nullable(updatedAt));
    row.insert(QStringLiteral("deletedAt"), record_values::nullable(deletedAt));
    return row;
}

EventAttachment EventAttachment::copyWith(const std::optional<QString> &newStoragePath) const
{
    EventAttachment copy = *this;
    copy.storagePath = newStoragePath;
    return copy;
}

std::optional<qint64> EventAttachment::intId() const
{
    return id ? record_values::tryParseInt(*id) : std::nullopt;
}
