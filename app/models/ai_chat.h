#pragma once

#include "models/cloud_timestamp.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A conversation with the AI tutor ("users/{uid}/chats/{id}").
struct AiChat {
    std::optional<QString> id;        // chat document id
    QString userId;
    QString title;
    std::optional<QString> subjectId; // local subject id as decimal text
    std::optional<QString> eventId;   // remote id of the diary event the chat belongs to
    CloudTimestamp createdAt;
    CloudTimestamp updatedAt;
    std::optional<QString> lastMessage;
    qint64 messageCount = 0;

    // Reads a chat document: "userId" and "title" are required texts.
    static AiChat fromJson(const QVariantMap &json);
    QVariantMap toJson() const;

    // Unset members keep the chat's values.
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> title{};
        std::optional<CloudTimestamp> updatedAt{};
    };
    AiChat copyWith(const Changes &changes) const;

    // A moment in a chat or message document: a cloud timestamp as it is, ISO 8601 text (kept to
    // the microsecond), an integer of milliseconds since the epoch; anything else, text that is no
    // date included, gives the current moment.
    static CloudTimestamp timestampFromJson(const QVariant &value);

    friend bool operator==(const AiChat &, const AiChat &) = default;
};
