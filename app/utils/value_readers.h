#pragma once

#include "platform/cloud/cloud_types.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// Raised when a stored row or document lacks a required value or holds a value of the wrong type
// in a typed field; the read of that row or document fails as a whole.
class RecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readers and writers shared by the record types. Rows come from SQLite (integers as qlonglong,
// NULL as a null variant), documents from the cloud store or from JSON (nullptr for null).
namespace record_values {

using CloudTimestamp = quillora::platform::CloudTimestamp;

// Absent value: an invalid variant, a null variant of any type, or a JSON null.
bool isNull(const QVariant &value);
// An integral number (not a flag).
bool isInteger(const QVariant &value);
bool isFloating(const QVariant &value);
bool isNumber(const QVariant &value);
bool isText(const QVariant &value);
bool isBool(const QVariant &value);
bool isMap(const QVariant &value);
bool isList(const QVariant &value);

// A number made whole: an integer as it is, a floating-point number truncated; anything else none.
std::optional<qint64> wholeNumber(const QVariant &value);
// An integer as it is; a text parsed as a whole number (blanks around it ignored, optional sign,
// decimal digits or hexadecimal digits after "0x"); anything else (a fraction, a flag) none.
std::optional<qint64> tryParseInt(const QVariant &value);
std::optional<qint64> tryParseInt(const QString &text);
// The value written as text: numbers in their shortest decimal form (a whole floating-point
// number keeps ".0"), flags as "true"/"false", texts as they are.
QString toText(const QVariant &value);
// A floating-point number as text, "7.0" for a whole one.
QString doubleToText(double value);
// Lenient flag: null gives fallback; integers and floating-point numbers are true unless 0; a flag
// is itself; a text is true when trimmed and lower-cased it is "true" or trimmed it is "1";
// anything else is true.
bool lenientFlag(const QVariant &value, bool fallback = true);
// A stored 0/1 column: true only for the number 1 (null and anything else give false).
bool isOne(const QVariant &value);

// ISO 8601 text of a moment ("2024-03-05", "2024-03-05T14:30:00", "...00.123456Z",
// "...+02:00", a blank instead of "T"); a text without a zone designator is a local time.
// Microseconds are kept; none when the text is no such date.
std::optional<CloudTimestamp> parseIsoMoment(const QString &text);
// Local date-time as ISO text without a zone designator: "2024-03-05T14:30:00.000".
QString localIsoText(const QDateTime &dateTime);
// Local date-time of milliseconds since the epoch.
QDateTime localFromMs(qint64 milliseconds);

// The times a record may hold, in milliseconds since the epoch: from 1900-01-01 to 2200-01-01
// (UTC). A time outside is no moment of a school diary, and the arithmetic done on times (a day
// later, a reminder before) stays far from overflowing inside it.
inline constexpr qint64 kEarliestRecordMs = -2'208'988'800'000;
inline constexpr qint64 kLatestRecordMs = 7'258'118'400'000;
bool isRecordTime(qint64 milliseconds);
// The ids a record may hold: 0 to 2^53 - 1 (exact as a JSON number; local ids are times in
// milliseconds), so that "the next id" never overflows.
inline constexpr qint64 kLargestRecordId = (qint64(1) << 53) - 1;
bool isRecordId(qint64 id);
// A text that can name one document of a cloud collection: a single plain path segment (not
// empty, no "/", not "." or "..", no NUL). Anything else would point a write elsewhere, and the
// cloud refuses it.
bool isDocumentId(const QString &id);

// Typed reads of a map entry. A missing or null entry is an absent value; a value of another type
// than the one asked for raises RecordFormatError naming the key, as does a missing required value.
QString requireText(const QVariantMap &map, const QString &key);
std::optional<QString> optionalText(const QVariantMap &map, const QString &key);
qint64 requireInt(const QVariantMap &map, const QString &key);
std::optional<qint64> optionalInt(const QVariantMap &map, const QString &key);
double requireNumber(const QVariantMap &map, const QString &key);
std::optional<bool> optionalBool(const QVariantMap &map, const QString &key);
std::optional<CloudTimestamp> optionalTimestamp(const QVariantMap &map, const QString &key);
// A list whose elements must all be texts; none for null.
std::optional<QStringList> optionalTextList(const QVariantMap &map, const QString &key);

// Writers: an absent value becomes a null variant.
template <typename T>
QVariant nullable(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}
inline QVariant timestampValue(const std::optional<CloudTimestamp> &value)
{
    return nullable(value);
}
inline int flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace record_values
