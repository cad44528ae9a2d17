/*
 * Turns loosely typed variants from rows and documents into checked values. The type predicates
 * rule out null before they look at the type, and the conversions and map readers below build on
 * them. Conversions answer unsuitable input with a fallback or with none, whereas the readers that
 * take a key throw RecordFormatError, so one bad field fails the record being read. Calls share no
 * changing state, only patterns compiled once.
 */
#include "utils/value_readers.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace record_values {

namespace {

int typeId(const QVariant &value)
{
    return value.metaType().id();
}

[[noreturn]] void wrongType(const QString &key, const char *expected, const QVariant &value)
{
    // Only the key and the type names go into the message, not the value itself. An invalid
    // variant has no type to name, so a missing entry is reported as "nothing".
    throw RecordFormatError(QStringLiteral("field \"%1\": expected %2, got %3")
                                .arg(key, QLatin1String(expected),
                                     QLatin1String(value.isValid() ? value.typeName() : "nothing"))
                                .toStdString());
}

QVariant entry(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    // A missing key gives an invalid variant, which isNull() accepts, so the readers treat a
    // missing entry and a null one alike.
    return it == map.cend() ? QVariant() : *it;
}

} // namespace

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull() || typeId(value) == QMetaType::Nullptr;
}

bool isInteger(const QVariant &value)
{
    return !isNull(value) && quillora::platform::isIntegerValue(value);
}

bool isFloating(const QVariant &value)
{
    return !isNull(value) && (typeId(value) == QMetaType::Double || typeId(value) == QMetaType::Float);
}

bool isNumber(const QVariant &value)
{
    return isInteger(value) || isFloating(value);
}

bool isText(const QVariant &value)
{
    return !isNull(value) && typeId(value) == QMetaType::QString;
}

bool isBool(const QVariant &value)
{
    return !isNull(value) && typeId(value) == QMetaType::Bool;
}

bool isMap(const QVariant &value)
{
    return !isNull(value) && typeId(value) == QMetaType::QVariantMap;
}

bool isList(const QVariant &value)
{
    // A QStringList is a type of its own, not a QVariantList, so both ids have to be accepted.
    return !isNull(value) && (typeId(value) == QMetaType::QVariantList || typeId(value) == QMetaType::QStringList);
}

std::optional<qint64> wholeNumber(const QVariant &value)
{
    if (isInteger(value))
        return value.toLongLong();
    if (isFloating(value)) {
        const double d = value.toDouble();
        // Converting a double outside the range of qint64 is undefined in C++. The range ends near
        // 9.22e18, so this bound stays just inside it; NaN and the infinities are refused too.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return std::nullopt;
        // Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(std::trunc(d));
    }
    return std::nullopt;
}

std::optional<qint64> tryParseInt(const QString &text)
{
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    // The sign comes off before the prefix is looked for, so "-0x10" is read as negative, base 16,
    // digits "10", which gives -16.
    if (!s.isEmpty() && (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-'))) {
        negative = s.front() == QLatin1Char('-');
        s = s.mid(1);
    }
    int base = 10;
    // At least one digit must follow the prefix; a bare "0x" stays decimal and fails at the "x"
    // below.
    if (s.size() > 2 && s[0] == QLatin1Char('0') && (s[1] == QLatin1Char('x') || s[1] == QLatin1Char('X'))) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return std::nullopt;
    // Digits are checked here because Qt's parser accepts more than digits. A second sign or a
    // second prefix, as in "++5" or "0x0x1", gives none.
    for (QChar c : s) {
        const bool ok = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                   : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    constexpr qulonglong maxPositive = static_cast<qulonglong>(std::numeric_limits<qint64>::max());
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is refused
        // without a sign but valid after a minus. That one magnitude does not fit a qint64, so the
        // minimum is returned directly instead of by negation.
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min()
                                            : -static_cast<qint64>(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return static_cast<qint64>(magnitude);
}

std::optional<qint64> tryParseInt(const QVariant &value)
{
    if (isInteger(value))
        return value.toLongLong();
    if (isText(value))
        return tryParseInt(value.toString());
    return std::nullopt;
}

QString doubleToText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    // Plain notation covers zero and magnitudes from 1e-6 up to, but not including, 1e21: 1e20 is
    // written out in full with ".0", while 1e21 goes on to the exponent form.
    if (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        return text;
    }
    // Exponent form without padding zeros in the exponent: "1e+21", "1.5e-7".
    QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    // The last digit is captured apart from the zeros, so "e-07" becomes "e-7" and an exponent
    // always keeps at least one digit.
    static const QRegularExpression exponent(QStringLiteral("e([+-])0*(\\d)"));
    text.replace(exponent, QStringLiteral("e\\1\\2"));
    return text;
}

QString toText(const QVariant &value)
{
    if (isNull(value))
        return QStringLiteral("null");
    if (isText(value))
        return value.toString();
    if (isBool(value))
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isInteger(value))
        return QString::number(value.toLongLong());
    if (isFloating(value))
        return doubleToText(value.toDouble());
    // The timestamp is a custom type, so it is recognised by its metatype and writes itself; other
    // types are left to Qt's own conversion.
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>())
        return value.value<CloudTimestamp>().toString();
    return value.toString();
}

bool lenientFlag(const QVariant &value, bool fallback)
{
    if (isNull(value))
        return fallback;
    if (isBool(value))
        return value.toBool();
    if (isInteger(value))
        return value.toLongLong() != 0;
    if (isFloating(value))
        return value.toDouble() != 0.0;
    if (isText(value)) {
        const QString trimmed = value.toString().trimmed();
        // " TRUE " and "1" are true; "yes", "01" and an empty text are false.
        return trimmed.toLower() == QLatin1String("true") || trimmed == QLatin1String("1");
    }
    return true;
}

bool isOne(const QVariant &value)
{
    // The text "1" does not count here, unlike in lenientFlag().
    if (isInteger(value))
        return value.toLongLong() == 1;
    if (isFloating(value))
        return value.toDouble() == 1.0;
    return false;
}

std::optional<CloudTimestamp> parseIsoMoment(const QString &text)
{
    // Groups 1 to 3 hold the date, 4 to 7 the time and its fraction, 8 the whole zone, 9 to 11 its
    // sign, hours and minutes. Separators are optional, so "20240305T1430" matches as well. The
    // zone sits inside the time part, so a date alone cannot carry one.
    static const QRegularExpression pattern(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const int hour = match.capturedLength(4) ? number(4) : 0;
    const int minute = match.capturedLength(5) ? number(5) : 0;
    const int second = match.capturedLength(6) ? number(6) : 0;
    // Fraction of a second: microseconds, further digits dropped.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    // Padding and cutting to six digits makes the number microseconds: "5" becomes 500000,
    // "1234567" becomes 123456, and no fraction gives 0.
    const qint64 micros = fraction.toLongLong();
    const QTime time(hour, minute, second);
    // The pattern checks only the digits' layout; 2024-02-30 or 25:00 matches it and is turned
    // away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 baseMs = 0;
    // A date alone also lands here and means midnight local time.
    if (match.capturedLength(8) == 0) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        baseMs = local.toMSecsSinceEpoch();
    } else {
        qint64 offsetSeconds = 0;
        if (match.capturedLength(9)) {
            offsetSeconds = number(10) * 3600 + (match.capturedLength(11) ? number(11) : 0) * 60;
            if (match.captured(9) == QLatin1String("-"))
                offsetSeconds = -offsetSeconds;
        }
        // The offset is how far the zone is ahead of UTC, so it is subtracted: 14:30+02:00 has
        // 7200 seconds and becomes 12:30 UTC. "Z" leaves it at 0.
        baseMs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - offsetSeconds * 1000;
    }
    // baseMs has no fraction of its own, so the microseconds are added once. This holds before
    // 1970 too, where the base is negative and the fraction still moves forward in time.
    return CloudTimestamp::fromMicrosecondsSinceEpoch(baseMs * 1000 + micros);
}

QString localIsoText(const QDateTime &dateTime)
{
    // QDateTime counts in milliseconds, so the microseconds a CloudTimestamp can carry do not
    // appear in this text.
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime localFromMs(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::LocalTime);
}

bool isRecordTime(qint64 milliseconds)
{
    // Both ends belong to the range.
    return milliseconds >= kEarliestRecordMs && milliseconds <= kLatestRecordMs;
}

bool isRecordId(qint64 id)
{
    return id >= 0 && id <= kLargestRecordId;
}

bool isDocumentId(const QString &id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && id != QLatin1String(".") && id != QLatin1String("..")
        && !id.contains(QChar(0));
}

QString requireText(const QVariantMap &map, const QString &key)
{
    const QVariant value = entry(map, key);
    // Missing, null and wrongly typed entries all fail this one test; an empty text passes.
    if (!isText(value))
        wrongType(key, "text", value);
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = entry(map, key);
    // Null must be tested before the type, since isText() is false for null and an absent entry
    // would throw.
    if (isNull(value))
        return std::nullopt;
    if (!isText(value))
        wrongType(key, "text", value);
    return value.toString();
}

qint64 requireInt(const QVariantMap &map, const QString &key)
{
    const QVariant value = entry(map, key);
    if (!isInteger(value))
        wrongType(key, "integer", value);
    return value.toLongLong();
}

std::optional<qint64> optionalInt(const QVariantMap &map, const QString &key)
{
    const QVariant value = entry(map, key);
    if (isNull(value))
        return std::nullopt;
    if (!isInteger(value))
        wrongType(key, "integer", value);
    return value.toLongLong();
}

double requireNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = entry(map, key);
    // Integers are accepted and widened to double, which is exact for magnitudes up to 2^53.
    if (!isNumber(value))
        wrongType(key, "number", value);
    return value.toDouble();
}

std::optional<bool> optionalBool(const QVariantMap &map, const QString &key)
{
    const QVariant value = entry(map, key);
    if (isNull(value))
        return std::nullopt;
    // A stored 0 or 1 throws here; isOne() and lenientFlag() are the readers that accept numbers.
    if (!isBool(value))
        wrongType(key, "flag", value);
    return value.toBool();
}

std::optional<CloudTimestamp> optionalTimestamp(const QVariantMap &map, const QString &key)
{
    const QVariant value = entry(map, key);
    if (isNull(value))
        return std::nullopt;
    // Only a real timestamp value passes; ISO text is not parsed here but throws.
    if (value.metaType() != QMetaType::fromType<CloudTimestamp>())
        wrongType(key, "cloud timestamp", value);
    return value.value<CloudTimestamp>();
}

std::optional<QStringList> optionalTextList(const QVariantMap &map, const QString &key)
{
    const QVariant value = entry(map, key);
    if (isNull(value))
        return std::nullopt;
    // Such a list can hold nothing but texts, so its elements need no check.
    if (typeId(value) == QMetaType::QStringList)
        return value.toStringList();
    if (!isList(value))
        wrongType(key, "list of texts", value);
    QStringList texts;
    for (const QVariant &element : value.toList()) {
        // One element that is null or not a text fails the whole list; the error carries the
        // list's key and the element's type. An empty list gives an empty result, not none.
        if (!isText(element))
            wrongType(key, "list of texts", element);
        texts.append(element.toString());
    }
    return texts;
}

} // namespace record_values
