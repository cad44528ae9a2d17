// The reference for the cold-start benchmark: a bare Qt Quick window with one rectangle, phone
// sized, that renders its first frame, grabs it, saves it (format by file suffix) and exits, like
// `quillora --screenshot`.
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
Window { width: 412; height: 915; visible: true; Rectangle { anchors.fill: parent; color: "#F1F5F9" } })");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    const QImage frame = window->grabWindow();
    // Written like the app's screenshot, so both runs do the same work after the first frame.
    return !frame.isNull() && (argc < 2 || frame.save(QString::fromLocal8Bit(argv[1]))) ? 0 : 1;
}
