/*
 * Converts a chat between its struct and a QVariantMap document and makes changed copies. Reading
 * passes both moments through timestampFromJson, which AiMessage::fromJson shares. Writing keeps
 * them as CloudTimestamp values, which that reader returns unchanged, so they survive a round trip
 * in full.
 */
#include "models/ai_chat.h"

#include "utils/value_readers.h"

CloudTimestamp AiChat::timestampFromJson(const QVariant &value)
{
    // Tested before the other kinds so that the nanoseconds stay as they are; a detour through
    // milliseconds would drop them.
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>())
        return value.value<CloudTimestamp>();
    if (record_values::isText(value)) {
        if (const auto moment = record_values::parseIsoMoment(value.toString()))
            return *moment;
        return CloudTimestamp::now();
    }
    if (record_values::isInteger(value))
        return CloudTimestamp::fromMillisecondsSinceEpoch(value.toLongLong());
    // A missing key ends here too, so a document without "createdAt" takes the time of reading,
    // and two reads of it may compare unequal.
    return CloudTimestamp::now();
}

AiChat AiChat::fromJson(const QVariantMap &json)
{
    AiChat c;
    c.id = record_values::optionalText(json, QStringLiteral("id"));
    c.userId = record_values::requireText(json, QStringLiteral("userId"));
    c.title = record_values::requireText(json, QStringLiteral("title"));
    c.subjectId = record_values::optionalText(json, QStringLiteral("subjectId"));
    c.eventId = record_values::optionalText(json, QStringLiteral("eventId"));
    c.createdAt = timestampFromJson(json.value(QStringLiteral("createdAt")));
    c.updatedAt = timestampFromJson(json.value(QStringLiteral("updatedAt")));
    c.lastMessage = record_values::optionalText(json, QStringLiteral("lastMessage"));
    const QVariant count = json.value(QStringLiteral("messageCount"));
    // A missing or null count keeps the member's default of 0; a present value of another kind
    // fails the whole read.
    if (!record_values::isNull(count)) {
        if (!record_values::isNumber(count))
            throw RecordFormatError("field \"messageCount\": expected a number");
        c.messageCount = *record_values::wholeNumber(count);
    }
    return c;
}

QVariantMap AiChat::toJson() const
{
    return {
        {QStringLiteral("id"), record_values::nullable(id)},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("title"), title},
        {QStringLiteral("subjectId"), record_values::nullable(subjectId)},
        {QStringLiteral("eventId"), record_values::nullable(eventId)},
        {QStringLiteral("createdAt"), QVariant::fromValue(createdAt)},
        {QStringLiteral("updatedAt"), QVariant::fromValue(updatedAt)},
        {QStringLiteral("lastMessage"), record_values::nullable(lastMessage)},
        {QStringLiteral("messageCount"), messageCount},
    };
}

AiChat AiChat::copyWith(const Changes &changes) const
{
    AiChat copy = *this;
    // An unset id means "keep", so this copy cannot clear an id; AiMessage::copyWith can, since it
    // assigns its argument even when empty.
    if (changes.id)
        copy.id = changes.id;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    return copy;
}
