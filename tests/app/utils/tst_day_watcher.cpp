#include "platform/clock/clock.h"
#include "utils/day_watcher.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace quillora::platform;

namespace {

void pinZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace

class TestDayWatcher : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        Clock::setInstance(nullptr);
        pinZone("Europe/Rome");
    }

    // The wait from a fixed clock to the next look: a little past the start of the next day, at
    // most a minute. Asia/Beirut (2024-03-31) and America/Santiago (2024-09-08) move their
    // clocks from 00:00 straight to 01:00, so that day starts at 01:00; the wait must still reach
    // it, not come back at once all day long. Each zone is tried as the clock's own zone and as
    // the device's local time.
    void waitsUntilTheNextDayStarts_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QDateTime>("nowLocal"); // date and time without zone
        QTest::addColumn<QTime>("dayStarts");
        QTest::addColumn<qint64>("waitMs");
        const QDateTime lastHalfMinute(QDate(2024, 3, 30), QTime(23, 59, 30));
        for (const bool local : {false, true}) {
            const char *how = local ? "local time" : "zone";
            QTest::addRow("Rome, an ordinary evening (%s)", how)
                << QByteArray("Europe/Rome") << local << lastHalfMinute << QTime(0, 0) << qint64(30'020);
            QTest::addRow("Rome, midday (%s)", how)
                << QByteArray("Europe/Rome") << local << QDateTime(QDate(2024, 3, 30), QTime(12, 0)) << QTime(0, 0)
                << qint64(60'000);
            QTest::addRow("Beirut, midnight in the gap (%s)", how)
                << QByteArray("Asia/Beirut") << local << lastHalfMinute << QTime(1, 0) << qint64(30'020);
            QTest::addRow("Beirut, the evening before the gap (%s)", how)
                << QByteArray("Asia/Beirut") << local << QDateTime(QDate(2024, 3, 30), QTime(20, 0)) << QTime(1, 0)
                << qint64(60'000);
            QTest::addRow("Santiago, midnight in the gap (%s)", how)
                << QByteArray("America/Santiago") << local << QDateTime(QDate(2024, 9, 7), QTime(23, 59, 59))
                << QTime(1, 0) << qint64(1'020);
        }
    }

    void waitsUntilTheNextDayStarts()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, local);
        QFETCH(QDateTime, nowLocal);
        QFETCH(QTime, dayStarts);
        QFETCH(qint64, waitMs);
        // Measured once a minute all day long: Qt's complaint about an offset given with local
        // time would fill the log.
        QTest::failOnWarning(QRegularExpression("Ignoring offset"));
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        // The fixture is what it claims: where the day starts at 01:00, its midnight is no moment.
        const QDate tomorrow = nowLocal.date().addDays(1);
        QCOMPARE(tomorrow.startOfDay(tz).time(), dayStarts);
        if (dayStarts != QTime(0, 0))
            QVERIFY(tz.offsetFromUtc(tomorrow.startOfDay(tz)) != tz.offsetFromUtc(tomorrow.startOfDay(tz).addSecs(-1)));

        QDateTime now(nowLocal.date(), nowLocal.time(), tz);
        if (local) {
            pinZone(zone);
            now = QDateTime(nowLocal.date(), nowLocal.time(), Qt::LocalTime);
        }
        QVERIFY(now.isValid());
        Clock::setInstance(std::make_unique<FakeClock>(now));
        QCOMPARE(DayWatcher::msUntilNextLook(), waitMs);
    }
};

QTEST_GUILESS_MAIN(TestDayWatcher)
#include "tst_day_watcher.moc"
