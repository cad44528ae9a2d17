#pragma once

// The desktop stand-in for the system's widget host: it loads a widget plug-in by path, asks it for
// timelines, renders the current entry for every family the widget supports, reloads at the
// timeline's reload instant and whenever the app asks for it.

#include "vistrel_interface.h"

#include <QList>
#include <QObject>
#include <QPluginLoader>
#include <QTimer>

#include <functional>

class QLocalServer;

namespace vistrel {

struct RenderedWidget {
    WidgetFamily family = WidgetFamily::SystemSmall;
    QImage image;
    QUrl tapUrl;
};

class WidgetHost : public QObject {
    Q_OBJECT

public:
    explicit WidgetHost(QObject *parent = nullptr);
    ~WidgetHost() override;

    // Loads the plug-in file; on failure returns false and says why in *error.
    bool load(const QString &pluginPath, QString *error);
    WidgetExtension *extension() const { return m_extension; }

    void setAppGroupsRoot(const QString &dir);
    void setDevicePixelRatio(qreal ratio) { m_devicePixelRatio = ratio; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Asks for a new timeline, renders its first entry for every supported family and schedules
    // the next reload.
    void reload();

    const QList<RenderedWidget> &widgets() const { return m_widgets; }
    QDateTime nextReload() const { return m_nextReload; }
    // Milliseconds until the scheduled reload, or -1 when none is scheduled.
    int msUntilScheduledReload() const;

    // Accepts reload requests on a local socket: a client writes the widget's kind and a line break
    // (for example "EventsWidget\n"); other lines are ignored. Returns false when the name is taken
    // by a running host or cannot be listened on.
    bool listenForReloadRequests(const QString &serverName, QString *error);

signals:
    void reloaded();

private:
    void readRequests();

    QPluginLoader m_loader;
    WidgetExtension *m_extension = nullptr;
    std::function<QDateTime()> m_clock;
    qreal m_devicePixelRatio = 2.0;
    QList<RenderedWidget> m_widgets;
    WidgetEntryPtr m_entry;
    QDateTime m_nextReload;
    QTimer m_reloadTimer;
    QLocalServer *m_server = nullptr;
};

} // namespace vistrel
