/*
 * Converts ids and values on their way between C++ and QML. Whatever comes in is first taken out
 * of a QJSValue by unwrapped(), and wholeDouble() then decides for idFrom() and plain() alike
 * which doubles count as integers. plain() calls itself on nested maps and lists, and rowFrom()
 * builds on it. No state is kept between calls.
 */
#include "utils/qml_values.h"

#include "platform/cloud/cloud_types.h"

#include <QJSValue>
#include <QVariantList>

#include <cmath>
#include <limits>

namespace qml_values {

namespace {

// The largest whole number a double holds exactly, and every one below it.
constexpr double kExactLimit = 9007199254740992.0; // 2^53

// 3.0 gives 3, while 3.5, NaN, the infinities and 1e300 give none. The limit also keeps the cast
// to qint64 within range.
std::optional<qint64> wholeDouble(double number)
{
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > kExactLimit)
        return std::nullopt;
    return qint64(number);
}

bool isFloatType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

QVariant unwrapped(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

} // namespace

QString idText(qint64 id)
{
    return QString::number(id);
}

// An absent id becomes empty text, which idFrom() reads back as absent, so the round trip keeps
// "none".
QString idText(const std::optional<qint64> &id)
{
    return id ? idText(*id) : QString();
}

std::optional<qint64> idFrom(const QVariant &raw)
{
    const QVariant value = unwrapped(raw);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const int type = value.metaType().id();
    if (quillora::platform::isIntegerValue(value)) {
        // An unsigned value above the qint64 maximum would turn negative in toLongLong(), so it
        // counts as no id.
        if (type == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.toLongLong();
    }
    if (isFloatType(type))
        return wholeDouble(value.toDouble());
    if (type == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return std::nullopt;
        // Only ASCII digits pass, with one sign at the front and at least one character after it:
        // "+12" is 12, but "-", "1-2" and "1.0" are none.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')) && text.size() > 1;
            if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                return std::nullopt;
        }
        bool ok = false;
        const qint64 id = text.toLongLong(&ok, 10);
        // A run of digits too long for qint64 clears `ok` and gives none.
        return ok ? std::optional<qint64>(id) : std::nullopt;
    }
    return std::nullopt;
}

QVariant plain(const QVariant &raw)
{
    const QVariant value = unwrapped(raw);
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = plain(*it);
        return map;
    }
    if (type == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &entry : list)
            entry = plain(entry);
        return list;
    }
    // A null double reads as 0.0, so without the null test it would come back as the integer 0.
    if (isFloatType(type) && !value.isNull()) {
        if (const auto whole = wholeDouble(value.toDouble()))
            return QVariant(*whole);
    }
    return value;
}

QVariantMap rowFrom(const QVariant &value)
{
    // plain() has to run first: a JavaScript object arrives as a QJSValue and shows its map type
    // only once unwrapped.
    const QVariant row = plain(value);
    return row.metaType().id() == QMetaType::QVariantMap ? row.toMap() : QVariantMap();
}

} // namespace qml_values
