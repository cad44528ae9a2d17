#include "classes/event_diary.h"

#include "app_localizations.h"
#include "models/subject_catalog.h"
#include "utils/value_readers.h"

namespace {

template <typename T>
void keepOr(T &field, const std::optional<T> &replacement)
{
    if (replacement)
        field = *replacement;
}

template <typename T>
void keepOr(std::optional<T> &field, const std::optional<T> &replacement)
{
    if (replacement)
        field = replacement;
}

} // namespace

EventDiary EventDiary::copyWith(const Changes &changes) const
{
    EventDiary copy = *this;
    keepOr(copy.id, changes.id);
    keepOr(copy.category, changes.category);
    keepOr(copy.title, changes.title);
    keepOr(copy.notes, changes.notes);
    keepOr(copy.hasTutorAiDocuments, changes.hasTutorAiDocuments);
    keepOr(copy.date, changes.date);
    keepOr(copy.done, changes.done);
    keepOr(copy.scheduled, changes.scheduled);
    keepOr(copy.important, changes.important);
    keepOr(copy.subjectId, changes.subjectId);
    keepOr(copy.localNotification, changes.localNotification);
    keepOr(copy.localNotificationActive, changes.localNotificationActive);
    keepOr(copy.updatedAt, changes.updatedAt);
    keepOr(copy.duration, changes.duration);
    keepOr(copy.links, changes.links);
    return copy;
}

QVariantMap EventDiary::toMap() const
{
    QVariantMap row;
    if (id)
        row.insert(QStringLiteral("id"), fields::nullable(intId()));
    row.insert(QStringLiteral("category"), category);
    row.insert(QStringLiteral("title"), fields::nullable(title));
    row.insert(QStringLiteral("notes"), notes);
    row.insert(QStringLiteral("hasTutorAiDocuments"), fields::flag(hasTutorAiDocuments));
    row.insert(QStringLiteral("date"), date.toMSecsSinceEpoch());
    row.insert(QStringLiteral("done"), fields::flag(done));
    row.insert(QStringLiteral("scheduled"), fields::flag(scheduled));
    row.insert(QStringLiteral("important"), fields::flag(important));
    row.insert(QStringLiteral("subjectId"), fields::nullable(SubjectCatalog::idToInt(subjectId)));
    row.insert(QStringLiteral("localNotification"),
               localNotification ? QVariant(localNotification->millisecondsSinceEpoch()) : QVariant());
    row.insert(QStringLiteral("reminder"), QVariant());
    row.insert(QStringLiteral("reactions"), QVariant());
    row.insert(QStringLiteral("organizer"), QVariant());
    row.insert(QStringLiteral("linkedEventId"), fields::nullable(linkedEventId));
    row.insert(QStringLiteral("notificationTime"), fields::nullable(notificationTime));
    row.insert(QStringLiteral("duration"), fields::nullable(duration));
    row.insert(QStringLiteral("links"), fields::nullable(EventLink::encodeList(links)));
    return row;
}

EventDiary EventDiary::fromMap(const QVariantMap &row)
{
    EventDiary e;
    const QVariant rowId = row.value(QStringLiteral("id"));
    if (!fields::isNull(rowId))
        e.id = fields::toText(rowId);
    e.category = fields::requireText(row, QStringLiteral("category"));
    e.title = fields::optionalText(row, QStringLiteral("title"));
    e.notes = fields::optionalText(row, QStringLiteral("notes")).value_or(QString());
    e.hasTutorAiDocuments = fields::isOne(row.value(QStringLiteral("hasTutorAiDocuments")));
    e.hasAttachments = fields::isOne(row.value(QStringLiteral("hasAttachments")));
    e.date = fields::localFromMs(fields::requireInt(row, QStringLiteral("date")));
    e.done = fields::isOne(row.value(QStringLiteral("done")));
    e.scheduled = fields::isOne(row.value(QStringLiteral("scheduled")));
    e.important = fields::isOne(row.value(QStringLiteral("important")));
    e.subjectId = SubjectCatalog::idToString(row.value(QStringLiteral("subjectId")));
    if (const auto reminder = fields::optionalInt(row, QStringLiteral("localNotification")))
        e.localNotification = CloudTimestamp::fromMillisecondsSinceEpoch(*reminder);
    e.localNotificationActive = e.localNotification.has_value();
    e.createdAt = CloudTimestamp::fromDate(e.date);
    e.updatedAt = e.createdAt;
    e.linkedEventId = fields::optionalText(row, QStringLiteral("linkedEventId"));
    e.notificationTime = fields::optionalText(row, QStringLiteral("notificationTime"));
    e.duration = fields::optionalInt(row, QStringLiteral("duration"));
    e.links = EventLink::decodeList(row.value(QStringLiteral("links")));
    return e;
}

QVariantMap EventDiary::toJson() const
{
    return {
        {QStringLiteral("id"), fields::nullable(id)},
        {QStringLiteral("category"), category},
        {QStringLiteral("title"), fields::nullable(title)},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("hasTutorAiDocuments"), hasTutorAiDocuments},
        {QStringLiteral("hasAttachments"), hasAttachments},
        {QStringLiteral("date"), fields::localIsoText(date)},
        {QStringLiteral("done"), done},
        {QStringLiteral("scheduled"), scheduled},
        {QStringLiteral("important"), important},
        {QStringLiteral("subjectId"), fields::nullable(subjectId)},
        {QStringLiteral("localNotification"), fields::timestampValue(localNotification)},
        {QStringLiteral("localNotificationActive"), localNotificationActive},
        {QStringLiteral("createdAt"), fields::timestampValue(createdAt)},
        {QStringLiteral("updatedAt"), fields::timestampValue(updatedAt)},
        {QStringLiteral("linkedEventId"), fields::nullable(linkedEventId)},
        {QStringLiteral("notificationTime"), fields::nullable(notificationTime)},
        {QStringLiteral("duration"), fields::nullable(duration)},
        {QStringLiteral("links"), fields::nullable(EventLink::encodeList(links))},
    };
}

EventDiary EventDiary::fromJson(const QVariantMap &json)
{
    EventDiary e;
    e.id = fields::optionalText(json, QStringLiteral("id"));
    e.category = fields::requireText(json, QStringLiteral("category"));
    e.title = fields::optionalText(json, QStringLiteral("title"));
    e.notes = fields::optionalText(json, QStringLiteral("notes")).value_or(QString());
    e.hasTutorAiDocuments = fields::optionalBool(json, QStringLiteral("hasTutorAiDocuments")).value_or(false);
    e.hasAttachments = fields::optionalBool(json, QStringLiteral("hasAttachments")).value_or(false);
    const auto date = fields::parseIsoMoment(fields::requireText(json, QStringLiteral("date")));
    if (!date)
        throw RecordFormatError("field \"date\": expected an ISO 8601 date-time");
    e.date = date->toDate();
    e.done = fields::optionalBool(json, QStringLiteral("done")).value_or(false);
    e.scheduled = fields::optionalBool(json, QStringLiteral("scheduled")).value_or(false);
    e.important = fields::optionalBool(json, QStringLiteral("important")).value_or(false);
    e.subjectId = fields::optionalText(json, QStringLiteral("subjectId"));
    e.localNotification = fields::optionalTimestamp(json, QStringLiteral("localNotification"));
    e.localNotificationActive = fields::optionalBool(json, QStringLiteral("localNotificationActive")).value_or(false);
    e.createdAt = fields::optionalTimestamp(json, QStringLiteral("createdAt"));
    e.updatedAt = fields::optionalTimestamp(json, QStringLiteral("updatedAt"));
    e.linkedEventId = fields::optionalText(json, QStringLiteral("linkedEventId"));
    e.notificationTime = fields::optionalText(json, QStringLiteral("notificationTime"));
    e.duration = fields::optionalInt(json, QStringLiteral("duration"));
    e.links = EventLink::decodeList(json.value(QStringLiteral("links")));
    return e;
}

std::optional<qint64> EventDiary::intId() const
{
    return id ? fields::tryParseInt(*id) : std::nullopt;
}

std::optional<QDateTime> EventDiary::localNotificationDate() const
{
    if (!localNotification)
        return std::nullopt;
    return localNotification->toDate();
}

const QList<EventCategoryConfig> &EventDiary::categoryConfigs()
{
    static const QList<EventCategoryConfig> configs = {
        {QStringLiteral("homework"), {0xE0A5, true}, {0xEE98, true}, 0xFFFF9800, 0xFFFFE0B2,
         {QStringLiteral("title"), QStringLiteral("subjectId")},
         {QStringLiteral("notes"), QStringLiteral("localNotification"), QStringLiteral("scheduled"), QStringLiteral("done")}},
        {QStringLiteral("test"), {0xE559, false}, {0xF33C, false}, 0xFFF44336, 0xFFFFCDD2,
         {QStringLiteral("title"), QStringLiteral("subjectId")},
         {QStringLiteral("notes"), QStringLiteral("localNotification"), QStringLiteral("scheduled"),
          QStringLiteral("important"), QStringLiteral("done")}},
        {QStringLiteral("reminder"), {0xE23E, false}, {0xF02F, false}, 0xFF2196F3, 0xFFBBDEFB,
         {QStringLiteral("title"), QStringLiteral("notes")},
         {QStringLiteral("scheduled"), QStringLiteral("important"), QStringLiteral("done")}},
        {QStringLiteral("study_plan"), {0xE3DD, false}, {0xF1C2, false}, 0xFF4CAF50, 0xFFC8E6C9,
         {QStringLiteral("title"), QStringLiteral("subjectId")},
         {QStringLiteral("notes"), QStringLiteral("localNotification"), QStringLiteral("scheduled"), QStringLiteral("done")}},
    };
    return configs;
}

const EventCategoryConfig &EventDiary::getCategoryConfig(const QString &category)
{
    const QList<EventCategoryConfig> &configs = categoryConfigs();
    for (const EventCategoryConfig &config : configs) {
        if (config.category == category)
            return config;
    }
    return configs.at(2); // reminder
}

QString EventDiary::getCategoryTitle(const AppLocalizations &catalog, const QString &category)
{
    if (category == QLatin1String("homework"))
        return catalog.homework();
    if (category == QLatin1String("test"))
        return catalog.test();
    if (category == QLatin1String("study_plan"))
        return catalog.studyPlan();
    return catalog.schoolLevelOther();
}
