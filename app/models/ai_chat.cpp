#include "models/ai_chat.h"

#include "utils/value_readers.h"

CloudTimestamp AiChat::timestampFromJson(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>())
        return value.value<CloudTimestamp>();
    if (fields::isText(value)) {
        if (const auto moment = fields::parseIsoMoment(value.toString()))
            return *moment;
        return CloudTimestamp::now();
    }
    if (fields::isInteger(value))
        return CloudTimestamp::fromMillisecondsSinceEpoch(value.toLongLong());
    return CloudTimestamp::now();
}

AiChat AiChat::fromJson(const QVariantMap &json)
{
    AiChat c;
    c.id = fields::optionalText(json, QStringLiteral("id"));
    c.userId = fields::requireText(json, QStringLiteral("userId"));
    c.title = fields::requireText(json, QStringLiteral("title"));
    c.subjectId = fields::optionalText(json, QStringLiteral("subjectId"));
    c.eventId = fields::optionalText(json, QStringLiteral("eventId"));
    c.createdAt = timestampFromJson(json.value(QStringLiteral("createdAt")));
    c.updatedAt = timestampFromJson(json.value(QStringLiteral("updatedAt")));
    c.lastMessage = fields::optionalText(json, QStringLiteral("lastMessage"));
    const QVariant count = json.value(QStringLiteral("messageCount"));
    if (!fields::isNull(count)) {
        if (!fields::isNumber(count))
            throw RecordFormatError("field \"messageCount\": expected a number");
        c.messageCount = *fields::wholeNumber(count);
    }
    return c;
}

QVariantMap AiChat::toJson() const
{
    return {
        {QStringLiteral("id"), fields::nullable(id)},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("title"), title},
        {QStringLiteral("subjectId"), fields::nullable(subjectId)},
        {QStringLiteral("eventId"), fields::nullable(eventId)},
        {QStringLiteral("createdAt"), QVariant::fromValue(createdAt)},
        {QStringLiteral("updatedAt"), QVariant::fromValue(updatedAt)},
        {QStringLiteral("lastMessage"), fields::nullable(lastMessage)},
        {QStringLiteral("messageCount"), messageCount},
    };
}

AiChat AiChat::copyWith(const Changes &changes) const
{
    AiChat copy = *this;
    if (changes.id)
        copy.id = changes.id;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    return copy;
}
