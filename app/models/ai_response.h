#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One answer of the AI relay as the tutor service hands it on: "text" for an answer, "error" for a
// failure (then `data` holds "error_code").
struct AiResponse {
    QString text;
    QString type = QStringLiteral("text");
    std::optional<QVariantMap> data;

    friend bool operator==(const AiResponse &, const AiResponse &) = default;
};
