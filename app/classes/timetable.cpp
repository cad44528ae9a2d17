/*
 * Converts timetables and their hour cells to and from database rows and JSON, and gives both a
 * debug text and a hash. Readers fill a new value field by field; writers build a new map and
 * leave the object as it is. Rows hold booleans as flags and a cell's times under "start_time" and
 * "end_time", while JSON holds real booleans and "startTime" and "endTime". Each reader must
 * therefore stay in step with its own writer. Cells refer to their timetable and subject by number
 * only, and nothing here checks that those exist.
 */
#include "classes/timetable.h"

#include "classes/record_text.h"
#include "utils/value_readers.h"

#include <QHashFunctions>

Timetable Timetable::fromMap(const QVariantMap &row)
{
    Timetable t;
    t.id = record_values::optionalInt(row, QStringLiteral("id"));
    t.title = record_values::requireText(row, QStringLiteral("title"));
    // Only 1 means active; any other integer, such as 0 or 2, reads as inactive.
    t.active = record_values::requireInt(row, QStringLiteral("active")) == 1;
    return t;
}

QVariantMap Timetable::toMap() const
{
    QVariantMap row;
    // A timetable without an id leaves the key out, where toJson writes a null.
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("title"), title);
    // Has to be written in the form fromMap compares with 1, or an active timetable would come
    // back inactive.
    row.insert(QStringLiteral("active"), record_values::flag(active));
    return row;
}

QVariantMap Timetable::toJson() const
{
    return {
        {QStringLiteral("id"), record_values::nullable(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("active"), active},
    };
}

Timetable Timetable::fromJson(const QVariantMap &json)
{
    Timetable t;
    t.id = record_values::optionalInt(json, QStringLiteral("id"));
    t.title = record_values::requireText(json, QStringLiteral("title"));
    // JSON may leave the flag out, which reads as inactive; the row form requires it.
    t.active = record_values::optionalBool(json, QStringLiteral("active")).value_or(false);
    return t;
}

QString Timetable::toString() const
{
    using record_text::of;
    return QStringLiteral("Timetable(id: ") + of(id) + QStringLiteral(", title: ") + of(title)
        + QStringLiteral(", active: ") + of(active) + QStringLiteral(")");
}

// The timetable, day, hour and practice flag are required; teacher, subject, classroom and times
// may be missing. Day and hour are taken as they come, with no range check.
TimetableHour TimetableHour::fromMap(const QVariantMap &row)
{
    TimetableHour c;
    c.timetableId = record_values::requireInt(row, QStringLiteral("timetableId"));
    c.day = record_values::requireInt(row, QStringLiteral("day"));
    c.hour = record_values::requireInt(row, QStringLiteral("hour"));
    c.teacher = record_values::optionalText(row, QStringLiteral("teacher"));
    // Stays empty when missing instead of becoming 0, so "no subject" cannot be confused with a
    // subject's number.
    c.subjectId = record_values::optionalInt(row, QStringLiteral("subjectId"));
    c.practice = record_values::requireInt(row, QStringLiteral("practice")) == 1;
    c.classroom = record_values::optionalText(row, QStringLiteral("classroom"));
    // The times stay plain text and are not parsed here, so a malformed time does not fail the
    // read.
    c.startTime = record_values::optionalText(row, QStringLiteral("start_time"));
    c.endTime = record_values::optionalText(row, QStringLiteral("end_time"));
    return c;
}

QVariantMap TimetableHour::toMap() const
{
    // All nine keys are written each time, with a null for an empty optional. A row updated from
    // this map thus loses an old teacher or classroom that the cell no longer has.
    return {
        {QStringLiteral("timetableId"), timetableId},
        {QStringLiteral("day"), day},
        {QStringLiteral("hour"), hour},
        {QStringLiteral("teacher"), record_values::nullable(teacher)},
        {QStringLiteral("subjectId"), record_values::nullable(subjectId)},
        {QStringLiteral("practice"), record_values::flag(practice)},
        {QStringLiteral("classroom"), record_values::nullable(classroom)},
        {QStringLiteral("start_time"), record_values::nullable(startTime)},
        {QStringLiteral("end_time"), record_values::nullable(endTime)},
    };
}

QVariantMap TimetableHour::toJson() const
{
    // Differs from the row in three places: practice is a real boolean, and the two time keys are
    // in camel case.
    return {
        {QStringLiteral("timetableId"), timetableId},
        {QStringLiteral("day"), day},
        {QStringLiteral("hour"), hour},
        {QStringLiteral("teacher"), record_values::nullable(teacher)},
        {QStringLiteral("subjectId"), record_values::nullable(subjectId)},
        {QStringLiteral("practice"), practice},
        {QStringLiteral("classroom"), record_values::nullable(classroom)},
        {QStringLiteral("startTime"), record_values::nullable(startTime)},
        {QStringLiteral("endTime"), record_values::nullable(endTime)},
    };
}

TimetableHour TimetableHour::fromJson(const QVariantMap &json)
{
    TimetableHour c;
    c.timetableId = record_values::requireInt(json, QStringLiteral("timetableId"));
    c.day = record_values::requireInt(json, QStringLiteral("day"));
    c.hour = record_values::requireInt(json, QStringLiteral("hour"));
    c.teacher = record_values::optionalText(json, QStringLiteral("teacher"));
    c.subjectId = record_values::optionalInt(json, QStringLiteral("subjectId"));
    // A missing flag reads as false here, while fromMap requires it.
    c.practice = record_values::optionalBool(json, QStringLiteral("practice")).value_or(false);
    c.classroom = record_values::optionalText(json, QStringLiteral("classroom"));
    c.startTime = record_values::optionalText(json, QStringLiteral("startTime"));
    c.endTime = record_values::optionalText(json, QStringLiteral("endTime"));
    return c;
}

QString TimetableHour::toString() const
{
    using record_text::of;
    // The type of each field picks the overload of record_text::of, and an empty optional prints
    // as null. A missing teacher and one whose text is "null" look alike, so the result suits
    // logs, not reading back.
    return QStringLiteral("TimetableHour(timetableId: ") + of(timetableId) + QStringLiteral(", day: ")
        + of(day) + QStringLiteral(", hour: ") + of(hour) + QStringLiteral(", teacher: ") + of(teacher)
        + QStringLiteral(", subjectId: ") + of(subjectId) + QStringLiteral(", practice: ") + of(practice)
        + QStringLiteral(", classroom: ") + of(classroom) + QStringLiteral(", startTime: ") + of(startTime)
        + QStringLiteral(", endTime: ") + of(endTime) + QStringLiteral(")");
}

size_t qHash(const Timetable &timetable, size_t seed) noexcept
{
    // The presence flag is hashed beside the id, so a missing id and an id of -1 give different
    // input.
    return qHashMulti(seed, timetable.id.value_or(-1), timetable.id.has_value(), timetable.title, timetable.active);
}

size_t qHash(const TimetableHour &c, size_t seed) noexcept
{
    // Each optional adds its value or a filler, then whether it was set: a missing teacher gives
    // an empty text and false, an empty teacher an empty text and true. A new field belongs here
    // only if equality compares it too, since equal cells must have equal hashes.
    return qHashMulti(seed, c.timetableId, c.day, c.hour, c.teacher.value_or(QString()), c.teacher.has_value(),
                      c.subjectId.value_or(-1), c.subjectId.has_value(), c.practice,
                      c.classroom.value_or(QString()), c.classroom.has_value(), c.startTime.value_or(QString()),
                      c.startTime.has_value(), c.endTime.value_or(QString()), c.endTime.has_value());
}

QDebug operator<<(QDebug debug, const Timetable &timetable)
{
    // The saver puts the caller's quoting and spacing back on return; noquote prints the text
    // without quotation marks and escapes.
    QDebugStateSaver saver(debug);
    debug.noquote() << timetable.toString();
    return debug;
}

QDebug operator<<(QDebug debug, const TimetableHour &cell)
{
    // As for Timetable, keeps noquote from leaking into the caller's later output.
    QDebugStateSaver saver(debug);
    debug.noquote() << cell.toString();
    return debug;
}
