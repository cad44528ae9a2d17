#pragma once

// Read access to the key-value store the app and the widget share (the app group).
//
// File form on the desktop: the store of group G is the file
//     <app groups root>/G/store.json
// holding one JSON object that maps each key to a string value, for example
//     {"events_widget_payload_v1": "{\"schemaVersion\":2,...}"}
// The app replaces the file whole on every write; the widget only reads it. The app-groups root is
// "<app data dir>/app_groups", which the widget host hands to the plug-in.

#include "widget_payload.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vistrel {

inline constexpr char kAppGroupId[] = "group.com.tolvane.quillora.diary";
inline constexpr char kPayloadKey[] = "events_widget_payload_v1";
inline constexpr char kStoreFileName[] = "store.json";

class AppGroupStore {
public:
    // None when the store file is missing, unreadable or not one JSON object.
    static std::optional<AppGroupStore> open(const QString &appGroupsRoot, const QString &groupId);

    // The text value under key; none when the key is missing or its value is not text.
    std::optional<QString> text(const QString &key) const;

private:
    explicit AppGroupStore(QJsonObject values) : m_values(std::move(values)) {}
    QJsonObject m_values;
};

// Reads the payload the app wrote. Every failure (no store, no or empty value, text that is not
// valid Unicode, a payload that does not decode) gives none; nothing is logged or retried.
std::optional<WidgetPayload> loadPayload(const QString &appGroupsRoot);

} // namespace vistrel
