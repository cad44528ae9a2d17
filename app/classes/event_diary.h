#pragma once

#include "classes/event_category_config.h"
#include "classes/event_link.h"
#include "models/cloud_timestamp.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class AppLocalizations;

// One diary entry: a homework, a test, a reminder or one session of a study plan.
struct EventDiary {
    std::optional<QString> id;   // decimal text of the `diary` row id; none before the first store
    QString category;            // "homework", "test", "reminder" or "study_plan"
    std::optional<QString> title;
    QString notes;               // empty when there are none
    bool hasTutorAiDocuments = false;
    bool hasAttachments = false; // kept by the store's attachment operations
    QDateTime date;              // local day and time of the event
    bool done = false;
    bool scheduled = false;
    bool important = false;
    std::optional<QString> subjectId; // catalog key ("math") or decimal `subjects` row id
    std::optional<CloudTimestamp> localNotification; // when the reminder fires
    bool localNotificationActive = false;
    std::optional<CloudTimestamp> createdAt;
    std::optional<CloudTimestamp> updatedAt;
    std::optional<QString> linkedEventId;    // study-plan session: remote id of its event
    std::optional<QString> notificationTime; // "HH:mm"
    std::optional<qint64> duration;          // study-plan session length in minutes
    QList<EventLink> links;

    // The fields copyWith can replace, in field order. An unset member keeps the event's value, so
    // no field can be cleared this way; hasAttachments, createdAt, linkedEventId and
    // notificationTime are always kept.
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> category{};
        std::optional<QString> title{};
        std::optional<QString> notes{};
        std::optional<bool> hasTutorAiDocuments{};
        std::optional<QDateTime> date{};
        std::optional<bool> done{};
        std::optional<bool> scheduled{};
        std::optional<bool> important{};
        std::optional<QString> subjectId{};
        std::optional<CloudTimestamp> localNotification{};
        std::optional<bool> localNotificationActive{};
        std::optional<CloudTimestamp> updatedAt{};
        std::optional<qint64> duration{};
        std::optional<QList<EventLink>> links{};
    };
    EventDiary copyWith(const Changes &changes) const;

    // Row form of the `diary` table: flags as 1/0, dates as milliseconds, the subject as its row id.
    // It carries no remoteId, periodId, updatedAt, deletedAt or hasAttachments (the store's writes
    // stamp those).
    QVariantMap toMap() const;
    // Reads a `diary` row; a row whose "category" is not text or whose "date" is not an integer
    // raises RecordFormatError. createdAt and updatedAt both become the event's date.
    static EventDiary fromMap(const QVariantMap &row);

    // JSON form: the fields by name, "date" as local ISO text, "links" as encodeList's JSON text,
    // cloud timestamps as CloudTimestamp values.
    QVariantMap toJson() const;
    static EventDiary fromJson(const QVariantMap &json);

    // The row id as a whole number; none when the event has no id or it does not parse.
    std::optional<qint64> intId() const;
    // The reminder moment as a local date-time; none without a reminder.
    std::optional<QDateTime> localNotificationDate() const;

    // The configuration of a category key; the "reminder" one for any other key.
    static const EventCategoryConfig &getCategoryConfig(const QString &category);
    // The four configurations in order: homework, test, reminder, study_plan.
    static const QList<EventCategoryConfig> &categoryConfigs();
    // The category's display title in the catalog's language ("Other" for reminders and unknown keys).
    static QString getCategoryTitle(const AppLocalizations &catalog, const QString &category);

    friend bool operator==(const EventDiary &, const EventDiary &) = default;
};
