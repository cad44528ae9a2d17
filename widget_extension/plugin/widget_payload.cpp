/*
 * Converts the payload between JSON and structs whose fields are optional. Decoding is strict
 * about types and lenient about absence: a missing key or null leaves a field empty, while a wrong
 * type at any depth makes the reader return false, and that result travels up through the event,
 * list and day readers until decode() gives none. Keys that no reader asks for are ignored. The
 * toJson() methods go the other way and leave empty fields out, so a new field needs a line in
 * both directions.
 */
#include "widget_payload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace vistrel {

namespace {

// Each reader leaves `out` absent for a missing key or null and returns false for a wrong type.

QJsonValue present(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // Folds null into the undefined value that a missing key gives, so each reader has one test
    // for absence.
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

bool readText(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out)
{
    const QJsonValue value = present(object, key);
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readInteger(const QJsonObject &object, QLatin1StringView key, std::optional<qint64> &out)
{
    const QJsonValue value = present(object, key);
    if (value.isUndefined())
        return true;
    if (!value.isDouble())
        return false;
    // toInteger() falls back to its argument for a fractional or out-of-range number, so two
    // different fallbacks agree only when the number is a whole 64-bit integer.
    const qint64 a = value.toInteger(0);
    // For 7 both calls give 7; for 1.5 they give 0 and 1, so it is refused. A real 0 gives 0 twice
    // and passes.
    const qint64 b = value.toInteger(1);
    if (a != b)
        return false;
    out = a;
    return true;
}

bool readFlag(const QJsonObject &object, QLatin1StringView key, std::optional<bool> &out)
{
    const QJsonValue value = present(object, key);
    if (value.isUndefined())
        return true;
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

std::optional<WidgetEvent> decodeEvent(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    WidgetEvent e;
    // The chain stops at the first field of a wrong type, and the half-filled event is dropped. An
    // empty object passes, with every field absent.
    const bool ok = readText(o, QLatin1StringView("id"), e.id)
        && readText(o, QLatin1StringView("title"), e.title)
        && readText(o, QLatin1StringView("category"), e.category)
        && readText(o, QLatin1StringView("date"), e.date)
        && readInteger(o, QLatin1StringView("dateMs"), e.dateMs)
        && readText(o, QLatin1StringView("subjectId"), e.subjectId)
        && readFlag(o, QLatin1StringView("important"), e.important)
        && readFlag(o, QLatin1StringView("scheduled"), e.scheduled)
        && readFlag(o, QLatin1StringView("done"), e.done);
    if (!ok)
        return std::nullopt;
    return e;
}

// A list's elements are not optional: a null element is as wrong as a number.
bool readEvents(const QJsonObject &object, QLatin1StringView key, std::optional<QList<WidgetEvent>> &out)
{
    const QJsonValue value = present(object, key);
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // Collected in a local list, so `out` is untouched when a later element fails. One bad element
    // refuses the whole list. An empty array gives a list that is present but empty, which is not
    // the same as an absent one.
    QList<WidgetEvent> events;
    events.reserve(array.size());
    for (const QJsonValue &element : array) {
        std::optional<WidgetEvent> event = decodeEvent(element);
        if (!event)
            return false;
        events.append(std::move(*event));
    }
    out = std::move(events);
    return true;
}

bool readDay(const QJsonObject &object, QLatin1StringView key, std::optional<WidgetDay> &out)
{
    const QJsonValue value = present(object, key);
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    // As with lists, the day is stored only once both parts have been read. A day object with
    // neither key is still present, with both lists absent.
    WidgetDay day;
    if (!readEvents(o, QLatin1StringView("todo"), day.todo) || !readEvents(o, QLatin1StringView("done"), day.done))
        return false;
    out = std::move(day);
    return true;
}

QJsonArray eventsToJson(const QList<WidgetEvent> &events)
{
    QJsonArray array;
    for (const WidgetEvent &e : events)
        array.append(e.toJson());
    return array;
}

// Writes nothing for an empty optional, so a field that was null in the input is missing from the
// output, and both decode alike.
template <typename T>
void put(QJsonObject &o, const char *key, const std::optional<T> &value)
{
    if (value)
        o.insert(QLatin1StringView(key), QJsonValue(*value));
}

} // namespace

// One field of a wrong type refuses the payload as a whole, so a caller never gets part of it. The
// text "{}" decodes to a payload with everything absent, which differs from none. schemaVersion
// must be a whole number if present, but its value is not compared with anything here.
std::optional<WidgetPayload> WidgetPayload::decode(const QByteArray &utf8Json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8Json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    WidgetPayload p;
    const bool ok = readInteger(o, QLatin1StringView("schemaVersion"), p.schemaVersion)
        && readText(o, QLatin1StringView("generatedAt"), p.generatedAt)
        && readInteger(o, QLatin1StringView("generatedAtMs"), p.generatedAtMs)
        && readEvents(o, QLatin1StringView("events"), p.events)
        && readDay(o, QLatin1StringView("today"), p.today)
        && readDay(o, QLatin1StringView("tomorrow"), p.tomorrow);
    if (!ok)
        return std::nullopt;
    return p;
}

// Uses the same key names as decodeEvent(); a name changed on one side alone would lose the field
// in a round trip.
QJsonObject WidgetEvent::toJson() const
{
    QJsonObject o;
    put(o, "id", id);
    put(o, "title", title);
    put(o, "category", category);
    put(o, "date", date);
    put(o, "dateMs", dateMs);
    put(o, "subjectId", subjectId);
    put(o, "important", important);
    put(o, "scheduled", scheduled);
    put(o, "done", done);
    return o;
}

QJsonObject WidgetDay::toJson() const
{
    QJsonObject o;
    // Tests presence, not size: an empty list is written as [] and an absent one is left out,
    // which keeps the two apart when read back.
    if (todo)
        o.insert(QLatin1StringView("todo"), eventsToJson(*todo));
    if (done)
        o.insert(QLatin1StringView("done"), eventsToJson(*done));
    return o;
}

QJsonObject WidgetPayload::toJson() const
{
    QJsonObject o;
    put(o, "schemaVersion", schemaVersion);
    put(o, "generatedAt", generatedAt);
    put(o, "generatedAtMs", generatedAtMs);
    // Lists and days need their own conversion, so they cannot go through put() like the plain
    // values above.
    if (events)
        o.insert(QLatin1StringView("events"), eventsToJson(*events));
    if (today)
        o.insert(QLatin1StringView("today"), today->toJson());
    if (tomorrow)
        o.insert(QLatin1StringView("tomorrow"), tomorrow->toJson());
    return o;
}

} // namespace vistrel
