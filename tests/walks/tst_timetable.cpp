// The timetable as a student keeps it: a lesson added with its time from the time picker, the week
// view, all timetables deleted in the settings and a lesson added afterwards that is still there
// after a restart; and the week view in Arabic.
#include "walk.h"
#include "walk_store_change.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QStyleHints>
#include <QTest>

using quillora::test::WalkApp;
using quillora::test::tapWhileTheStoreChanges;

namespace {

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

qint64 count(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// The lessons stored under the profile's active timetable.
qint64 lessonsOfTheActiveTimetable(const WalkApp &app)
{
    return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM timetable_hours h JOIN timetables t ON t.id = h.timetableId "
                                          "WHERE t.active = 1 AND t.deletedAt IS NULL AND h.deletedAt IS NULL"));
}

// "Tap to add" on the day view's first free hour, a subject, save.
void addLesson(WalkApp &app, const QString &subject)
{
    app.tap(QStringLiteral("Tap to add"));
    QVERIFY2(app.waitForText(QStringLiteral("Add lesson")), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("lessonSubjectField"));
    app.tap(subject);
}

// Scrolls the week grid to its end, as far as a finger gets it.
void scrollWeekToTheEnd(WalkApp &app)
{
    for (int i = 0; i < 12; ++i) {
        QQuickItem *grid = app.byName(QStringLiteral("weekGrid"));
        if (!grid)
            return;
        const qreal before = grid->property("contentY").toReal();
        app.flick(grid, QPointF(0, -600), 80);
        if (qFuzzyCompare(before + 1, grid->property("contentY").toReal() + 1))
            return;
    }
}

} // namespace

class TimetableWalk : public QObject {
    Q_OBJECT

private slots:
    void lessonsWeekViewAndDeletingAllTimetables()
    {
        WalkApp app; // Monday 14 December 2026, 9:30
        app.tap(QStringLiteral("Schedule"));

        // A lesson with a start time from the time picker: the end follows an hour later.
        addLesson(app, QStringLiteral("Computer Science"));
        app.tap(QStringLiteral("startTimeField"));
        QVERIFY2(app.waitForName(QStringLiteral("hourWheel")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("8"));
        app.tap(QStringLiteral("AM"));
        app.tap(QStringLiteral("OK"));
        const QString start = app.byName(QStringLiteral("startTimeField"))->property("value").toString();
        const QString end = app.byName(QStringLiteral("endTimeField"))->property("value").toString();
        QVERIFY2(start.startsWith(QLatin1String("8:")) && start.endsWith(QLatin1String("AM")), qPrintable(start));
        QVERIFY2(end.startsWith(QLatin1String("9:")), qPrintable(end));
        app.tap(QStringLiteral("Save timetable"));
        QVERIFY2(app.waitForText(QStringLiteral("Computer Science")), qPrintable(onScreen(app)));

        // The week view: the long subject name keeps a readable size in its narrow cell.
        app.tap(QStringLiteral("Week view"));
        QQuickItem *name = app.waitForName(QStringLiteral("weekLessonName"));
        QVERIFY2(name, qPrintable(onScreen(app)));
        const qreal drawnLine = name->property("contentHeight").toReal() / std::max(1, name->property("lineCount").toInt());
        const qreal ownLine = QFontMetricsF(name->property("font").value<QFont>()).height() * name->property("lineHeight").toReal();
        QVERIFY2(drawnLine >= 0.95 * ownLine, qPrintable(QStringLiteral("lines drawn %1 px high, %2 px at the name's size").arg(drawnLine).arg(ownLine)));

        // A lesson hour from another device far beyond a school day: the grid ends at hour 24.
        QSqlQuery far(app.db());
        QVERIFY(far.exec(QStringLiteral("INSERT INTO timetable_hours (timetableId, day, hour, practice) "
                                        "SELECT id, 3, 60, 0 FROM timetables WHERE active = 1 LIMIT 1")));
        app.tap(QStringLiteral("Day view"));
        app.tap(QStringLiteral("Week view"));
        // The week reloads on its own time: scrolled to its end until the last hour is there.
        QVERIFY2(app.waitFor([&] {
            scrollWeekToTheEnd(app);
            return app.showsText(QStringLiteral("24°"));
        }), qPrintable(onScreen(app)));
        QVERIFY2(!app.showsText(QStringLiteral("25°")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Day view"));

        // Every timetable deleted in the settings, then a new lesson: it goes into the timetable
        // the tab uses from now on.
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("settingsTile"));
        app.tap(QStringLiteral("deleteTimetablesTile"));
        app.tap(QStringLiteral("Delete all"));
        QVERIFY2(app.waitFor([&] { return lessonsOfTheActiveTimetable(app) == 0; }), qPrintable(onScreen(app)));
        app.back();
        // The confirmation toast lies over the tab bar until it is closed.
        if (app.byName(QStringLiteral("closeToast")))
            app.tap(QStringLiteral("closeToast"));
        app.tap(QStringLiteral("Schedule"));
        QVERIFY2(!app.showsText(QStringLiteral("Computer Science")), qPrintable(onScreen(app)));
        addLesson(app, QStringLiteral("History"));
        app.tap(QStringLiteral("Save timetable"));
        // The second lesson: the app asks once whether the student likes it.
        QVERIFY2(app.waitForText(QStringLiteral("Do you like Quillora?")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Not really"));
        app.tap(QStringLiteral("Close"));
        QVERIFY2(app.waitForText(QStringLiteral("History")), qPrintable(onScreen(app)));
        QCOMPARE(lessonsOfTheActiveTimetable(app), 1);

        // Still there after a restart.
        app.restart();
        app.tap(QStringLiteral("Schedule"));
        QVERIFY2(app.waitForText(QStringLiteral("History")), qPrintable(onScreen(app)));
        QCOMPARE(lessonsOfTheActiveTimetable(app), 1);
    }

    // Sync marks rows while the student taps: a free hour's tap still opens the sheet, whether the
    // change shows nothing new or brings another device's lesson into a later hour.
    void aTapHoldsWhileAChangeArrives()
    {
        WalkApp app;
        app.tap(QStringLiteral("Schedule"));
        const QList<QPair<QString, QString>> changes{
            {QStringLiteral("unseen"), QStringLiteral("UPDATE subjects SET subject = subject")},
            {QStringLiteral("a lesson at 5°"), QStringLiteral("INSERT INTO timetable_hours (timetableId, day, hour, practice) "
                                                              "SELECT id, 1, 5, 0 FROM timetables WHERE active = 1 LIMIT 1")},
        };
        for (const auto &[what, change] : changes) {
            tapWhileTheStoreChanges(app, app.waitForText(QStringLiteral("Tap to add")), change);
            QVERIFY2(app.waitForText(QStringLiteral("Add lesson")), qPrintable(what + QStringLiteral(": ") + onScreen(app)));
            app.back();
            QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("Add lesson")); }), qPrintable(onScreen(app)));
        }

        // The week view's free cells too.
        app.tap(QStringLiteral("Week view"));
        tapWhileTheStoreChanges(app, app.waitForName(QStringLiteral("weekFreeCell_2_1")),
            QStringLiteral("INSERT INTO timetable_hours (timetableId, day, hour, practice) "
                           "SELECT id, 3, 2, 0 FROM timetables WHERE active = 1 LIMIT 1"));
        QVERIFY2(app.waitForText(QStringLiteral("Add lesson")), qPrintable(onScreen(app)));
    }

    void weekViewInArabicKeepsEachDayInItsColumn()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        app.tap(QStringLiteral("الجدول"));
        app.tap(QStringLiteral("عرض الأسبوع"));
        QVERIFY2(app.waitForName(QStringLiteral("weekHeader_3")), qPrintable(onScreen(app)));
        // Where each weekday's name is drawn, in the window; neighbours keep a clear gap.
        QList<QPair<qreal, qreal>> drawn;
        for (int day = 1; day <= 7; ++day) {
            QQuickItem *header = app.byName(QStringLiteral("weekHeader_%1").arg(day));
            QVERIFY2(header, qPrintable(QString::number(day)));
            const qreal width = header->property("contentWidth").toReal();
            const qreal left = header->mapToScene(QPointF((header->width() - width) / 2, 0)).x();
            drawn.append({left, left + width});
        }
        std::sort(drawn.begin(), drawn.end());
        for (int i = 1; i < drawn.size(); ++i)
            QVERIFY2(drawn.at(i).first - drawn.at(i - 1).second >= 6,
                qPrintable(QStringLiteral("two weekday names %1 px apart").arg(drawn.at(i).first - drawn.at(i - 1).second)));
    }
};

QTEST_MAIN(TimetableWalk)
#include "tst_timetable.moc"
