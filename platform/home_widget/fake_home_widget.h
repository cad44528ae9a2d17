/*
 * Stands in for the widget bridge without files or sockets: saved values go to a hash and can be
 * read back, and the overridden calls that set, save or update append a line to calls in the order
 * they arrive. getWidgetData() adds no line.
 */
#pragma once

#include "platform/home_widget/home_widget.h"

#include <QHash>
#include <QStringList>

namespace quillora::platform {

// The fake for tests: the store is a hash; every call is recorded as a short line.
class FakeHomeWidget final : public HomeWidget {
    Q_OBJECT
public:
    void setAppGroupId(const QString &groupId) override
    {
        calls.append(QStringLiteral("setAppGroupId ") + groupId);
        appGroupId = groupId;
    }
    void saveWidgetData(const QString &key, const QString &value) override
    {
        calls.append(QStringLiteral("save ") + key);
        // The line is already recorded at this point, so a failed save shows in calls while the
        // store keeps its previous value.
        if (failSave)
            throw HomeWidgetError("save failed");
        store.insert(key, value);
    }
    std::optional<QString> getWidgetData(const QString &key) override
    {
        const auto it = store.constFind(key);
        return it == store.constEnd() ? std::nullopt : std::optional<QString>(it.value());
    }
    void updateWidget(const QString &name, const QString &iOSName, const QString &androidName,
        const QString &qualifiedAndroidName) override
    {
        // Empty arguments keep their separators: "Events", "EventsWidget" and two empty names give
        // "update Events EventsWidget" followed by two spaces.
        calls.append(QStringList{QStringLiteral("update"), name, iOSName, androidName, qualifiedAndroidName}
                         .join(QLatin1Char(' ')));
    }

    QString appGroupId;
    QHash<QString, QString> store;
    QStringList calls;
    bool failSave = false;
};

} // namespace quillora::platform
