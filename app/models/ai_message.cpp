/*
 * Reads message documents into AiMessage and writes them back. Reading first brings older layouts
 * into the current one in a copy of the document, then takes each field from that copy, so the
 * field reads deal with a single layout. Writing produces the current layout only: a message read
 * from an older document is written back without "responseType" or a top-level "relatedResultId".
 */
#include "models/ai_message.h"

#include "models/ai_chat.h"
#include "utils/value_readers.h"

#include <QAssociativeIterable>

namespace {

const QString kRelated = QStringLiteral("relatedResultId");
const QString kMetadata = QStringLiteral("metadata");

// A metadata value as a map with text keys; keys of other kinds (numbers) become their text. Any
// value that is no map gives the empty map.
QVariantMap metadataFromJson(const QVariant &value)
{
    if (record_values::isNull(value))
        return {};
    // A text-keyed map is returned directly; other associative containers are rebuilt entry by
    // entry below. A number key 7 becomes "7", and if two keys give the same text, the later entry
    // replaces the earlier one.
    if (record_values::isMap(value))
        return value.toMap();
    if (!value.canConvert<QAssociativeIterable>())
        return {};
    QVariantMap map;
    const QAssociativeIterable iterable = value.value<QAssociativeIterable>();
    for (auto it = iterable.begin(); it != iterable.end(); ++it)
        map.insert(record_values::toText(it.key()), it.value());
    return map;
}

// Turns values of other kinds into text instead of refusing them, so a chat id stored as the
// number 12 reads as "12".
QString textOrEmpty(const QVariant &value)
{
    return record_values::isNull(value) ? QString() : record_values::toText(value);
}

} // namespace

AiMessage AiMessage::fromJson(const QVariantMap &document)
{
    QVariantMap json = document;
    if (record_values::isNull(document.value(QStringLiteral("type")))
        && !record_values::isNull(document.value(QStringLiteral("responseType"))))
        json.insert(QStringLiteral("type"), document.value(QStringLiteral("responseType")));
    // A top-level result id (an older layout) fills in for a metadata that lacks one; the
    // message's own id in its metadata always wins.
    const QVariant related = document.value(kRelated);
    // Metadata {"a": 1} with a top-level id "r7" becomes {"a": 1, "relatedResultId": "r7"}.
    // Metadata that is no map counts as empty and is replaced by one holding just the id. The test
    // is for the key, so a null stored under it still keeps the top-level id out.
    if (!record_values::isNull(related)) {
        QVariantMap metadata = metadataFromJson(document.value(kMetadata));
        if (!metadata.contains(kRelated)) {
            metadata.insert(kRelated, related);
            json.insert(kMetadata, metadata);
        }
    }

    AiMessage m;
    m.id = record_values::optionalText(json, QStringLiteral("id"));
    m.chatId = textOrEmpty(json.value(QStringLiteral("chatId")));
    m.content = textOrEmpty(json.value(QStringLiteral("content")));
    m.sender = record_values::optionalText(json, QStringLiteral("sender")).value_or(QStringLiteral("user"));
    m.imageUrls = record_values::optionalTextList(json, QStringLiteral("imageUrls")).value_or(QStringList());
    m.createdAt = AiChat::timestampFromJson(json.value(QStringLiteral("createdAt")));
    m.type = record_values::optionalText(json, QStringLiteral("type")).value_or(QStringLiteral("text"));
    m.metadata = metadataFromJson(json.value(kMetadata));
    return m;
}

QVariantMap AiMessage::toJson() const
{
    return {
        {QStringLiteral("id"), record_values::nullable(id)},
        {QStringLiteral("chatId"), chatId},
        {QStringLiteral("content"), content},
        {QStringLiteral("sender"), sender},
        {QStringLiteral("imageUrls"), imageUrls},
        {QStringLiteral("createdAt"), QVariant::fromValue(createdAt)},
        {QStringLiteral("type"), type},
        {QStringLiteral("metadata"), metadata},
    };
}

AiMessage AiMessage::copyWith(const std::optional<QString> &newId) const
{
    AiMessage copy = *this;
    copy.id = newId;
    return copy;
}
