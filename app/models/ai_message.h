#pragma once

#include "models/cloud_timestamp.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One message of an AI tutor chat ("users/{uid}/chats/{chatId}/messages/{id}").
struct AiMessage {
    std::optional<QString> id;
    QString chatId;
    QString content;
    QString sender = QStringLiteral("user"); // "user" or "ai"
    QStringList imageUrls;
    CloudTimestamp createdAt;
    QString type = QStringLiteral("text");
    QVariantMap metadata;

    // Reads a message document, older layouts included: a "responseType" stands in for a missing
    // "type", and a top-level "relatedResultId" moves into the metadata. Missing texts read as
    // empty, a missing sender as "user"; a non-text image address raises RecordFormatError.
    static AiMessage fromJson(const QVariantMap &json);
    QVariantMap toJson() const;

    // A copy whose id is the argument as given.
    AiMessage copyWith(const std::optional<QString> &newId) const;

    friend bool operator==(const AiMessage &, const AiMessage &) = default;
};
