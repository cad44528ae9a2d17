#pragma once

// The records decoded from the JSON text the app writes for the widget. Every field is optional:
// a missing key and a JSON null both leave it absent; keys the records do not name are ignored.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vistrel {

struct WidgetEvent {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> category;
    std::optional<QString> date;
    std::optional<qint64> dateMs;
    std::optional<QString> subjectId;
    std::optional<bool> important;
    std::optional<bool> scheduled;
    std::optional<bool> done;

    // Writes only the fields that are present, under the same keys.
    QJsonObject toJson() const;
};

struct WidgetDay {
    std::optional<QList<WidgetEvent>> todo;
    std::optional<QList<WidgetEvent>> done;

    QJsonObject toJson() const;
};

struct WidgetPayload {
    std::optional<qint64> schemaVersion;
    std::optional<QString> generatedAt;
    std::optional<qint64> generatedAtMs;
    std::optional<QList<WidgetEvent>> events;
    std::optional<WidgetDay> today;
    std::optional<WidgetDay> tomorrow;

    // Decodes one JSON object. Malformed JSON, a top level that is not an object, or a present value
    // of the wrong JSON type anywhere (text where a number is declared, a number where a flag is, a
    // fractional number where an integer is, a null inside a list, ...) discards the whole payload.
    static std::optional<WidgetPayload> decode(const QByteArray &utf8Json);

    QJsonObject toJson() const;
};

} // namespace vistrel
