/*
 * Moves a diary event between its struct, its table row and its JSON form, makes changed copies of
 * it, and holds the fixed table of category settings. The two map forms are not interchangeable:
 * JSON carries each field, while the row leaves some out and fromMap derives those from other
 * columns. Mandatory fields go through readers that raise RecordFormatError, and the rest fall
 * back to none, false or empty text. Category lookups fall back to the reminder entry, which is
 * found by its position in the table.
 */
#include "classes/event_diary.h"

#include "app_localizations.h"
#include "models/subject_catalog.h"
#include "utils/value_readers.h"

namespace {

// Overwrites a plain field when a replacement is set. Without the test, an unset change would be
// dereferenced, which is undefined.
template <typename T>
void keepOr(T &field, const std::optional<T> &replacement)
{
    if (replacement)
        field = *replacement;
}

// Needed beside the overload above because an optional field and its replacement have the same
// type, so T cannot be deduced there. The test matters here too: assigning an unset replacement
// would clear the field instead of keeping it.
template <typename T>
void keepOr(std::optional<T> &field, const std::optional<T> &replacement)
{
    if (replacement)
        field = replacement;
}

} // namespace

EventDiary EventDiary::copyWith(const Changes &changes) const
{
    // Starting from a full copy is what preserves the fields that Changes does not list. A field
    // added to Changes has no effect until it also gets a keepOr line here.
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
    // The reminder moment and its active flag are replaced independently. Setting a new moment
    // leaves the flag as it was, so a caller that wants both changed must set both.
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
    // An event without an id gets no "id" key at all, which differs from a key holding null. An id
    // that is present but does not parse as a number still produces the key.
    if (id)
        row.insert(QStringLiteral("id"), record_values::nullable(intId()));
    row.insert(QStringLiteral("category"), category);
    row.insert(QStringLiteral("title"), record_values::nullable(title));
    row.insert(QStringLiteral("notes"), notes);
    row.insert(QStringLiteral("hasTutorAiDocuments"), record_values::flag(hasTutorAiDocuments));
    // Milliseconds since the epoch name a moment independent of the time zone; fromMap turns them
    // back into local time through localFromMs.
    row.insert(QStringLiteral("date"), date.toMSecsSinceEpoch());
    row.insert(QStringLiteral("done"), record_values::flag(done));
    row.insert(QStringLiteral("scheduled"), record_values::flag(scheduled));
    row.insert(QStringLiteral("important"), record_values::flag(important));
    row.insert(QStringLiteral("subjectId"), record_values::nullable(SubjectCatalog::idToInt(subjectId)));
    // Both branches have to be QVariant for the conditional to compile; the default-constructed
    // one is the null written when there is no reminder.
    row.insert(QStringLiteral("localNotification"),
               localNotification ? QVariant(localNotification->millisecondsSinceEpoch()) : QVariant());
    // These three keys have no field in the struct. They are written as null on each call, and
    // fromMap does not read them.
    row.insert(QStringLiteral("reminder"), QVariant());
    row.insert(QStringLiteral("reactions"), QVariant());
    row.insert(QStringLiteral("organizer"), QVariant());
    row.insert(QStringLiteral("linkedEventId"), record_values::nullable(linkedEventId));
    row.insert(QStringLiteral("notificationTime"), record_values::nullable(notificationTime));
    row.insert(QStringLiteral("duration"), record_values::nullable(duration));
    // encodeList returns none for an empty list, so an event without links stores null rather than
    // "[]"; decodeList turns that null back into an empty list.
    row.insert(QStringLiteral("links"), record_values::nullable(EventLink::encodeList(links)));
    return row;
}

EventDiary EventDiary::fromMap(const QVariantMap &row)
{
    EventDiary e;
    const QVariant rowId = row.value(QStringLiteral("id"));
    // Without this test a missing id would be passed on to toText; skipping it leaves the id none,
    // which is how an event not yet stored is recognised.
    if (!record_values::isNull(rowId))
        e.id = record_values::toText(rowId);
    e.category = record_values::requireText(row, QStringLiteral("category"));
    e.title = record_values::optionalText(row, QStringLiteral("title"));
    e.notes = record_values::optionalText(row, QStringLiteral("notes")).value_or(QString());
    // Row flags are read with isOne, the counterpart of the 1/0 that toMap writes. The JSON form
    // uses real booleans and goes through optionalBool instead.
    e.hasTutorAiDocuments = record_values::isOne(row.value(QStringLiteral("hasTutorAiDocuments")));
    e.hasAttachments = record_values::isOne(row.value(QStringLiteral("hasAttachments")));
    e.date = record_values::localFromMs(record_values::requireInt(row, QStringLiteral("date")));
    e.done = record_values::isOne(row.value(QStringLiteral("done")));
    e.scheduled = record_values::isOne(row.value(QStringLiteral("scheduled")));
    e.important = record_values::isOne(row.value(QStringLiteral("important")));
    e.subjectId = SubjectCatalog::idToString(row.value(QStringLiteral("subjectId")));
    if (const auto reminder = record_values::optionalInt(row, QStringLiteral("localNotification")))
        e.localNotification = CloudTimestamp::fromMillisecondsSinceEpoch(*reminder);
    // The row form has no entry for this flag, so it follows from the reminder: a stored moment
    // means active, a null means inactive. A flag set differently on the struct does not survive a
    // trip through the row.
    e.localNotificationActive = e.localNotification.has_value();
    // This must come after the date has been read, since both timestamps are built from it. An
    // event read back from its own row can therefore compare unequal to the original.
    e.createdAt = CloudTimestamp::fromDate(e.date);
    e.updatedAt = e.createdAt;
    e.linkedEventId = record_values::optionalText(row, QStringLiteral("linkedEventId"));
    e.notificationTime = record_values::optionalText(row, QStringLiteral("notificationTime"));
    e.duration = record_values::optionalInt(row, QStringLiteral("duration"));
    e.links = EventLink::decodeList(row.value(QStringLiteral("links")));
    return e;
}

// Flags stay booleans and the ids stay text here, unlike in toMap. The subject keeps its own key,
// for example "math", instead of being looked up as a row id.
QVariantMap EventDiary::toJson() const
{
    return {
        {QStringLiteral("id"), record_values::nullable(id)},
        {QStringLiteral("category"), category},
        {QStringLiteral("title"), record_values::nullable(title)},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("hasTutorAiDocuments"), hasTutorAiDocuments},
        {QStringLiteral("hasAttachments"), hasAttachments},
        {QStringLiteral("date"), record_values::localIsoText(date)},
        {QStringLiteral("done"), done},
        {QStringLiteral("scheduled"), scheduled},
        {QStringLiteral("important"), important},
        {QStringLiteral("subjectId"), record_values::nullable(subjectId)},
        {QStringLiteral("localNotification"), record_values::timestampValue(localNotification)},
        {QStringLiteral("localNotificationActive"), localNotificationActive},
        {QStringLiteral("createdAt"), record_values::timestampValue(createdAt)},
        {QStringLiteral("updatedAt"), record_values::timestampValue(updatedAt)},
        {QStringLiteral("linkedEventId"), record_values::nullable(linkedEventId)},
        {QStringLiteral("notificationTime"), record_values::nullable(notificationTime)},
        {QStringLiteral("duration"), record_values::nullable(duration)},
        {QStringLiteral("links"), record_values::nullable(EventLink::encodeList(links))},
    };
}

EventDiary EventDiary::fromJson(const QVariantMap &json)
{
    EventDiary e;
    e.id = record_values::optionalText(json, QStringLiteral("id"));
    e.category = record_values::requireText(json, QStringLiteral("category"));
    e.title = record_values::optionalText(json, QStringLiteral("title"));
    e.notes = record_values::optionalText(json, QStringLiteral("notes")).value_or(QString());
    e.hasTutorAiDocuments = record_values::optionalBool(json, QStringLiteral("hasTutorAiDocuments")).value_or(false);
    e.hasAttachments = record_values::optionalBool(json, QStringLiteral("hasAttachments")).value_or(false);
    // The date can fail in two steps: requireText handles a value that is not text, and the check
    // below raises the same error type for text that is no date-time. There is no default date,
    // because an event cannot be placed without one.
    const auto date = record_values::parseIsoMoment(record_values::requireText(json, QStringLiteral("date")));
    if (!date)
        throw RecordFormatError("field \"date\": expected an ISO 8601 date-time");
    e.date = date->toDate();
    e.done = record_values::optionalBool(json, QStringLiteral("done")).value_or(false);
    e.scheduled = record_values::optionalBool(json, QStringLiteral("scheduled")).value_or(false);
    e.important = record_values::optionalBool(json, QStringLiteral("important")).value_or(false);
    e.subjectId = record_values::optionalText(json, QStringLiteral("subjectId"));
    e.localNotification = record_values::optionalTimestamp(json, QStringLiteral("localNotification"));
    // Read on its own rather than derived from the reminder as in fromMap, so JSON can hold a
    // reminder that is switched off. A missing flag counts as off.
    e.localNotificationActive = record_values::optionalBool(json, QStringLiteral("localNotificationActive")).value_or(false);
    e.createdAt = record_values::optionalTimestamp(json, QStringLiteral("createdAt"));
    e.updatedAt = record_values::optionalTimestamp(json, QStringLiteral("updatedAt"));
    e.linkedEventId = record_values::optionalText(json, QStringLiteral("linkedEventId"));
    e.notificationTime = record_values::optionalText(json, QStringLiteral("notificationTime"));
    e.duration = record_values::optionalInt(json, QStringLiteral("duration"));
    e.links = EventLink::decodeList(json.value(QStringLiteral("links")));
    return e;
}

// tryParseInt yields none for text it cannot read, so callers cannot tell a missing id from a
// malformed one by this result alone.
std::optional<qint64> EventDiary::intId() const
{
    return id ? record_values::tryParseInt(*id) : std::nullopt;
}

std::optional<QDateTime> EventDiary::localNotificationDate() const
{
    if (!localNotification)
        return std::nullopt;
    return localNotification->toDate();
}

const QList<EventCategoryConfig> &EventDiary::categoryConfigs()
{
    // Built once on the first call and kept until the program ends, which lets callers hold
    // references to its elements. The initialisers are positional: key, selected glyph, unselected
    // glyph, colour, light colour, required fields, optional fields. The order of entries matters,
    // because getCategoryConfig uses index 2 as its fallback. Colours such as 0xFFFF9800 exceed a
    // signed 32-bit integer and would turn negative there; the qint64 members hold them as
    // positive values.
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
    // The comparison is exact and case-sensitive: "Test" or an empty key matches nothing, runs
    // through all four entries and ends at the fallback below.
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
    // "reminder" has no test of its own and arrives here together with unknown keys, matching the
    // fallback in getCategoryConfig. A new category needs a branch above as well as an entry in
    // the table, or it is shown under this title.
    return catalog.schoolLevelOther();
}
