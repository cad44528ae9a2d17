#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillora::platform {

class HomeWidgetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bridge to the system's home-screen widgets: the key-value store the app shares with its
// widgets (the app group), reload requests, the link that launched the app from a widget and the
// taps on a widget while the app runs. Calls may raise HomeWidgetError.
class HomeWidget : public QObject {
    Q_OBJECT
public:
    // The app group whose store saveWidgetData writes to. Must be set before the first save.
    virtual void setAppGroupId(const QString &groupId) = 0;
    // Stores a text value under key in the app group's store.
    virtual void saveWidgetData(const QString &key, const QString &value) = 0;
    // The text value under key, none when absent.
    virtual std::optional<QString> getWidgetData(const QString &key) = 0;
    // Asks the system to reload the widget of that kind.
    virtual void updateWidget(const QString &name, const QString &iOSName, const QString &androidName,
        const QString &qualifiedAndroidName) = 0;

    // The widget link that started the app; none when it was started otherwise.
    std::optional<QUrl> initiallyLaunchedFromHomeWidget() const { return m_launchUrl; }

    // The system's side: the app was started with a widget link / a widget was tapped while it runs.
    void reportLaunchUrl(const QUrl &url) { m_launchUrl = url; }
    void reportWidgetClick(const QUrl &url) { emit widgetClicked(url); }

    static HomeWidget &instance();
    // Replaces the process-wide bridge (tests); nullptr restores the desktop one.
    static void setInstance(std::unique_ptr<HomeWidget> bridge);

signals:
    void widgetClicked(const QUrl &url);

private:
    std::optional<QUrl> m_launchUrl;
};

// The desktop app group: the folder Paths::appGroupDir(groupId) holds "store.json", one JSON object
// mapping each key to its text value, replaced whole and atomically on every save. A reload request
// rewrites "reload.stamp" in the same folder (atomically, so a watcher of the folder sees it) with
// the widget kind and the request time in ms since the epoch: "EventsWidget 1741947000000\n".
class DesktopHomeWidget final : public HomeWidget {
    Q_OBJECT
public:
    static inline const QString kStoreFileName = QStringLiteral("store.json");
    static inline const QString kReloadFileName = QStringLiteral("reload.stamp");

    void setAppGroupId(const QString &groupId) override;
    void saveWidgetData(const QString &key, const QString &value) override;
    std::optional<QString> getWidgetData(const QString &key) override;
    void updateWidget(const QString &name, const QString &iOSName, const QString &androidName,
        const QString &qualifiedAndroidName) override;

    // The folder of the app group; raises HomeWidgetError when no valid group is set.
    QString groupDir() const;

private:
    QString m_groupId;
};

} // namespace quillora::platform
