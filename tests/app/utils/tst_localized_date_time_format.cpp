// Locale-aware date and time texts and the "HH:mm" parser.
#include "app_localizations.h"
#include "components/grades/grade_formats.h"
#include "platform/device/device_environment.h"
#include "utils/localized_date_time_format.h"

#include <QScopeGuard>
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
        // Arabic names and order, with the digits 0-9 the app's texts use.
        QTest::newRow("ar") << QStringLiteral("ar") << QStringLiteral("5 مارس 2024 3:07 م") << QStringLiteral("3:07 م");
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

    // Every date the app shows follows the locale's own pattern for its skeleton: Japanese reads
    // "2026年12月14日", never "14 12月 2026"; German puts the day first with dots; US English the
    // month first. 14 December 2026 is a Monday, the 15th a Tuesday.
    void datesFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("medium");    // yMMMd
        QTest::addColumn<QString>("full");      // yMMMMEEEEd
        QTest::addColumn<QString>("weekday");   // MMMEd, the 15th
        QTest::addColumn<QString>("numeric");   // yMd
        QTest::addColumn<QString>("dayMonth");  // MMdd
        QTest::addColumn<QString>("monthYear"); // yMMMM
        QTest::newRow("de") << "de" << "14. Dez. 2026" << "Montag, 14. Dezember 2026" << "Di., 15. Dez." << "14.12.2026"
                            << "14.12." << "Dezember 2026";
        QTest::newRow("ja") << "ja" << "2026年12月14日" << "2026年12月14日月曜日" << "12月15日(火)" << "2026/12/14" << "12/14"
                            << "2026年12月";
        // Arabic names and order, with the digits 0-9 the app's texts use.
        QTest::newRow("ar") << "ar" << "14 ديسمبر 2026" << "الاثنين، 14 ديسمبر 2026" << "الثلاثاء، 15 ديسمبر"
                            << "14\u200F/12\u200F/2026" << "14\u200F/12" << "ديسمبر 2026";
        QTest::newRow("en_US") << "en_US" << "Dec 14, 2026" << "Monday, December 14, 2026" << "Tue, Dec 15" << "12/14/2026"
                               << "12/14" << "December 2026";
        QTest::newRow("en") << "en" << "Dec 14, 2026" << "Monday, December 14, 2026" << "Tue, Dec 15" << "12/14/2026"
                            << "12/14" << "December 2026";
        QTest::newRow("fr") << "fr" << "14 déc. 2026" << "lundi 14 décembre 2026" << "mar. 15 déc." << "14/12/2026" << "14/12"
                            << "décembre 2026";
    }
    void datesFollowTheLocale()
    {
        QFETCH(QString, locale);
        const QDate monday(2026, 12, 14);
        const auto date = [&](const char *skeleton, QDate day) {
            return LocalizedDateTimeFormat::formatDate(locale, QString::fromLatin1(skeleton), day);
        };
        QTEST(date("yMMMd", monday), "medium");
        QTEST(date("yMMMMEEEEd", monday), "full");
        QTEST(date("MMMEd", monday.addDays(1)), "weekday");
        QTEST(date("yMd", monday), "numeric");
        QTEST(date("MMdd", monday), "dayMonth");
        QTEST(date("yMMMM", monday), "monthYear");
    }

    // The catalogue knows only the language ("en"); the region comes from the device. A British
    // student reads day-first dates and 24-hour times, an American one month-first and 12-hour,
    // through every entry: a catalogue, its bare tag, the grades' numeric dates. A device of
    // another language leaves the catalogue's own defaults; a tag with a region keeps it, and
    // Chinese keeps its simplified script on a Taiwanese device.
    void datesFollowTheDevicesRegion_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("numeric"); // yMMdd, as the grades period drop-down writes it
        QTest::addColumn<QString>("medium");  // yMMMd
        QTest::addColumn<QString>("time");
        QTest::newRow("en on en_GB") << "en_GB" << "en" << "en_GB" << "01/02/2027" << "1 Feb 2027" << "15:07";
        QTest::newRow("en on en_US") << "en_US" << "en" << "en_US" << "02/01/2027" << "Feb 1, 2027" << "3:07\u202FPM";
        QTest::newRow("en on it_IT") << "it_IT" << "en" << "en" << "02/01/2027" << "Feb 1, 2027" << "3:07\u202FPM";
        QTest::newRow("en_US tag on en_GB") << "en_GB" << "en_US" << "en_US" << "02/01/2027" << "Feb 1, 2027" << "3:07\u202FPM";
        QTest::newRow("pt on pt_BR") << "pt_BR" << "pt" << "pt_BR" << "01/02/2027" << "1 de fev. de 2027" << "15:07";
        QTest::newRow("zh on zh_Hant_TW") << "zh_Hant_TW" << "zh" << "zh_Hans_TW" << "" << "" << "";
    }
    void datesFollowTheDevicesRegion()
    {
        QFETCH(QString, device);
        QFETCH(QString, tag);
        QFETCH(QString, numeric);
        QFETCH(QString, medium);
        QFETCH(QString, time);
        using quillora::platform::DeviceEnvironment;
        using quillora::platform::FakeDeviceEnvironment;
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>(device, QStringLiteral("Europe/Rome")));
        const auto restore = qScopeGuard([] { DeviceEnvironment::setInstance(nullptr); });
        QTEST(LocalizedDateTimeFormat::fullLocale(tag), "full");
        if (numeric.isEmpty())
            return;
        const QDate first(2027, 2, 1);
        QCOMPARE(grade_formats::numericDate(tag, first), numeric);
        QCOMPARE(LocalizedDateTimeFormat::formatDate(tag, QStringLiteral("yMMMd"), first), medium);
        QCOMPARE(LocalizedDateTimeFormat::formatTimeOfDay(tag, QTime(15, 7)), time);
        if (tag == QLatin1String("en")) {
            const AppLocalizations &en = AppLocalizations::forLanguage(QStringLiteral("en"));
            QCOMPARE(LocalizedDateTimeFormat::formatDate(en, QStringLiteral("yMMMd"), first), medium);
        }
    }

    // The grids, the week strip and every stored date are Gregorian, and so is every date text,
    // also where the region's own calendar is another: Saudi Arabia's (Islamic), Thailand's
    // (Buddhist era), Iran's and Afghanistan's (Persian). The region reaches the texts through the
    // device (an Arabic student in Saudi Arabia, an English one in Thailand or Iran) or through a
    // tag that names it. Thursday 17 December 2026, as the month's title, the week strip, a day's
    // heading, a grade's dates and the chat's numeric date write it.
    void datesAreGregorianInEveryRegion_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("monthTitle"); // yMMMM
        QTest::addColumn<QString>("weekStrip");  // EEEd
        QTest::addColumn<QString>("dayHeading"); // MMMEEEEd
        QTest::addColumn<QString>("gradeDate");  // grade_formats::longDate
        QTest::addColumn<QString>("gradeShort"); // grade_formats::numericDate
        QTest::addColumn<QString>("numeric");    // yMd
        QTest::newRow("ar on ar_SA") << "ar_SA" << "ar" << "ديسمبر 2026" << "الخميس، 17" << "الخميس، 17 ديسمبر"
                                     << "17 ديسمبر 2026" << "17\u200F/12\u200F/2026" << "17\u200F/12\u200F/2026";
        QTest::newRow("en on en_TH") << "en_TH" << "en" << "December 2026" << "17 Thu" << "Thursday, Dec 17" << "Dec 17, 2026"
                                     << "12/17/2026" << "12/17/2026";
        QTest::newRow("en on en_IR") << "en_IR" << "en" << "December 2026" << "17 Thu" << "Thursday, Dec 17" << "Dec 17, 2026"
                                     << "12/17/2026" << "12/17/2026";
        QTest::newRow("th_TH") << "en_US" << "th_TH" << "ธันวาคม 2026" << "พฤ. 17" << "วันพฤหัสบดีที่ 17 ธ.ค." << "17 ธ.ค. 2026"
                               << "17/12/2026" << "17/12/2026";
        QTest::newRow("fa_IR") << "en_US" << "fa_IR" << "دسامبر 2026" << "پنجشنبه 17" << "پنجشنبه 17 دسامبر" << "17 دسامبر 2026"
                               << "2026/12/17" << "2026/12/17";
        QTest::newRow("ps_AF") << "en_US" << "ps_AF" << "2026 دسمبر" << "17, پينځنۍ" << "پينځنۍ, دسمبر 17" << "2026 دسمبر 17"
                               << "2026-12-17" << "2026-12-17";
    }
    void datesAreGregorianInEveryRegion()
    {
        QFETCH(QString, device);
        QFETCH(QString, tag);
        using quillora::platform::DeviceEnvironment;
        using quillora::platform::FakeDeviceEnvironment;
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>(device, QStringLiteral("Europe/Rome")));
        const auto restore = qScopeGuard([] { DeviceEnvironment::setInstance(nullptr); });
        const QDate thursday(2026, 12, 17);
        const auto date = [&](const char *skeleton) {
            return LocalizedDateTimeFormat::formatDate(tag, QString::fromLatin1(skeleton), thursday);
        };
        QTEST(date("yMMMM"), "monthTitle");
        QTEST(date("EEEd"), "weekStrip");
        QTEST(date("MMMEEEEd"), "dayHeading");
        QTEST(grade_formats::longDate(tag, thursday), "gradeDate");
        QTEST(grade_formats::numericDate(tag, thursday), "gradeShort");
        QTEST(date("yMd"), "numeric");
    }

    void dateOfACatalogAndInvalidDate()
    {
        const AppLocalizations &ja = AppLocalizations::forLanguage(QStringLiteral("ja"));
        QCOMPARE(LocalizedDateTimeFormat::formatDate(ja, QStringLiteral("MMMEEEEd"), QDate(2026, 12, 15)), QStringLiteral("12月15日火曜日"));
        // The first minutes of a day stay on that day whatever the zone (the tests run in Rome).
        QCOMPARE(LocalizedDateTimeFormat::formatDate(QStringLiteral("it"), QStringLiteral("yMMMd"), QDate(2026, 3, 29)),
            QStringLiteral("29 mar 2026"));
        QCOMPARE(LocalizedDateTimeFormat::formatDate(ja, QStringLiteral("yMMMd"), QDate()), QString());
    }

    // Formatters are kept once built: a week strip formats day after day in two languages, and
    // each day still gets its own name in the language it was asked in.
    void aKeptFormatterWritesEachDayInItsLanguage()
    {
        const QStringList en = {"14 Mon", "15 Tue", "16 Wed", "17 Thu", "18 Fri", "19 Sat", "20 Sun"};
        const QStringList de = {"Mo., 14.", "Di., 15.", "Mi., 16.", "Do., 17.", "Fr., 18.", "Sa., 19.", "So., 20."};
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 7; ++i) {
                const QDate day = QDate(2026, 12, 14).addDays(i);
                QCOMPARE(LocalizedDateTimeFormat::formatDate(QStringLiteral("en"), QStringLiteral("EEEd"), day), en.at(i));
                QCOMPARE(LocalizedDateTimeFormat::formatDate(QStringLiteral("de"), QStringLiteral("EEEd"), day), de.at(i));
            }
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
