#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The one way ids and records cross between C++ and QML. A QML number is a double and a QML `int`
// holds 32 bits, so a record id (milliseconds since the epoch, far above 2^31) goes into QML as
// text, and every id, record row or sheet answer that comes back from QML is read here: whole
// numbers are made integers again, so the record readers, which refuse a double where an integer
// belongs, accept them.
namespace qml_values {

// An id as QML gets it: its decimal text ("" for none).
QString idText(qint64 id);
QString idText(const std::optional<qint64> &id);

// An id that came back from QML: an integer as it is; a whole double that holds it exactly
// (|x| <= 2^53); a text of decimal digits with an optional sign, blanks around it ignored. None
// for anything else (undefined, null, empty text, a fraction, a flag, a double beyond 2^53).
std::optional<qint64> idFrom(const QVariant &value);

// A value that came back from QML (a sheet's answer, a row handed back): a QJSValue is unwrapped,
// and in it, through nested maps and lists, every whole double that holds its value exactly becomes
// a qint64. Texts, flags, fractions and nulls stay as they are.
QVariant plain(const QVariant &value);
// plain() of a map; an empty map for anything that is not one.
QVariantMap rowFrom(const QVariant &value);

} // namespace qml_values
