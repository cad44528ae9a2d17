// The week strip's and the month grid's layouts: which dates, how many rows, the marks and dots.
// Runs in Europe/Rome, where clocks go back on 2025-10-26 and forward on 2025-03-30.
#include "components/diary/diary_calendar.h"

#include <QTest>

namespace {

// Builds an event at 09:00 on the given day. The time is the same for every event made here, so
// tests that depend on order or on a late hour must set a reminder or change the date themselves.
EventDiary eventOn(const QDate &day, const QString &category, bool done = false, const QString &subject = {},
    std::optional<QTime> reminder = std::nullopt)
{
    EventDiary e;
    e.category = category;
    e.date = QDateTime(day, QTime(9, 0));
    e.done = done;
    // Tests for null, not for empty: a left-out argument leaves subjectId unset, while a blank
    // subject such as "  " is stored. The grey dot in stripMarksAndDots depends on that.
    if (!subject.isNull())
        e.subjectId = subject;
    // The reminder is a local time on the event's own day, stored as an instant in milliseconds.
    if (reminder)
        e.localNotification = CloudTimestamp::fromMillisecondsSinceEpoch(QDateTime(day, *reminder).toMSecsSinceEpoch());
    return e;
}

// Counts in calendar days, not in steps of 24 hours, so the expected lists stay right across a
// clock change.
QList<QDate> consecutive(const QDate &first, int count)
{
    QList<QDate> out;
    for (int i = 0; i < count; ++i)
        out << first.addDays(i);
    return out;
}

} // namespace

// Checks the week strip and the month grid as pure calculations that return dates, cells, sizes
// and colours, with no view involved. Events reach both layouts already grouped by day, and today
// is passed in as an argument, so results do not depend on when the test runs. Date lists are
// compared with ones built by consecutive, and the events come from eventOn. The dates are picked
// around clock changes, year ends and months whose row count differs.
class TestDiaryCalendar : public QObject {
    Q_OBJECT

private slots:
    void weekAcrossDaylightSavingChanges_data()
    {
        QTest::addColumn<QDate>("selected");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QDate>("monday");
        // Clocks go back on Sunday 26 October 2025.
        QTest::newRow("autumn change, its own Sunday") << QDate(2025, 10, 26) << 0 << QDate(2025, 10, 20);
        // The Sunday closes the week of the 20th, so the next week starts on the very next day.
        QTest::newRow("autumn change, next week") << QDate(2025, 10, 26) << 1 << QDate(2025, 10, 27);
        QTest::newRow("autumn change, week before") << QDate(2025, 10, 26) << -1 << QDate(2025, 10, 13);
        // Clocks go forward on Sunday 30 March 2025.
        QTest::newRow("spring change") << QDate(2025, 3, 30) << 0 << QDate(2025, 3, 24);
        // The selected day is a Thursday. Its week starts on the 24th, and one week on is the
        // 31st, past the change.
        QTest::newRow("spring change, next week") << QDate(2025, 3, 27) << 1 << QDate(2025, 3, 31);
        QTest::newRow("Monday itself") << QDate(2025, 10, 27) << 0 << QDate(2025, 10, 27);
        // The week runs from 29 December to 4 January, so it must not stop at the end of the year.
        QTest::newRow("over the year end") << QDate(2025, 12, 31) << 0 << QDate(2025, 12, 29);
    }

    void weekAcrossDaylightSavingChanges()
    {
        QFETCH(QDate, selected);
        QFETCH(int, offset);
        QFETCH(QDate, monday);
        const QList<QDate> days = WeekStripLayout::weekDays(selected, offset);
        QCOMPARE(days, consecutive(monday, 7));
        // Checks the table as well: a wrong date in the monday column would otherwise only show up
        // as a differing list.
        QCOMPARE(days.first().dayOfWeek(), 1);
    }

    void stripShowsTheNamedWeek()
    {
        // The strip for Sunday 26 October 2025 runs Mon 20 .. Sun 26; the next page 27 Oct .. 2 Nov.
        QCOMPARE(WeekStripLayout::weekDays(QDate(2025, 10, 26)).first(), QDate(2025, 10, 20));
        QCOMPARE(WeekStripLayout::weekDays(QDate(2025, 10, 26)).last(), QDate(2025, 10, 26));
        QCOMPARE(WeekStripLayout::weekDays(QDate(2025, 10, 26), 1).last(), QDate(2025, 11, 2));
    }

    void allDoneRing_data()
    {
        QTest::addColumn<QList<EventDiary>>("events");
        QTest::addColumn<bool>("allDone");
        const QDate d(2025, 10, 22);
        // A plain "all of them are done" holds for an empty list, so a day without events needs
        // its own answer.
        QTest::newRow("no events") << QList<EventDiary>{} << false;
        // A test is not something to complete, so even one marked done leaves the day with nothing
        // that counts.
        QTest::newRow("only a test") << QList<EventDiary>{eventOn(d, "test", true)} << false;
        QTest::newRow("done homework, open reminder")
            << QList<EventDiary>{eventOn(d, "homework", true), eventOn(d, "reminder")} << false;
        QTest::newRow("all done") << QList<EventDiary>{eventOn(d, "homework", true), eventOn(d, "reminder", true)} << true;
        // The open test is ignored, and the finished study plan alone decides.
        QTest::newRow("all done and an open test")
            << QList<EventDiary>{eventOn(d, "study_plan", true), eventOn(d, "test")} << true;
    }

    void allDoneRing()
    {
        QFETCH(QList<EventDiary>, events);
        QFETCH(bool, allDone);
        QCOMPARE(WeekStripLayout::allCompletableDone(events), allDone);
    }

    void stripMarksAndDots()
    {
        // The 22nd is a Wednesday and the 21st a Tuesday, which is why the cells are read at index
        // 2 and 1 below.
        const QDate selected(2025, 10, 22), today(2025, 10, 21);
        const SubjectColors colors{{"40", 0xFF123456}};
        EventsByDay events;
        // The order matters: dots are taken from the front of the list, so the first three events
        // cover the three colour cases and the last two must be cut off.
        events[selected] = {eventOn(selected, "homework", true, "40"), eventOn(selected, "reminder", false, "  "),
            eventOn(selected, "test", false, "math"), eventOn(selected, "homework"), eventOn(selected, "homework")};
        events[today] = {eventOn(today, "homework", true)};
        const QList<WeekStripLayout::Cell> cells = WeekStripLayout::cells(selected, 0, today, events, colors);
        QCOMPARE(cells.size(), 7);

        const WeekStripLayout::Cell &sel = cells.at(2);
        QVERIFY(sel.selected);
        // Five events give three dots: the user's colour, grey for a blank subject (a ring: open
        // reminder), the built-in colour of a catalog subject (a test is never a ring).
        QCOMPARE(sel.dots.size(), 3);
        QCOMPARE(sel.dots.at(0), (CalendarDot{QColor(0xFF123456), false}));
        QCOMPARE(sel.dots.at(1), (CalendarDot{QColor(0xFF9E9E9E), true}));
        // Only a difference from grey is asked for, so the built-in colour can change without
        // breaking this test.
        QVERIFY(sel.dots.at(2).color != QColor(0xFF9E9E9E));
        QVERIFY(!sel.dots.at(2).ring);
        QCOMPARE(sel.borderColor, QColor(0xFF2196F3));

        // Today, all done and not selected: the green ring with today's fill and blue number.
        const WeekStripLayout::Cell &tod = cells.at(1);
        QVERIFY(tod.today && tod.allDone && !tod.selected);
        QCOMPARE(tod.borderColor, QColor(0xFF66BB6A));
        QCOMPARE(tod.numberColor, QColor(0xFF2196F3));
        // The tolerance leaves room for alpha kept in eight bits: 0.06 * 255 is 15.3, stored as
        // 15, which reads back as about 0.0588.
        QVERIFY(qAbs(tod.fillColor.alphaF() - 0.06) < 0.002);
        QVERIFY(cells.at(0).dots.isEmpty());

        // Another week: today's mark where it falls, no selection.
        for (const auto &cell : WeekStripLayout::cells(selected, 1, today, events, colors))
            QVERIFY(!cell.selected && !cell.today && cell.dots.isEmpty());
    }

    void stripSizesAreClamped()
    {
        // 200 / 7 leaves less than 29 for a column, so the lower limit of 34 applies. The 2000
        // below meets the upper limit of 48.
        QCOMPARE(WeekStripLayout::cellSize(200), 34.0);
        // A column of 46 gives a cell of 40, a value between the limits that shows the cell is
        // narrower than its column.
        QCOMPARE(WeekStripLayout::cellSize(7 * 46), 40.0);
        QCOMPARE(WeekStripLayout::cellSize(2000), 48.0);
        // 34 * 0.42 is 14.28. The same factor would give 20.16 for a cell of 48, so the size there
        // stops at 20.
        QCOMPARE(WeekStripLayout::dayNumberSize(34), 14.28);
        QCOMPARE(WeekStripLayout::dayNumberSize(48), 20.0);
        QCOMPARE(WeekStripLayout::weekdayLabelSize(34), 10.0);
    }

    void monthRows_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QDate>("first");
        // 28 days from a Monday fill exactly four rows. The 14th is passed to show that any day
        // can name the month.
        QTest::newRow("February 2027 starts on a Monday") << QDate(2027, 2, 14) << 4 << QDate(2027, 2, 1);
        // Six November days come before the 1st, and 6 + 31 = 37 cells need six rows.
        QTest::newRow("December 2024 starts on a Sunday") << QDate(2024, 12, 1) << 6 << QDate(2024, 11, 25);
        QTest::newRow("October 2025, autumn change") << QDate(2025, 10, 1) << 5 << QDate(2025, 9, 29);
        // The 1st is a Saturday, so 5 + 31 = 36 cells need a sixth row for just one day.
        QTest::newRow("March 2025, spring change") << QDate(2025, 3, 31) << 6 << QDate(2025, 2, 24);
        QTest::newRow("leap February 2024") << QDate(2024, 2, 29) << 5 << QDate(2024, 1, 29);
    }

    void monthRows()
    {
        QFETCH(QDate, month);
        QFETCH(int, rows);
        QFETCH(QDate, first);
        QCOMPARE(MonthCalendarGrid::rowCount(month), rows);
        const QList<QDate> days = MonthCalendarGrid::daysInMonth(month);
        // The grid holds whole weeks only, and its length must agree with rowCount.
        QCOMPARE(days, consecutive(first, rows * 7));
        // No week after the week of the last day.
        const QDate last(month.year(), month.month(), month.daysInMonth());
        // The grid must reach the last day of the month, yet one row fewer must not.
        QVERIFY(days.last() >= last && days.last().addDays(-7) < last);
    }

    void monthCells()
    {
        const QDate month(2025, 10, 1), selected(2025, 10, 31), today(2025, 10, 26);
        EventsByDay events;
        // Four events, one more than the number of dots a cell shows.
        events[selected] = {eventOn(selected, "homework"), eventOn(selected, "test"), eventOn(selected, "reminder"),
            eventOn(selected, "study_plan")};
        const auto cells = MonthCalendarGrid::cells(month, selected, today, events, {});
        QCOMPARE(cells.first().date, QDate(2025, 9, 29));
        QVERIFY(!cells.first().inMonth);
        int selectedCount = 0;
        for (const auto &cell : cells) {
            if (cell.selected) {
                ++selectedCount;
                QCOMPARE(cell.dots.size(), 3);
            }
            // Compared for every cell, so a missing mark fails as well as a mark on the wrong day.
            QCOMPARE(cell.today, cell.date == today);
        }
        // Without this count the dot check above would pass unnoticed if no cell were selected.
        QCOMPARE(selectedCount, 1);
    }

    void normalizeDate()
    {
        const QDateTime late(QDate(2025, 10, 26), QTime(23, 59, 59, 999));
        // With clocks going back, this day lasts 25 hours, so midnight has to come from the date
        // and not from subtracting hours.
        QCOMPARE(MonthCalendarGrid::normalizeDate(late), QDateTime(QDate(2025, 10, 26), QTime(0, 0)));
        // Events late on the last day of the month stay in that month's day.
        const EventDiary lastDay = eventOn(QDate(2025, 10, 31), "homework");
        EventDiary late31 = lastDay;
        late31.date = QDateTime(QDate(2025, 10, 31), QTime(23, 30));
        QCOMPARE(diary_calendar::groupByDay({late31}).keys(), QList<QDate>{QDate(2025, 10, 31)});
    }

    void dayListOrderedByReminder()
    {
        const QDate d(2025, 10, 22);
        // All three events share the same date and time, so only the reminder can set their order.
        EventDiary evening = eventOn(d, "homework", false, {}, QTime(18, 0));
        EventDiary none = eventOn(d, "test");
        EventDiary morning = eventOn(d, "reminder", false, {}, QTime(8, 0));
        // The notes serve as labels for reading the resulting order.
        evening.notes = "18:00";
        none.notes = "none";
        morning.notes = "08:00";
        QStringList order;
        // The input order differs from the expected one, and the event without a reminder has to
        // move from the middle to the end.
        for (const EventDiary &e : MonthCalendarGrid::sortedByReminder({evening, none, morning}))
            order << e.notes;
        QCOMPARE(order, (QStringList{"08:00", "18:00", "none"}));
    }
};

QTEST_APPLESS_MAIN(TestDiaryCalendar)
#include "tst_diary_calendar.moc"
