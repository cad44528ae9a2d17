/*
 * Splits the text at its first colon to find the event id.
 */
#include "services/notification/notification_payload.h"

NotificationPayloadData NotificationPayload::parse(const QString &payload)
{
    const QString text = payload.trimmed();
    if (text.isEmpty())
        return {NotificationPayloadType::unknown, QString(), std::nullopt};
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // "Event: 42" gives "42"; "note:7" and ":7" are kept whole as the value.
    if (colon > 0 && text.left(colon).toLower() == QLatin1String("event"))
        return {NotificationPayloadType::event, text, text.mid(colon + 1).trimmed()};
    return {NotificationPayloadType::event, text, text};
}
