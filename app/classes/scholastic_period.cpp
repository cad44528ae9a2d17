/*
 * Converts a school term to and from its database row and its JSON form, and tells whether the
 * term is running now. The row holds the bounds as epoch milliseconds and the scale under
 * "grade_system"; the JSON form holds ISO texts, a real boolean and "gradeSystem". The two forms
 * are not interchangeable, so a key or format changed in a writer must change in its reader too.
 * Equality, hash and debug text leave the scale out.
 */
#include "classes/scholastic_period.h"

#include "classes/record_text.h"
#include "platform/clock/clock.h"
#include "utils/value_readers.h"

#include <QHashFunctions>

ScholasticPeriod ScholasticPeriod::fromMap(const QVariantMap &row)
{
    ScholasticPeriod p;
    p.id = record_values::optionalInt(row, QStringLiteral("id"));
    p.name = record_values::optionalText(row, QStringLiteral("name")).value_or(QStringLiteral("Period"));
    p.from = record_values::localFromMs(record_values::requireInt(row, QStringLiteral("from")));
    p.to = record_values::localFromMs(record_values::requireInt(row, QStringLiteral("to")));
    p.archived = record_values::isOne(row.value(QStringLiteral("archived")));
    p.gradeSystem = GradeSystem::fromString(record_values::optionalText(row, QStringLiteral("grade_system")));
    return p;
}

QVariantMap ScholasticPeriod::toMap() const
{
    QVariantMap row;
    // A term without an id leaves the key out of the row, while toJson writes the key with a null.
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("name"), name);
    // Milliseconds since the epoch name the same moment in any time zone; fromMap turns them back
    // into local time.
    row.insert(QStringLiteral("from"), from.toMSecsSinceEpoch());
    row.insert(QStringLiteral("to"), to.toMSecsSinceEpoch());
    row.insert(QStringLiteral("archived"), record_values::flag(archived));
    row.insert(QStringLiteral("grade_system"), gradeSystem.name());
    return row;
}

QVariantMap ScholasticPeriod::toJson() const
{
    return {
        {QStringLiteral("id"), record_values::nullable(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("from"), record_values::localIsoText(from)},
        {QStringLiteral("to"), record_values::localIsoText(to)},
        {QStringLiteral("archived"), archived},
        {QStringLiteral("gradeSystem"), gradeSystem.name()},
    };
}

ScholasticPeriod ScholasticPeriod::fromJson(const QVariantMap &json)
{
    // Reads both bounds. A text that does not parse throws with the key in the message, so no
    // half-read term reaches the caller.
    const auto isoDate = [&json](const QString &key) {
        const auto moment = record_values::parseIsoMoment(record_values::requireText(json, key));
        if (!moment)
            throw RecordFormatError(QStringLiteral("field \"%1\": expected an ISO 8601 date-time").arg(key).toStdString());
        return moment->toDate();
    };
    ScholasticPeriod p;
    p.id = record_values::optionalInt(json, QStringLiteral("id"));
    p.name = record_values::optionalText(json, QStringLiteral("name")).value_or(QStringLiteral("Period"));
    p.from = isoDate(QStringLiteral("from"));
    p.to = isoDate(QStringLiteral("to"));
    // A missing flag reads as not archived, whereas a missing bound fails the read.
    p.archived = record_values::optionalBool(json, QStringLiteral("archived")).value_or(false);
    p.gradeSystem = GradeSystem::fromString(record_values::optionalText(json, QStringLiteral("gradeSystem")));
    return p;
}

ScholasticPeriod ScholasticPeriod::copyWith(const Changes &changes) const
{
    ScholasticPeriod copy = *this;
    if (changes.from)
        copy.from = *changes.from;
    if (changes.gradeSystem)
        copy.gradeSystem = *changes.gradeSystem;
    // An empty optional means "keep", so a copy can get another id but cannot have its id removed
    // this way.
    if (changes.id)
        copy.id = changes.id;
    if (changes.to)
        copy.to = *changes.to;
    return copy;
}

bool ScholasticPeriod::isActive() const
{
    if (archived)
        return false;
    // The clock is read once, so both comparisons use the same instant. It comes from the platform
    // Clock rather than straight from Qt.
    const QDateTime now = quillora::platform::Clock::instance().now();
    return now > from && now < to;
}

QString ScholasticPeriod::toString() const
{
    using record_text::of;
    return QStringLiteral("ScholasticPeriod(id: ") + of(id) + QStringLiteral(", name: ") + of(name)
        + QStringLiteral(", from: ") + of(from) + QStringLiteral(", to: ") + of(to)
        + QStringLiteral(", archived: ") + of(archived) + QStringLiteral(")");
}

size_t qHash(const ScholasticPeriod &p, size_t seed) noexcept
{
    // Covers the same fields as operator==, which equal keys in a QHash need; adding the scale
    // here would let equal terms hash differently. The has_value part tells a missing id from an
    // id of -1.
    return qHashMulti(seed, p.id.value_or(-1), p.id.has_value(), p.name, p.from, p.to, p.archived);
}

QDebug operator<<(QDebug debug, const ScholasticPeriod &period)
{
    // Restores the stream's settings on return, so noquote does not affect what the caller prints
    // next.
    QDebugStateSaver saver(debug);
    debug.noquote() << period.toString();
    return debug;
}
