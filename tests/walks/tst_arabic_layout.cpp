// A student who reads Arabic: the school year is set up on a percentage scale, a grade with notes
// in Latin letters goes in and its card in the subject's sheet is laid out from the right, the
// grading scale is looked at again from the settings, a lesson gets a start time, and the names
// written in Latin letters (periods made in English, the profile's name) stand where Arabic text
// starts, on the right. Everything is still there after a restart.
#include "laid_out_text.h"
#include "walk.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QSqlQuery>
#include <QTest>

using quillora::test::laidOutLine;
using quillora::test::shownOrder;
using quillora::test::WalkApp;

namespace {

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

QString firstValue(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0).toString();
}

const QString percentage = QStringLiteral("0 - 100% (60+)");

// Where the text's letters end on the right, in window coordinates.
qreal lettersRight(QQuickItem *text)
{
    const int align = text->property("effectiveHorizontalAlignment").toInt();
    const qreal letters = text->property("contentWidth").toReal();
    const qreal end = align == Qt::AlignRight ? text->width()
        : align == Qt::AlignHCenter           ? (text->width() + letters) / 2
                                              : letters;
    return text->mapToScene(QPointF(end, 0)).x();
}

// A name in Latin letters inside a mirrored row ends at the row's start, on the right, as the
// Arabic texts around it do (within `slack` of the right edge of `row`, or of the name's own text
// where that spans the row).
void startsOnTheRight(QQuickItem *text, QQuickItem *row, qreal slack)
{
    QVERIFY2(text && row, "no such name on screen");
    const qreal rowRight = row->mapToScene(QPointF(row->width(), 0)).x();
    QVERIFY2(lettersRight(text) > rowRight - slack,
        qPrintable(QStringLiteral("\"%1\" ends at %2, the row at %3").arg(text->property("text").toString()).arg(lettersRight(text)).arg(rowRight)));
}

// A scale's card: its lines keep clear of the card's top and bottom edges, and its name (Latin
// letters and digits) stands at the card's start, on the right, as the Arabic lines under it.
void scaleCardIsLaidOut(WalkApp &app, QQuickItem *card)
{
    QVERIFY2(card, qPrintable(onScreen(app)));
    QQuickItem *name = nullptr;
    QList<QQuickItem *> lines;
    for (QQuickItem *child : card->findChildren<QQuickItem *>()) {
        if (!child->inherits("QQuickText") || !app.isVisible(child))
            continue;
        lines << child;
        if (child->property("text").toString() == percentage)
            name = child;
    }
    QVERIFY2(name && lines.size() >= 3, qPrintable(onScreen(app)));
    const qreal cardTop = card->mapToScene(QPointF(0, 0)).y();
    const qreal cardBottom = cardTop + card->height();
    for (QQuickItem *line : lines) {
        const qreal top = line->mapToScene(QPointF(0, 0)).y();
        QVERIFY2(top >= cardTop + 8 && top + line->height() <= cardBottom - 8,
            qPrintable(QStringLiteral("\"%1\" at %2-%3 in a card at %4-%5")
                    .arg(line->property("text").toString())
                    .arg(top)
                    .arg(top + line->height())
                    .arg(cardTop)
                    .arg(cardBottom)));
    }
    startsOnTheRight(name, card, 20);
}

} // namespace

class ArabicLayoutWalk : public QObject {
    Q_OBJECT

private slots:
    // The scale's name stays one left-to-right unit inside Arabic sentences, the scale cards keep
    // their lines inside, and the time picker's wheels stand as the time above them reads.
    void scalesGradesAndLessonTimesInArabic()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        app.tap(QStringLiteral("الدرجات"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForName(QStringLiteral("confirmGateButton")), qPrintable(onScreen(app)));
        scaleCardIsLaidOut(app, app.byName(QStringLiteral("quickPick_percentage")));
        if (QTest::currentTestFailed())
            return;
        app.tap(QStringLiteral("quickPick_percentage"));
        app.tap(QStringLiteral("confirmGateButton"));
        QVERIFY2(app.waitForName(QStringLiteral("valueField")), qPrintable(onScreen(app)));
        // "System: 0 - 100% (60+)": the name is isolated, so its brackets do not turn.
        const QString isolated = QChar(0x2068) + percentage + QChar(0x2069);
        QQuickItem *systemLine = app.byText(QStringLiteral("النظام: ") + isolated);
        QVERIFY2(systemLine, qPrintable(onScreen(app)));
        // Laid out in the line's own font, its digits and signs still read "0 - 100% (60+)".
        const QString line = systemLine->property("text").toString();
        QCOMPARE(shownOrder(line, laidOutLine(line, systemLine->property("font").value<QFont>()), line.indexOf(percentage), percentage.size()),
            percentage);
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("الرياضيات"));
        app.typeInto(app.byName(QStringLiteral("valueField")), QStringLiteral("85"));
        const QString notes = QStringLiteral("Essay page 12");
        app.typeInto(app.byName(QStringLiteral("notesField")), notes);
        app.tap(QStringLiteral("saveButton"));
        // The first grade may bring the app's rating question: not now.
        const QString notReally = QStringLiteral("ليس حقًا");
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty() || app.showsText(notReally); }), qPrintable(onScreen(app)));
        if (app.showsText(notReally)) {
            app.tap(notReally);
            app.tap(QStringLiteral("إغلاق"));
        }
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        QVERIFY2(app.waitFor([&] { return !firstValue(app.db(), QStringLiteral("SELECT vote FROM votes WHERE deletedAt IS NULL")).isEmpty(); }),
            "the grade was not stored");

        // The subject's sheet: the grade's card has its accent bar at its start, on the right.
        app.tap(QStringLiteral("الرياضيات"));
        QQuickItem *bar = app.waitForName(QStringLiteral("gradeAccentBar"));
        QVERIFY2(bar && bar->parentItem(), qPrintable(onScreen(app)));
        app.settle();
        const qreal barRight = bar->mapToScene(QPointF(bar->width(), 0)).x();
        const qreal cardRight = bar->parentItem()->mapToScene(QPointF(bar->parentItem()->width(), 0)).x();
        QVERIFY2(cardRight - barRight <= 1,
            qPrintable(QStringLiteral("the accent bar ends at %1, the card at %2").arg(barRight).arg(cardRight)));
        // Its notes, in Latin letters, start on the right too, under the Arabic lines.
        QQuickItem *notesLine = app.waitForText(notes);
        QVERIFY2(notesLine, qPrintable(onScreen(app)));
        startsOnTheRight(notesLine, notesLine, 2);
        if (QTest::currentTestFailed())
            return;
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        // The settings' tile names the scale in a sentence too; its sheet shows the same cards.
        app.tap(QStringLiteral("ملفي"));
        app.tap(QStringLiteral("settingsTile"));
        QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
        QVERIFY2(app.showsText(QStringLiteral("الحالي: ") + isolated), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("gradeSystemTile"));
        scaleCardIsLaidOut(app, app.waitForName(QStringLiteral("scaleCard_percentage")));
        if (QTest::currentTestFailed())
            return;
        app.back();
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("scaleCard_percentage")); }), qPrintable(onScreen(app)));
        app.back();

        // A lesson's start time: the time above the wheels reads "9:30 م" from right to left, so
        // the period stands on its left, and so does the period's wheel.
        app.tap(QStringLiteral("الجدول"));
        app.tap(QStringLiteral("اضغط للإضافة"));
        app.tap(app.waitForName(QStringLiteral("startTimeField")));
        QQuickItem *hours = app.waitForName(QStringLiteral("hourWheel"));
        QQuickItem *periods = app.byName(QStringLiteral("periodWheel"));
        QQuickItem *title = app.byName(QStringLiteral("selectedTitle"));
        QVERIFY2(hours && periods && title, qPrintable(onScreen(app)));
        QVERIFY2(title->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight
                && title->property("text").toString().endsWith(QStringLiteral("ص")),
            qPrintable(title->property("text").toString()));
        QVERIFY2(periods->mapToScene(QPointF(0, 0)).x() < hours->mapToScene(QPointF(0, 0)).x(),
            "the period's wheel stands right of the hours while the time above shows it on the left");
        app.back();

        app.restart();
        app.tap(QStringLiteral("الدرجات"));
        QVERIFY2(app.waitForText(QStringLiteral("الرياضيات")), qPrintable(onScreen(app)));
    }

    // The timetable's day circles: every day's name in one form and one size, inside its circle
    // with room to spare, and centred in it.
    void timetableDayNamesStayInsideTheirCircles()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        app.tap(QStringLiteral("الجدول"));
        QVERIFY2(app.waitForName(QStringLiteral("dayChip_1")), qPrintable(onScreen(app)));
        app.settle();
        QList<int> sizes;
        for (int day = 1; day <= 5; ++day) {
            QQuickItem *chip = app.byName(QStringLiteral("dayChip_%1").arg(day));
            QVERIFY2(chip, qPrintable(onScreen(app)));
            QQuickItem *label = nullptr;
            for (QQuickItem *child : chip->childItems())
                if (child->inherits("QQuickText"))
                    label = child;
            QVERIFY(label);
            const QString text = label->property("text").toString();
            const QFont font = label->property("font").value<QFont>();
            // The letters as the font draws them at its size, and as the item shows them.
            const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
            const qreal shown = label->property("contentWidth").toReal();
            QVERIFY2(natural <= chip->width() - 8,
                qPrintable(QStringLiteral("%1 is %2 wide in a circle of %3").arg(text).arg(natural).arg(chip->width())));
            QVERIFY2(shown >= natural - 1, qPrintable(QStringLiteral("%1 is drawn smaller (%2 of %3)").arg(text).arg(shown).arg(natural)));
            const qreal offCentre = label->mapToScene(QPointF(label->width() / 2, 0)).x() - chip->mapToScene(QPointF(chip->width() / 2, 0)).x();
            QVERIFY2(std::abs(offCentre) <= 1, qPrintable(QStringLiteral("%1 is %2 off centre").arg(text).arg(offCentre)));
            sizes << font.pixelSize();
        }
        QCOMPARE(sizes.count(sizes.first()), sizes.size());
    }

    // A homework whose notes are written in Latin letters: on its diary card the notes stand at the
    // card's start, on the right, under the Arabic title.
    void latinNotesStandAtTheStartOfAnArabicCard()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("subjectField")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("الرياضيات"));
        const QString notes = QStringLiteral("Essay page 12");
        app.typeInto(app.byName(QStringLiteral("notesField")), notes);
        app.tap(QStringLiteral("saveButton"));
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("saveButton")); }), qPrintable(onScreen(app)));
        // The first homework may ask whether the student likes the app: not really, then close.
        // It opens as the sheet goes, so once nothing is open it is not coming.
        app.waitFor([&] { return app.showsText(QStringLiteral("ليس حقًا")) || app.openPopups().isEmpty(); });
        app.settle();
        if (app.showsText(QStringLiteral("ليس حقًا"))) {
            app.tap(QStringLiteral("ليس حقًا"));
            if (app.waitForText(QStringLiteral("إغلاق")))
                app.tap(QStringLiteral("إغلاق"));
        }
        QVERIFY2(app.openPopups().isEmpty(), qPrintable(onScreen(app)));
        QQuickItem *line = app.waitForText(notes);
        QQuickItem *title = app.byName(QStringLiteral("cardTitle"));
        QVERIFY2(line && title, qPrintable(onScreen(app)));
        startsOnTheRight(line, title, 2);
    }

    // Periods named in English and the profile's Latin name, after the language changed to Arabic.
    void latinNamesStandAtTheStartOfArabicRows()
    {
        WalkApp app;
        app.tap(QStringLiteral("Grades"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForName(QStringLiteral("confirmGateButton")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("confirmGateButton"));
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), qPrintable(onScreen(app)));
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        const QString period = firstValue(app.db(),
            QStringLiteral("SELECT name FROM scholastic_periods WHERE deletedAt IS NULL ORDER BY \"from\" LIMIT 1"));
        QVERIFY2(!period.isEmpty(), "no period stored");

        // The student's own name, in Latin letters.
        const QString student = QStringLiteral("Marco");
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("editProfileButton"));
        QQuickItem *nameField = app.waitForName(QStringLiteral("rootNameField"));
        QVERIFY2(nameField, qPrintable(onScreen(app)));
        app.tap(nameField);
        QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier); // select all
        app.type(student);
        app.tap(QStringLiteral("University"));
        app.tap(QStringLiteral("saveProfileButton"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("settingsTile"));
        QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("languageTile"));
        app.tap(QStringLiteral("language_ar"));
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("settingsPage")) && app.showsText(QStringLiteral("الإعدادات")); }),
            qPrintable(onScreen(app)));
        app.settle();

        app.tap(QStringLiteral("periodsTile"));
        QQuickItem *periodName = app.waitForText(period);
        QVERIFY2(periodName, qPrintable(onScreen(app)));
        startsOnTheRight(periodName, periodName, 2);
        if (QTest::currentTestFailed())
            return;
        app.back();
        app.back();

        app.tap(QStringLiteral("profileHeader"));
        QVERIFY2(app.waitForText(QStringLiteral("ملفاتك الشخصية")), qPrintable(onScreen(app)));
        QQuickItem *row = app.byText(student);
        QVERIFY2(row, qPrintable(onScreen(app)));
        QQuickItem *label = row;
        if (!label->inherits("QQuickText"))
            for (QQuickItem *child : row->findChildren<QQuickItem *>())
                if (child->inherits("QQuickText") && child->property("text") == student)
                    label = child;
        // The name's text spans the row beside the avatar: its letters end at its right edge.
        startsOnTheRight(label, label, 2);
        if (QTest::currentTestFailed())
            return;
        app.back();

        app.restart();
        QVERIFY2(app.waitForText(QStringLiteral("ملفي")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("الدرجات"));
        QVERIFY2(app.waitForText(period), qPrintable(onScreen(app)));
    }

    // A toast reads from the right in Arabic: its icon at the right, where its title starts, and
    // its close button at the left.
    void aToastReadsFromTheRight()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("subjectField")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("subjectField"));
        QVERIFY2(app.waitForText(QStringLiteral("الرياضيات")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("الرياضيات"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == 1; }), qPrintable(onScreen(app)));
        app.settle();
        // The database refuses the save: the sheet stays open and an error toast shows.
        QSqlQuery(app.db()).exec(QStringLiteral("CREATE TEMP TRIGGER refuse_diary BEFORE INSERT ON diary "
                                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        const auto readsFromTheRight = [&] {
            QQuickItem *icon = app.byName(QStringLiteral("toastIcon"));
            QQuickItem *close = app.byName(QStringLiteral("closeToast"));
            if (!icon || !close)
                return false;
            const qreal middle = app.window()->width() / 2.0;
            return sceneRect(icon).left() > middle && sceneRect(close).right() < middle;
        };
        // The toast closes by itself after a few seconds: a machine so busy that no frame of it
        // came in that time has the student tap again.
        bool mirrored = false;
        for (int attempt = 0; attempt < 5 && !mirrored; ++attempt) {
            const qsizetype before = app.toasts().size();
            QQuickItem *save = app.waitForName(QStringLiteral("saveButton"));
            QVERIFY2(save, qPrintable(onScreen(app)));
            app.tapWithoutWaiting(save);
            QVERIFY2(app.waitFor([&] { return app.toasts().size() > before; }), qPrintable(onScreen(app)));
            // Until it reads from the right, or it came (it fades in) and went without.
            bool came = false;
            QVERIFY(app.waitFor([&] {
                const bool shown = app.byName(QStringLiteral("toastIcon")) != nullptr;
                came = came || shown;
                return readsFromTheRight() || (came && !shown);
            }));
            mirrored = readsFromTheRight();
            if (mirrored)
                app.screenshot(QStringLiteral("toast-arabic"));
        }
        QVERIFY2(mirrored, "the toast is laid out from left to right: its icon on the left, its close button on the right");
        if (app.byName(QStringLiteral("closeToast")))
            app.tap(QStringLiteral("closeToast"));
        QSqlQuery(app.db()).exec(QStringLiteral("DROP TRIGGER refuse_diary"));
    }
};

QTEST_MAIN(ArabicLayoutWalk)
#include "tst_arabic_layout.moc"
