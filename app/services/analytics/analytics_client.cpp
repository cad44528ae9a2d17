/*
 * Records analytics as JSON text, one object per line, at the end of a local file. Events, user
 * ids and user properties each become a line stamped with the clock's milliseconds, and all of
 * them go through append, which opens the file anew for each line and throws when it cannot write.
 */
#include "services/analytics/analytics_client.h"

#include "platform/clock/clock.h"
#include "platform/files/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <stdexcept>

namespace {
// One JSON value as compact text (QJsonDocument only writes arrays and objects).
QByteArray jsonText(const QJsonValue &value)
{
    // The value is wrapped in an array and the two brackets are cut off again: ["a"] becomes "a".
    // Quotes and line breaks inside strings come out escaped, which keeps each record on one line.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QJsonValue jsonValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    // Other types, booleans included, are written as strings, so true becomes "true".
    default:
        return QJsonValue(value.toString());
    }
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    // An absent value is written as an explicit null, distinct from an empty string.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}
} // namespace

JsonLinesAnalyticsClient::JsonLinesAnalyticsClient(QString filePath) : m_path(std::move(filePath)) {}

QByteArray JsonLinesAnalyticsClient::eventLine(qint64 at, const QString &name,
    const std::optional<AnalyticsParameters> &parameters)
{
    QByteArray line = "{\"at\":" + QByteArray::number(at) + ",\"type\":\"event\",\"name\":" + jsonText(name);
    // Absent parameters leave "params" out altogether, while an empty set gives "params":{}. One
    // parameter n of 2 gives "params":{"n":2}.
    if (parameters) {
        // Written by hand so the members keep the caller's order.
        line += ",\"params\":{";
        bool first = true;
        for (const auto &[key, value] : *parameters) {
            if (!first)
                line += ',';
            first = false;
            line += jsonText(key) + ':' + jsonText(jsonValue(value));
        }
        line += '}';
    }
    return line + '}';
}

void JsonLinesAnalyticsClient::logEvent(const QString &name, const std::optional<AnalyticsParameters> &parameters)
{
    append(eventLine(quillora::platform::Clock::instance().nowMs(), name, parameters));
}

void JsonLinesAnalyticsClient::setUserId(const std::optional<QString> &id)
{
    append("{\"at\":" + QByteArray::number(quillora::platform::Clock::instance().nowMs())
        + ",\"type\":\"user_id\",\"value\":" + jsonText(optionalText(id)) + '}');
}

void JsonLinesAnalyticsClient::setUserProperty(const QString &name, const std::optional<QString> &value)
{
    append("{\"at\":" + QByteArray::number(quillora::platform::Clock::instance().nowMs())
        + ",\"type\":\"user_property\",\"name\":" + jsonText(name) + ",\"value\":" + jsonText(optionalText(value))
        + '}');
}

void JsonLinesAnalyticsClient::append(const QByteArray &line)
{
    // The log holds the account id: its folder and file are the owner's alone.
    quillora::platform::Paths::makeOwnerOnlyPath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    // The short circuit means nothing is written unless the open succeeded; either failure reaches
    // the caller as an exception carrying the file's error text.
    if (!quillora::platform::Paths::openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append) || file.write(line + '\n') < 0)
        throw std::runtime_error("cannot write analytics: " + file.errorString().toStdString());
}
