/*
 * Plays simulated drags on SwipeDeleteRow and PullToRefresh in small QML windows and checks which
 * of them count as a request. The windows count the request signals in a property of their root,
 * which the tests read back together with the component's own state. The data tables vary distance
 * and direction and, for the swipe, pace. Each data row builds its own window, so the counts start
 * at 0.
 */
#include "kit_test_window.h"

#include <QSignalSpy>
#include <QTest>

// A swipe row (mirrored or not) and a pull-to-refresh list, each counting its requests.
static QByteArray swipeWindow(bool mirrored)
{
    return QByteArray(R"(
import QtQuick
import Quillora

Window {
    width: 400
    height: 300
    property int deletes: 0
    property alias row: row
    SwipeDeleteRow {
        id: row
        objectName: "row"
        y: 100
        width: 400
        LayoutMirroring.enabled: )") + (mirrored ? "true" : "false") + R"(
        onDeleteRequested: deletes += 1
        Rectangle { implicitHeight: 64; color: "white" }
    }
}
)";
}

// 30 rows of 50 px give 1500 px of content in a 600 px window, so the list can really scroll, and
// it opens at its top, where a pull down has nothing left to scroll.
static const QByteArray kPullWindow = R"(
import QtQuick
import Quillora

Window {
    width: 400
    height: 600
    property int refreshes: 0
    PullToRefresh {
        id: pull
        objectName: "pull"
        anchors.fill: parent
        onRefreshRequested: refreshes += 1
        ListView {
            anchors.fill: parent
            model: 30
            delegate: Rectangle { width: 400; height: 50; color: index % 2 ? "white" : "#eeeeee" }
        }
    }
}
)";

class TestGestures : public QObject {
    Q_OBJECT

private slots:
    void swipeCommitsPastTheThreshold_data()
    {
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("towards the leading edge, far") << false << -250 << 20 << true;
        QTest::newRow("towards the leading edge, short") << false << -100 << 20 << false;
        // The same 100 px as the row above, at 2 ms instead of 20: speed can commit a swipe that
        // is too short by distance.
        QTest::newRow("short but flung") << false << -100 << 2 << true;
        QTest::newRow("towards the trailing edge") << false << 250 << 20 << false;
        QTest::newRow("right to left layout, far") << true << 250 << 20 << true;
        QTest::newRow("right to left layout, wrong way") << true << -250 << 20 << false;
    }

    void swipeCommitsPastTheThreshold()
    {
        QFETCH(bool, mirrored);
        QFETCH(int, dx);
        QFETCH(int, stepMs);
        QFETCH(bool, deletes);
        KitTestWindow w(swipeWindow(mirrored));
        QVERIFY(w.ready());
        QQuickItem *row = w.find("row");
        QCOMPARE(row->height(), 64.0);
        // The row spans y 100 to 164, so 132 is its middle. The start depends on the direction to
        // keep the long drags inside the 400 px window: 120 + 250 = 370 and 380 - 250 = 130.
        w.drag(QPoint(dx > 0 ? 120 : 380, 132), QPoint(dx, 0), 10, stepMs);
        if (deletes) {
            QTRY_COMPARE(w.root()->property("deletes").toInt(), 1);
            // The distance is the full row width and positive in both layouts, although the drags
            // go opposite ways.
            QCOMPARE(row->property("swipeDistance").toReal(), 400.0);
            // A refused deletion brings the row back.
            QMetaObject::invokeMethod(row, "reset");
            QTRY_COMPARE(row->property("swipeDistance").toReal(), 0.0);
        } else {
            QTRY_COMPARE(row->property("swipeDistance").toReal(), 0.0);
            // A retrying comparison with 0 would pass at once, so a fixed pause gives a late
            // request time to arrive.
            QTest::qWait(50);
            QCOMPARE(w.root()->property("deletes").toInt(), 0);
        }
    }

    void pullPastTheThresholdRefreshes_data()
    {
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("far enough") << 200 << true;
        QTest::newRow("too short") << 40 << false;
        QTest::newRow("scrolling up") << -200 << false;
    }

    void pullPastTheThresholdRefreshes()
    {
        QFETCH(int, dy);
        QFETCH(bool, refreshes);
        KitTestWindow w(kPullWindow);
        QVERIFY(w.ready());
        QQuickItem *pull = w.find("pull");
        w.drag(QPoint(200, 250), QPoint(0, dy), 12, 20);
        if (!refreshes) {
            QTest::qWait(50);
            QCOMPARE(w.root()->property("refreshes").toInt(), 0);
            QVERIFY(!pull->property("refreshing").toBool());
            return;
        }
        QTRY_COMPARE(w.root()->property("refreshes").toInt(), 1);
        // The component turns this on itself; the test only ever turns it off.
        QVERIFY(pull->property("refreshing").toBool());
        // While refreshing, another pull asks nothing more; the owner ends it.
        w.drag(QPoint(200, 250), QPoint(0, dy), 12, 20);
        QTest::qWait(50);
        QCOMPARE(w.root()->property("refreshes").toInt(), 1);
        pull->setProperty("refreshing", false);
        QTRY_VERIFY(!w.find("refreshIndicator"));
    }
};

QTEST_MAIN(TestGestures)
#include "tst_gestures.moc"
