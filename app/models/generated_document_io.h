#pragma once

#include "utils/value_readers.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>

// Lenient readers of the AI relay's generated documents (learning materials, exercise solutions).
namespace generated_io {

// The text under key; empty when missing or null; RecordFormatError for another kind of value.
inline QString text(const QVariantMap &json, const QString &key)
{
    return record_values::optionalText(json, key).value_or(QString());
}

// The elements of a list under key; empty when missing or null; RecordFormatError for a value that
// is no list.
QVariantList list(const QVariantMap &json, const QString &key);

// A list of records; every element must be a map.
template <typename T>
QList<T> records(const QVariantMap &json, const QString &key)
{
    QList<T> out;
    for (const QVariant &element : list(json, key)) {
        if (!record_values::isMap(element))
            throw RecordFormatError(QStringLiteral("field \"%1\": expected a list of maps").arg(key).toStdString());
        out.append(T::fromJson(element.toMap()));
    }
    return out;
}

// A number made whole; RecordFormatError for a value that is no number.
qint64 whole(const QVariant &value, const QString &key);

template <typename T>
QVariantList toJsonList(const QList<T> &items)
{
    QVariantList out;
    for (const T &item : items)
        out.append(item.toJson());
    return out;
}

} // namespace generated_io
