/*
 * Checks how UiSettle tells a window at rest from one in motion, and how it words what moves. A
 * small QML window is built from text, shown and left to come to rest. Its go function then sets
 * off a color behavior, a number animation and a list view scroll together. What busy reports is
 * compared with expected lines, and waitUntilSettled is tried for both results: success at rest,
 * and a timeout that lists what is still moving.
 */
#include "main/ui_settle.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using quillora::UiSettle;

// The settle report names what is still moving the way the QML that made it does: its type, its
// id or objectName, the component it sits in and the property that moves.
class TestUiSettle : public QObject {
    Q_OBJECT

private slots:
    void reportNamesWhatMovesAndWhere()
    {
        // Declared first and so destroyed last: the component and the window below need the engine
        // for as long as they exist.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The two animations last 60000 ms, far longer than the test, so they cannot end before
        // they are reported. The list view has only an objectName and no id, which is why go
        // searches the children of the page for it. The alias makes the page reachable from C++.
        component.setData(R"(
            import QtQuick
            Window {
                width: 300; height: 300
                property alias page: page
                Item {
                    id: page
                    anchors.fill: parent
                    function go() {
                        bar.color = "blue"
                        slide.start()
                        for (let i = 0; i < page.children.length; ++i)
                            if (page.children[i].objectName === "dayPager")
                                page.children[i].positionViewAtIndex(5, ListView.Beginning)
                    }
                    Rectangle {
                        id: bar
                        width: 10; height: 10; color: "red"
                        Behavior on color { ColorAnimation { duration: 60000 } }
                    }
                    Rectangle { id: mover; width: 10; height: 10 }
                    NumberAnimation { id: slide; target: mover; property: "x"; to: 200; duration: 60000 }
                    ListView {
                        objectName: "dayPager"
                        y: 20; width: 300; height: 50
                        orientation: ListView.Horizontal
                        model: 10
                        delegate: Item { width: 300; height: 50 }
                    }
                }
            }
        )", QUrl(QStringLiteral("file:///settle_report.qml")));
        // The caller owns what create returns. A QML error, or a root that is not a window, leaves
        // a null pointer, which the next line reports with the component's error text.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        UiSettle settle(window.get());
        // The window must be at rest first, so that whatever busy names later was set off by go.
        QVERIFY(settle.waitUntilSettled(5000));
        QVERIFY(settle.busy().isEmpty());

        auto *page = window->property("page").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(page, "go"));
        const QString report = settle.busy().join(QLatin1Char('\n'));
        const QStringList expected{
            QStringLiteral("animation ColorAnimation in Window (Behavior on color of Rectangle bar in Window)"),
            QStringLiteral("animation NumberAnimation slide in Window of x on Rectangle mover in Window"),
            QStringLiteral("view ListView \"dayPager\" in Window contentX 0 -> 1500"),
        };
        // Looks for each line anywhere in the report, so neither their order nor further lines
        // matter.
        for (const QString &line : expected)
            QVERIFY2(report.contains(line), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(line, report)));
        // The engine gives types extended in QML internal class names containing "QML". They must
        // not show through in the report.
        QVERIFY2(!report.contains(QLatin1String("QML")), qPrintable(report));

        QStringList stillBusy;
        // 200 ms against animations of 60000 ms: the wait has to give up, and it fills the list
        // with what was still moving.
        QVERIFY(!settle.waitUntilSettled(200, &stillBusy));
        QVERIFY2(stillBusy.join(QLatin1Char('\n')).contains(QLatin1String("Behavior on color of Rectangle bar")),
            qPrintable(stillBusy.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestUiSettle)
#include "tst_ui_settle.moc"
