#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace quillora {

class LinkForwarding;

// The app from a ready data folder to its running window: the start-up decisions before the first
// frame, the real Main.qml with its sheet, dialog and toast layers, the window rebuilt for every
// language, the cloud listeners and the start that runs after the first frame. The host runs one
// for the life of the process; the walk tests run one per start of the app, so a walk can quit and
// start again on the same folder.
//
// The caller has already created the application object, chosen the data folder, installed the
// preferences and wired the services.
class AppSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The language of this run (empty: the saved or device language).
        QString language;
        // The link the start was given (a widget tap, a notification).
        std::optional<QUrl> link;
        // The name of the link socket (empty: no forwarding, as in tests).
        QString linkSocketName;
    };

    explicit AppSession(Options options, QObject *parent = nullptr);
    ~AppSession() override;

    enum class StartResult { Started, Forwarded, Failed };
    // Runs the start up to the first frame. Forwarded: another app already runs on this folder and
    // has been handed the link; this one should end.
    StartResult start();

    QQuickWindow *window() const;
    QQmlApplicationEngine &engine() const { return *m_engine; }

private:
    void showWindow();

    Options m_options;
    std::unique_ptr<LinkForwarding> m_links;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QString m_shownLanguage;
};

// Switches the catalog and the layout direction (Arabic reads right to left).
void applyAppLanguage(const QString &language);

// The Qt Quick style and the app theme; once per process, before the first engine.
void installAppLook();

} // namespace quillora
