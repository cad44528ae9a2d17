// Locale-aware date and time texts and the "HH:mm" parser.
#include "app_localizations.h"
#include "utils/localized_date_time_format.h"

#include <QTest>

class TstLocalizedDateTimeFormat : public QObject {
    Q_OBJECT

private slots:
    void tryParseHHmm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected"); // invalid = none
        QTest::newRow("08:05") << QStringLiteral("08:05") << QTime(8, 5);
        QTest::newRow("8:5 with blanks") << QStringLiteral("  8:5 ") << QTime(8, 5);
        QTest::newRow("midnight") << QStringLiteral("0:00") << QTime(0, 0);
        QTest::newRow("23:59") << QStringLiteral("23:59") << QTime(23, 59);
        QTest::newRow("24:00") << QStringLiteral("24:00") << QTime();
        QTest::newRow("12:60") << QStringLiteral("12:60") << QTime();
        QTest::newRow("no colon") << QStringLiteral("0805") << QTime();
        QTest::newRow("seconds") << QStringLiteral("08:05:00") << QTime();
        QTest::newRow("letters") << QStringLiteral("ab:cd") << QTime();
        QTest::newRow("negative") << QStringLiteral("-1:30") << QTime();
        QTest::newRow("empty") << QString() << QTime();
    }
    void tryParseHHmm()
    {
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        const auto time = LocalizedDateTimeFormat::tryParseHHmm(text);
        QCOMPARE(time.has_value(), expected.isValid());
        if (time)
            QCOMPARE(*time, expected);
    }

    // Date and time in four scripts; ICU writes a narrow no-break space before the English
    // day period and Arabic-Indic digits in Arabic.
    void formats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("time");
        QTest::newRow("en-US") << QStringLiteral("en-US") << QStringLiteral("Mar 5, 2024 3:07\u202FPM")
                               << QStringLiteral("3:07\u202FPM");
        QTest::newRow("en_GB") << QStringLiteral("en_GB") << QStringLiteral("5 Mar 2024 15:07") << QStringLiteral("15:07");
        QTest::newRow("it") << QStringLiteral("it") << QStringLiteral("5 mar 2024 15:07") << QStringLiteral("15:07");
        QTest::newRow("ja") << QStringLiteral("ja") << QStringLiteral("2024年3月5日 15:07") << QStringLiteral("15:07");
        QTest::newRow("ar") << QStringLiteral("ar") << QStringLiteral("٥ مارس ٢٠٢٤ ٣:٠٧ م") << QStringLiteral("٣:٠٧ م");
    }
    void formats()
    {
        QFETCH(QString, locale);
        QFETCH(QString, dateTime);
        QFETCH(QString, time);
        const QDateTime moment(QDate(2024, 3, 5), QTime(15, 7, 42));
        QCOMPARE(LocalizedDateTimeFormat::formatDateTime(locale, moment), dateTime);
        QCOMPARE(LocalizedDateTimeFormat::formatTime(locale, moment), time);
        QCOMPARE(LocalizedDateTimeFormat::formatTimeOfDay(locale, QTime(15, 7)), time);
        QCOMPARE(LocalizedDateTimeFormat::formatTimeFromHHmm(locale, QStringLiteral(" 15:07 ")), time);
    }

    void writesTheDateTimesOwnFields()
    {
        // Just after the spring change in Rome (the tests' zone): the local wall clock is written.
        const QDateTime local(QDate(2024, 3, 31), QTime(3, 30));
        QCOMPARE(LocalizedDateTimeFormat::formatTime(QStringLiteral("it"), local), QStringLiteral("03:30"));
        const QDateTime utc(QDate(2024, 3, 5), QTime(23, 15), Qt::UTC);
        QCOMPARE(LocalizedDateTimeFormat::formatDateTime(QStringLiteral("it"), utc), QStringLiteral("5 mar 2024 23:15"));
    }

    void catalogLocaleAndPassThrough()
    {
        const AppLocalizations &it = AppLocalizations::forLanguage(QStringLiteral("it"));
        QCOMPARE(LocalizedDateTimeFormat::formatTimeFromHHmm(it, QStringLiteral("9:05")), QStringLiteral("09:05"));
        for (const QString &text : {QStringLiteral("dopo pranzo"), QStringLiteral("25:00"), QString()})
            QCOMPARE(LocalizedDateTimeFormat::formatTimeFromHHmm(it, text), text);
        QCOMPARE(LocalizedDateTimeFormat::bestPattern(QStringLiteral("en"), QStringLiteral("yMMMd")), QStringLiteral("MMM d, y"));
    }
};

QTEST_GUILESS_MAIN(TstLocalizedDateTimeFormat)
#include "tst_localized_date_time_format.moc"
