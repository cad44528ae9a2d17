// The timetable page and its lesson sheet without QML: the first opening on an empty profile, a
// timetable deleted elsewhere while the page is open, the toggles, the rows of the day and week
// views, what a lesson card shows, opening the sheet, and the sheet's times, trimming, edits of
// unusual cells, a subject, the timetable or the edited lesson deleted while it is open and
// deletion.
#include "../home_page/home_test_fakes.h"
#include "services/database/store_changes.h"

#include "cloud_await.h"
#include "l10n_qml.h"
#include "pages/schedule/add_schedule_slot_sheet.h"
#include "pages/schedule/schedule_page_state.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "services/review/app_review_service.h"
#include "services/database/sql.h"
#include "test_database.h"

#include <QColor>
#include <QSignalSpy>
#include <QTest>

using namespace quillora::test;
using namespace quillora::platform;

namespace {

LocalDatabaseService &db()
{
    return LocalDatabaseService::instance();
}

qint64 makeTimetable()
{
    Timetable timetable;
    timetable.title = "Mine";
    timetable.active = true;
    return db().insertTimetable(timetable);
}

TimetableHour cell(qint64 timetable, int day, int hour, std::optional<qint64> subject = 1)
{
    TimetableHour c;
    c.timetableId = timetable;
    c.day = day;
    c.hour = hour;
    c.subjectId = subject;
    return c;
}

// A timetable's deletion pulled from the cloud: the timetable goes, and its lessons with it.
void deleteTimetableAsPulled(const QSqlDatabase &file, qint64 timetable)
{
    db().deleteTimetableFromRemote(sql::scalar(file, "SELECT COALESCE(remoteId, id) FROM timetables WHERE id = ?", {timetable})->toString());
    sql::exec(file, "DELETE FROM timetable_hours WHERE timetableId = ?", {timetable});
}

// The sheet open on timetable `tid` at day 2, hour 3 under `subject`, the teacher typed: on a new
// lesson, or on a stored one being edited.
void openOnLessonOf(AddScheduleSlotSheetState &sheet, qint64 tid, qint64 subject, bool editing)
{
    sheet.setTimetableId(tid);
    if (editing) {
        const TimetableHour lesson = cell(tid, 2, 3, subject);
        db().insertOrUpdateTimetableHour(lesson);
        sheet.setExistingCell(lesson);
        sheet.loadData();
    } else {
        sheet.setPreselectedDay(2);
        sheet.setPreselectedHour(3);
        sheet.loadData();
        sheet.setSelectedSubject(subject);
    }
    sheet.setTeacher("Ms. Rossi");
}

const QString kTimetableGone = QStringLiteral("This timetable was deleted on another device. The lesson was not saved.");

QVariantMap row(const QVariantList &rows, int hour)
{
    return rows.at(hour - 1).toMap();
}

} // namespace

class TestSchedulePage : public QObject {
    Q_OBJECT

    FakeAnalyticsClient *m_analytics = nullptr;

private slots:
    void init()
    {
        L10n::instance()->setLanguage(QStringLiteral("en"));
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto analytics = std::make_unique<FakeAnalyticsClient>();
        m_analytics = analytics.get();
        AnalyticsService::instance().setClient(std::move(analytics));
    }

    void firstOpeningOnAnEmptyProfile()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        L10n::instance()->setLanguage(QStringLiteral("it"));
        sql::exec(fixture.db(), QStringLiteral("DELETE FROM subjects"));
        SchedulePageState page;
        QVERIFY(!page.loading());
        QVERIFY(page.hasTimetable());
        QCOMPARE(countRows(fixture.db(), "subjects"), 25);
        QCOMPARE(countRows(fixture.db(), "timetables"), 1);
        QCOMPARE(page.timetable()->title, QString("Orario scolastico"));
        QVERIFY(page.timetable()->active);
        QCOMPARE(m_analytics->events.size(), 1);
        QCOMPARE(m_analytics->events.first().name, QString("timetable_viewed"));
        // Opening it again keeps the one timetable.
        SchedulePageState again;
        QCOMPARE(countRows(fixture.db(), "timetables"), 1);
        QCOMPARE(again.timetableId(), page.timetableId());

        // Monday, day view, long week, whatever today is (a Wednesday, marked with the dot).
        QCOMPARE(page.selectedDay(), 1);
        QVERIFY(!page.weekView());
        const QVariantList days = page.weekDays();
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.at(0).toMap().value("shortName").toString(), QString("LUN"));
        QVERIFY(days.at(2).toMap().value("today").toBool());
        QVERIFY(!days.at(0).toMap().value("today").toBool());

        ScheduleDayViewModel day;
        day.setTimetableId(page.timetableId());
        day.load();
        const QVariantList rows = day.rows();
        QCOMPARE(rows.size(), 8);
        int highlighted = 0;
        for (const QVariant &r : rows)
            highlighted += r.toMap().value("highlighted").toBool() ? 1 : 0;
        QCOMPARE(highlighted, 1);
        QVERIFY(row(rows, 1).value("highlighted").toBool());
        QCOMPARE(row(rows, 3).value("label").toString(), QString::fromUtf8("3°"));
    }

    void failedLoadShowsTheEmptyStateAndRetries()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        sql::exec(fixture.db(), QStringLiteral("ALTER TABLE timetables RENAME TO timetables_away"));
        SchedulePageState page;
        QVERIFY(!page.loading());
        QVERIFY(!page.hasTimetable());
        // No sheet opens without a timetable.
        SheetScript sheets;
        await(page.addLessonFromExternal());
        QVERIFY(sheets.opened.isEmpty());
        sql::exec(fixture.db(), QStringLiteral("ALTER TABLE timetables_away RENAME TO timetables"));
        page.initializeData();
        QVERIFY(page.hasTimetable());
    }

    void toggles()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        SchedulePageState page;
        page.selectDay(6);
        QCOMPARE(page.selectedDay(), 6);
        page.toggleLongWeek();
        QVERIFY(!page.longWeek());
        QCOMPARE(page.selectedDay(), 1);
        QCOMPARE(page.weekDays().size(), 5);
        page.selectDay(7); // not shown in the short week
        QCOMPARE(page.selectedDay(), 1);
        page.toggleLongWeek();
        QCOMPARE(page.selectedDay(), 1);
        page.selectDay(3);
        page.toggleLongWeek();
        QCOMPARE(page.selectedDay(), 3);
        page.toggleWeekView();
        QVERIFY(page.weekView());
    }

    void laterHoursWidenOnlyTheWeekView()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        db().insertOrUpdateTimetableHour(cell(tid, 1, 9));
        db().insertOrUpdateTimetableHour(cell(tid, 6, 2));

        ScheduleWeekViewModel week;
        week.setTimetableId(tid);
        week.load();
        QCOMPARE(week.rowCount(), 9);
        QCOMPARE(week.rows().size(), 9);
        // A hidden Saturday lesson still counts for the rows of the short week.
        db().deleteTimetableHour(1, 9);
        db().insertOrUpdateTimetableHour(cell(tid, 6, 10));
        week.setLongWeek(false);
        week.load();
        QCOMPARE(week.rowCount(), 10);
        QCOMPARE(week.columns().size(), 5);
        QCOMPARE(week.rows().first().toMap().value("cells").toList().size(), 5);
        // An hour from another device far beyond a school day: the grid stops at 24 rows.
        db().insertOrUpdateTimetableHour(cell(tid, 2, 1000000));
        week.load();
        QCOMPARE(week.rowCount(), ScheduleWeekViewModel::kMaxRows);
        QCOMPARE(week.rows().size(), ScheduleWeekViewModel::kMaxRows);

        ScheduleDayViewModel day;
        day.setTimetableId(tid);
        day.setDay(6);
        day.load();
        QCOMPARE(day.rows().size(), 8);
        QVERIFY(row(day.rows(), 2).value("hasLesson").toBool());
    }

    // A reload that finds what is shown already announces nothing (the rows on screen stay, with
    // any finger on them); one that finds a change does; only the first load counts as loading.
    void reloadsAnnounceOnlyChangedRows()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        ScheduleDayViewModel day;
        day.setTimetableId(tid);
        ScheduleWeekViewModel week;
        week.setTimetableId(tid);
        QVERIFY(day.loading() && week.loading());
        QSignalSpy dayChanges(&day, &ScheduleDayViewModel::rowsChanged);
        QSignalSpy weekChanges(&week, &ScheduleWeekViewModel::rowsChanged);
        const auto reloadBoth = [&] {
            day.load();
            week.load();
            QVERIFY(!day.loading() && !week.loading());
        };
        reloadBoth();
        QCOMPARE(dayChanges.count(), 1);
        QCOMPARE(weekChanges.count(), 1);
        reloadBoth();
        QCOMPARE(dayChanges.count(), 1);
        QCOMPARE(weekChanges.count(), 1);
        db().insertOrUpdateTimetableHour(cell(tid, 1, 3));
        reloadBoth();
        QCOMPARE(dayChanges.count(), 2);
        QCOMPARE(weekChanges.count(), 2);
        QVERIFY(row(day.rows(), 3).value("hasLesson").toBool());
        week.setLongWeek(false);
        reloadBoth();
        QCOMPARE(weekChanges.count(), 3);
        QCOMPARE(week.rows().first().toMap().value("cells").toList().size(), 5);
    }

    void lessonTexts()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        const qint64 gone = db().insertSubject({{"subject", "Latin"}, {"color", 0xFF123456}});
        TimetableHour full = cell(tid, 1, 1);
        full.startTime = "08:05";
        full.endTime = "09:00";
        full.classroom = "12B";
        full.teacher = "Ms. Rossi";
        db().insertOrUpdateTimetableHour(full);
        TimetableHour startOnly = cell(tid, 1, 2, std::nullopt);
        startOnly.startTime = "10:00";
        db().insertOrUpdateTimetableHour(startOnly);
        db().deleteSubject(gone);
        db().insertOrUpdateTimetableHour(cell(tid, 1, 4, gone)); // its subject is gone

        ScheduleDayViewModel day;
        day.setTimetableId(tid);
        day.load();
        const QVariantList rows = day.rows();
        const QVariantMap first = row(rows, 1);
        // English writes a narrow no-break space before AM and PM.
        QCOMPARE(first.value("time").toString(), QString::fromUtf8("8:05\u202FAM - 9:00\u202FAM"));
        QCOMPARE(first.value("room").toString(), QString("Room 12B"));
        QCOMPARE(first.value("teacher").toString(), QString("Ms. Rossi"));
        const QVariantMap second = row(rows, 2);
        QCOMPARE(second.value("subject").toString(), QString("No subject"));
        QCOMPARE(second.value("time").toString(), QString());
        QCOMPARE(second.value("color").value<QColor>(), QColor(0xFF9E9E9E));
        QCOMPARE(row(rows, 4).value("subject").toString(), QString("Unknown subject"));
        QCOMPARE(row(rows, 4).value("color").value<QColor>(), QColor(0xFF9E9E9E));
        // Only the first empty row, the third, invites a tap.
        QVERIFY(row(rows, 3).value("highlighted").toBool());
        QVERIFY(!row(rows, 5).value("highlighted").toBool());

        ScheduleWeekViewModel week;
        week.setTimetableId(tid);
        week.load();
        const QVariantList cells = week.rows().at(1).toMap().value("cells").toList(); // hour 2
        QCOMPARE(cells.first().toMap().value("subject").toString(), QString("Unknown subject"));
    }

    void pageOpensTheSheetAndReloadsOnlyAfterASave()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        SchedulePageState page;
        page.selectDay(4);
        // The timetable the first opening made is announced (the page follows it) before the
        // sheets are counted.
        StoreChanges::instance().flush();
        const int base = page.reloadCounter();
        SheetScript sheets;
        sheets.answers << QVariant() << true << true;
        await(page.addLessonFromExternal());
        QCOMPARE(sheets.opened, QStringList{"AddScheduleSlotBottomSheet.qml"});
        QCOMPARE(sheets.properties.at(0).value("preselectedDay").toInt(), 4);
        QVERIFY(!sheets.properties.at(0).contains("preselectedHour"));
        QCOMPARE(page.reloadCounter(), base);

        await(page.addLesson(2, 5));
        QCOMPARE(sheets.properties.at(1).value("preselectedDay").toInt(), 2);
        QCOMPARE(sheets.properties.at(1).value("preselectedHour").toInt(), 5);
        QCOMPARE(page.reloadCounter(), base + 1);

        await(page.editLesson(cell(page.timetableId(), 2, 5)));
        QCOMPARE(sheets.properties.at(2).value("existingHour").toMap().value("hour").toInt(), 5);
        QCOMPARE(page.reloadCounter(), base + 2);

        page.refreshAfterSync();
        QCOMPARE(page.reloadCounter(), base + 3);
    }

    // The timetable is deleted on another device while the page is open (its deletion pulled),
    // and maybe another one made active: the page follows the store and makes no timetable.
    // None left: the empty state, and no lesson sheet opens, from an hour, a lesson or the "+",
    // until its button has made a new timetable. Another one: the page shows it. A tap on what
    // the page showed before the store's notice came opens nothing.
    void aTimetableDeletedElsewhereIsFollowed_data()
    {
        QTest::addColumn<bool>("another");
        QTest::addColumn<bool>("noticeFirst");
        QTest::newRow("none left, its notice before the taps") << false << true;
        QTest::newRow("none left, the taps before its notice") << false << false;
        QTest::newRow("another active, its notice before the taps") << true << true;
        QTest::newRow("another active, the taps before its notice") << true << false;
    }
    void aTimetableDeletedElsewhereIsFollowed()
    {
        QFETCH(bool, another);
        QFETCH(bool, noticeFirst);
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        SchedulePageState page;
        const qint64 first = page.timetableId();
        db().insertOrUpdateTimetableHour(cell(first, 1, 1));
        StoreChanges::instance().flush();

        deleteTimetableAsPulled(fixture.db(), first);
        const qint64 other = another ? makeTimetable() : -1;
        SheetScript sheets;
        if (noticeFirst) {
            StoreChanges::instance().flush();
            QCOMPARE(page.timetableId(), other);
        } else {
            await(page.addLesson(2, 3));
            await(page.editLesson(cell(first, 1, 1)));
            QCOMPARE(sheets.opened, QStringList());
        }
        StoreChanges::instance().flush();
        QVERIFY(!page.loading());
        QCOMPARE(page.hasTimetable(), another);
        QCOMPARE(page.timetableId(), other);
        QCOMPARE(countRows(fixture.db(), "timetables"), another ? 1 : 0);
        await(page.addLessonFromExternal());
        if (!another) {
            QCOMPARE(sheets.opened, QStringList());
            page.initializeData();
            QVERIFY(page.hasTimetable());
            QVERIFY(page.timetableId() != first);
            QCOMPARE(countRows(fixture.db(), "timetables"), 1);
            await(page.addLesson(2, 3));
        }
        QCOMPARE(sheets.opened, QStringList{"AddScheduleSlotBottomSheet.qml"});
        QCOMPARE(sheets.properties.first().value("timetableId").toString(), page.timetableIdText());
    }

    void startTimeSetsTheEndOneHourLater()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 17)));
        AddScheduleSlotSheetState sheet;
        SheetScript pickers;
        pickers.answers << QString("15:00") << QString("23:30") << QVariant() << QString("08:05");
        await(sheet.selectTime(false));
        QCOMPARE(sheet.endTime(), std::optional<QString>("15:00"));
        // The picker opens on the time of day, not on the field's value.
        QCOMPARE(pickers.properties.first().value("initial").toString(), QString("10:17"));
        await(sheet.selectTime(true));
        QCOMPARE(sheet.startTime(), std::optional<QString>("23:30"));
        QCOMPARE(sheet.endTime(), std::optional<QString>("00:30"));
        QCOMPARE(sheet.startText(), QString::fromUtf8("11:30\u202FPM"));
        QCOMPARE(sheet.endText(), QString::fromUtf8("12:30\u202FAM"));
        // A dismissed picker changes nothing; an end before the start is kept as chosen.
        await(sheet.selectTime(true));
        QCOMPARE(sheet.startTime(), std::optional<QString>("23:30"));
        await(sheet.selectTime(false));
        QCOMPARE(sheet.endTime(), std::optional<QString>("08:05"));
    }

    void newLessonIsValidatedTrimmedAndStored()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        AddScheduleSlotSheetState sheet;
        sheet.setTimetableId(tid);
        sheet.setPreselectedDay(3);
        sheet.loadData();
        QSignalSpy done(&sheet, &AddScheduleSlotSheetState::done);
        QVERIFY(!await(sheet.saveLesson()));
        QCOMPARE(sheet.dayError(), QString());
        QCOMPARE(sheet.hourError(), QString("Select an hour"));
        QCOMPARE(sheet.subjectError(), QString("Select a subject"));
        QCOMPARE(countRows(fixture.db(), "timetable_hours"), 0);

        sheet.chooseHour(1); // hour 2
        sheet.chooseSubject(0);
        sheet.setTeacher("   ");
        sheet.setClassroom("  Lab 3 ");
        sheet.applyStartTime(QTime(23, 30));
        sheet.setPractice(true);
        QVERIFY(await(sheet.saveLesson()));
        QCOMPARE(done.size(), 1);
        const auto stored = db().getTimetableHoursByDay(tid, 3);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().hour, 2);
        QCOMPARE(stored.first().subjectId, sheet.selectedSubject());
        QCOMPARE(stored.first().teacher, std::nullopt);
        QCOMPARE(stored.first().classroom, std::optional<QString>("Lab 3"));
        QCOMPARE(stored.first().startTime, std::optional<QString>("23:30"));
        QCOMPARE(stored.first().endTime, std::optional<QString>("00:30"));
        QVERIFY(stored.first().practice);
        QCOMPARE(AppReviewService::instance().getInsertedLessonsCount(), 1);

        // Saving onto the same day and hour replaces that lesson; an edit raises no counter.
        AddScheduleSlotSheetState edit;
        edit.setTimetableId(tid);
        edit.setExistingCell(stored.first());
        edit.loadData();
        edit.setTeacher(" Mr. Bianchi ");
        QVERIFY(await(edit.saveLesson()));
        QCOMPARE(db().getTimetableHoursByDay(tid, 3).size(), 1);
        QCOMPARE(db().getTimetableHoursByDay(tid, 3).first().teacher, std::optional<QString>("Mr. Bianchi"));
        QCOMPARE(AppReviewService::instance().getInsertedLessonsCount(), 1);
    }

    void unusualCellsSurviveAnEdit()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        TimetableHour late = cell(tid, 5, 9, 4242); // hour past the list, subject not stored
        db().insertOrUpdateTimetableHour(late);
        // The lesson arrives as the row QML hands over: whole numbers as doubles.
        QVariantMap fromQml = late.toMap();
        for (const char *key : {"timetableId", "day", "hour", "subjectId", "practice"})
            fromQml.insert(key, fromQml.value(key).toDouble());
        AddScheduleSlotSheetState sheet;
        sheet.setTimetableId(tid);
        sheet.setExistingHour(fromQml);
        sheet.loadData();
        QVERIFY(sheet.editing());
        QCOMPARE(sheet.hourOptions().size(), 9);
        QCOMPARE(sheet.hourIndex(), 8);
        QCOMPARE(sheet.subjectOptions().at(sheet.subjectIndex()).toMap().value("text").toString(), QString("Unknown subject"));
        // Day and hour are fixed while editing.
        sheet.chooseHour(0);
        sheet.chooseDay(0);
        sheet.setClassroom("B2");
        QVERIFY(await(sheet.saveLesson()));
        const auto stored = db().getTimetableHoursByDay(tid, 5);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().hour, 9);
        QCOMPARE(stored.first().subjectId, std::optional<qint64>(4242));
        QCOMPARE(stored.first().classroom, std::optional<QString>("B2"));

        // An unreadable row leaves a new lesson instead of ending the app.
        AddScheduleSlotSheetState broken;
        broken.setExistingHour({{"day", "Monday"}});
        QVERIFY(!broken.editing());
    }

    // The chosen subject is deleted on another device while the sheet is open on a new lesson or
    // an edited one: its deletion comes down (the edited lesson goes with it), and the save
    // stores no lesson under it (the sync would drop it after the student saw it saved) but keeps
    // the form open asking for a subject, whether the store's notice has reached the sheet before
    // the tap or not. An edited lesson's "Unknown subject" entry, kept for a subject that has not
    // arrived, does not stand in for one that was listed and went.
    void aSubjectDeletedWhileOpenIsNotSavedUnder_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("noticeFirst");
        QTest::newRow("new lesson, its notice before the tap") << false << true;
        QTest::newRow("new lesson, the tap before its notice") << false << false;
        QTest::newRow("edited lesson, its notice before the tap") << true << true;
        QTest::newRow("edited lesson, the tap before its notice") << true << false;
    }
    void aSubjectDeletedWhileOpenIsNotSavedUnder()
    {
        QFETCH(bool, editing);
        QFETCH(bool, noticeFirst);
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        const qint64 latin = db().insertSubject({{"subject", "Latin"}, {"color", 0xFF123456}});
        AddScheduleSlotSheetState sheet;
        openOnLessonOf(sheet, tid, latin, editing);
        QCOMPARE(sheet.subjectOptions().at(sheet.subjectIndex()).toMap().value("text").toString(), QString("Latin"));

        const QString latinRemoteId
            = sql::scalar(fixture.db(), "SELECT COALESCE(remoteId, id) FROM subjects WHERE id = ?", {latin})->toString();
        db().deleteSubjectFromRemote(latinRemoteId);
        sql::exec(fixture.db(), "DELETE FROM timetable_hours WHERE subjectId = ?", {latin});
        QCOMPARE(countRows(fixture.db(), QString("subjects WHERE id = %1").arg(latin)), 0);
        if (noticeFirst) {
            StoreChanges::instance().flush();
            QCOMPARE(sheet.subjectIndex(), -1);
            for (const QVariant &option : sheet.subjectOptions())
                QVERIFY(option.toMap().value("value") != QVariant(QString::number(latin)));
        }

        const qsizetype outboxBefore = outboxRows(fixture.db()).size();
        QSignalSpy done(&sheet, &AddScheduleSlotSheetState::done);
        QVERIFY(!await(sheet.saveLesson()));
        QCOMPARE(sheet.subjectError(), QString("Select a subject"));
        QCOMPARE(done.size(), 0);
        QVERIFY(!sheet.saving());
        QCOMPARE(countRows(fixture.db(), "timetable_hours"), 0);
        QCOMPARE(outboxRows(fixture.db()).size(), outboxBefore);

        // Another subject chosen: the lesson goes under it, with what the student typed (an edited
        // one went with its subject, so it is saved as new).
        sheet.chooseSubject(0);
        DialogScript dialogs;
        dialogs.answers << true;
        QVERIFY(await(sheet.saveLesson()));
        QCOMPARE(dialogs.kinds.size(), editing ? 1 : 0);
        QCOMPARE(done.size(), 1);
        const auto stored = db().getTimetableHoursByDay(tid, 2);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().hour, 3);
        QVERIFY(stored.first().subjectId && *stored.first().subjectId != latin);
        QCOMPARE(stored.first().teacher, std::optional<QString>("Ms. Rossi"));
    }

    // The timetable is deleted on another device while the sheet is open on a new lesson or an
    // edited one (its lessons go with it): Save stores nothing, asks nothing and keeps the sheet
    // open saying why, whether the store's notice has reached the sheet before the tap or not.
    void aTimetableDeletedWhileOpenTakesNoLesson_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("noticeFirst");
        QTest::newRow("new lesson, its notice before the tap") << false << true;
        QTest::newRow("new lesson, the tap before its notice") << false << false;
        QTest::newRow("edited lesson, its notice before the tap") << true << true;
        QTest::newRow("edited lesson, the tap before its notice") << true << false;
    }
    void aTimetableDeletedWhileOpenTakesNoLesson()
    {
        QFETCH(bool, editing);
        QFETCH(bool, noticeFirst);
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        const qint64 latin = db().insertSubject({{"subject", "Latin"}, {"color", 0xFF123456}});
        AddScheduleSlotSheetState sheet;
        openOnLessonOf(sheet, tid, latin, editing);
        StoreChanges::instance().flush();
        QCOMPARE(sheet.timetableError(), QString());

        deleteTimetableAsPulled(fixture.db(), tid);
        if (noticeFirst) {
            StoreChanges::instance().flush();
            QCOMPARE(sheet.timetableError(), kTimetableGone);
        }
        const qsizetype outboxBefore = outboxRows(fixture.db()).size();
        QSignalSpy done(&sheet, &AddScheduleSlotSheetState::done);
        DialogScript dialogs;
        dialogs.answers << true;
        QVERIFY(!await(sheet.saveLesson()));
        QCOMPARE(sheet.timetableError(), kTimetableGone);
        QCOMPARE(sheet.subjectError(), QString());
        QCOMPARE(dialogs.kinds, QStringList());
        QCOMPARE(done.size(), 0);
        QVERIFY(!sheet.saving());
        QCOMPARE(countRows(fixture.db(), "timetable_hours"), 0);
        QCOMPARE(outboxRows(fixture.db()).size(), outboxBefore);
    }

    // The edited lesson is deleted on another device while the sheet is open: Save asks whether
    // to keep the changes as a new lesson. Saved as new, the lesson is stored with the sheet's
    // fields and goes up whole, as a new one; cancelled or dismissed, nothing is written and the
    // sheet stays open on the lesson. A timetable deleted while the question is open takes the
    // answer's lesson too.
    void anEditedLessonDeletedElsewhereAsksToSaveItAsNew_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("timetableGoesMeanwhile");
        QTest::newRow("save as new") << QVariant(true) << false;
        QTest::newRow("cancel") << QVariant(false) << false;
        QTest::newRow("dismissed") << QVariant() << false;
        QTest::newRow("save as new, the timetable deleted during the question") << QVariant(true) << true;
    }
    void anEditedLessonDeletedElsewhereAsksToSaveItAsNew()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, timetableGoesMeanwhile);
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        const qint64 latin = db().insertSubject({{"subject", "Latin"}, {"color", 0xFF123456}});
        TimetableHour lesson = cell(tid, 2, 3, latin);
        lesson.teacher = "Ms. Rossi";
        lesson.classroom = "A1";
        db().insertOrUpdateTimetableHour(lesson);
        AddScheduleSlotSheetState sheet;
        sheet.setTimetableId(tid);
        sheet.setExistingCell(lesson);
        sheet.loadData();
        sheet.setClassroom("B2");

        // The lesson's deletion pulled from the cloud, as the sync applies it: no outbox row.
        sql::exec(fixture.db(), "DELETE FROM timetable_hours WHERE timetableId = ? AND day = 2 AND hour = 3", {tid});
        const qsizetype outboxBefore = outboxRows(fixture.db()).size();
        QSignalSpy done(&sheet, &AddScheduleSlotSheetState::done);
        DialogScript dialogs;
        dialogs.answers << answer;
        if (timetableGoesMeanwhile)
            connect(ModalHost::instance(), &ModalHost::requested, &dialogs, [&] { deleteTimetableAsPulled(fixture.db(), tid); });
        const bool stored = answer == QVariant(true) && !timetableGoesMeanwhile;
        QCOMPARE(await(sheet.saveLesson()), stored);
        QCOMPARE(dialogs.kinds, QStringList{"confirm"});
        QCOMPARE(done.size(), stored ? 1 : 0);
        QCOMPARE(sheet.timetableError(), timetableGoesMeanwhile ? kTimetableGone : QString());
        const auto outbox = outboxRows(fixture.db());
        if (!stored) {
            QVERIFY(!sheet.saving());
            QCOMPARE(countRows(fixture.db(), "timetable_hours"), 0);
            QCOMPARE(outbox.size(), outboxBefore);
            if (!timetableGoesMeanwhile) {
                QVERIFY(sheet.editing());
                QCOMPARE(sheet.classroom(), QString("B2"));
            }
            return;
        }
        const auto kept = db().getTimetableHoursByDay(tid, 2);
        QCOMPARE(kept.size(), 1);
        TimetableHour expected = lesson;
        expected.classroom = "B2";
        QCOMPARE(kept.first(), expected);
        QCOMPARE(outbox.size(), outboxBefore + 1);
        QCOMPARE(outbox.last().action, QString("upsert"));
        QCOMPARE(outbox.last().payload.value("teacher").toString(), QString("Ms. Rossi"));
        QCOMPARE(outbox.last().payload.value("classroom").toString(), QString("B2"));
    }

    void deleteAsksAndLeavesAnOutboxDelete()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        const qint64 tid = makeTimetable();
        const TimetableHour lesson = cell(tid, 2, 3);
        db().insertOrUpdateTimetableHour(lesson);
        AddScheduleSlotSheetState sheet;
        sheet.setTimetableId(tid);
        sheet.setExistingCell(lesson);
        sheet.loadData();
        QSignalSpy done(&sheet, &AddScheduleSlotSheetState::done);
        DialogScript dialogs;
        dialogs.answers << false << true;
        QVERIFY(!await(sheet.removeLesson()));
        QCOMPARE(countRows(fixture.db(), "timetable_hours"), 1);
        QCOMPARE(done.size(), 0);
        QVERIFY(!sheet.saving());
        QVERIFY(await(sheet.removeLesson()));
        QCOMPARE(done.size(), 1);
        QCOMPARE(countRows(fixture.db(), "timetable_hours"), 0);
        const auto outbox = outboxRows(fixture.db());
        QCOMPARE(outbox.last().action, QString("delete"));
    }
};

QTEST_GUILESS_MAIN(TestSchedulePage)
#include "tst_schedule_page.moc"
