#include "services/widgets/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

QByteArray OrderedJsonObject::encode(const QJsonValue &value)
{
    // QJsonDocument writes only arrays and objects: wrap the value and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

OrderedJsonObject &OrderedJsonObject::add(QStringView key, const QJsonValue &value)
{
    return addJson(key, encode(value));
}

OrderedJsonObject &OrderedJsonObject::addJson(QStringView key, const QByteArray &json)
{
    if (!m_members.isEmpty())
        m_members += ',';
    m_members += encode(key.toString()) + ':' + json;
    return *this;
}

QByteArray OrderedJsonObject::array(const QList<QByteArray> &elements)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            out += ',';
        out += elements.at(i);
    }
    return out + ']';
}
