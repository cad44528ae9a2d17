/*
 * Opens sheets through SheetHost and the picker dialogs, and checks that the answer reaches the
 * code awaiting it. Some tests put a small QObject in place of the visible layer and let it answer
 * by timer; others build a real window with a SheetLayer and click, drag or type in it. A request
 * goes out as a signal with an id, and a response carrying that id completes the waiting task.
 * SheetHost is one instance shared by all tests, so a layer has to detach when its test ends.
 */
#include "components/kit/picker_dialogs.h"
#include "components/kit/sheet_host.h"
#include "kit_test_window.h"
#include "l10n_qml.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// A window with the sheet layer and a content component that closes its sheet with `answer`.
static const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Quillora

Window {
    width: 400
    height: 800
    property var lastResult: "none yet"
    property int callbacks: 0
    property Component probe: Component {
        Item {
            id: content
            objectName: "probeContent"
            property var answer
            implicitHeight: 300
            Button {
                objectName: "closeButton"
                anchors.centerIn: parent
                text: "close"
                onClicked: Sheet.close(content.answer)
            }
        }
    }
    function openFromQml(answer) {
        return SheetHost.open(probe, { answer: answer }, function(result) {
            lastResult = result
            callbacks += 1
        })
    }
    SheetLayer {}
}
)";

// Stands in for a window's sheet layer: answers every request after a short while.
class FakeLayer : public QObject {
    Q_OBJECT
public:
    // Read when the timer fires, not when the request arrives. Left unset it is an invalid
    // QVariant, which callers see as a dismissal.
    QVariant answer;
    // What the last request carried; a layer that is not the active one leaves these two
    // untouched.
    QVariantMap lastProperties;
    QVariantMap lastOptions;

    FakeLayer()
    {
        // Attaching makes this the active layer, ahead of one attached earlier.
        SheetHost::instance()->attach(this);
        connect(SheetHost::instance(), &SheetHost::requested, this,
            [this](int id, const QVariant &, const QVariantMap &properties, const QVariantMap &options) {
                // Two layers alive at once both receive the signal. Without this check the older
                // one would answer the same id as well.
                if (SheetHost::instance()->activeLayer() != this)
                    return;
                lastProperties = properties;
                lastOptions = options;
                // The delay lets the answer come from the event loop instead of from inside the
                // signal. With `this` as the timer's context, a layer destroyed in the meantime
                // sends nothing.
                QTimer::singleShot(10, this, [id, this] { SheetHost::instance()->respond(id, answer); });
            });
    }
    // The host outlives the test. Detaching makes the layer attached before this one active again,
    // or leaves none.
    ~FakeLayer() override { SheetHost::instance()->detach(this); }
};

// QTest runs private slots as test functions, so the helpers stay outside that section. A slot
// ending in `_data` supplies the rows for its namesake, and `init` runs before each row.
class TestBottomSheet : public QObject {
    Q_OBJECT

    // The sheet whose frame holds `item`.
    static QObject *sheetOf(QQuickItem *item)
    {
        // Climbs the visual parents, since a popup's items hang in the overlay. An item without
        // the property yields a null pointer and the climb goes on, so the nearest ancestor that
        // names a sheet wins.
        for (; item; item = item->parentItem())
            if (auto *sheet = item->property("bottomSheet").value<QObject *>())
                return sheet;
        return nullptr;
    }

    // The result of a sheet the test has closed; fails (instead of hanging) when it stays open. The
    // limits are for a crowded machine: what they wait for ends the wait.
    template<typename T>
    static bool settles(QCoro::Task<T> &task)
    {
        // Takes the task by reference and leaves its result in place, so the caller can still
        // fetch it with QCoro::waitFor. qWaitFor keeps processing events, which the answer needs
        // in order to arrive.
        return QTest::qWaitFor([&] { return task.isReady(); }, 30000);
    }

    // Waits until the sheet holding the item named `objectName` has slid fully up; null on time-out.
    static QQuickItem *waitForSheet(KitTestWindow &w, const QString &objectName)
    {
        QQuickItem *item = nullptr;
        // The predicate stores what it finds, so `item` is set once the wait succeeds. The lookup
        // skips invisible items.
        if (!QTest::qWaitFor([&] { return (item = w.find(objectName)) != nullptr; }, 30000))
            return nullptr;
        QObject *sheet = sheetOf(item);
        // `slide` reaches 0 when the sheet is at rest. Clicking earlier would aim at a position
        // the item is still moving away from.
        if (!sheet || !QTest::qWaitFor([&] { return sheet->property("slide").toReal() == 0.0; }, 30000))
            return nullptr;
        return item;
    }

private slots:
    // Tests compare English titles and a 12-hour clock, and the time wheel rows switch the
    // language, so it is set again before each row.
    void init() { L10n::instance()->setLanguage("en"); }

    void withoutALayerASheetClosesAtOnce()
    {
        // Holds only if earlier tests detached their layers.
        QVERIFY(!SheetHost::instance()->activeLayer());
        // With nobody to show the sheet, the task must still complete, or the awaiting caller
        // would hang.
        const QVariant result = QCoro::waitFor(SheetHost::instance()->open(QUrl("qrc:/nothing.qml")));
        QVERIFY(!result.isValid());
        QCOMPARE(SheetHost::instance()->openCount(), 0);
        // The pickers turn the missing value into nullopt, although the initial day lies inside
        // the range.
        QCOMPARE(QCoro::waitFor(PickerDialogs::pickDate(QDate(2024, 5, 6), QDate(2020, 1, 1), QDate(2030, 1, 1))), std::nullopt);
    }

    void answersReachTheAwaitingCaller_data()
    {
        // `answer` is what the layer sends and `expected` what the caller receives. They differ in
        // the last row alone: a QVariant holding nullptr is valid, as a null from QML would be,
        // yet it has to arrive as an invalid one.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("a value") << QVariant(42) << QVariant(42);
        QTest::newRow("a map") << QVariant(QVariantMap{{"saved", true}}) << QVariant(QVariantMap{{"saved", true}});
        QTest::newRow("dismissed") << QVariant() << QVariant();
        QTest::newRow("null counts as none") << QVariant::fromValue(nullptr) << QVariant();
    }

    void answersReachTheAwaitingCaller()
    {
        QFETCH(QVariant, answer);
        QFETCH(QVariant, expected);
        FakeLayer layer;
        layer.answer = answer;
        SheetOptions options;
        // Only this option is set; the corner radius of 24 checked below shows that defaults are
        // passed to the layer too.
        options.fullHeight = true;
        // waitFor runs an event loop until the task completes, which is what lets the layer's
        // timer fire.
        const QVariant result = QCoro::waitFor(SheetHost::instance()->open(QUrl("qrc:/x.qml"), {{"a", 1}}, options));
        QCOMPARE(result, expected);
        QCOMPARE(layer.lastProperties.value("a").toInt(), 1);
        QCOMPARE(layer.lastOptions.value("fullHeight").toBool(), true);
        QCOMPARE(layer.lastOptions.value("cornerRadius").toReal(), 24.0);
        QCOMPARE(SheetHost::instance()->openCount(), 0);
    }

    void onlyTheNewestLayerShowsSheets()
    {
        // The two layers give different answers, so the result tells which one responded.
        FakeLayer first;
        first.answer = 1;
        {
            FakeLayer second;
            second.answer = 2;
            QCOMPARE(SheetHost::instance()->activeLayer(), &second);
            QCOMPARE(QCoro::waitFor(SheetHost::instance()->open(QUrl("qrc:/x.qml"))), QVariant(2));
        }
        // Leaving the inner scope destroyed and detached the second layer, so the first takes over
        // again.
        QCOMPARE(SheetHost::instance()->activeLayer(), &first);
        QCOMPARE(QCoro::waitFor(SheetHost::instance()->open(QUrl("qrc:/x.qml"))), QVariant(1));
    }

    void aLateSecondAnswerIsIgnored()
    {
        FakeLayer layer;
        layer.answer = 5;
        // The spy must exist before the sheet opens, because the id is taken from the signal it
        // records.
        QSignalSpy closed(SheetHost::instance(), &SheetHost::closed);
        auto task = SheetHost::instance()->open(QUrl("qrc:/x.qml"));
        QVERIFY(settles(task));
        QCOMPARE(QCoro::waitFor(task), QVariant(5));
        const int id = closed.first().at(0).toInt();
        // The id is already closed, so the answer 6 must not produce another `closed` signal.
        SheetHost::instance()->respond(id, 6);
        QCOMPARE(closed.count(), 1);
    }

    // Where a sheet with drag sizes comes to rest when the student lets go (0: it closes).
    void sheetsComeToRestAtTheirSizes_data()
    {
        // `size` is where the sheet is released and `below` how far it was pulled under its lowest
        // size. A negative velocity points up, a positive one down.
        QTest::addColumn<bool>("snap");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("below");
        QTest::addColumn<qreal>("velocity");
        QTest::addColumn<qreal>("rest");
        // 0.7 is 0.15 away from 0.85 and 0.2 away from 0.5, so it goes up.
        QTest::newRow("nearest size up") << true << true << 0.7 << 0.0 << 0.0 << 0.85;
        QTest::newRow("nearest size down") << true << true << 0.6 << 0.0 << 0.0 << 0.5;
        // 0.5 would be nearer, but a fling picks the neighbour in its direction.
        QTest::newRow("fling up: the next size") << true << true << 0.6 << 0.0 << -1200.0 << 0.85;
        QTest::newRow("fling up from the top") << true << true << 0.92 << 0.0 << -1200.0 << 0.92;
        // 0.92 is nearer to 0.9 than 0.85 is; the downward fling overrides that.
        QTest::newRow("fling down: the next size") << true << true << 0.9 << 0.0 << 1200.0 << 0.85;
        QTest::newRow("fling down from the lowest closes") << true << true << 0.5 << 0.0 << 1200.0 << 0.0;
        QTest::newRow("a little below the lowest") << true << true << 0.5 << 0.1 << 0.0 << 0.5;
        // Together with the row before, this places the closing limit between 0.1 and 0.2 below
        // the lowest size.
        QTest::newRow("well below the lowest closes") << true << true << 0.5 << 0.2 << 0.0 << 0.0;
        QTest::newRow("free: where it is") << false << true << 0.7 << 0.0 << 0.0 << 0.7;
        QTest::newRow("free: fling up stays put") << false << true << 0.7 << 0.0 << -1200.0 << 0.7;
        // The distance or the fling alone would close a dismissible sheet; here both lead back to
        // 0.5.
        QTest::newRow("not dismissible: stays at the lowest") << true << false << 0.5 << 0.3 << 1200.0 << 0.5;
    }

    void sheetsComeToRestAtTheirSizes()
    {
        QFETCH(bool, snap);
        QFETCH(bool, dismissible);
        QFETCH(qreal, size);
        QFETCH(qreal, below);
        QFETCH(qreal, velocity);
        QFETCH(qreal, rest);
        const QList<qreal> sizes{0.5, 0.85, 0.92};
        QCOMPARE(SheetOptions::restingSize(sizes, size, below, velocity, snap, dismissible), rest);
        // QML hands the sizes over as a list in any order.
        QCOMPARE(SheetHost::instance()->restingSize({0.92, 0.5, 0.85}, size, below, velocity, snap, dismissible), rest);
    }

    void contentClosesItsSheetWithAValue()
    {
        KitTestWindow w(kWindow);
        QVERIFY(w.ready());
        // The QML property hands the component over as a plain QObject, hence the cast.
        auto *probe = qobject_cast<QQmlComponent *>(w.root()->property("probe").value<QObject *>());
        QVERIFY(probe);
        // The map becomes properties of the content, so the button later closes the sheet with
        // "saved".
        auto task = SheetHost::instance()->open(probe, {{"answer", "saved"}});
        QQuickItem *button = waitForSheet(w, "closeButton");
        QVERIFY(button);
        // The sheet sits at the bottom edge, as tall as its content plus the handle.
        QQuickItem *content = w.find("probeContent");
        // The content's lower edge in scene coordinates equals the window height of 800; rounding
        // absorbs fractions of a pixel.
        QCOMPARE(qRound(content->mapToScene(QPointF(0, content->height())).y()), 800);
        w.click(button);
        QVERIFY(settles(task));
        QCOMPARE(QCoro::waitFor(task), QVariant("saved"));
        // The task may complete before the items have gone, so their disappearance is polled.
        QTRY_VERIFY(!w.find("probeContent"));
    }

    void dismissingGivesNoValue_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("tap on the scrim") << "scrim";
        QTest::newRow("back key") << "back";
        QTest::newRow("drag down") << "drag";
        QTest::newRow("fling down") << "fling";
    }

    void dismissingGivesNoValue()
    {
        QFETCH(QString, how);
        KitTestWindow w(kWindow);
        QVERIFY(w.ready());
        auto *probe = qobject_cast<QQmlComponent *>(w.root()->property("probe").value<QObject *>());
        auto task = SheetHost::instance()->open(probe, {{"answer", "saved"}});
        QVERIFY(waitForSheet(w, "probeContent"));
        // The sheet is 320 high, 300 of it content, so its top edge lies at 800 - 320 = 480.
        // Adding 8 puts the point on the handle, in the middle of the 400 wide window.
        const QPoint handle(200, 800 - 320 + 8);
        if (how == "scrim") {
            // y = 100 is well above the sheet's top edge at 480, so the tap lands beside the
            // sheet.
            w.click(QPoint(200, 100));
        } else if (how == "back") {
            // The key press needs an active window to reach the popup; Escape plays the part of
            // the back key.
            w.window()->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(w.window()));
            QTest::keyClick(w.window(), Qt::Key_Escape);
        } else if (how == "drag") {
            // 150 pixels in ten steps of 20 ms is slow but covers almost half of the sheet, so the
            // distance closes it.
            w.drag(handle, QPoint(0, 150));
        } else {
            // 60 pixels is too short to close by distance. Steps of 10 pixels every 5 ms make it
            // about 2000 pixels a second, so the speed closes it.
            w.drag(handle, QPoint(0, 60), 6, 5);
        }
        QVERIFY(settles(task));
        QVERIFY(!QCoro::waitFor(task).isValid());
    }

    void aShortDragSnapsBack()
    {
        KitTestWindow w(kWindow);
        QVERIFY(w.ready());
        auto *probe = qobject_cast<QQmlComponent *>(w.root()->property("probe").value<QObject *>());
        auto task = SheetHost::instance()->open(probe, {{"answer", 3}});
        QQuickItem *button = waitForSheet(w, "closeButton");
        // The same 60 pixels as the fling, but at 6 pixels every 20 ms, about 300 a second:
        // neither far nor fast enough to close.
        w.drag(QPoint(200, 800 - 320 + 8), QPoint(0, 60));
        QObject *sheet = sheetOf(button);
        // The sheet moves back over time, so the offset is polled until it reaches 0.
        QTRY_COMPARE(sheet->property("dragOffset").toReal(), 0.0);
        QVERIFY(sheet->property("visible").toBool());
        // Clicking afterwards shows that the drag left the sheet open and its request unanswered.
        w.click(button);
        QVERIFY(settles(task));
        QCOMPARE(QCoro::waitFor(task), QVariant(3));
    }

    void qmlCallersGetACallbackAndCanCloseFromOutside()
    {
        KitTestWindow w(kWindow);
        QVERIFY(w.ready());
        QVariant id;
        // An untyped QML function takes and returns QVariant, so both arguments have to be
        // declared as such. The returned id is what closes the sheet from outside later.
        QMetaObject::invokeMethod(w.root(), "openFromQml", Q_RETURN_ARG(QVariant, id), Q_ARG(QVariant, 7));
        QQuickItem *button = waitForSheet(w, "closeButton");
        w.click(button);
        // Counting the calls, not just looking at the result, shows that the callback ran once for
        // this sheet.
        QTRY_COMPARE(w.root()->property("callbacks").toInt(), 1);
        QCOMPARE(w.root()->property("lastResult").toInt(), 7);

        QMetaObject::invokeMethod(w.root(), "openFromQml", Q_RETURN_ARG(QVariant, id), Q_ARG(QVariant, 8));
        QVERIFY(waitForSheet(w, "closeButton"));
        // The value passed here reaches the callback instead of the content's own answer, 8.
        SheetHost::instance()->close(id.toInt(), "from outside");
        QTRY_COMPARE(w.root()->property("callbacks").toInt(), 2);
        QCOMPARE(w.root()->property("lastResult").toString(), QStringLiteral("from outside"));
    }

    void datePickerReturnsThePickedDay()
    {
        KitTestWindow w(kWindow);
        QVERIFY(w.ready());
        // The initial day lies after the last day: the picker opens on the last day.
        auto task = PickerDialogs::pickDate(QDate(2024, 6, 2), QDate(2024, 5, 1), QDate(2024, 5, 20));
        QVERIFY(waitForSheet(w, "okButton"));
        QCOMPARE(w.find("selectedTitle")->property("text").toString(), QStringLiteral("Mon, May 20"));
        w.click(w.find("day_2024-05-25")); // outside the range: nothing happens
        w.click(w.find("day_2024-05-10"));
        // The title moves from May 20 to May 10, the later of the two clicks.
        QCOMPARE(w.find("selectedTitle")->property("text").toString(), QStringLiteral("Fri, May 10"));
        w.click(w.find("okButton"));
        QVERIFY(settles(task));
        QCOMPARE(QCoro::waitFor(task), std::optional<QDate>(QDate(2024, 5, 10)));

        // A second picker in the same window; cancelling gives nullopt even though a valid day was
        // preselected.
        auto cancelled = PickerDialogs::pickDate(QDate(2024, 5, 6), QDate(2024, 5, 1), QDate(2024, 5, 20));
        w.click(waitForSheet(w, "cancelButton"));
        QVERIFY(settles(cancelled));
        QCOMPARE(QCoro::waitFor(cancelled), std::nullopt);
    }

    void timePickerReturnsAClampedTime()
    {
        KitTestWindow w(kWindow);
        QVERIFY(w.ready());
        // The last argument is the earliest time allowed: 7:00 is raised to 8:30, so the wheels
        // stand at 8 and 30 before anything is touched.
        auto task = PickerDialogs::pickTime(QTime(7, 0), QString(), QColor(), QTime(8, 30));
        QVERIFY(waitForSheet(w, "okButton"));
        QCOMPARE(w.find("hourWheel")->property("currentIndex").toInt(), 8);
        QCOMPARE(w.find("minuteWheel")->property("currentIndex").toInt(), 30);
        w.click(w.find("okButton"));
        QVERIFY(settles(task));
        QCOMPARE(QCoro::waitFor(task), std::optional<QTime>(QTime(8, 30)));
    }

    // The wheels stand on the initial time in the clock of each language.
    void timeWheelsFollowTheLanguagesClock_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("hourIndex");
        QTest::addColumn<int>("period"); // -1: no period wheel
        // 16:05 on a 12-hour clock is index 4 on the hour wheel plus period 1; a 24-hour clock
        // uses index 16 and has no period wheel.
        QTest::newRow("en: 4 PM") << "en" << 4 << 1;
        QTest::newRow("it: 16") << "it" << 16 << -1;
        QTest::newRow("ja: 16") << "ja" << 16 << -1;
    }

    void timeWheelsFollowTheLanguagesClock()
    {
        QFETCH(QString, language);
        QFETCH(int, hourIndex);
        QFETCH(int, period);
        // Replaces the English set by `init`, and has to come before the picker is opened.
        L10n::instance()->setLanguage(language);
        KitTestWindow w(kWindow);
        QVERIFY(w.ready());
        auto task = PickerDialogs::pickTime(QTime(16, 5));
        QVERIFY(waitForSheet(w, "okButton"));
        QCOMPARE(w.find("hourWheel")->property("currentIndex").toInt(), hourIndex);
        QCOMPARE(w.find("minuteWheel")->property("currentIndex").toInt(), 5);
        // A null result here is a valid outcome: it must match the rows whose period is -1.
        QQuickItem *periods = w.find("periodWheel");
        QCOMPARE(periods != nullptr, period >= 0);
        if (periods)
            QCOMPARE(periods->property("currentIndex").toInt(), period);
        // Confirming untouched wheels must give back 16:05 in either clock, so 4 with PM is turned
        // into 16 again.
        w.click(w.find("okButton"));
        QVERIFY(settles(task));
        QCOMPARE(QCoro::waitFor(task), std::optional<QTime>(QTime(16, 5)));
    }

    void colourPickerReturnsAnOpaqueArgb()
    {
        KitTestWindow w(kWindow);
        QVERIFY(w.ready());
        // The initial colour has alpha 0, while the picked one must come back with alpha FF.
        auto task = PickerDialogs::pickColor(0x00E53935, QStringLiteral("Colour"));
        QVERIFY(waitForSheet(w, "okButton"));
        w.click(w.find("swatch9"));
        w.click(w.find("okButton"));
        QVERIFY(settles(task));
        QCOMPARE(QCoro::waitFor(task), std::optional<quint32>(0xFF43A047));
    }
};

// Windows need a GUI application, which this macro creates. The moc file is included because
// classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestBottomSheet)
#include "tst_bottom_sheet.moc"
