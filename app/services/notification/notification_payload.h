#pragma once

#include <QString>
#include <optional>

enum class NotificationPayloadType { event, unknown };

// A tapped notification's payload, read: its kind, the trimmed text and the value (none for
// unknown).
struct NotificationPayloadData {
    NotificationPayloadType type = NotificationPayloadType::unknown;
    QString payload;
    std::optional<QString> value;
};

// The payload text of a notification: a kind word, a colon and a value. The app writes one kind,
// "event:" followed by a diary event id.
class NotificationPayload {
public:
    static QString event(const QString &eventId) { return QStringLiteral("event:") + eventId; }

    // Never fails: blank text is unknown; "kind:value" with the kind "event" (any case) gives its
    // trimmed value; any other text is taken as a bare event id.
    static NotificationPayloadData parse(const QString &payload);
};
