#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QStringView>

// Compact JSON whose object members keep the order they were added in (QJsonObject sorts them).
// Scalars are encoded exactly as QJsonDocument encodes them.
class OrderedJsonObject {
public:
    OrderedJsonObject &add(QStringView key, const QJsonValue &value);
    // A member whose value is already JSON text (a nested object or array).
    OrderedJsonObject &addJson(QStringView key, const QByteArray &json);
    QByteArray toJson() const { return '{' + m_members + '}'; }

    // One JSON value as compact text.
    static QByteArray encode(const QJsonValue &value);
    // An array of elements that are already JSON text.
    static QByteArray array(const QList<QByteArray> &elements);

private:
    QByteArray m_members;
};
