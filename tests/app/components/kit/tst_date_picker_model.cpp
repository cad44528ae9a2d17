/*
 * Checks the date picker's model: the grid of 42 days, the range that limits what can be picked,
 * browsing by month, and titles in several languages. The model keeps the requested day and the
 * bounds, and shows a selection clamped to them, so bounds may change before or after the day is
 * set. A fixed clock supplies today's date, and the diary's own grid serves as the reference for
 * where weeks start.
 */
#include "components/diary/diary_calendar.h"
#include "components/kit/date_picker_model.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"

#include <QSignalSpy>
#include <QTest>

using quillora::platform::Clock;
using quillora::platform::DeviceEnvironment;
using quillora::platform::FakeDeviceEnvironment;
using quillora::platform::FakeClock;

namespace {
// Cells of the month on show that the user can pick.
QList<int> pickableDays(const DatePickerModel &model)
{
    QList<int> days;
    for (int i = 0; i < DatePickerModel::kCells; ++i) {
        const QModelIndex index = model.index(i);
        // Both roles are needed. The grid also shows days of the neighbouring months, which can
        // lie in the range and still not be pickable.
        if (model.data(index, DatePickerModel::InMonthRole).toBool() && model.data(index, DatePickerModel::InRangeRole).toBool())
            days << model.data(index, DatePickerModel::DayRole).toInt();
    }
    return days;
}

// Finds the cell by its date, so tests need not know where the month starts in the grid. Gives -1
// when the date is not shown.
int cellOf(const DatePickerModel &model, const QDate &date)
{
    for (int i = 0; i < DatePickerModel::kCells; ++i)
        if (model.cellDate(i) == date)
            return i;
    return -1;
}
} // namespace

class TestDatePickerModel : public QObject {
    Q_OBJECT

private slots:
    // Today is 15 March 2024 in each test, whatever the machine's date is. Clock is shared state,
    // so `cleanup` removes the fake again.
    void init() { Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(2024, 3, 15), QTime(10, 0)))); }
    void cleanup() { Clock::setInstance(nullptr); }

    void gridStartsOnTheChosenWeekday_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        // Weekdays are numbered as in Qt, from 1 for Monday to 7 for Sunday.
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<QDate>("start");
        QTest::newRow("month starting on the first weekday") << 2024 << 1 << 1 << QDate(2024, 1, 1); // a Monday
        // 1 September 2024 is a Sunday, the last column of a week from Monday, so six days of
        // August come first.
        QTest::newRow("month starting on Sunday") << 2024 << 9 << 1 << QDate(2024, 8, 26);
        QTest::newRow("leap February, Thursday") << 2024 << 2 << 1 << QDate(2024, 1, 29);
        QTest::newRow("weeks from Sunday") << 2024 << 9 << 7 << QDate(2024, 9, 1);
        // 1 May 2024 is a Wednesday, four days after the Saturday that opens its week.
        QTest::newRow("weeks from Saturday") << 2024 << 5 << 6 << QDate(2024, 4, 27);
        QTest::newRow("across the year") << 2025 << 1 << 1 << QDate(2024, 12, 30);
    }

    void gridStartsOnTheChosenWeekday()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, firstDay);
        QFETCH(QDate, start);
        const QDate first = DatePickerModel::gridStart(year, month, firstDay);
        QCOMPARE(first, start);
        QCOMPARE(first.dayOfWeek(), firstDay);
        // Six weeks always hold the whole month.
        const QDate last = first.addDays(DatePickerModel::kCells - 1);
        // addMonths(1).addDays(-1) is the month's last day. At worst 6 leading days and 31 days of
        // the month fill 37 of the 42 cells.
        QVERIFY(last >= QDate(year, month, 1).addMonths(1).addDays(-1));
    }

    void gridFollowsTheFirstWeekday()
    {
        DatePickerModel model;
        model.setSelectedDate(QDate(2024, 9, 10));
        model.setFirstDayOfWeek(Qt::Monday);
        QCOMPARE(model.weekdays(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(model.cellDate(0), QDate(2024, 8, 26));
        // Changing the first weekday must lay out the month again without a new selection: the
        // first cell moves from 26 August to 1 September.
        model.setFirstDayOfWeek(Qt::Sunday);
        QCOMPARE(model.weekdays(), (QList<int>{7, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(model.cellDate(0), QDate(2024, 9, 1));
        QCOMPARE(model.rowCount(), 42);
        // September has 30 days; the other 12 cells belong to neighbouring months and are left
        // out.
        QCOMPARE(pickableDays(model).size(), 30);
    }

    // The picker's weeks start where the diary's do, in every language and on every device: a day
    // stands in the same column of the picker as in the diary's month grid, and every day under
    // its own weekday's header.
    void weeksStartAsInTheDiary_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("device");
        QTest::newRow("en on a US device") << "en" << "en_US";
        QTest::newRow("en on a British device") << "en" << "en_GB";
        QTest::newRow("it") << "it" << "it_IT";
        QTest::newRow("ja") << "ja" << "ja_JP";
        QTest::newRow("ar in Egypt") << "ar" << "ar_EG";
        QTest::newRow("no country on the device") << "de" << "C";
    }

    void weeksStartAsInTheDiary()
    {
        QFETCH(QString, language);
        QFETCH(QString, device);
        // The fake device is in place while the model takes its language and day, so a dependence
        // on the device's region would show. It is removed before the first comparison, because a
        // failing QCOMPARE returns at once and would leave it installed for later tests.
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>(device, QStringLiteral("Europe/Rome")));
        DatePickerModel model;
        model.setLocaleTag(language);
        model.setSelectedDate(QDate(2026, 12, 14));
        DeviceEnvironment::setInstance(nullptr);
        // Monday is expected in all rows, including en_US, where calendars commonly start on
        // Sunday.
        QCOMPARE(model.firstDayOfWeek(), int(Qt::Monday));
        const QList<int> columns = model.weekdays();
        QCOMPARE(columns, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
        // December 2026 as the diary's month grid lays it out: the same first day, row by row.
        const QList<QDate> diary = MonthCalendarGrid::daysInMonth(QDate(2026, 12, 1));
        QCOMPARE(model.cellDate(0), diary.first());
        // The grid starts on 30 November, so cell 14, the start of the third row, is Monday 14
        // December, which is its own week start.
        QCOMPARE(diary_calendar::weekStart(QDate(2026, 12, 14)), model.cellDate(14));
        for (const QDate &day : {QDate(2026, 12, 1), QDate(2026, 12, 14), QDate(2026, 12, 18), QDate(2026, 12, 31)}) {
            // The remainder by 7 is the column. Friday 18 December is in cell 18, and 18 % 7 = 4
            // is where weekday 5 stands in the header.
            QCOMPARE(cellOf(model, day) % 7, columns.indexOf(day.dayOfWeek()));
            QCOMPARE(cellOf(model, day), int(diary.indexOf(day)));
        }
    }

    void selectionIsClamped_data()
    {
        QTest::addColumn<QDate>("minimum");
        QTest::addColumn<QDate>("maximum");
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<QDate>("selected");
        // The minimum the model reports, which differs from the one set when that is missing or
        // lies after the maximum.
        QTest::addColumn<QDate>("effectiveMinimum");
        const QDate jan1(2020, 1, 1), jan2030(2030, 1, 1);
        QTest::newRow("inside") << jan1 << jan2030 << QDate(2024, 5, 6) << QDate(2024, 5, 6) << jan1;
        QTest::newRow("before the minimum") << jan1 << jan2030 << QDate(2019, 12, 31) << jan1 << jan1;
        QTest::newRow("after the maximum") << jan1 << jan2030 << QDate(2031, 6, 1) << jan2030 << jan1;
        QTest::newRow("the last day itself") << jan1 << jan2030 << jan2030 << jan2030 << jan1;
        // An invalid date stands for no choice, and the fixed clock makes today 15 March 2024.
        QTest::newRow("no initial means today") << jan1 << jan2030 << QDate() << QDate(2024, 3, 15) << jan1;
        // Today is clamped like a given day: 15 March comes before the minimum, so 1 June is
        // selected.
        QTest::newRow("today outside the range") << QDate(2024, 6, 1) << jan2030 << QDate() << QDate(2024, 6, 1) << QDate(2024, 6, 1);
        // The maximum wins: the minimum is pulled down to it, which leaves 1 January 2024 as the
        // one day in the range.
        QTest::newRow("minimum after maximum") << QDate(2025, 1, 1) << QDate(2024, 1, 1) << QDate(2024, 6, 1)
                                               << QDate(2024, 1, 1) << QDate(2024, 1, 1);
        // Without bounds the range starts on 1 January 1900, so a day in 1850 is moved there.
        QTest::newRow("no bounds") << QDate() << QDate() << QDate(1850, 1, 1) << QDate(1900, 1, 1) << QDate(1900, 1, 1);
    }

    void selectionIsClamped()
    {
        QFETCH(QDate, minimum);
        QFETCH(QDate, maximum);
        QFETCH(QDate, initial);
        QFETCH(QDate, selected);
        QFETCH(QDate, effectiveMinimum);
        // The outcome must not depend on the order in which QML sets the properties.
        DatePickerModel rangeFirst;
        rangeFirst.setMinimumDate(minimum);
        rangeFirst.setMaximumDate(maximum);
        rangeFirst.setSelectedDate(initial);
        // Here the day arrives while the default bounds still apply. Keeping just the clamped day
        // at that point could give a different result once the real bounds follow.
        DatePickerModel selectionFirst;
        selectionFirst.setSelectedDate(initial);
        selectionFirst.setMaximumDate(maximum);
        selectionFirst.setMinimumDate(minimum);
        for (const DatePickerModel *model : {&rangeFirst, &selectionFirst}) {
            QCOMPARE(model->selectedDate(), selected);
            QCOMPARE(model->minimumDate(), effectiveMinimum);
            // The month on show follows the clamped selection, not the day that was asked for.
            QCOMPARE(model->displayYear(), selected.year());
            QCOMPARE(model->displayMonth(), selected.month());
        }
    }

    void daysOutsideTheRangeAreDisabled()
    {
        DatePickerModel model;
        model.setMinimumDate(QDate(2024, 5, 10));
        model.setMaximumDate(QDate(2024, 5, 20));
        model.setSelectedDate(QDate(2024, 5, 15));
        QList<int> expected;
        for (int d = 10; d <= 20; ++d)
            expected << d;
        QCOMPARE(pickableDays(model), expected);

        // A refused cell returns false and must leave the selection alone, which is checked after
        // all five attempts.
        QVERIFY(!model.selectCell(cellOf(model, QDate(2024, 5, 9))));
        QVERIFY(!model.selectCell(cellOf(model, QDate(2024, 5, 21))));
        QVERIFY(!model.selectCell(cellOf(model, QDate(2024, 4, 30)))); // shown, but of another month
        // The two indexes just outside the grid, whose cells run from 0 to 41.
        QVERIFY(!model.selectCell(-1));
        QVERIFY(!model.selectCell(42));
        QCOMPARE(model.selectedDate(), QDate(2024, 5, 15));

        // Created after the setup, so it counts the change made by selectCell and not those before
        // it.
        QSignalSpy selected(&model, &DatePickerModel::selectedDateChanged);
        QVERIFY(model.selectCell(cellOf(model, QDate(2024, 5, 20))));
        QCOMPARE(model.selectedDate(), QDate(2024, 5, 20));
        QCOMPARE(model.selectedIso(), QStringLiteral("2024-05-20"));
        QCOMPARE(selected.count(), 1);
        QVERIFY(model.data(model.index(cellOf(model, QDate(2024, 5, 20))), DatePickerModel::SelectedRole).toBool());
    }

    void narrowingTheRangeMovesTheSelection()
    {
        DatePickerModel model;
        model.setSelectedDate(QDate(2024, 5, 15));
        QSignalSpy selected(&model, &DatePickerModel::selectedDateChanged);
        // 15 May now lies past the maximum, so the selection drops to 2 April, and the month on
        // show goes with it.
        model.setMaximumDate(QDate(2024, 4, 2));
        QCOMPARE(model.selectedDate(), QDate(2024, 4, 2));
        QCOMPARE(model.displayMonth(), 4);
        // Changing a bound announces the moved selection once.
        QCOMPARE(selected.count(), 1);
        // Widening it again brings the requested day back.
        model.setMaximumDate(QDate(2030, 1, 1));
        QCOMPARE(model.selectedDate(), QDate(2024, 5, 15));
    }

    void monthNavigationStaysInTheRange()
    {
        DatePickerModel model;
        // Both bounds fall inside a month. November and February can still be shown, though just
        // some of their days are in the range.
        model.setMinimumDate(QDate(2023, 11, 20));
        model.setMaximumDate(QDate(2024, 2, 5));
        model.setSelectedDate(QDate(2024, 1, 10));
        QVERIFY(model.canShowPrevious());
        QVERIFY(model.canShowNext());

        model.showNextMonth();
        QCOMPARE(QDate(model.displayYear(), model.displayMonth(), 1), QDate(2024, 2, 1));
        QVERIFY(!model.canShowNext());
        // February is the last month in the range, so another step changes nothing.
        model.showNextMonth();
        QCOMPARE(model.displayMonth(), 2);
        QCOMPARE(model.selectedDate(), QDate(2024, 1, 10)); // browsing does not select

        model.showPreviousMonth();
        model.showPreviousMonth();
        model.showPreviousMonth(); // across the year: December, then November
        QCOMPARE(QDate(model.displayYear(), model.displayMonth(), 1), QDate(2023, 11, 1));
        QVERIFY(!model.canShowPrevious());
        model.showPreviousMonth();
        QCOMPARE(model.displayMonth(), 11);

        // Asks for the year 2050 while November 2023 is on show; the result is limited to the last
        // month in the range, February 2024.
        model.showYear(2050);
        QCOMPARE(QDate(model.displayYear(), model.displayMonth(), 1), QDate(2024, 2, 1));
        model.showMonth(2023, 13); // rolls into January 2024
        QCOMPARE(QDate(model.displayYear(), model.displayMonth(), 1), QDate(2024, 1, 1));
        QCOMPARE(model.firstYear(), 2023);
        QCOMPARE(model.lastYear(), 2024);
    }

    void todayIsMarked()
    {
        DatePickerModel model;
        // A selected day other than today, so the mark cannot simply be following the selection.
        model.setSelectedDate(QDate(2024, 3, 1));
        const QModelIndex today = model.index(cellOf(model, QDate(2024, 3, 15)));
        QVERIFY(model.data(today, DatePickerModel::TodayRole).toBool());
        QVERIFY(!model.data(model.index(cellOf(model, QDate(2024, 3, 16))), DatePickerModel::TodayRole).toBool());
    }

    void titlesAndDigitsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("month");
        // The label expected on the cell of 6 May, which shows the digits used as well as the
        // number.
        QTest::addColumn<QString>("day6");
        QTest::newRow("en") << "en" << "May 2024" << "6";
        QTest::newRow("it") << "it" << "maggio 2024" << "6";
        QTest::newRow("ja") << "ja" << "2024年5月" << "6";
        // Arabic month names, with the digits 0-9 the app's texts use.
        QTest::newRow("ar") << "ar" << QString::fromUtf8("مايو 2024") << QStringLiteral("6");
    }

    void titlesAndDigitsFollowTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, month);
        QFETCH(QString, day6);
        DatePickerModel model;
        // The language is set on the model itself, so the rows do not depend on an
        // application-wide setting.
        model.setLocaleTag(locale);
        model.setSelectedDate(QDate(2024, 5, 6));
        QCOMPARE(model.monthTitle(), month);
        QCOMPARE(model.data(model.index(cellOf(model, QDate(2024, 5, 6))), DatePickerModel::LabelRole).toString(), day6);
        // The wording of this title is left open here; it just has to exist in each language.
        QVERIFY(!model.selectedTitle().isEmpty());
    }
};

// The model needs no window, so a core application will do.
QTEST_GUILESS_MAIN(TestDatePickerModel)
#include "tst_date_picker_model.moc"
