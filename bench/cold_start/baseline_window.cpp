// The references for the cold-start benchmark: a bare phone-sized window that renders its first
// frame, grabs it, saves it (format by file suffix) and exits, like `quillora --screenshot`.
// Built twice: as a Qt Quick window with one rectangle, and, with BASELINE_CONTROLS, as a Qt Quick
// Controls window in the Material style with a label and a button, which is what every screen of
// the app starts from.
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#ifdef BASELINE_CONTROLS
#include <QQuickStyle>
#endif

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
#ifdef BASELINE_CONTROLS
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QByteArray qml = R"(import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 412; height: 915; visible: true
    Column {
        anchors.centerIn: parent
        spacing: 16
        Label { text: "Diary" }
        Button { text: "Add" }
    }
})";
#else
    const QByteArray qml = R"(import QtQuick
Window { width: 412; height: 915; visible: true; Rectangle { anchors.fill: parent; color: "#F1F5F9" } })";
#endif
    QQmlApplicationEngine engine;
    engine.loadData(qml);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    const QImage frame = window->grabWindow();
    // Written like the app's screenshot, so every run does the same work after the first frame.
    return !frame.isNull() && (argc < 2 || frame.save(QString::fromLocal8Bit(argv[1]))) ? 0 : 1;
}
