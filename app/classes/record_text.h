#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Pieces of the records' debug texts: values written the way the records print them.
namespace record_text {

inline QString of(const QString &text)
{
    return text;
}
inline QString of(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString of(qint64 value)
{
    return QString::number(value);
}
QString of(double value);
// "2024-03-05 14:30:00.000"
QString of(const QDateTime &dateTime);
template <typename T>
QString of(const std::optional<T> &value)
{
    return value ? of(*value) : QStringLiteral("null");
}

} // namespace record_text
