// The periods page and its add/edit sheet without QML: the form's checks, overlapping and
// duplicate periods, the scale change of a period with grades, the pickers' start dates, archive
// and delete, and the new-school-year question after a new period.
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "pages/schedule/schedule_page_state.h"
#include "pages/settings/manage_periods_page.h"
#include "test_database.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::test;

namespace {

// Both bounds become midnight at the start of their day, which is why the tests can compare stored
// values with startOfDay() exactly. The id is left alone here; tests that need it take it from the
// insert call.
ScholasticPeriod period(const QString &name, QDate from, QDate to, GradeSystem system = GradeSystem::decimal10)
{
    ScholasticPeriod p;
    p.name = name;
    p.from = from.startOfDay();
    p.to = to.startOfDay();
    p.gradeSystem = system;
    return p;
}

// Keeps the order of the list, so a comparison with its result checks the sorting as well as the
// content.
QStringList names(const QList<ScholasticPeriod> &periods)
{
    QStringList out;
    for (const auto &p : periods)
        out << p.name;
    return out;
}

// The messages of the toasts shown while the spy listened.
QStringList toastMessages(const QSignalSpy &spy)
{
    QStringList out;
    // Argument 2 of the shown signal is the message; duplicateNameIsRefused also reads the
    // severity at 0 and the title at 1.
    for (const auto &args : spy)
        out << args.at(2).toString();
    return out;
}

} // namespace

// Each test declares its TestDatabase first. The date given to it is what the sheet and page take
// as today, and the states and spies declared after it are destroyed before it.
class TestManagePeriodsPage : public QObject {
    Q_OBJECT

    LocalDatabaseService &db() { return LocalDatabaseService::instance(); }

private slots:
    // Qt Test runs this before each test and each data row. L10n is one shared instance that
    // newPeriodStartsOnTheLocaleScale switches to German, while other tests compare English toast
    // texts literally.
    void init() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    void formChecksBeforeStoring_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("toast");
        // A name of blanks only is flagged through nameError() on the form, so no toast is
        // expected.
        QTest::newRow("blank name") << "   " << QDate(2026, 9, 1) << QDate(2027, 1, 31) << false << QString();
        // An invalid QDate stands for a date that was never picked: the test then skips the
        // setter.
        QTest::newRow("no end") << "Term" << QDate(2026, 9, 1) << QDate() << false << "Select both dates.";
        QTest::newRow("end before start") << "Term" << QDate(2026, 9, 2) << QDate(2026, 9, 1) << false
                                          << "The end date must be after the start date.";
        // Equal dates are accepted; with the row above, this pins the limit to the day. Start 1
        // September with end 1 September is stored, start 2 September with end 1 September is not.
        QTest::newRow("one day") << "Term" << QDate(2026, 9, 1) << QDate(2026, 9, 1) << true << QString();
        QTest::newRow("name trimmed") << "  Term  " << QDate(2026, 9, 1) << QDate(2027, 1, 31) << true << QString();
    }

    void formChecksBeforeStoring()
    {
        QFETCH(QString, name);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, stored);
        QFETCH(QString, toast);
        TestDatabase fixture(QDateTime(QDate(2026, 7, 10), QTime(10, 0)));
        AddPeriodSheetState sheet;
        // A spy records only what is emitted after its construction, so both must exist before
        // savePeriod().
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        QSignalSpy saved(&sheet, &AddPeriodSheetState::saved);
        sheet.setName(name);
        if (start.isValid())
            sheet.setStart(start);
        if (end.isValid())
            sheet.setEnd(end);
        QCOMPARE(await(sheet.savePeriod()), stored);
        QCOMPARE(saved.size(), stored ? 1 : 0);
        QCOMPARE(sheet.nameError(), name.trimmed().isEmpty());
        QCOMPARE(toastMessages(toasts), toast.isEmpty() ? QStringList() : QStringList{toast});
        // Reads the database as well as the return value, so a save that reports refusal but still
        // writes a row would fail.
        const auto periods = db().getScholasticPeriods();
        QCOMPARE(periods.size(), stored ? 1 : 0);
        if (stored) {
            // The literal serves both storing rows: "  Term  " must have lost its blanks before it
            // reached the database.
            QCOMPARE(periods.first().name, QString("Term"));
            QCOMPARE(periods.first().from, start.startOfDay());
            QCOMPARE(periods.first().to, end.startOfDay());
        }
    }

    void newPeriodStartsOnTheLocaleScale()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 7, 10), QTime(10, 0)), QStringLiteral("de_DE"));
        L10n::instance()->setLanguage(QStringLiteral("de"));
        AddPeriodSheetState fresh;
        // The sheet has had no setter called, so this is the scale it starts with. The wrapped
        // enumerator gives both sides of QCOMPARE the same type.
        QCOMPARE(fresh.gradeSystem(), GradeSystem(GradeSystem::germany6));
        // An edited period keeps its own scale.
        const qint64 id = db().insertScholasticPeriod(period("Term", QDate(2026, 9, 1), QDate(2027, 1, 31), GradeSystem::letters));
        AddPeriodSheetState editing;
        // Numbers from QML arrive as doubles, while other tests pass a qint64 directly;
        // setPeriodId() has to take both.
        editing.setPeriodId(QVariant(double(id))); // as the sheet's QML hands it over
        QVERIFY(editing.editing());
        QCOMPARE(editing.gradeSystem(), GradeSystem(GradeSystem::letters));
    }

    void overlappingNewPeriodLeavesOnlyItselfActive()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 7, 10), QTime(10, 0)));
        // Ends on 31 August 2026, so it shares 1 July to 31 August with the new period, and today,
        // 10 July, lies in both.
        db().insertScholasticPeriod(period("Old year", QDate(2025, 9, 1), QDate(2026, 8, 31)));
        AddPeriodSheetState sheet;
        sheet.setName("Summer");
        sheet.setStart(QDate(2026, 7, 1));
        sheet.setEnd(QDate(2026, 9, 30));
        QVERIFY(await(sheet.savePeriod()));

        ManagePeriodsPageState page;
        page.loadPeriods();
        // The page hides archived periods at first, so one name here means that saving the new
        // period archived the old one.
        QCOMPARE(names(page.periodList()), QStringList{"Summer"});
        QVERIFY(page.periods().first().toMap().value("active").toBool());
        // With the archived ones shown, the old year is back, grey and without the badge.
        page.toggleShowArchived();
        // The later start comes first: July 2026 before September 2025. The index 1 used next
        // relies on this order, which periods() shares with periodList().
        QCOMPARE(names(page.periodList()), (QStringList{"Summer", "Old year"}));
        const QVariantMap old = page.periods().at(1).toMap();
        QVERIFY(old.value("archived").toBool());
        QVERIFY(!old.value("active").toBool());
    }

    void duplicateNameIsRefused()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 7, 10), QTime(10, 0)));
        const qint64 first = db().insertScholasticPeriod(period("First term", QDate(2026, 9, 1), QDate(2027, 1, 31)));
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        AddPeriodSheetState sheet;
        sheet.setName("First term");
        // Starts the day after the first period ends, so the dates do not overlap and the name is
        // the only ground for refusal.
        sheet.setStart(QDate(2027, 2, 1));
        sheet.setEnd(QDate(2027, 6, 30));
        QVERIFY(!await(sheet.savePeriod()));
        // The busy flag must be cleared after a refusal too, or the form would stay blocked for
        // another try.
        QVERIFY(!sheet.saving());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toInt(), int(ToastHost::Error));
        QCOMPARE(toasts.first().at(1).toString(), QString("Name already used"));
        QCOMPARE(db().getScholasticPeriods().size(), 1);

        // Keeping its own name while editing is no duplicate.
        AddPeriodSheetState editing;
        // Only the end is set afterwards, so the name and start needed for a valid save must have
        // been loaded by this call.
        editing.setPeriodId(first);
        editing.setEnd(QDate(2027, 1, 20));
        QVERIFY(await(editing.savePeriod()));
        // Reading back under the old id shows that the edit updated the row in place.
        QCOMPARE(db().getScholasticPeriod(first)->to, QDate(2027, 1, 20).startOfDay());
    }

    void scaleChangeOfAPeriodWithGradesAsksFirst()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 10, 10), QTime(10, 0)));
        const qint64 id = db().insertScholasticPeriod(period("Term", QDate(2026, 9, 1), QDate(2027, 1, 31)));
        Vote vote;
        vote.subjectId = 1;
        vote.vote = 7.5;
        // The vote is given no period id; its date, 5 October, is what places it inside the term
        // from 1 September to 31 January.
        vote.date = QDateTime(QDate(2026, 10, 5), QTime(9, 0));
        vote.category = "scritto";
        db().insertVote(vote);

        DialogScript dialogs;
        // Answers are used up in order: the first save gets the refusal, the second the consent.
        dialogs.answers << false << true;
        AddPeriodSheetState sheet;
        sheet.setPeriodId(id);
        sheet.setGradeSystem(GradeSystem::percentage);
        // Declined: nothing changes and the form stays open.
        QVERIFY(!await(sheet.savePeriod()));
        QCOMPARE(dialogs.kinds.size(), 1);
        QVERIFY(!sheet.saving());
        QCOMPARE(db().getScholasticPeriod(id)->gradeSystem, GradeSystem(GradeSystem::decimal10));
        // Confirmed: the new scale is stored.
        QVERIFY(await(sheet.savePeriod()));
        QCOMPARE(db().getScholasticPeriod(id)->gradeSystem, GradeSystem(GradeSystem::percentage));

        // A rename alone, or a scale change of a period without grades, asks nothing.
        const qint64 empty = db().insertScholasticPeriod(period("Next", QDate(2027, 2, 1), QDate(2027, 6, 30)));
        AddPeriodSheetState other;
        other.setPeriodId(empty);
        other.setGradeSystem(GradeSystem::letters);
        QVERIFY(await(other.savePeriod()));
        // Still the two dialogs of the first sheet, so saving the period without grades opened
        // none.
        QCOMPARE(dialogs.kinds.size(), 2);
    }

    void pickersOpenInsideTheirRange_data()
    {
        QTest::addColumn<QDate>("stored");
        QTest::addColumn<QDate>("startShown");
        QTest::addColumn<QDate>("endShown");
        QTest::newRow("inside") << QDate(2026, 9, 1) << QDate(2026, 9, 1) << QDate(2026, 9, 1);
        // The picker's range runs from 2020-01-01 to 2030-01-01, and a date outside it is pulled
        // to the nearer end: 2015-09-01 opens on 2020-01-01, and 2031-09-01 on 2030-01-01.
        QTest::newRow("before 2020") << QDate(2015, 9, 1) << QDate(2020, 1, 1) << QDate(2020, 1, 1);
        QTest::newRow("after 2029") << QDate(2031, 9, 1) << QDate(2030, 1, 1) << QDate(2030, 1, 1);
    }

    void pickersOpenInsideTheirRange()
    {
        QFETCH(QDate, stored);
        QFETCH(QDate, startShown);
        QFETCH(QDate, endShown);
        TestDatabase fixture(QDateTime(QDate(2026, 7, 10), QTime(10, 0)));
        // Without scripted answers both pickers count as dismissed, so the second one still opens
        // on the date set by the test. The properties list keeps what each sheet was opened with,
        // in order.
        SheetScript sheets;
        AddPeriodSheetState sheet;
        sheet.setStart(stored);
        sheet.setEnd(stored);
        await(sheet.selectStart());
        await(sheet.selectEnd());
        QCOMPARE(sheets.properties.size(), 2);
        QCOMPARE(sheets.properties.at(0).value("initial").toString(), startShown.toString(Qt::ISODate));
        QCOMPARE(sheets.properties.at(1).value("initial").toString(), endShown.toString(Qt::ISODate));
        QCOMPARE(sheets.properties.at(0).value("minimum").toString(), QString("2020-01-01"));
        QCOMPARE(sheets.properties.at(0).value("maximum").toString(), QString("2030-01-01"));
    }

    void pickersOpenOnTodayAndNinetyDaysLater()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 7, 10), QTime(10, 0)));
        SheetScript sheets;
        // The single answer goes to the start picker, as an ISO date string; nothing is left for
        // the end picker.
        sheets.answers << QString("2026-09-01");
        AddPeriodSheetState sheet;
        await(sheet.selectStart());
        await(sheet.selectEnd()); // dismissed
        QCOMPARE(sheets.properties.at(0).value("initial").toString(), QString("2026-07-10"));
        // Ninety days from today, not from the start just picked: 21 days left in July, 31 in
        // August, 30 in September and 8 in October. Counted from 1 September it would be 30
        // November.
        QCOMPARE(sheets.properties.at(1).value("initial").toString(), QString("2026-10-08"));
        QCOMPARE(sheet.start(), std::optional<QDate>(QDate(2026, 9, 1)));
        // A dismissed picker leaves the date empty; the proposed day is not taken over.
        QVERIFY(!sheet.end());
    }

    void newYearQuestionOnlyForNewPeriodsInLateSummer_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("asked");
        // The question depends on the month of today, August to October, not on the period's
        // dates. The rows test both edges: 31 July and 1 August, 31 October and 1 November.
        QTest::newRow("new in September") << QDate(2026, 9, 3) << false << true;
        QTest::newRow("new in August") << QDate(2026, 8, 1) << false << true;
        QTest::newRow("new in October") << QDate(2026, 10, 31) << false << true;
        QTest::newRow("new in July") << QDate(2026, 7, 31) << false << false;
        QTest::newRow("new in November") << QDate(2026, 11, 1) << false << false;
        QTest::newRow("edited in September") << QDate(2026, 9, 3) << true << false;
    }

    void newYearQuestionOnlyForNewPeriodsInLateSummer()
    {
        QFETCH(QDate, today);
        QFETCH(bool, editing);
        QFETCH(bool, asked);
        TestDatabase fixture(QDateTime(today, QTime(10, 0)));
        // Inserted for all rows, but only the editing row uses it. The scripted sheet stores
        // nothing itself.
        const qint64 id = db().insertScholasticPeriod(period("Term", QDate(2026, 9, 1), QDate(2027, 1, 31)));
        SheetScript sheets;
        // A true result tells the page that the sheet saved; the question can only follow from
        // that.
        sheets.answers << true;
        DialogScript dialogs;
        ManagePeriodsPageState page;
        await(page.addOrEditPeriod(editing ? db().getScholasticPeriod(id) : std::nullopt));
        QCOMPARE(sheets.opened, QStringList{"AddPeriodBottomSheet.qml"});
        // For a new period the property is left out altogether, not passed as an empty value.
        QCOMPARE(sheets.properties.first().contains("periodId"), editing);
        QCOMPARE(dialogs.kinds.size(), asked ? 1 : 0);
    }

    void newYearAnswerYesDeletesTheTimetables()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 9, 3), QTime(10, 0)));
        Timetable timetable;
        timetable.title = "School timetable";
        timetable.active = true;
        const qint64 tid = db().insertTimetable(timetable);
        // A lesson in the timetable, so that the test can check that the hours go along with it.
        TimetableHour cell;
        cell.timetableId = tid;
        cell.day = 1;
        cell.hour = 1;
        db().insertOrUpdateTimetableHour(cell);

        ManagePeriodsPageState page;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        {
            // The block ends this script before the next one is created, so the second question
            // meets only the script that answers yes.
            DialogScript dialogs; // dismissed: kept
            await(page.checkNewYearTimetableReset());
        }
        QCOMPARE(countRows(fixture.db(), "timetables"), 1);
        // The timetable tab is open on the old timetable; after the deletion it stands on a new
        // one, so the next lesson is not stored under a deleted timetable.
        SchedulePageState tab;
        // The tab is built before the deletion and is not reloaded by the test, so it has to
        // notice the change on its own.
        QCOMPARE(tab.timetableId(), tid);
        DialogScript dialogs;
        dialogs.answers << true;
        await(page.checkNewYearTimetableReset());
        QCOMPARE(countRows(fixture.db(), "timetable_hours"), 0);
        QVERIFY(tab.hasTimetable());
        QVERIFY(tab.timetableId() != tid);
        // One row again, but a different one: the old timetable is gone and the tab's new one has
        // taken its place as the active timetable.
        QCOMPARE(countRows(fixture.db(), "timetables"), 1);
        QVERIFY(db().getActiveTimetable() && db().getActiveTimetable()->id == tab.timetableId());
        // Two questions but one toast, since the dismissed one announces nothing.
        QCOMPARE(toastMessages(toasts), QStringList{"Timetables deleted. You can recreate them anytime."});
    }

    void archiveRestoreAndDelete()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 10, 1), QTime(10, 0)));
        db().insertScholasticPeriod(period("First", QDate(2026, 9, 1), QDate(2027, 1, 31)));
        db().insertScholasticPeriod(period("Second", QDate(2027, 2, 1), QDate(2027, 6, 30)));
        ManagePeriodsPageState page;
        page.loadPeriods();
        // The later start comes first, so index 0 is Second and index 1 is First in the calls
        // below.
        QCOMPARE(names(page.periodList()), (QStringList{"Second", "First"}));
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);

        await(page.toggleArchiveOf(page.periodList().at(1)));
        QCOMPARE(names(page.periodList()), QStringList{"Second"});
        page.toggleShowArchived();
        QCOMPARE(names(page.periodList()), (QStringList{"Second", "First"}));
        // With archived periods shown, First is back at index 1. The same call now restores it,
        // because the period it receives is archived.
        await(page.toggleArchiveOf(page.periodList().at(1)));
        QVERIFY(!page.periodList().at(1).archived);

        {
            DialogScript dialogs;
            dialogs.answers << false;
            await(page.deletePeriodOf(page.periodList().at(0)));
        }
        // Declining keeps both periods and, as the toast list at the end shows, gives no message.
        QCOMPARE(page.periodList().size(), 2);
        DialogScript dialogs;
        dialogs.answers << true;
        await(page.deletePeriodOf(page.periodList().at(0)));
        QCOMPARE(names(page.periodList()), QStringList{"First"});
        QCOMPARE(toastMessages(toasts), (QStringList{"Period archived", "Period restored", "Period deleted"}));
        // The deletion travels to the cloud.
        const auto outbox = outboxRows(fixture.db());
        // Looks for a delete among whatever else is queued, as the earlier inserts and archive
        // changes may have left rows of their own.
        QVERIFY(std::any_of(outbox.cbegin(), outbox.cend(), [](const OutboxRow &row) { return row.action == "delete"; }));
    }
};

// Runs on a QCoreApplication, without a display. The .moc include below is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestManagePeriodsPage)
#include "tst_manage_periods_page.moc"
