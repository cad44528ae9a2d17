// The shared pickers, sheets and toasts as a student meets them: the event sheet's date and time
// pickers, an error while a sheet is open, and a sheet dragged between its sizes.
#include "walk.h"

#include "services/database/sql.h"
#include "utils/localized_date_time_format.h"

#include <QSqlQuery>
#include <QTest>

using quillora::test::WalkApp;

namespace {
// The label a wheel shows in its highlighted band: the visible text nearest to its middle.
QString inBand(const WalkApp &app, QQuickItem *wheel)
{
    const QPointF middle = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2));
    QString best;
    qreal bestDistance = 1e9;
    QList<QQuickItem *> pending = wheel->childItems();
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending << item->childItems();
        if (!item->inherits("QQuickText") || !app.isVisible(item))
            continue;
        const qreal distance = std::abs(item->mapToScene(QPointF(0, item->height() / 2)).y() - middle.y());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = item->property("text").toString();
        }
    }
    return best;
}

QString pickerTitle(const WalkApp &app)
{
    QQuickItem *title = app.byName(QStringLiteral("selectedTitle"));
    return title ? title->property("text").toString() : QString();
}

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// The sheet on top, where the window shows it.
// From the diary: Profile, Settings, the grading system's sheet with its "Other systems".
void openGradeSystemSheet(WalkApp &app)
{
    QVERIFY(app.waitForName(QStringLiteral("dayPager")));
    app.tap(QStringLiteral("Profile"));
    app.tap(QStringLiteral("Settings"));
    QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("gradeSystemTile"));
    QVERIFY2(app.waitForText(QStringLiteral("Other systems")), qPrintable(onScreen(app)));
}

QRectF topSheet(const WalkApp &app)
{
    QQuickItem *sheet = app.openPopups().isEmpty() ? nullptr : app.openPopups().constLast();
    return sheet ? sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height())) : QRectF();
}

// A form sheet as high as its form: from its last row (the Cancel button) to the sheet's lower
// edge there is only the form's padding, not an empty half screen.
QString blankBelowForm(const WalkApp &app)
{
    QQuickItem *cancel = app.byText(QStringLiteral("Cancel"));
    if (!cancel)
        return QStringLiteral("no Cancel button: ") + onScreen(app);
    const qreal formBottom = cancel->mapToScene(QPointF(0, cancel->height())).y();
    const QRectF sheet = topSheet(app);
    if (sheet.bottom() - formBottom > 60)
        return QStringLiteral("%1 px blank below the form (sheet %2 to %3 of %4)")
            .arg(sheet.bottom() - formBottom).arg(sheet.top()).arg(sheet.bottom()).arg(app.window()->height());
    return QString();
}
// The corners of the sheet on top that show only the sheet's white, without the paper texture the
// rest of it has: in each rounded corner, a block of pixels inside the rounded edge that are all
// pure white. `bottomToo` also looks at the bottom corners (a card floating above the edge).
QStringList untexturedCorners(const WalkApp &app, bool bottomToo)
{
    const QRectF sheet = topSheet(app);
    const QImage image = app.window()->grabWindow();
    const qreal scale = image.devicePixelRatio();
    QStringList out;
    const auto whiteBlock = [&](qreal x, qreal y) {
        for (int dy = 0; dy < 6; ++dy)
            for (int dx = 0; dx < 6; ++dx)
                if (image.pixelColor(QPointF((x + dx) * scale, (y + dy) * scale).toPoint()) != QColor(Qt::white))
                    return false;
        return true;
    };
    // 10 px in from both edges lies inside the rounded edge of a 24 px corner.
    const QList<QPair<QString, QPointF>> corners = {
        {QStringLiteral("top left"), {sheet.left() + 10, sheet.top() + 10}},
        {QStringLiteral("top right"), {sheet.right() - 16, sheet.top() + 10}},
        {QStringLiteral("bottom left"), {sheet.left() + 10, sheet.bottom() - 16}},
        {QStringLiteral("bottom right"), {sheet.right() - 16, sheet.bottom() - 16}},
    };
    for (int i = 0; i < (bottomToo ? 4 : 2); ++i)
        if (whiteBlock(corners.at(i).second.x(), corners.at(i).second.y()))
            out << corners.at(i).first;
    return out;
}
} // namespace

class SheetsWalk : public QObject {
    Q_OBJECT
private slots:
    // Homework for next Friday with a reminder: the day is picked by its column, the reminder's
    // time by flicking and scrolling the wheels; a refused save shows its error over the sheet.
    void homeworkForNextFriday()
    {
        WalkApp app; // Monday 14 December 2026; the device is en_US
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForName(QStringLiteral("dateText")), qPrintable(onScreen(app)));

        // The date picker opens over the sheet; the back key closes it alone.
        app.tap(QStringLiteral("dateText"));
        QVERIFY2(app.waitForName(QStringLiteral("weekdayHeader5")), "the date picker did not open");
        QCOMPARE(app.openPopups().size(), 2);
        app.back();
        QCOMPARE(app.openPopups().size(), 1);

        // Today's row, Friday's column.
        app.tap(QStringLiteral("dateText"));
        QQuickItem *friday = app.waitForName(QStringLiteral("weekdayHeader5"));
        QVERIFY2(friday, "the date picker did not open");
        // Weeks start on Monday, as in the diary, also in American English.
        QCOMPARE(app.byName(QStringLiteral("weekdayHeader1"))->x(), 0.0);
        QQuickItem *today = app.byText(QStringLiteral("14"));
        QVERIFY(today);
        app.tapAt(QPointF(friday->mapToScene(QPointF(friday->width() / 2, 0)).x(),
            today->mapToScene(QPointF(0, today->height() / 2)).y()));
        QCOMPARE(pickerTitle(app), QStringLiteral("Fri, Dec 18"));
        app.tap(QStringLiteral("OK"));
        QVERIFY2(app.waitForText(QStringLiteral("Friday, December 18, 2026")), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("Select a subject"));
        app.tap(QStringLiteral("Math"));

        // A reminder: the day, then the time on the wheels of a twelve-hour clock.
        app.tap(QStringLiteral("scheduleSwitch"));
        app.tap(QStringLiteral("Enable notifications"));
        app.tap(QStringLiteral("Schedule time"));
        app.tap(QStringLiteral("OK"));
        QQuickItem *hours = app.waitForName(QStringLiteral("hourWheel"));
        QVERIFY2(hours, "the time picker did not open");
        QVERIFY2(app.byName(QStringLiteral("periodWheel")), qPrintable(onScreen(app)));
        QCOMPARE(pickerTitle(app), QString::fromUtf8("4:00\u202FPM"));

        // Flicks anywhere on the band turn a wheel; the picker stays open on the time it shows.
        // (The band spans the sheet but for its margins of 16.)
        const QPointF band = hours->mapToScene(QPointF(hours->width() / 2, hours->height() / 2));
        for (const qreal x : {band.x(), 32.0}) {
            const QString before = pickerTitle(app);
            app.drag(QPointF(x, band.y()), QPointF(x, band.y() + 110), 80);
            QVERIFY2(app.byName(QStringLiteral("hourWheel")), "a flick on the wheels closed the time picker");
            QVERIFY2(pickerTitle(app) != before, qPrintable(before));
        }
        QCOMPARE(pickerTitle(app).section(QLatin1Char(':'), 0, 0), inBand(app, hours));

        // The mouse wheel: three notches down on the minutes, one up on the period.
        QQuickItem *minutes = app.byName(QStringLiteral("minuteWheel"));
        app.wheel(minutes, -3 * 120);
        QCOMPARE(inBand(app, minutes), QStringLiteral("03"));
        app.wheel(app.byName(QStringLiteral("periodWheel")), 120);
        QCOMPARE(inBand(app, app.byName(QStringLiteral("periodWheel"))), QStringLiteral("AM"));
        const QString chosen = pickerTitle(app);
        QVERIFY2(chosen.contains(QLatin1String(":03")) && chosen.endsWith(QLatin1String("AM")), qPrintable(chosen));
        app.tap(QStringLiteral("OK"));
        QVERIFY2(app.showsTextContaining(QStringLiteral("Dec 18, 2026 ") + chosen), qPrintable(onScreen(app)));

        // The database refuses the save: the error shows at once, over the open sheet, which stays.
        QSqlQuery(app.db()).exec(QStringLiteral("CREATE TEMP TRIGGER refuse_diary BEFORE INSERT ON diary "
                                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        // The toast closes by itself after a few seconds, which a crowded machine may spend on the
        // tap's own step: the walk asserts that it came, and closes it when it is still there.
        app.tap(QStringLiteral("Save Event"));
        QVERIFY2(app.waitFor([&] { return app.toasts().contains(QStringLiteral("Could not save the event. Please try again.")); }),
            qPrintable(app.toasts().join(QStringLiteral(" | "))));
        QCOMPARE(app.openPopups().size(), 1);
        if (app.byName(QStringLiteral("closeToast")))
            app.tap(QStringLiteral("closeToast"));
        QSqlQuery(app.db()).exec(QStringLiteral("DROP TRIGGER refuse_diary"));
        app.tap(QStringLiteral("Save Event"));
        // The first event stored asks once whether the student likes the app.
        QVERIFY2(app.waitForText(QStringLiteral("Not really")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Not really"));
        app.tap(QStringLiteral("Close"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        // Everything is still there after a restart: the 18th, with the reminder at the chosen time.
        app.restart();
        const auto rows = sql::select(app.db(), QStringLiteral("SELECT date, localNotification FROM diary"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(rows[0].value("date").toLongLong()).date(), QDate(2026, 12, 18));
        const QDateTime reminder = QDateTime::fromMSecsSinceEpoch(rows[0].value("localNotification").toLongLong());
        QCOMPARE(reminder.date(), QDate(2026, 12, 18));
        QCOMPARE(LocalizedDateTimeFormat::formatTimeOfDay(QStringLiteral("en"), reminder.time()), chosen);
        app.tap(QStringLiteral("weekCell_2026-12-18"));
        QVERIFY2(app.waitFor([&] { return app.showsTextContaining(QStringLiteral("Math")); }), qPrintable(onScreen(app)));
    }

    // The edit-profile, grading-system and new-period sheets are as high as their forms; the
    // grading system's is a card 12 from the window's sides and bottom.
    void formSheetsTakeTheHeightOfTheirForms()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("editProfileButton"));
        QVERIFY2(app.waitForName(QStringLiteral("rootNameField")), qPrintable(onScreen(app)));
        app.settle();
        QString blank = blankBelowForm(app);
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("Edit profile: ") + blank));
        app.tap(QStringLiteral("Cancel"));
        QVERIFY(app.waitFor([&] { return app.openPopups().isEmpty(); }));

        app.tap(QStringLiteral("Settings"));
        QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("gradeSystemTile"));
        QVERIFY2(app.waitForText(QStringLiteral("Other systems")), qPrintable(onScreen(app)));
        app.settle();
        blank = blankBelowForm(app);
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("Grading system: ") + blank));
        const QRectF card = topSheet(app);
        QCOMPARE(card.left(), 12.0);
        QCOMPARE(card.right(), app.window()->width() - 12.0);
        QCOMPARE(card.bottom(), app.window()->height() - 12.0);
        app.tap(QStringLiteral("Cancel"));
        QVERIFY(app.waitFor([&] { return app.openPopups().size() == 1; }));

        app.tap(QStringLiteral("periodsTile"));
        QVERIFY2(app.waitForName(QStringLiteral("addPeriodButton")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("addPeriodButton"));
        QVERIFY2(app.waitForName(QStringLiteral("gradeSystemBox")), qPrintable(onScreen(app)));
        app.settle();
        blank = blankBelowForm(app);
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("New period: ") + blank));
    }

    // New subject, New profile and an added profile's edit form are as high as their forms too.
    void smallFormsTakeTheHeightOfTheirForms()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("Settings"));
        app.tap(QStringLiteral("subjectsTile"));
        app.tap(QStringLiteral("addSubjectButton"));
        QVERIFY2(app.waitForName(QStringLiteral("subjectNameField")), qPrintable(onScreen(app)));
        app.settle();
        QString blank = blankBelowForm(app);
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("New subject: ") + blank));
        app.tap(QStringLiteral("Cancel"));
        app.back(); // the subjects page
        app.back(); // the settings page
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("profileHeader"));
        app.tap(QStringLiteral("Add profile"));
        QVERIFY2(app.waitForName(QStringLiteral("profileFormName")), qPrintable(onScreen(app)));
        app.settle();
        blank = blankBelowForm(app);
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("New profile: ") + blank));
        app.typeInto(app.byName(QStringLiteral("profileFormName")), QStringLiteral("Luca"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitForText(QStringLiteral("Which subjects do you study?")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("saveSubjectsButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Confirm"));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("Profile"));
        QVERIFY2(app.waitForText(QStringLiteral("Luca")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("editProfileButton"));
        QVERIFY2(app.waitForName(QStringLiteral("profileFormName")), qPrintable(onScreen(app)));
        app.settle();
        blank = blankBelowForm(app);
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("Edit profile: ") + blank));
    }

    // On a small phone the list of all scales, opened from the settings' scale sheet, is a card
    // like that sheet: 12 from the window's sides and bottom and no higher than three quarters of
    // the window, not a full-height sheet from edge to edge; on a desktop window it keeps a
    // phone's width, centred.
    void otherScalesSheetIsACard_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small phone") << QSize(360, 640);
        QTest::newRow("desktop") << QSize(1280, 800);
    }

    void otherScalesSheetIsACard()
    {
        QFETCH(QSize, size);
        WalkApp::Options options;
        options.windowSize = size;
        WalkApp app(options);
        openGradeSystemSheet(app);
        if (QTest::currentTestFailed())
            return;
        app.settle();
        const QRectF scaleSheet = topSheet(app);
        app.tap(QStringLiteral("Other systems"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == 3; }), qPrintable(onScreen(app)));
        app.settle();
        const QRectF card = topSheet(app);
        app.screenshot(QStringLiteral("other-scales-%1x%2").arg(size.width()).arg(size.height()));
        const qreal width = app.window()->width();
        const qreal height = app.window()->height();
        QCOMPARE(card.left(), scaleSheet.left());
        QCOMPARE(card.right(), scaleSheet.right());
        QCOMPARE(card.bottom(), height - 12.0);
        QVERIFY2(card.width() <= 480 && std::abs(card.center().x() - width / 2) <= 1,
            qPrintable(QStringLiteral("the card spans %1 to %2").arg(card.left()).arg(card.right())));
        QVERIFY2(card.height() <= height * 0.75 + 20 + 0.5,
            qPrintable(QStringLiteral("the card is %1 high in a window %2 high").arg(card.height()).arg(height)));
        // Its list scrolls to the last scale.
        const auto rowInCard = [&](const QString &text) -> QQuickItem * {
            QList<QQuickItem *> pending{app.openPopups().constLast()};
            while (!pending.isEmpty()) {
                QQuickItem *item = pending.takeFirst();
                pending << item->childItems();
                if (item->inherits("QQuickText") && item->property("text").toString() == text)
                    return item;
            }
            return nullptr;
        };
        const QString lastName = QStringLiteral("1 - 4 (1 best)");
        QQuickItem *first = rowInCard(QStringLiteral("1 - 10"));
        QVERIFY2(first, qPrintable(onScreen(app)));
        QQuickItem *last = rowInCard(lastName);
        // The wheel turned over the list until the last scale shows.
        for (int turn = 0; turn < 6 && !(last && app.isWhollyVisible(last)); ++turn) {
            app.wheel(first, -360);
            app.settle();
            last = rowInCard(lastName);
        }
        QVERIFY2(app.waitFor([&] {
            last = rowInCard(lastName);
            return last && app.isWhollyVisible(last);
        }), qPrintable(onScreen(app)));
        QVERIFY2(last->mapToScene(QPointF(0, last->height())).y() <= card.bottom(), "the last scale lies below the card");
    }

    // A finger scrolls the list of all scales to the last one, on a touch screen and with a
    // mouse, on a small phone and on a desktop window; the card still closes by a drag on its
    // handle.
    void otherScalesScrollUnderAFinger_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("touch");
        QTest::newRow("small phone, touch") << QSize(360, 640) << true;
        QTest::newRow("small phone, mouse") << QSize(360, 640) << false;
        QTest::newRow("desktop, touch") << QSize(1280, 800) << true;
        QTest::newRow("desktop, mouse") << QSize(1280, 800) << false;
    }

    void otherScalesScrollUnderAFinger()
    {
        QFETCH(QSize, size);
        QFETCH(bool, touch);
        WalkApp::Options options;
        options.windowSize = size;
        WalkApp app(options);
        openGradeSystemSheet(app);
        if (QTest::currentTestFailed())
            return;
        app.tap(QStringLiteral("Other systems"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == 3; }), qPrintable(onScreen(app)));
        app.settle();
        const QRectF card = topSheet(app);
        const auto dragBy = [&](QPointF from, QPointF to) {
            if (touch)
                app.touchDrag(from, to);
            else
                app.drag(from, to);
        };
        const auto lastScale = [&]() -> QQuickItem * {
            QList<QQuickItem *> pending{app.openPopups().constLast()};
            while (!pending.isEmpty()) {
                QQuickItem *item = pending.takeFirst();
                pending << item->childItems();
                if (item->inherits("QQuickText") && item->property("text").toString() == QStringLiteral("1 - 4 (1 best)")
                    && app.isWhollyVisible(item))
                    return item;
            }
            return nullptr;
        };
        // Strokes up over the middle of the list, from one scale's row to another's.
        const QPointF low(card.center().x(), card.bottom() - 40);
        const QPointF high(card.center().x(), card.top() + card.height() * 0.35);
        for (int stroke = 0; stroke < 6 && !lastScale(); ++stroke)
            dragBy(low, high);
        QVERIFY2(lastScale(), qPrintable(QStringLiteral("the last scale is out of reach: ") + onScreen(app)));
        QCOMPARE(app.openPopups().size(), 3);
        QCOMPARE(topSheet(app), card);

        // Down by its handle, it closes.
        const QPointF handle(card.center().x(), card.top() + 10);
        dragBy(handle, handle + QPointF(0, card.height() * 0.6));
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == 2; }), "the card did not close by a drag on its handle");
        QVERIFY2(app.byText(QStringLiteral("Other systems")), qPrintable(onScreen(app)));
    }

    // The paper texture covers the rounded corners of a sheet too: no untextured white square
    // shows inside a floating card's four corners, nor inside an edge sheet's top corners.
    void roundedCornersAreTextured()
    {
        WalkApp::Options options;
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("profileHeader"));
        app.tap(QStringLiteral("Add profile"));
        QVERIFY2(app.waitForName(QStringLiteral("profileFormName")), qPrintable(onScreen(app)));
        app.settle();
        QStringList white = untexturedCorners(app, true);
        QVERIFY2(white.isEmpty(), qPrintable(QStringLiteral("New profile: ") + white.join(QStringLiteral(", "))));
        app.tap(QStringLiteral("Cancel"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == 1; }), qPrintable(onScreen(app)));
        app.back(); // the profile switcher
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("Settings"));
        app.tap(QStringLiteral("subjectsTile"));
        app.tap(QStringLiteral("addSubjectButton"));
        QVERIFY2(app.waitForName(QStringLiteral("subjectNameField")), qPrintable(onScreen(app)));
        app.settle();
        white = untexturedCorners(app, false);
        QVERIFY2(white.isEmpty(), qPrintable(QStringLiteral("New subject: ") + white.join(QStringLiteral(", "))));
    }

    // On a wide window (a desktop) the event sheet, its date picker and the timetable's time picker
    // keep a phone's width, centred: the time picker's wheels stand together as the time reads,
    // not spread over the window.
    void pickersKeepAPhonesWidthOnAWideWindow()
    {
        WalkApp::Options options;
        options.windowSize = QSize(1280, 800);
        WalkApp app(options);
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        const auto phoneWide = [&](const QString &what) {
            const QRectF sheet = topSheet(app);
            if (sheet.width() <= 480 && std::abs(sheet.center().x() - app.window()->width() / 2.0) <= 1)
                return QString();
            return QStringLiteral("%1 spans %2 to %3").arg(what).arg(sheet.left()).arg(sheet.right());
        };
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForName(QStringLiteral("dateText")), qPrintable(onScreen(app)));
        app.settle();
        QString wide = phoneWide(QStringLiteral("the event sheet"));
        QVERIFY2(wide.isEmpty(), qPrintable(wide));

        app.tap(QStringLiteral("dateText"));
        QVERIFY2(app.waitForName(QStringLiteral("weekdayHeader5")), "the date picker did not open");
        app.settle();
        wide = phoneWide(QStringLiteral("the date picker"));
        QVERIFY2(wide.isEmpty(), qPrintable(wide));
        app.back();
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        // A lesson's start time, from the timetable.
        app.tap(QStringLiteral("Schedule"));
        app.tap(QStringLiteral("Tap to add"));
        app.tap(app.waitForName(QStringLiteral("startTimeField")));
        QQuickItem *hours = app.waitForName(QStringLiteral("hourWheel"));
        QVERIFY2(hours, "the time picker did not open");
        app.settle();
        wide = phoneWide(QStringLiteral("the time picker"));
        QVERIFY2(wide.isEmpty(), qPrintable(wide));
        QQuickItem *minutes = app.byName(QStringLiteral("minuteWheel"));
        const qreal apart = minutes->mapToScene(QPointF(minutes->width() / 2, 0)).x()
            - hours->mapToScene(QPointF(hours->width() / 2, 0)).x();
        QVERIFY2(apart > 0 && apart <= 200, qPrintable(QStringLiteral("hours and minutes %1 apart").arg(apart)));
    }

    // The chat history opens at 70 % of the screen; the student drags it between 40 % and 90 %,
    // and down below the lowest to close it.
    void chatHistoryBetweenItsSizes()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("aiButton"));
        QVERIFY2(app.waitForName(QStringLiteral("historyButton")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("historyButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Chat history")), qPrintable(onScreen(app)));
        QCOMPARE(app.openPopups().size(), 2);
        QQuickItem *history = app.openPopups().last();
        const qreal screen = app.window()->height();
        const auto shownShare = [&] { return qRound(100 * history->height() / screen); };
        const auto handle = [&] { return QPointF(app.window()->width() / 2, history->y() + 10); };
        QCOMPARE(shownShare(), 70);

        app.drag(handle(), handle() - QPointF(0, 0.25 * screen));
        QCOMPARE(shownShare(), 90);
        app.drag(handle(), handle() + QPointF(0, 0.3 * screen));
        QCOMPARE(shownShare(), 70);
        app.drag(handle(), handle() + QPointF(0, 0.25 * screen));
        QCOMPARE(shownShare(), 40);
        QCOMPARE(app.openPopups().size(), 2);

        // Below the lowest size it goes.
        app.drag(handle(), handle() + QPointF(0, 0.3 * screen));
        QCOMPARE(app.openPopups().size(), 1);
        QVERIFY(app.byName(QStringLiteral("historyButton")));
    }
};

QTEST_MAIN(SheetsWalk)
#include "tst_sheets.moc"
