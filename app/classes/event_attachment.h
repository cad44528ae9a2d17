#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// A file attached to a diary event (table "event_attachments"). The event is referenced by its
// remote id, not by its row id. Times are milliseconds since the epoch.
struct EventAttachment {
    std::optional<QString> id;  // decimal text of the row id
    QString eventRemoteId;
    QString fileName;           // shown to the user
    QString relativePath;       // local copy, resolved by the attachment service; may be empty
    QString mimeType;
    qint64 sizeBytes = 0;
    std::optional<QString> storagePath; // cloud copy; absent until uploaded
    std::optional<QString> remoteId;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
    std::optional<qint64> deletedAt;    // set by a soft delete

    static EventAttachment fromMap(const QVariantMap &row);
    // All eleven columns, nulls included; "id" only when the attachment has one.
    QVariantMap toMap() const;
    QVariantMap toJson() const { return toMap(); }
    static EventAttachment fromJson(const QVariantMap &json) { return fromMap(json); }

    // A copy whose storagePath is the argument as given (none clears it).
    EventAttachment copyWith(const std::optional<QString> &newStoragePath) const;
    bool isUploaded() const { return storagePath && !storagePath->isEmpty(); }
    // The row id as a whole number, none when there is none or it does not parse.
    std::optional<qint64> intId() const;

    friend bool operator==(const EventAttachment &, const EventAttachment &) = default;
};
