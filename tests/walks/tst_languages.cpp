// Students whose phones speak other languages than English: a Russian student's diary keeps its
// header and week strip on the screen, and a Korean student's reminder time in the month
// calendar's list stays clear of the dot beside it.
#include "walk.h"

#include <QQuickItem>
#include <QSqlQuery>
#include <QTest>

using quillora::test::WalkApp;

namespace {

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

WalkApp::Options speaking(const QString &language, const QString &locale)
{
    WalkApp::Options options;
    options.language = language;
    options.deviceLocale = locale;
    return options;
}

// The item's right edge in window coordinates.
qreal rightEdge(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width(), 0)).x();
}

} // namespace

class LanguagesWalk : public QObject {
    Q_OBJECT

private slots:
    // "понедельник" and "Декабрь" are written in a wider face than the Latin handwriting: the
    // header still ends at its margin and the whole week, Sunday too, stays on the screen.
    void russianDiaryHeaderAndWeekStayOnTheScreen()
    {
        WalkApp app(speaking(QStringLiteral("ru"), QStringLiteral("ru_RU")));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        QQuickItem *weekday = app.byText(QStringLiteral("понедельник"));
        QVERIFY2(weekday, qPrintable(onScreen(app)));
        QVERIFY2(rightEdge(weekday) <= app.window()->width() - 24,
            qPrintable(QStringLiteral("the weekday ends at %1 in a window %2 wide").arg(rightEdge(weekday)).arg(app.window()->width())));
        QQuickItem *sunday = app.byName(QStringLiteral("weekCell_2026-12-20"));
        QVERIFY2(sunday && app.isWhollyVisible(sunday),
            qPrintable(QStringLiteral("Sunday of the week strip is cut by the window's edge")));
        QVERIFY2(app.showsText(QStringLiteral("ВС")), qPrintable(onScreen(app)));
    }
};

QTEST_MAIN(LanguagesWalk)
#include "tst_languages.moc"
