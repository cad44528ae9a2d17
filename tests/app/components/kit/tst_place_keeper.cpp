#include "kit_test_window.h"

#include <QTest>

// A view of `rows` rows 50 px high in a 400 x 300 window, keeping its place: a Flickable (its
// content as tall as the rows) or a ListView of a keyed model (named rows "r0", "r1"...).
static QByteArray placeWindow(bool list)
{
    const QByteArray view = list ? R"(
    ListView {
        id: view
        objectName: "view"
        anchors.fill: parent
        model: ListModel { id: rowModel }
        delegate: Rectangle {
            required property string name
            objectName: name
            width: 400
            height: 50
        }
        PlaceKeeper { flickable: view }
    }
    Component.onCompleted: { for (let i = 0; i < rows; ++i) rowModel.append({ name: "r" + i }) }
    function insertAbove(count) { for (let i = 0; i < count; ++i) rowModel.insert(0, { name: "new" + i }) }
)"
                                   : R"(
    Flickable {
        id: view
        objectName: "view"
        anchors.fill: parent
        contentHeight: rows * 50
        PlaceKeeper { flickable: view }
    }
)";
    return QByteArray(R"(
import QtQuick
import Quillora

Window {
    width: 400
    height: 300
    property int rows: 30
)") + view + "}\n";
}

class TestPlaceKeeper : public QObject {
    Q_OBJECT

    static qreal contentY(QQuickItem *view) { return view->property("contentY").toReal(); }

private slots:
    // The place chosen by the app or by the finger comes back after the view could not show it:
    // the window made tall enough for every row and back, or the content made short and long again.
    void thePlaceComesBackAfterAClamp_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("byFinger");
        QTest::addColumn<bool>("windowChanges");
        QTest::newRow("flickable, app, window") << false << false << true;
        QTest::newRow("flickable, finger, window") << false << true << true;
        QTest::newRow("flickable, app, content") << false << false << false;
        QTest::newRow("list, app, window") << true << false << true;
        QTest::newRow("list, finger, window") << true << true << true;
    }
    void thePlaceComesBackAfterAClamp()
    {
        QFETCH(bool, list);
        QFETCH(bool, byFinger);
        QFETCH(bool, windowChanges);
        KitTestWindow w(placeWindow(list));
        QVERIFY(w.ready());
        QQuickItem *view = w.find("view");
        QVERIFY(view);
        QTRY_COMPARE(view->property("contentHeight").toReal(), 1500.0);

        if (byFinger)
            w.drag(QPoint(200, 250), QPoint(0, -200), 10, 30);
        else
            view->setProperty("contentY", 600);
        QTRY_VERIFY(!view->property("moving").toBool());
        const qreal place = contentY(view);
        QVERIFY2(place > 100, qPrintable(QString::number(place)));

        for (int trip = 0; trip < 2; ++trip) {
            if (windowChanges)
                w.window()->setHeight(2000);
            else
                w.root()->setProperty("rows", 4);
            QTRY_COMPARE(contentY(view), 0.0);
            if (windowChanges)
                w.window()->setHeight(300);
            else
                w.root()->setProperty("rows", 30);
            QTRY_COMPARE(contentY(view), place);
        }
        // A window that shows more of the content than before: the place, or as near as it can.
        w.window()->setHeight(1000);
        QTRY_COMPARE(contentY(view), qMin(place, 500.0));
        w.window()->setHeight(300);
        QTRY_COMPARE(contentY(view), place);
    }

    // Rows put above the one at the top leave that row where it is (the list's own keeping), and
    // a trip through a tall window brings that row back, not the old position.
    void rowsPutAboveKeepTheRowAtTheTop()
    {
        KitTestWindow w(placeWindow(true));
        QVERIFY(w.ready());
        QQuickItem *view = w.find("view");
        QTRY_COMPARE(view->property("count").toInt(), 30);
        view->setProperty("contentY", 500);
        QTRY_VERIFY(w.find("r10"));
        const auto rowAtTop = [&] {
            QQuickItem *row = w.find("r10");
            return row && qAbs(row->mapToScene(QPointF(0, 0)).y()) < 0.5;
        };
        QTRY_VERIFY(rowAtTop());
        QMetaObject::invokeMethod(w.root(), "insertAbove", Q_ARG(QVariant, 3));
        QTRY_COMPARE(view->property("count").toInt(), 33);
        QTest::qWait(50);
        QVERIFY(rowAtTop());
        w.window()->setHeight(2000);
        QTRY_VERIFY(!w.find("r10") || !rowAtTop());
        w.window()->setHeight(300);
        QTRY_VERIFY(rowAtTop());
    }
};

QTEST_MAIN(TestPlaceKeeper)
#include "tst_place_keeper.moc"
