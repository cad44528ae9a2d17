// Grades as a student keeps them: the school year is set up on the way to the first grade, grades go
// into a catalogue subject and into one the student made, a grade is edited and deleted from the
// subject's sheet, and everything is still there after a restart.
#include "walk.h"
#include "walk_store_change.h"

#include "components/grades/grade_formats.h"
#include "services/database/local_database_service.h"

#include <QSqlQuery>
#include <QTest>

using quillora::test::WalkApp;
using quillora::test::goOfflineOnceSynced;
using quillora::test::tapWhileARowAboveGoes;
using quillora::test::tapWhileTheStoreChanges;

namespace {

qint64 count(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

qint64 storedGrades(const WalkApp &app)
{
    return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM votes WHERE deletedAt IS NULL"));
}

// A written grade of the subject on a December 2026 day, stored as another device's would be.
qint64 addGrade(const QVariantMap &subject, double value, int day, const QString &notes = {})
{
    Vote vote;
    if (!notes.isEmpty())
        vote.notes = notes;
    vote.subjectId = subject.value("id").toLongLong();
    vote.category = QStringLiteral("scritto");
    vote.vote = value;
    vote.date = QDateTime(QDate(2026, 12, day), QTime(10, 0));
    return LocalDatabaseService::instance().insertVote(vote);
}

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// Profile, Settings, Subjects: a subject of the student's own, then back to the tabs.
void makeSubject(WalkApp &app, const QString &name)
{
    app.tap(QStringLiteral("Profile"));
    app.tap(QStringLiteral("Settings"));
    app.tap(QStringLiteral("subjectsTile"));
    app.tap(QStringLiteral("addSubjectButton"));
    app.typeInto(app.waitForName(QStringLiteral("subjectNameField")), name);
    app.tap(QStringLiteral("saveSubjectButton"));
    QVERIFY2(app.waitForText(name), qPrintable(onScreen(app)));
    app.back(); // the subjects page
    app.back(); // the settings page
    QVERIFY2(app.openPopups().isEmpty(), qPrintable(onScreen(app)));
}

// The "+" of the grades tab with the form open: subject, value, save.
void addGrade(WalkApp &app, const QString &subject, const QString &value)
{
    app.tap(QStringLiteral("addButton"));
    QVERIFY2(app.waitForText(QStringLiteral("New grade")), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("subjectField"));
    app.tap(subject);
    app.typeInto(app.byName(QStringLiteral("valueField")), value);
    app.tap(QStringLiteral("saveButton"));
    QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
}

} // namespace

class GradesWalk : public QObject {
    Q_OBJECT

private slots:
    void setUpTheYearAddEditChartAndDelete()
    {
        WalkApp app; // Monday 14 December 2026
        makeSubject(app, QStringLiteral("Astronomy"));

        // The first grade asks for the school year first.
        app.tap(QStringLiteral("Grades"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));

        // The first semester ends earlier: its card stays open after the date is picked.
        app.tap(QStringLiteral("Semester 1"));
        QVERIFY(app.eventuallyShows(QStringLiteral("01/30/2027")));
        app.tap(QStringLiteral("01/30/2027"));
        app.tap(QStringLiteral("15"));
        app.tap(QStringLiteral("OK"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("01/15/2027")), qPrintable(onScreen(app)));
        QVERIFY2(app.eventuallyShows(QStringLiteral("01/16 - 06/30")), qPrintable(onScreen(app)));

        // A scale from the full list is the selected card, shown whole in the quick picks.
        app.tap(QStringLiteral("Other systems"));
        app.tap(QStringLiteral("1 - 10"));
        QQuickItem *chosen = app.waitForName(QStringLiteral("quickPick_decimal10"));
        QVERIFY2(chosen && app.isWhollyVisible(chosen), "the chosen scale's card is not in view");
        QVERIFY(chosen->property("selected").toBool());

        // Confirm: the grade form opens. Saving it empty asks for a subject; picking one answers it.
        app.tap(QStringLiteral("Confirm"));
        QVERIFY2(app.waitForText(QStringLiteral("New grade")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("saveButton"));
        QVERIFY(app.eventuallyShows(QStringLiteral("Select a subject")));
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Math"));
        QVERIFY2(!app.showsText(QStringLiteral("Select a subject")), qPrintable(onScreen(app)));
        app.typeInto(app.byName(QStringLiteral("valueField")), QStringLiteral("7"));

        // A long note stops at 500 characters in a field at most three lines high.
        QQuickItem *notes = app.byName(QStringLiteral("notesField"));
        app.typeInto(notes, QString(510, QLatin1Char('a')));
        QCOMPARE(notes->property("length").toInt(), 500);
        QVERIFY2(app.eventuallyShows(QStringLiteral("500/500")), qPrintable(onScreen(app)));
        // Three lines of 15 px text and the field's padding.
        const qreal boxHeight = app.byName(QStringLiteral("notesBox"))->height();
        QVERIFY2(boxHeight < 4 * 15 * 1.4 + 40, qPrintable(QString::number(boxHeight)));

        // A 7 is a good grade: the app asks whether the student likes it.
        app.tap(QStringLiteral("saveButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Do you like Quillora?")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Not really"));
        app.tap(QStringLiteral("Close"));
        QVERIFY2(app.openPopups().isEmpty(), qPrintable(onScreen(app)));
        QCOMPARE(storedGrades(app), 1);

        // Two grades in the student's own subject.
        addGrade(app, QStringLiteral("Astronomy"), QStringLiteral("8"));
        addGrade(app, QStringLiteral("Astronomy"), QStringLiteral("6"));
        QCOMPARE(storedGrades(app), 3);

        // Its sheet shows its grades and their chart.
        app.tap(QStringLiteral("Astronomy"));
        QVERIFY2(app.waitForName(QStringLiteral("gradeCard_1")), qPrintable(onScreen(app)));
        QVERIFY2(!app.showsText(QStringLiteral("No grades yet")), qPrintable(onScreen(app)));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Average: \u200E7")), qPrintable(onScreen(app)));

        // A grade opens filled for editing; Update replaces it.
        app.tap(QStringLiteral("gradeCard_0"));
        QVERIFY2(app.waitForText(QStringLiteral("Edit grade")), qPrintable(onScreen(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("Astronomy")));
        QVERIFY(app.eventuallyShows(QStringLiteral("Delete")));
        QQuickItem *value = app.byName(QStringLiteral("valueField"));
        QVERIFY2(value->property("text").toString().startsWith(QLatin1Char('6')), qPrintable(value->property("text").toString()));
        app.tap(value);
        QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier); // select all
        app.type(QStringLiteral("9"));
        app.tap(QStringLiteral("Update"));
        QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("Edit grade")); }), qPrintable(onScreen(app)));
        QCOMPARE(storedGrades(app), 3);
        QCOMPARE(count(app.db(), QStringLiteral("SELECT COUNT(*) FROM votes WHERE vote = 9 AND deletedAt IS NULL")), 1);
        QVERIFY2(app.eventuallyShows(QStringLiteral("Average: \u200E8½")), qPrintable(onScreen(app)));

        // A swipe deletes a grade after the confirmation.
        app.swipeLeft(app.byName(QStringLiteral("gradeCard_1")));
        QVERIFY2(app.waitForText(QStringLiteral("Delete grade")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Delete"));
        QVERIFY2(app.waitFor([&] { return storedGrades(app) == 2; }), qPrintable(onScreen(app)));
        QVERIFY2(!app.byName(QStringLiteral("gradeCard_1")), qPrintable(onScreen(app)));
        app.back();

        // Everything is still there after a restart.
        app.restart();
        app.tap(QStringLiteral("Grades"));
        QVERIFY2(app.waitForText(QStringLiteral("Astronomy")), qPrintable(onScreen(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("Math")));
        QCOMPARE(storedGrades(app), 2);
    }

    // A subject's card on the grades tab, and a grade's card in its sheet, pressed while another
    // device's grade arrives: the pressed card keeps its tap.
    void aTapOnAGradeCardHoldsWhileAnotherDevicesGradeArrives()
    {
        WalkApp app; // Monday 14 December 2026
        LocalDatabaseService &db = LocalDatabaseService::instance();
        db.initializeDefaultScholasticPeriodsIfNeeded();
        // Subjects are listed by name: a grade in Math, then others in the last subject, below it.
        const QList<QVariantMap> subjects = db.getSubjects();
        qint64 math = 0;
        for (const QVariantMap &subject : subjects)
            if (subject.value("subject").toString() == QLatin1String("Math"))
                math = subject.value("id").toLongLong();
        QVERIFY(math != 0);
        const QString last = subjects.constLast().value("subject").toString();
        Vote grade;
        grade.subjectId = math;
        grade.category = QStringLiteral("scritto");
        grade.vote = 7;
        grade.date = QDateTime(QDate(2026, 12, 10), QTime(10, 0));
        const qint64 first = db.insertVote(grade);
        app.restart();

        // Another grade in the given subject, a day older than the first one (grades are listed newest
        // first), with its own id.
        const auto anotherGrade = [&](qint64 id, const QString &subject) {
            return QStringLiteral("INSERT INTO votes (id, subjectId, category, vote, date, periodId) "
                                  "SELECT %1, s.id, 'orale', 8, v.date - 86400000, v.periodId FROM votes v, subjects s "
                                  "WHERE v.id = %2 AND s.subject = '%3'")
                .arg(id)
                .arg(first)
                .arg(subject);
        };
        app.tap(QStringLiteral("Grades"));
        tapWhileTheStoreChanges(app, app.waitForText(QStringLiteral("Math")), anotherGrade(first + 1000, last),
            [&] { return app.showsText(last); });
        QVERIFY2(app.waitForName(QStringLiteral("gradeCard_0")), qPrintable(onScreen(app)));

        tapWhileTheStoreChanges(app, app.waitForName(QStringLiteral("gradeCard_0")), anotherGrade(first + 2000, QStringLiteral("Math")),
            [&] { return app.byName(QStringLiteral("gradeCard_1")) != nullptr; });
        QVERIFY2(app.waitForText(QStringLiteral("Edit grade")), qPrintable(onScreen(app)));
        QCOMPARE(storedGrades(app), 3);
    }

    // A subject's card, and a grade's card in its sheet, pressed while another device deletes the
    // row above it: the pressed card slides up, another comes under the finger, and the tap opens
    // the pressed one's subject and grade.
    void aTapOnAGradeCardOpensItsOwnGradeWhileTheOneAboveIsDeleted()
    {
        WalkApp app; // Monday 14 December 2026
        LocalDatabaseService &db = LocalDatabaseService::instance();
        db.initializeDefaultScholasticPeriodsIfNeeded();
        // Subjects are listed by name: the two first ones get grades.
        const QList<QVariantMap> subjects = db.getSubjects();
        QVERIFY(subjects.size() >= 3);
        const qint64 aboveSubject = subjects.at(0).value("id").toLongLong();
        addGrade(subjects.at(0), 7, 9);
        addGrade(subjects.at(1), 5, 9);
        // Newest first: 9, 8, 6.
        const qint64 nine = addGrade(subjects.at(2), 9, 12, QStringLiteral("Nine"));
        addGrade(subjects.at(2), 8, 11, QStringLiteral("Eight"));
        addGrade(subjects.at(2), 6, 10, QStringLiteral("Six"));
        const QString pressedSubject = subjects.at(1).value("subject").toString();
        const QString lastSubject = subjects.at(2).value("subject").toString();
        app.restart();
        // The grades' uploads would bring the deleted ones back.
        goOfflineOnceSynced(app);

        // The subject below the first one, pressed while the first one's grades go (its card leaves
        // the tab).
        app.tap(QStringLiteral("Grades"));
        tapWhileARowAboveGoes(app, app.waitForText(pressedSubject),
            QStringLiteral("DELETE FROM votes WHERE subjectId = %1").arg(aboveSubject));
        QVERIFY2(app.waitForName(QStringLiteral("gradeCard_0")), qPrintable(onScreen(app)));
        QVERIFY2(app.eventuallyShows(pressedSubject), qPrintable(onScreen(app)));
        QVERIFY2(!app.showsText(lastSubject) && !app.byName(QStringLiteral("gradeCard_1")), qPrintable(onScreen(app)));
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        // The 8, pressed while the 9 goes.
        app.tap(lastSubject);
        QVERIFY2(app.waitForName(QStringLiteral("gradeCard_2")), qPrintable(onScreen(app)));
        tapWhileARowAboveGoes(app, app.byName(QStringLiteral("gradeCard_1")), QStringLiteral("DELETE FROM votes WHERE id = %1").arg(nine));
        QVERIFY2(app.waitForText(QStringLiteral("Edit grade")), qPrintable(onScreen(app)));
        QQuickItem *notes = app.waitForName(QStringLiteral("notesField"));
        QVERIFY2(notes, qPrintable(onScreen(app)));
        QCOMPARE(notes->property("text").toString(), QStringLiteral("Eight"));
    }

    // The 8 pressed while another device deletes the 9 above it, on the touch screen too, the
    // finger lifted as soon as the 8 starts to move or once it has come to rest a row higher (the
    // 6 then lies under the finger): the release opens the 8's sheet or nothing, never another
    // grade's. (The mouse, lifted while the 8 moves, is in the walk above.)
    void aReleaseAfterTheRowAboveWentOpensNoOtherGrade_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<bool>("atRest");
        QTest::newRow("mouse, at rest") << false << true;
        QTest::newRow("touch, while it moves") << true << false;
        QTest::newRow("touch, at rest") << true << true;
    }

    void aReleaseAfterTheRowAboveWentOpensNoOtherGrade()
    {
        QFETCH(bool, touch);
        QFETCH(bool, atRest);
        WalkApp app; // Monday 14 December 2026
        LocalDatabaseService &db = LocalDatabaseService::instance();
        db.initializeDefaultScholasticPeriodsIfNeeded();
        const QVariantMap subject = db.getSubjects().at(0);
        const qint64 nine = addGrade(subject, 9, 12, QStringLiteral("Nine"));
        addGrade(subject, 8, 11, QStringLiteral("Eight"));
        addGrade(subject, 6, 10, QStringLiteral("Six"));
        app.restart();
        // The 9's upload would bring it back under the finger.
        goOfflineOnceSynced(app);
        app.tap(QStringLiteral("Grades"));
        app.tap(subject.value("subject").toString());
        QVERIFY2(app.waitForName(QStringLiteral("gradeCard_2")), qPrintable(onScreen(app)));

        QQuickItem *eight = app.byName(QStringLiteral("gradeCard_1"));
        QVERIFY(eight);
        const QPointer<QQuickItem> pressed(eight);
        const qreal top = eight->mapToScene(QPointF(0, 0)).y();
        qreal last = top;
        int still = 0;
        const auto moved = [&] {
            if (!pressed)
                return true;
            const qreal y = pressed->mapToScene(QPointF(0, 0)).y();
            if (!atRest)
                return y < top - 1;
            QTest::qWait(16);
            still = qFuzzyCompare(y, last) ? still + 1 : 0;
            last = y;
            return y < top - 1 && still >= 3;
        };
        quillora::test::tapWhile(app, eight, quillora::test::storeWrite(app.db(), QStringLiteral("DELETE FROM votes WHERE id = %1").arg(nine)),
            moved, touch);
        app.pause(500);
        app.settle();
        if (app.showsText(QStringLiteral("Edit grade"))) {
            QQuickItem *notes = app.waitForName(QStringLiteral("notesField"));
            QVERIFY2(notes, qPrintable(onScreen(app)));
            QCOMPARE(notes->property("text").toString(), QStringLiteral("Eight"));
        }
    }

    // In Arabic the grade field keeps the scale's "/100" at its start, clear of what is typed.
    void percentGradeInArabic()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        app.tap(QStringLiteral("الدرجات"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForName(QStringLiteral("confirmGateButton")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("quickPick_percentage"));
        app.tap(QStringLiteral("confirmGateButton"));
        QQuickItem *field = app.waitForName(QStringLiteral("valueField"));
        QQuickItem *suffix = app.byText(QStringLiteral("/100"));
        QVERIFY2(field && suffix, qPrintable(onScreen(app)));
        const qreal textLeft = field->mapToScene(QPointF(field->property("leftPadding").toReal(), 0)).x();
        const qreal textRight = field->mapToScene(QPointF(field->width() - field->property("rightPadding").toReal(), 0)).x();
        const qreal suffixLeft = suffix->mapToScene(QPointF(0, 0)).x();
        const qreal suffixRight = suffixLeft + suffix->width();
        QVERIFY2(suffixRight <= textLeft || suffixLeft >= textRight,
            qPrintable(QStringLiteral("the suffix %1-%2 lies over the text %3-%4").arg(suffixLeft).arg(suffixRight).arg(textLeft).arg(textRight)));
        QVERIFY2(suffixLeft < field->mapToScene(QPointF(field->width() / 2, 0)).x(), "the suffix is not at the field's start");
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("الرياضيات"));
        app.typeInto(field, QStringLiteral("85"));
        app.tap(QStringLiteral("saveButton"));
        QVERIFY2(app.waitFor([&] { return storedGrades(app) == 1; }), qPrintable(onScreen(app)));
        QCOMPARE(count(app.db(), QStringLiteral("SELECT COUNT(*) FROM votes WHERE vote = 85")), 1);
    }

    // In Arabic the chart writes the days under its points with the same digits as its grades.
    void chartInArabicUsesOneDigitSystem()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        const QString math = QStringLiteral("الرياضيات");
        app.tap(QStringLiteral("الدرجات"));
        const auto gradeInMath = [&](const QString &letter) {
            QVERIFY2(app.waitForName(QStringLiteral("subjectField")), qPrintable(onScreen(app)));
            app.tap(QStringLiteral("subjectField"));
            app.tap(math);
            app.tap(letter);
            app.tap(QStringLiteral("saveButton"));
            QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        };
        // The first grade sets up the school year on the locale's A-F scale.
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForName(QStringLiteral("confirmGateButton")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("confirmGateButton"));
        gradeInMath(QStringLiteral("A"));
        app.tap(QStringLiteral("addButton"));
        gradeInMath(QStringLiteral("B"));
        app.tap(math);
        QQuickItem *chart = app.waitForName(QStringLiteral("gradesChart"));
        QVERIFY2(chart, qPrintable(onScreen(app)));
        // The subject's sheet reads from right to left: its first filter, All, is the rightmost.
        QQuickItem *all = app.byText(QStringLiteral("الكل"));
        QQuickItem *oral = app.byText(QStringLiteral("شفهي"));
        QVERIFY2(all && oral, qPrintable(onScreen(app)));
        QVERIFY2(all->mapToScene(QPointF(0, 0)).x() > oral->mapToScene(QPointF(0, 0)).x(),
            "the subject's sheet is laid out from left to right in Arabic");
        const QStringList texts = chart->property("axisTexts").toStringList();
        // The day as the language writes a day and month (the period ranges' rule).
        QVERIFY2(texts.contains(grade_formats::shortDate(QStringLiteral("ar"), QDate(2026, 12, 14))), qPrintable(texts.join(' ')));
        for (const QString &text : texts)
            for (const QChar c : text)
                QVERIFY2(!c.isDigit() || (c >= QLatin1Char('0') && c <= QLatin1Char('9')), qPrintable(texts.join(' ')));
    }
};

QTEST_MAIN(GradesWalk)
#include "tst_grades.moc"
