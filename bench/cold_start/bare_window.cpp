// The reference for the cold-start benchmark: a bare Qt Quick window with one rectangle, phone
// sized, that renders its first frame, grabs it and exits, like `quillora --screenshot`.
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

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
    std::printf("%dx%d\n", frame.width(), frame.height());
    return frame.isNull() ? 1 : 0;
}
