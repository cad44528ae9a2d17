#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

// One cleaned event parameter: a text key and a value that is text, a whole number or a
// floating-point number, in the order the caller gave them.
using AnalyticsParameters = QList<std::pair<QString, QVariant>>;

// Where usage events end up. Calls may raise std::exception; AnalyticsService catches them.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    // parameters is none when the event carries none.
    virtual void logEvent(const QString &name, const std::optional<AnalyticsParameters> &parameters) = 0;
    virtual void setUserId(const std::optional<QString> &id) = 0;
    virtual void setUserProperty(const QString &name, const std::optional<QString> &value) = 0;
};

// The desktop sink: one JSON object per line appended to "<data dir>/analytics/events.jsonl":
//   {"at":1741947000000,"type":"event","name":"home_viewed","params":{"screen_name":"home"}}
//   {"at":...,"type":"user_id","value":"uid" or null}
//   {"at":...,"type":"user_property","name":"school_level","value":"high" or null}
// Parameters keep the caller's order; an event without parameters has no "params" member.
class JsonLinesAnalyticsClient final : public AnalyticsClient {
public:
    explicit JsonLinesAnalyticsClient(QString filePath);
    void logEvent(const QString &name, const std::optional<AnalyticsParameters> &parameters) override;
    void setUserId(const std::optional<QString> &id) override;
    void setUserProperty(const QString &name, const std::optional<QString> &value) override;

    // The line written for an event (without the line break); "at" is the given moment in ms.
    static QByteArray eventLine(qint64 at, const QString &name, const std::optional<AnalyticsParameters> &parameters);

private:
    void append(const QByteArray &line);
    QString m_path;
};

// The fake for tests: records what reached the sink; can be made to fail.
class FakeAnalyticsClient final : public AnalyticsClient {
public:
    struct Event {
        QString name;
        std::optional<AnalyticsParameters> parameters;
    };
    void logEvent(const QString &name, const std::optional<AnalyticsParameters> &parameters) override
    {
        if (fail)
            throw std::runtime_error("analytics unavailable");
        events.append({name, parameters});
    }
    void setUserId(const std::optional<QString> &id) override
    {
        if (fail)
            throw std::runtime_error("analytics unavailable");
        userIds.append(id);
    }
    void setUserProperty(const QString &name, const std::optional<QString> &value) override
    {
        if (fail)
            throw std::runtime_error("analytics unavailable");
        properties.append({name, value});
    }
    // The names of the logged events, in order.
    QStringList names() const
    {
        QStringList out;
        for (const Event &e : events)
            out << e.name;
        return out;
    }

    bool fail = false;
    QList<Event> events;
    QList<std::optional<QString>> userIds;
    QList<std::pair<QString, std::optional<QString>>> properties;
};
