#include "classes/vote.h"

#include "classes/record_text.h"
#include "utils/value_readers.h"

#include <QHashFunctions>

Vote Vote::fromMap(const QVariantMap &row)
{
    Vote v;
    v.id = fields::optionalInt(row, QStringLiteral("id"));
    v.subjectId = fields::requireInt(row, QStringLiteral("subjectId"));
    v.category = fields::requireText(row, QStringLiteral("category"));
    v.vote = fields::requireNumber(row, QStringLiteral("vote"));
    v.date = fields::localFromMs(fields::requireInt(row, QStringLiteral("date")));
    v.notes = fields::optionalText(row, QStringLiteral("notes"));
    v.weight = fields::optionalInt(row, QStringLiteral("weight"));
    v.countsInAverage = fields::lenientFlag(row.value(QStringLiteral("countsInAverage")), true);
    return v;
}

QVariantMap Vote::toMap() const
{
    QVariantMap row;
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("subjectId"), subjectId);
    row.insert(QStringLiteral("category"), category);
    row.insert(QStringLiteral("vote"), vote);
    row.insert(QStringLiteral("date"), date.toMSecsSinceEpoch());
    row.insert(QStringLiteral("notes"), fields::nullable(notes));
    row.insert(QStringLiteral("weight"), fields::nullable(weight));
    row.insert(QStringLiteral("countsInAverage"), fields::flag(countsInAverage));
    return row;
}

QVariantMap Vote::toJson() const
{
    return {
        {QStringLiteral("id"), fields::nullable(id)},
        {QStringLiteral("subjectId"), subjectId},
        {QStringLiteral("category"), category},
        {QStringLiteral("vote"), vote},
        {QStringLiteral("date"), fields::localIsoText(date)},
        {QStringLiteral("notes"), fields::nullable(notes)},
        {QStringLiteral("weight"), fields::nullable(weight)},
        {QStringLiteral("countsInAverage"), countsInAverage},
    };
}

Vote Vote::fromJson(const QVariantMap &json)
{
    Vote v;
    v.id = fields::optionalInt(json, QStringLiteral("id"));
    v.subjectId = fields::requireInt(json, QStringLiteral("subjectId"));
    v.category = fields::requireText(json, QStringLiteral("category"));
    v.vote = fields::requireNumber(json, QStringLiteral("vote"));
    const auto date = fields::parseIsoMoment(fields::requireText(json, QStringLiteral("date")));
    if (!date)
        throw RecordFormatError("field \"date\": expected an ISO 8601 date-time");
    v.date = date->toDate();
    v.notes = fields::optionalText(json, QStringLiteral("notes"));
    v.weight = fields::optionalInt(json, QStringLiteral("weight"));
    v.countsInAverage = fields::lenientFlag(json.value(QStringLiteral("countsInAverage")), true);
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
    return qHashMulti(seed, vote.id.value_or(-1), vote.id.has_value(), vote.subjectId, vote.category,
                      vote.vote, vote.date, vote.notes.value_or(QString()), vote.notes.has_value(),
                      vote.weight.value_or(-1), vote.weight.has_value(), vote.countsInAverage);
}

QDebug operator<<(QDebug debug, const Vote &vote)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << vote.toString();
    return debug;
}
