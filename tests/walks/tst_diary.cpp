// The diary as a student uses it: it opens on today, pages by swipes, the week strip and "Back to
// today", and the month calendar opens and closes.
#include "walk.h"

#include <QTest>

using quillora::test::WalkApp;

class DiaryWalk : public QObject {
    Q_OBJECT

private slots:
    void opensOnTodayAndFollowsNavigation()
    {
        WalkApp app; // Monday 14 December 2026, 9:30
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), "the diary did not show its day pager");
        QVERIFY2(app.showsText(QStringLiteral("Monday")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.showsText(QStringLiteral("14")));
        QVERIFY2(!app.byName(QStringLiteral("backToToday")), "the diary opened on another day than today");

        // Tomorrow by a swipe, and back.
        app.swipeLeft(app.byName(QStringLiteral("dayPager")));
        QVERIFY2(app.showsText(QStringLiteral("Tuesday")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.byName(QStringLiteral("backToToday")));
        app.tap(QStringLiteral("backToToday"));
        QVERIFY2(app.showsText(QStringLiteral("Monday")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(!app.byName(QStringLiteral("backToToday")));

        // A day of the week strip.
        app.tap(QStringLiteral("weekCell_2026-12-17"));
        QVERIFY2(app.showsText(QStringLiteral("Thursday")), qPrintable(app.visibleTexts().join(" | ")));
        app.tap(QStringLiteral("backToToday"));
        QVERIFY(app.showsText(QStringLiteral("Monday")));
    }

    void monthCalendarOpensAndClosesWithTheBackKey()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("calendarButton"));
        QQuickItem *grid = app.waitForName(QStringLiteral("monthGrid"));
        QVERIFY2(grid, "the month calendar did not open");
        QVERIFY2(grid->height() > 200, "the month calendar opened squeezed");
        app.back();
        QVERIFY2(app.openPopups().isEmpty(), "the back key did not close the month calendar");
        QVERIFY(app.byName(QStringLiteral("dayPager")));
    }
};

QTEST_MAIN(DiaryWalk)
#include "tst_diary.moc"
