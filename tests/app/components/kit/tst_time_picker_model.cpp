/*
 * Checks how TimePickerModel turns texts, wheel positions and bounds into one selected time, read
 * back through text() as 24-hour HH:mm. The selection can be set as a whole, by hour and minute,
 * or by hour index and day period, and in these cases it ends inside the range. The locale changes
 * the wheels and the shown text but not text(). A fake clock stands in for the current time, which
 * the model falls back on when it gets no usable text.
 */
#include "components/kit/time_picker_model.h"
#include "platform/clock/clock.h"
#include "utils/localized_date_time_format.h"

#include <QSignalSpy>
#include <QTest>

using quillora::platform::Clock;
using quillora::platform::FakeClock;

class TestTimePickerModel : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row, so the current time is the same in all of them. The 31 seconds
    // are there to be dropped: the fallback must read 10:42.
    void init() { Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(2024, 3, 15), QTime(10, 42, 31)))); }
    void cleanup() { Clock::setInstance(nullptr); }

    void selectionIsClamped_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("selected");
        QTest::newRow("no bounds") << "" << "" << "16:00" << "16:00";
        QTest::newRow("one-digit hour") << "" << "" << "7:05" << "07:05";
        QTest::newRow("no initial means now, without seconds") << "" << "" << "" << "10:42";
        QTest::newRow("text that is no time means now") << "" << "" << "25:00" << "10:42";
        QTest::newRow("before the minimum") << "08:30" << "" << "07:00" << "08:30";
        QTest::newRow("after the maximum") << "" << "18:15" << "19:00" << "18:15";
        // With crossed bounds the maximum wins: 12:00 raised to 20:00 and then cut to 09:00 gives
        // 09:00, while the opposite order would give 20:00.
        QTest::newRow("minimum after maximum") << "20:00" << "09:00" << "12:00" << "09:00";
        // The fallback is clamped like a given time: 10:42 lies before 12:00 and moves up to it.
        QTest::newRow("now outside the range") << "12:00" << "13:00" << "" << "12:00";
    }

    void selectionIsClamped()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(QString, initial);
        QFETCH(QString, selected);
        TimePickerModel rangeFirst;
        rangeFirst.setMinimumText(minimum);
        rangeFirst.setMaximumText(maximum);
        rangeFirst.setText(initial);
        // The same values in the reverse order must give the same result, so a caller need not set
        // the range before the selection.
        TimePickerModel selectionFirst;
        selectionFirst.setText(initial);
        selectionFirst.setMaximumText(maximum);
        selectionFirst.setMinimumText(minimum);
        QCOMPARE(rangeFirst.text(), selected);
        QCOMPARE(selectionFirst.text(), selected);
    }

    void wheelsStayInTheRange()
    {
        TimePickerModel model;
        model.setMinimumText("08:30");
        model.setMaximumText("17:10");
        model.setText("12:45");
        // An hour is enabled when at least one of its minutes is in the range: 8 counts because of
        // 08:30 to 08:59, 17 because of 17:00 to 17:10.
        QVERIFY(!model.hourEnabled(7));
        QVERIFY(model.hourEnabled(8));
        QVERIFY(model.hourEnabled(17));
        QVERIFY(!model.hourEnabled(18));

        // The minute is kept where the new hour allows it, else moved to the bound.
        model.setHour(8);
        QCOMPARE(model.text(), QStringLiteral("08:45"));
        QVERIFY(!model.minuteEnabled(29));
        QVERIFY(model.minuteEnabled(30));
        // 08:10 is before the minimum, so the minute moves to 30. That minute then carries over:
        // hour 17 would give 17:30, cut to 17:10, and hour 6 would give 06:10, raised to 08:30.
        model.setMinute(10);
        QCOMPARE(model.text(), QStringLiteral("08:30"));
        model.setHour(17);
        QCOMPARE(model.text(), QStringLiteral("17:10"));
        model.setHour(6);
        QCOMPARE(model.text(), QStringLiteral("08:30"));

        // Created only now, so the changes above are not counted. Numbers that are no hour or
        // minute are ignored, not clamped: 24 taken as a late hour would have ended at 17:10.
        QSignalSpy changed(&model, &TimePickerModel::selectedTimeChanged);
        model.setHour(24);
        model.setMinute(-1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model.text(), QStringLiteral("08:30"));
    }

    void textsFollowTheLanguage()
    {
        TimePickerModel model;
        model.setLocaleTag("it");
        model.setText("07:05");
        QCOMPARE(model.displayText(), QStringLiteral("07:05"));
        QCOMPARE(model.twoDigits(7), QStringLiteral("07"));
        // Arabic writes its numbers with 0-9, as the app's texts do.
        model.setLocaleTag("ar");
        QCOMPARE(model.twoDigits(7), QStringLiteral("07"));
        QVERIFY(model.displayText().contains(QStringLiteral("05")));
    }

    // The picker shows the clock the time fields beside it use: the same text, and a period wheel
    // where that text has a day period, on the side where the text shows it (Arabic writes the
    // period after the time, which reads to its left).
    void wheelsFollowTheLocalesClock_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("twelveHour");
        QTest::addColumn<bool>("periodFirst");
        QTest::addColumn<bool>("periodOnLeft");
        QTest::addColumn<QString>("hourAtZero");
        QTest::newRow("en") << "en" << true << false << false << "12";
        QTest::newRow("it") << "it" << false << false << false << "00";
        QTest::newRow("ja") << "ja" << false << false << false << "00";
        QTest::newRow("ko") << "ko" << true << true << true << "12";
        QTest::newRow("ar") << "ar" << true << false << true << QStringLiteral("12");
    }

    void wheelsFollowTheLocalesClock()
    {
        QFETCH(QString, locale);
        QFETCH(bool, twelveHour);
        QFETCH(bool, periodFirst);
        QFETCH(bool, periodOnLeft);
        QFETCH(QString, hourAtZero);
        TimePickerModel model;
        model.setLocaleTag(locale);
        model.setText("19:05");
        // The expected text comes from the shared formatter, not from a literal, so the test
        // checks agreement with it and not the locale's exact wording.
        QCOMPARE(model.displayText(), LocalizedDateTimeFormat::formatTimeFromHHmm(locale, "19:05"));
        QCOMPARE(model.twelveHour(), twelveHour);
        QCOMPARE(model.periodFirst(), periodFirst);
        QCOMPARE(model.periodOnLeft(), periodOnLeft);
        QCOMPARE(model.hourLabel(0), hourAtZero);
        QCOMPARE(model.hourCount(), twelveHour ? 12 : 24);
        // The index counts from the start of the period: 19 - 12 = 7. On a 24-hour wheel it is the
        // hour itself.
        QCOMPARE(model.hourIndex(), twelveHour ? 7 : 19);
        QCOMPARE(model.text(), QStringLiteral("19:05"));
        if (twelveHour)
            QVERIFY(!model.periodLabel(0).isEmpty() && model.periodLabel(0) != model.periodLabel(1));
    }

    void twelveHourWheelsTurnIntoOneTime()
    {
        TimePickerModel model;
        model.setLocaleTag("en");
        model.setText("19:05");
        // Index 0 is the hour labelled 12, so the hour is index + 12 in period 1 and the plain
        // index in period 0. That is how index 11 below gives 11:05 and then 23:05.
        model.setHourIndex(0); // 12 in the evening's period: noon
        QCOMPARE(model.text(), QStringLiteral("12:05"));
        model.setPeriod(0); // the same clock face before noon: midnight
        QCOMPARE(model.text(), QStringLiteral("00:05"));
        model.setHourIndex(11);
        QCOMPARE(model.text(), QStringLiteral("11:05"));
        model.setPeriod(1);
        QCOMPARE(model.text(), QStringLiteral("23:05"));

        // A range of afternoon hours: the morning cannot be picked, and choosing it clamps.
        model.setMinimumText("13:00");
        // This cuts 23:05 to 18:30, which is still in period 1. The index checks below depend on
        // that period: 0 means 12:00 to 12:59, 1 means 13 and 7 means 19, so only 1 is in the
        // range.
        model.setMaximumText("18:30");
        QVERIFY(!model.periodEnabled(0));
        QVERIFY(model.periodEnabled(1));
        QVERIFY(!model.hourIndexEnabled(0));
        QVERIFY(model.hourIndexEnabled(1));
        QVERIFY(!model.hourIndexEnabled(7));
        // The disabled period is accepted all the same: 18:30 becomes 06:30, which the minimum
        // raises to 13:00.
        model.setPeriod(0);
        QCOMPARE(model.text(), QStringLiteral("13:00"));
    }
};

QTEST_GUILESS_MAIN(TestTimePickerModel)
#include "tst_time_picker_model.moc"
