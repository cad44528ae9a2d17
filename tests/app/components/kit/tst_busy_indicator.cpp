// The kit's busy indicator fades in when it shows and leaves nothing running once it hides, so a
// screen that shows and hides it on every reload comes to rest.
#include "kit_test_window.h"
#include "main/ui_settle.h"

#include <QTest>

namespace {
// The two ways screens tie the indicator to their flag.
const QByteArray kIndicators = R"(
import QtQuick
import Quillora

Window {
    width: 200
    height: 200
    property bool loading: false
    KitBusyIndicator { objectName: "hiddenFirst"; visible: loading; running: visible }
    KitBusyIndicator { objectName: "stoppedFirst"; x: 100; running: loading; visible: running }
}
)";

QQuickItem *arcOf(QQuickItem *indicator)
{
    return indicator->property("contentItem").value<QQuickItem *>();
}
} // namespace

class TestBusyIndicator : public QObject {
    Q_OBJECT

private slots:
    void reloadsWithinOneTurnLeaveNothingMoving()
    {
        KitTestWindow w(kIndicators);
        QVERIFY(w.ready());
        quillora::UiSettle settle(w.window());
        QVERIFY(settle.waitUntilSettled(5000));
        // A screen following change notices shows and hides its indicator within each reload.
        for (int reload = 0; reload < 5; ++reload) {
            w.root()->setProperty("loading", true);
            w.root()->setProperty("loading", false);
            QVERIFY2(settle.busy().isEmpty(), qPrintable(settle.busy().join(QLatin1Char('\n'))));
            QTest::qWait(20);
        }
    }

    void fadesInWhenShownAndVanishesWhenHidden()
    {
        KitTestWindow w(kIndicators);
        QVERIFY(w.ready());
        w.root()->setProperty("loading", true);
        QList<QQuickItem *> arcs;
        for (const char *name : {"hiddenFirst", "stoppedFirst"}) {
            QQuickItem *arc = arcOf(KitTestWindow::find(w.window()->contentItem(), QString::fromLatin1(name)));
            QVERIFY(arc);
            QVERIFY2(arc->opacity() < 1.0, name);
            arcs << arc;
        }
        for (QQuickItem *arc : std::as_const(arcs))
            QTRY_COMPARE_WITH_TIMEOUT(arc->opacity(), 1.0, 10000);
        // Hidden halfway through a new fade: nothing of it is left running.
        w.root()->setProperty("loading", false);
        w.root()->setProperty("loading", true);
        QTest::qWait(50);
        w.root()->setProperty("loading", false);
        quillora::UiSettle settle(w.window());
        QVERIFY2(settle.busy().isEmpty(), qPrintable(settle.busy().join(QLatin1Char('\n'))));
        for (const char *name : {"hiddenFirst", "stoppedFirst"}) {
            QQuickItem *indicator = w.window()->findChild<QQuickItem *>(QString::fromLatin1(name));
            QVERIFY(indicator);
            QCOMPARE(arcOf(indicator)->opacity(), 0.0);
        }
    }
};

QTEST_MAIN(TestBusyIndicator)
#include "tst_busy_indicator.moc"
