/*
 * Checks how a calendar is chosen for a locale, which school year a date belongs to, and how that
 * year is split into periods. Expected boundaries are local midnights, and a period's end is the
 * midnight that begins its last day. The split is run once per zone and count, with the zone set
 * for the whole process before the dates are built, so the order inside that test matters.
 */
#include "app_localizations.h"
#include "utils/school_year_calendar.h"

#include <QTest>

#include <ctime>

// Each case pins its own time zone before it builds any date, so one run covers a zone with the
// October and March clock changes and one without.
namespace {
void pinZone(const QByteArray &zone)
{
    // The variable alone is not enough: tzset() makes the C library read it again. The setting
    // stays in force for later tests until another call replaces it.
    qputenv("TZ", zone);
    tzset();
}

QDateTime at(int y, int m, int d, int h = 12)
{
    // Local time, at noon unless an hour is given; the year-boundary cases pass 0 and 23 to get
    // close to the edge.
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

QStringList daysOf(const QList<QPair<QDateTime, QDateTime>> &ranges)
{
    // A wrong time of day adds an extra entry to the list, so the comparison with the expected
    // days fails even when the dates themselves are right.
    QStringList out;
    for (const auto &[start, end] : ranges) {
        // Every boundary is a local midnight.
        if (start.time() != QTime(0, 0) || end.time() != QTime(0, 0))
            out << "not midnight";
        out << start.date().toString(Qt::ISODate) + ".." + end.date().toString(Qt::ISODate);
    }
    return out;
}
} // namespace

class TestSchoolYearCalendar : public QObject {
    Q_OBJECT

private slots:
    // Runs once after the last test, so the process does not end in whichever zone the last row
    // pinned.
    void cleanupTestCase() { pinZone("Europe/Rome"); }

    void forLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("periods");
        QTest::newRow("ru_RU") << "ru_RU" << 4;
        QTest::newRow("ru") << "ru" << 4;
        // The region outweighs the language: en_RU gets four periods and ru_UA two, while plain
        // ru, with no region, still gets four.
        QTest::newRow("en_RU") << "en_RU" << 4;
        QTest::newRow("ru_UA") << "ru_UA" << 2;
        QTest::newRow("it_IT") << "it_IT" << 2;
        QTest::newRow("en_US") << "en_US" << 2;
    }

    void forLocale()
    {
        QFETCH(QString, locale);
        QFETCH(int, periods);
        const SchoolYearCalendar calendar = SchoolYearDefaults::forLocale(Locale::fromString(locale));
        QCOMPARE(calendar.periodCount, periods);
        // Holds in both directions: four periods must mean the Russian calendar, and two must mean
        // a different one.
        QCOMPARE(calendar == SchoolYearCalendar::russian, periods == 4);
    }

    void schoolYearOfADate_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("startYear");
        QTest::newRow("1 Sep") << at(2025, 9, 1, 0) << 2025;
        QTest::newRow("31 Aug") << at(2025, 8, 31, 23) << 2024;
        QTest::newRow("15 Oct") << at(2025, 10, 15) << 2025;
        // After the June end but before the next 1 September, a summer date still belongs to the
        // year that began in 2025.
        QTest::newRow("20 Aug of the next year") << at(2026, 8, 20) << 2025;
    }

    void schoolYearOfADate()
    {
        QFETCH(QDateTime, date);
        QFETCH(int, startYear);
        const SchoolYearCalendar calendar = SchoolYearCalendar::standard;
        QVERIFY(calendar.wraps());
        QCOMPARE(calendar.startYearFor(date), startYear);
        QCOMPARE(calendar.startFor(date), QDateTime(QDate(startYear, 9, 1), QTime(0, 0)));
        // The end comes from the start year and not from the date, so for 20 August 2026 it is 30
        // June 2026, already past.
        QCOMPARE(calendar.endFor(date), QDateTime(QDate(startYear + 1, 6, 30), QTime(0, 0)));
        QCOMPARE(SchoolYearCalendar::russian.endFor(date), QDateTime(QDate(startYear + 1, 5, 31), QTime(0, 0)));
        // Runs from 1 January to 31 December and so does not cross a new year: 20 August 2026
        // gives 2026 here, where the standard calendar gives 2025.
        const SchoolYearCalendar calendarYear{1, 1, 12, 31, 3};
        QVERIFY(!calendarYear.wraps());
        QCOMPARE(calendarYear.startYearFor(date), date.date().year());
    }

    // The split gives the same days in every zone, across the October and March clock changes.
    void splitInto_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QStringList>("days");
        // The standard year has 303 days, both ends included, split here into 152 and 151. The
        // Russian one has 273, split into 69, 69, 69 and 66, so the last period takes the
        // shortfall.
        const QStringList two{"2025-09-01..2026-01-30", "2026-01-31..2026-06-30"};
        const QStringList four{"2025-09-01..2025-11-08", "2025-11-09..2026-01-16", "2026-01-17..2026-03-26",
                               "2026-03-27..2026-05-31"};
        for (const char *zone : {"Europe/Rome", "UTC", "America/Sao_Paulo"}) {
            QTest::addRow("%s two", zone) << QByteArray(zone) << 2 << false << two;
            QTest::addRow("%s four", zone) << QByteArray(zone) << 4 << true << four;
            QTest::addRow("%s one", zone) << QByteArray(zone) << 1 << false << QStringList{"2025-09-01..2026-06-30"};
            // A count of zero must give the whole year as one period, not an empty list or a
            // division by zero.
            QTest::addRow("%s zero counts as one", zone) << QByteArray(zone) << 0 << false
                                                         << QStringList{"2025-09-01..2026-06-30"};
            // 303 days divide evenly into three periods of 101.
            QTest::addRow("%s three", zone) << QByteArray(zone) << 3 << false
                << QStringList{"2025-09-01..2025-12-10", "2025-12-11..2026-03-21", "2026-03-22..2026-06-30"};
        }
    }

    void splitInto()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, count);
        QFETCH(bool, russian);
        QFETCH(QStringList, days);
        // Must come before the first date below, which would otherwise be worked out in the
        // previous row's zone.
        pinZone(zone);
        // The zone is in force: Rome is two hours ahead in September.
        QCOMPARE(at(2025, 9, 1).offsetFromUtc(), zone == "Europe/Rome" ? 7200 : zone == "UTC" ? 0 : -10800);
        const SchoolYearCalendar calendar = russian ? SchoolYearCalendar::russian : SchoolYearCalendar::standard;
        // 15 October only selects the school year; the first period still starts on 1 September.
        QCOMPARE(daysOf(calendar.splitInto(count, at(2025, 10, 15))), days);
    }
};

QTEST_GUILESS_MAIN(TestSchoolYearCalendar)
#include "tst_school_year_calendar.moc"
