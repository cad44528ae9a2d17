#include "services/widgets/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QVariant>

#include <algorithm>

namespace {

// Printable ASCII other than the quote and the backslash: written as it is.
bool needsNoEscape(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\';
    });
}

} // namespace

QByteArray OrderedJsonObject::encode(const QJsonValue &value)
{
    // The common scalars are written directly, in the same form QJsonDocument gives them: a payload
    // holds hundreds of them, and a document per scalar cost more than the rest of its building.
    switch (value.type()) {
    case QJsonValue::Null:
        return QByteArrayLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QJsonValue::String: {
        const QString text = value.toString();
        if (needsNoEscape(text))
            return '"' + text.toLatin1() + '"';
        break;
    }
    case QJsonValue::Double:
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return QByteArray::number(value.toInteger());
        break;
    default:
        break;
    }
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
    if (needsNoEscape(key)) {
        m_members += '"';
        m_members += key.toLatin1();
        m_members += "\":";
    } else {
        m_members += encode(key.toString()) + ':';
    }
    m_members += json;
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
