/*
 * Turns raw event parameters into a small set of value types and hands them to a sink that is
 * built on first use. Parameters pass through sanitizeParams, so the client sees text, qint64 or
 * double values, while the user id and user properties go to it unchanged. The sending methods
 * call client() inside their own try block, so a failure to build the sink is swallowed just like
 * a failure to write.
 */
#include "services/analytics/analytics_service.h"

#include "models/cloud_timestamp.h"
#include "platform/files/paths.h"

#include <QDateTime>

namespace {

// Plain char and QChar are not listed, so sanitizeParams gives them their text form instead of a
// number.
bool isWholeNumber(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// The plain text form of a value that is no text, number, boolean or date-time: lists as
// "[a, b]" and maps as "{k: v}", like the values print themselves.
QString textForm(const QVariant &value)
{
    const int type = value.metaType().id();
    // sanitizeParams drops null values at the top level, so this covers items inside a list or
    // map, where the place is kept: "[1, null]".
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        QStringList parts;
        // The recursion lets containers nest: a list holding 1 and the list 2, 3 gives "[1, [2,
        // 3]]", and an empty list gives "[]".
        for (const QVariant &item : value.toList())
            parts << textForm(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (type == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            parts << it.key() + QStringLiteral(": ") + textForm(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (type == qMetaTypeId<CloudTimestamp>())
        return value.value<CloudTimestamp>().toString();
    if (value.canConvert<QString>())
        return value.toString();
    // A type without a text conversion is still sent, as the name of its type.
    return QString::fromLatin1(value.metaType().name());
}

} // namespace

AnalyticsService &AnalyticsService::instance()
{
    static AnalyticsService service;
    return service;
}

AnalyticsClient &AnalyticsService::client()
{
    // An empty m_client is the signal to build the desktop sink, both on the first call and after
    // setClient(nullptr).
    if (!m_client)
        m_client = std::make_unique<JsonLinesAnalyticsClient>(
            quillora::platform::Paths::dataDir() + QStringLiteral("/analytics/events.jsonl"));
    return *m_client;
}

void AnalyticsService::setClient(std::unique_ptr<AnalyticsClient> client)
{
    m_client = std::move(client);
}

std::optional<AnalyticsParameters> AnalyticsService::sanitizeParams(const QVariantMap &parameters)
{
    AnalyticsParameters out;
    // A repeated key keeps the position of its first entry and takes the new value, so " a" = 1
    // followed by "a" = 2 leaves one entry, a = 2.
    const auto put = [&out](const QString &key, const QVariant &value) {
        for (auto &entry : out) {
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        }
        out.append({key, value});
    };
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QString key = it.key().trimmed();
        const QVariant &value = it.value();
        if (key.isEmpty() || !value.isValid() || value.isNull())
            continue;
        const int type = value.metaType().id();
        if (type == QMetaType::Bool) {
            put(key, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        } else if (type == QMetaType::QDateTime) {
            put(key, QVariant(qint64(value.toDateTime().toMSecsSinceEpoch())));
        } else if (isWholeNumber(type)) {
            put(key, QVariant(value.toLongLong()));
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            put(key, QVariant(value.toDouble()));
        } else if (type == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            // A blank text does not reach put, so it cannot erase a value already stored under the
            // same trimmed key.
            if (!text.isEmpty())
                put(key, text);
        } else {
            put(key, textForm(value));
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

void AnalyticsService::logEvent(const QString &name, const QVariantMap &parameters)
{
    try {
        client().logEvent(name, sanitizeParams(parameters));
    } catch (...) {
        // Analytics never disturbs the caller's flow.
    }
}

void AnalyticsService::setUserId(const std::optional<QString> &id)
{
    try {
        client().setUserId(id);
    } catch (...) {
    }
}

void AnalyticsService::setUserProperty(const QString &name, const std::optional<QString> &value)
{
    try {
        client().setUserProperty(name, value);
    } catch (...) {
    }
}
