/*
 * Converts a grade between its struct and two map forms, and gives it text, hash and debug output.
 * The row form carries the date as epoch milliseconds and leaves out an absent id, while the JSON
 * form carries ISO text and keeps the id key with a null. A new field has to be added to both
 * writers, both readers, toString and qHash, since none of them is derived from another.
 */
#include "classes/vote.h"

#include "classes/record_text.h"
#include "utils/value_readers.h"

#include <QHashFunctions>

// Fields are read in the order written, and a required one that can't be read ends the call with
// an exception, so no half-filled grade is returned.
Vote Vote::fromMap(const QVariantMap &row)
{
    Vote v;
    v.id = record_values::optionalInt(row, QStringLiteral("id"));
    v.subjectId = record_values::requireInt(row, QStringLiteral("subjectId"));
    v.category = record_values::requireText(row, QStringLiteral("category"));
    v.vote = record_values::requireNumber(row, QStringLiteral("vote"));
    v.date = record_values::localFromMs(record_values::requireInt(row, QStringLiteral("date")));
    v.notes = record_values::optionalText(row, QStringLiteral("notes"));
    v.weight = record_values::optionalInt(row, QStringLiteral("weight"));
    v.countsInAverage = record_values::lenientFlag(row.value(QStringLiteral("countsInAverage")), true);
    return v;
}

QVariantMap Vote::toMap() const
{
    QVariantMap row;
    // An absent id gets no key at all, whereas notes and weight keep their keys even when they
    // hold nothing.
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("subjectId"), subjectId);
    row.insert(QStringLiteral("category"), category);
    row.insert(QStringLiteral("vote"), vote);
    row.insert(QStringLiteral("date"), date.toMSecsSinceEpoch());
    row.insert(QStringLiteral("notes"), record_values::nullable(notes));
    row.insert(QStringLiteral("weight"), record_values::nullable(weight));
    row.insert(QStringLiteral("countsInAverage"), record_values::flag(countsInAverage));
    return row;
}

QVariantMap Vote::toJson() const
{
    return {
        {QStringLiteral("id"), record_values::nullable(id)},
        {QStringLiteral("subjectId"), subjectId},
        {QStringLiteral("category"), category},
        {QStringLiteral("vote"), vote},
        {QStringLiteral("date"), record_values::localIsoText(date)},
        {QStringLiteral("notes"), record_values::nullable(notes)},
        {QStringLiteral("weight"), record_values::nullable(weight)},
        {QStringLiteral("countsInAverage"), countsInAverage},
    };
}

Vote Vote::fromJson(const QVariantMap &json)
{
    Vote v;
    v.id = record_values::optionalInt(json, QStringLiteral("id"));
    v.subjectId = record_values::requireInt(json, QStringLiteral("subjectId"));
    v.category = record_values::requireText(json, QStringLiteral("category"));
    v.vote = record_values::requireNumber(json, QStringLiteral("vote"));
    // A missing date already fails in requireText; one that is present but can't be parsed fails
    // in the check below.
    const auto date = record_values::parseIsoMoment(record_values::requireText(json, QStringLiteral("date")));
    if (!date)
        throw RecordFormatError("field \"date\": expected an ISO 8601 date-time");
    v.date = date->toDate();
    v.notes = record_values::optionalText(json, QStringLiteral("notes"));
    v.weight = record_values::optionalInt(json, QStringLiteral("weight"));
    v.countsInAverage = record_values::lenientFlag(json.value(QStringLiteral("countsInAverage")), true);
    return v;
}

QString Vote::toString() const
{
    using record_text::of;
    return QStringLiteral("Vote(id: ") + of(id) + QStringLiteral(", subjectId: ") + of(subjectId)
        + QStringLiteral(", category: ") + of(category) + QStringLiteral(", vote: ") + of(vote)
        + QStringLiteral(", date: ") + of(date) + QStringLiteral(", notes: ") + of(notes)
        + QStringLiteral(", weight: ") + of(weight) + QStringLiteral(", countsInAverage: ")
        + of(countsInAverage) + QStringLiteral(")");
}

size_t qHash(const Vote &vote, size_t seed) noexcept
{
    // Each optional goes in as a value plus a presence bit. Without the bit, a missing weight and
    // a weight of -1 would both feed in -1, and missing notes would hash like empty ones. Equality
    // compares the same fields, so equal grades get equal hashes.
    return qHashMulti(seed, vote.id.value_or(-1), vote.id.has_value(), vote.subjectId, vote.category,
                      vote.vote, vote.date, vote.notes.value_or(QString()), vote.notes.has_value(),
                      vote.weight.value_or(-1), vote.weight.has_value(), vote.countsInAverage);
}

QDebug operator<<(QDebug debug, const Vote &vote)
{
    // The saver puts the stream's quoting back on return, so noquote affects this text alone and
    // not what the caller prints next.
    QDebugStateSaver saver(debug);
    debug.noquote() << vote.toString();
    return debug;
}
