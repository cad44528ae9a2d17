// School records: grades, subjects and the subject catalog, periods, timetables and their cells.
#include "app_localizations.h"
#include "classes/scholastic_period.h"
#include "classes/subject.h"
#include "classes/timetable.h"
#include "classes/vote.h"
#include "models/subject_catalog.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "utils/value_readers.h"

#include <QTest>

using quillora::platform::Clock;
using quillora::platform::DeviceEnvironment;
using quillora::platform::FakeClock;
using quillora::platform::FakeDeviceEnvironment;

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

// A grade as the database hands it over: whole numbers as qlonglong, the flag as 1 and the missing
// notes as a null value under a key that is present. Tests change single columns of a copy.
QVariantMap voteRow()
{
    return {{QStringLiteral("id"), qlonglong(4)},          {QStringLiteral("subjectId"), qlonglong(1)},
            {QStringLiteral("category"), QStringLiteral("orale")}, {QStringLiteral("vote"), qlonglong(7)},
            {QStringLiteral("date"), qlonglong(1709596800000)}, {QStringLiteral("notes"), QVariant()},
            {QStringLiteral("weight"), qlonglong(10)},     {QStringLiteral("countsInAverage"), qlonglong(1)}};
}

// A finished, unarchived period with a scale other than the default decimal10, so that a scale
// lost in a round trip shows.
ScholasticPeriod samplePeriod()
{
    return {qint64(2), QStringLiteral("Primo quadrimestre"), QDateTime(QDate(2023, 9, 11), QTime(0, 0)),
            QDateTime(QDate(2024, 1, 31), QTime(0, 0)), false, GradeSystem::decimal20};
}

} // namespace

// Checks the records against exact stored values, defaults and failures, beyond the plain round
// trip. The clock and the device environment are process-wide, so the tests share them and rely on
// init() and cleanup() to keep one from affecting the next.
class TstSchoolRecords : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and before each of its data rows. Subjects read without a
    // creation time take it from this clock, so a fixed time makes them comparable with kNow.
    void init()
    {
        Clock::setInstance(std::make_unique<FakeClock>(kNow));
    }
    // Qt Test calls this after a failed test too, so the device language set in subjectCatalog()
    // or the time set in periodIsActive() can't leak into the next test.
    void cleanup()
    {
        Clock::setInstance(nullptr);
        DeviceEnvironment::setInstance(nullptr);
    }

    // A missing value counts, and so does any number other than zero. Text counts only as "true"
    // or "1", with blanks trimmed and case ignored; other words, even "yes", do not.
    void countsInAverage_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("NULL") << QVariant(QMetaType::fromType<qlonglong>()) << true;
        QTest::newRow("2") << QVariant(qlonglong(2)) << true;
        // Guards against reading the column as an integer first: 0.5 would be cut to 0 and the
        // grade would drop out of the average.
        QTest::newRow("0.5") << QVariant(0.5) << true;
        QTest::newRow("TRUE with blanks") << QVariant(QStringLiteral(" TRUE ")) << true;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << false;
        QTest::newRow("0") << QVariant(qlonglong(0)) << false;
    }
    void countsInAverage()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        QVariantMap row = voteRow();
        // insert() replaces the value already under the key, so the rest of the row stays valid
        // and the flag alone decides the result.
        row.insert(QStringLiteral("countsInAverage"), stored);
        QCOMPARE(Vote::fromMap(row).countsInAverage, expected);
    }

    void voteEqualityAndForms()
    {
        const Vote a = Vote::fromMap(voteRow());
        const Vote b = Vote::fromMap(voteRow());
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // A single differing field is enough to make two grades unequal, even when they share an
        // id.
        Vote c = a;
        c.countsInAverage = false;
        QVERIFY(a != c);
        QCOMPARE(a.vote, 7.0); // an integer column reads as a floating-point grade

        QCOMPARE(Vote::fromMap(a.toMap()), a);
        QCOMPARE(Vote::fromJson(a.toJson()), a);
        // The same flag has two stored types: a real boolean in JSON, the integer 1 in a row.
        QCOMPARE(a.toJson().value(QStringLiteral("countsInAverage")), QVariant(true));
        QCOMPARE(a.toMap().value(QStringLiteral("countsInAverage")), QVariant(1));
        // Without an id the key is left out of the row altogether, not written as null.
        Vote fresh = a;
        fresh.id.reset();
        QVERIFY(!fresh.toMap().contains(QStringLiteral("id")));
        // The stored 1709596800000 is midnight UTC on 5 March 2024, so the expected 01:00 holds in
        // a time zone one hour ahead of UTC. The whole grade prints as 7.0, and absent notes as
        // the word null.
        QCOMPARE(a.toString(), QStringLiteral("Vote(id: 4, subjectId: 1, category: orale, vote: 7.0, date: "
                                              "2024-03-05 01:00:00.000, notes: null, weight: 10, countsInAverage: true)"));
    }

    // Each row breaks a required column: missing, null or of the wrong type. The first column
    // names the reader to call, since each record has its own static fromMap().
    void requiredColumnsFail_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QVariantMap>("row");
        QVariantMap noVote = voteRow();
        noVote.remove(QStringLiteral("vote"));
        QTest::newRow("grade without vote") << QStringLiteral("vote") << noVote;
        // Text is not converted, even when it looks like a number: "7" in the grade column is
        // refused just like a missing grade.
        QVariantMap textVote = voteRow();
        textVote.insert(QStringLiteral("vote"), QStringLiteral("7"));
        QTest::newRow("grade with text vote") << QStringLiteral("vote") << textVote;
        // The id is missing here as well, but that alone is no failure: subjectRows() reads a
        // subject without one. The null colour is what the reader has to refuse.
        QTest::newRow("subject with null color")
            << QStringLiteral("subject")
            << QVariantMap{{QStringLiteral("subject"), QStringLiteral("Math")}, {QStringLiteral("color"), QVariant()}};
        QTest::newRow("timetable with null title")
            << QStringLiteral("timetable") << QVariantMap{{QStringLiteral("title"), QVariant()}, {QStringLiteral("active"), 1}};
        QTest::newRow("period without from")
            << QStringLiteral("period") << QVariantMap{{QStringLiteral("to"), qlonglong(1)}};
        QTest::newRow("cell without practice")
            << QStringLiteral("cell")
            << QVariantMap{{QStringLiteral("timetableId"), 1}, {QStringLiteral("day"), 1}, {QStringLiteral("hour"), 1}};
    }
    void requiredColumnsFail()
    {
        QFETCH(QString, record);
        QFETCH(QVariantMap, row);
        // "cell" has no branch of its own, so the final else takes it. A new record name needs a
        // branch here, or its row would be read as a timetable cell.
        if (record == QLatin1String("vote"))
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, Vote::fromMap(row));
        else if (record == QLatin1String("subject"))
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, Subject::fromMap(row));
        else if (record == QLatin1String("timetable"))
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, Timetable::fromMap(row));
        else if (record == QLatin1String("period"))
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, ScholasticPeriod::fromMap(row));
        else
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, TimetableHour::fromMap(row));
    }

    void subjectRows()
    {
        // A negative stored colour is the same 32-bit ARGB value, held positive.
        const Subject s = Subject::fromMap({{QStringLiteral("id"), qlonglong(26)},
                                            {QStringLiteral("subject"), QStringLiteral("Robotica")},
                                            {QStringLiteral("color"), qlonglong(-1754827)}});
        QCOMPARE(s.id, QStringLiteral("26"));
        // Adding 2^32 turns the signed number into the unsigned one: 4294967296 - 1754827 =
        // 4293212469. The type has to be wider than 32 bits to hold it.
        QCOMPARE(s.color, qint64(4293212469));
        // The row above has neither a weight nor a creation time. The weight falls back to 1, and
        // the time to the clock that init() fixed at kNow.
        QCOMPARE(s.weight, qint64(1));
        QCOMPARE(s.createdAt, CloudTimestamp::fromDate(kNow));
        QVERIFY(!s.iconName.has_value());
        // A row without an id still gives a subject; its id becomes the text "null", not an empty
        // string.
        QCOMPARE(Subject::fromMap({{QStringLiteral("subject"), QStringLiteral("X")}, {QStringLiteral("color"), 1}}).id,
                 QStringLiteral("null"));

        const QVariantMap row = s.toMap();
        // The id is text in memory but goes back into the row as an integer. The colour goes back
        // in its positive form, so rewriting a row that held a negative number changes the number
        // but not the colour.
        QCOMPARE(row.value(QStringLiteral("id")), QVariant(qlonglong(26)));
        QCOMPARE(row.value(QStringLiteral("color")), QVariant(qint64(4293212469)));
        QCOMPARE(row.value(QStringLiteral("createdAt")), QVariant(kNow.toMSecsSinceEpoch()));
        QCOMPARE(Subject::fromMap(row), s);
        QCOMPARE(Subject::fromJson(s.toJson()), s);
        // JSON carries the timestamp as an object with its full precision, while the row above
        // holds plain milliseconds.
        QCOMPARE(s.toJson().value(QStringLiteral("updatedAt")).value<CloudTimestamp>(), s.updatedAt);

        // Two kinds of id that are no row number are written differently: "temp" leaves the key
        // out, while a catalog key such as "math" keeps it with a null value.
        Subject temp = s;
        temp.id = QStringLiteral("temp");
        QVERIFY(!temp.toMap().contains(QStringLiteral("id")));
        Subject catalog = s;
        catalog.id = QStringLiteral("math");
        // Needed beside the null check: value() gives an invalid QVariant for an absent key, so
        // the null check alone might not tell a null id from a missing one.
        QVERIFY(catalog.toMap().contains(QStringLiteral("id")));
        QVERIFY(record_values::isNull(catalog.toMap().value(QStringLiteral("id"))));
    }

    void subjectCatalog()
    {
        const AppLocalizations &it = AppLocalizations::forLanguage(QStringLiteral("it"));
        const QList<Subject> all = Subject::getDefaultSubjects(&it);
        // Row numbers up to 25 can stand for catalog entries, which is why stableSubjectIds_data()
        // takes 26 as its example of a number that stays as it is.
        QCOMPARE(all.size(), 25);
        QCOMPARE(all.first().id, QStringLiteral("math"));
        QCOMPARE(all.first().name, it.defaultSubjectMath());
        QCOMPARE(all.first().color, qint64(0xFFD32F2F)); // catalog colour, not the seed colour
        QCOMPARE(all.first().createdAt, all.last().updatedAt);

        // Plain code-unit order: upper-case initials before lower-case ones.
        const QList<Subject> sorted = Subject::getAllSubjectsForOnboarding(it);
        // Comparing each name with the one before it is enough to prove the whole list is in
        // order. Equal names are allowed.
        for (qsizetype i = 1; i < sorted.size(); ++i)
            QVERIFY(sorted[i - 1].name <= sorted[i].name);

        // Grey is the answer both for no id and for an unknown one. "5" is unknown here although
        // it could be a row number: these lookups take catalog keys such as "art", not numbers as
        // text.
        QCOMPARE(Subject::getColorById(std::nullopt), qint64(0xFF9E9E9E));
        QCOMPARE(Subject::getColorById(QStringLiteral("5")), qint64(0xFF9E9E9E));
        QCOMPARE(Subject::getColorById(QStringLiteral("art")), qint64(0xFFC2185B));
        // A key outside the catalog gives an empty name here, whereas
        // localizedDefaultSubjectName() hands the key itself back.
        QCOMPARE(Subject::getNameById(QStringLiteral("robotics"), &it), QString());
        QVERIFY(!Subject::getSubjectById(QStringLiteral("1")).has_value());

        // Without a catalog the device language decides, English when it has none.
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>(QStringLiteral("de_AT"), QStringLiteral("Europe/Vienna")));
        // The region is dropped before the lookup: de_AT finds the German texts. Swedish below has
        // no catalog, so the name comes out in English.
        QCOMPARE(Subject::getNameById(QStringLiteral("math")),
                 AppLocalizations::forLanguage(QStringLiteral("de")).defaultSubjectMath());
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>(QStringLiteral("sv_SE"), QStringLiteral("Europe/Stockholm")));
        QCOMPARE(Subject::getNameById(QStringLiteral("math")), QStringLiteral("Math"));
    }

    // The language code is normalised first: " IT-it " loses its blanks, its case and its region
    // and becomes "it". Both "_" and "-" separate the region.
    void localizedDefaultSubjectName_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pt_BR") << QStringLiteral("history") << QStringLiteral("pt_BR")
                               << AppLocalizations::forLanguage(QStringLiteral("pt")).defaultSubjectHistory();
        QTest::newRow("IT-it") << QStringLiteral("italian") << QStringLiteral(" IT-it ")
                               << AppLocalizations::forLanguage(QStringLiteral("it")).languageItalian();
        QTest::newRow("swedish gets English") << QStringLiteral("math") << QStringLiteral("sv") << QStringLiteral("Math");
        QTest::newRow("key outside the catalog") << QStringLiteral("robotics") << QStringLiteral("it") << QStringLiteral("robotics");
    }
    void localizedDefaultSubjectName()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // The null catalog makes the language argument decide; no device environment is set up for
        // this test.
        QCOMPARE(Subject::localizedDefaultSubjectName(key, nullptr, language), expected);
    }

    // The type of the value decides, not its digits: the integer 7 is a row number and maps to
    // "art", while the text "7" is taken as an id already and passes through.
    void stableSubjectIds_data()
    {
        QTest::addColumn<QVariant>("rowId");
        QTest::addColumn<QString>("stable");
        QTest::newRow("7 is art") << QVariant(qlonglong(7)) << QStringLiteral("art");
        QTest::newRow("26 stays") << QVariant(qlonglong(26)) << QStringLiteral("26");
        QTest::newRow("text 7 stays text") << QVariant(QStringLiteral("7")) << QStringLiteral("7");
    }
    void stableSubjectIds()
    {
        QFETCH(QVariant, rowId);
        QFETCH(QString, stable);
        QCOMPARE(SubjectCatalog::idToString(rowId), stable);
    }

    void periods()
    {
        const ScholasticPeriod p = samplePeriod();
        const QVariantMap row = p.toMap();
        QCOMPARE(row.value(QStringLiteral("grade_system")), QVariant(QStringLiteral("decimal20")));
        const ScholasticPeriod back = ScholasticPeriod::fromMap(row);
        QCOMPARE(back, p);
        // Checked on its own because the comparison above ignores the scale. The value is wrapped
        // in GradeSystem so that both sides of QCOMPARE have the same type.
        QCOMPARE(back.gradeSystem, GradeSystem(GradeSystem::decimal20));
        QCOMPARE(ScholasticPeriod::fromJson(p.toJson()).gradeSystem, p.gradeSystem);
        QCOMPARE(ScholasticPeriod::fromJson(p.toJson()), p);

        // Equality and hash ignore the scale.
        ScholasticPeriod otherScale = p;
        otherScale.gradeSystem = GradeSystem::letters;
        QCOMPARE(otherScale, p);
        // Equal periods must have equal hashes or lookups in a QHash would miss them, so a field
        // left out of the equality has to be left out of the hash too.
        QCOMPARE(qHash(otherScale), qHash(p));

        // A null name becomes "Period". Scale names are matched with their case, so "Decimal20" is
        // unknown and gives decimal10 instead of failing.
        QVariantMap sparse = row;
        sparse.insert(QStringLiteral("name"), QVariant());
        sparse.insert(QStringLiteral("grade_system"), QStringLiteral("Decimal20"));
        const ScholasticPeriod defaults = ScholasticPeriod::fromMap(sparse);
        QCOMPARE(defaults.name, QStringLiteral("Period"));
        QCOMPARE(defaults.gradeSystem, GradeSystem(GradeSystem::decimal10));

        // copyWith replaces only the four fields it offers.
        const ScholasticPeriod copy = p.copyWith({.gradeSystem = GradeSystem::swiss6, .id = 9});
        QCOMPARE(copy.id, 9);
        QCOMPARE(copy.gradeSystem, GradeSystem(GradeSystem::swiss6));
        QCOMPARE(copy.name, p.name);
        QCOMPARE(copy.from, p.from);
        // A field not given means "keep", never "clear": an empty set of changes leaves the id at
        // 2.
        QCOMPARE(p.copyWith({}).id, p.id);
        QCOMPARE(p.toString(), QStringLiteral("ScholasticPeriod(id: 2, name: Primo quadrimestre, from: 2023-09-11 00:00:00.000, "
                                              "to: 2024-01-31 00:00:00.000, archived: false)"));
    }

    // Both ends are exclusive: a period is not yet active at the exact moment of from and no
    // longer active at that of to. Archiving overrides the dates.
    void periodIsActive_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<bool>("active");
        const ScholasticPeriod p = samplePeriod();
        QTest::newRow("inside") << QDateTime(QDate(2023, 12, 1), QTime(9, 0)) << false << true;
        QTest::newRow("inside but archived") << QDateTime(QDate(2023, 12, 1), QTime(9, 0)) << true << false;
        QTest::newRow("the moment of from") << p.from << false << false;
        QTest::newRow("the moment of to") << p.to << false << false;
        QTest::newRow("after") << QDateTime(QDate(2024, 2, 1), QTime(9, 0)) << false << false;
    }
    void periodIsActive()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, archived);
        QFETCH(bool, active);
        // Replaces the clock from init() for this row, because isActive() takes no time argument
        // and reads the current time from the clock.
        Clock::setInstance(std::make_unique<FakeClock>(now));
        ScholasticPeriod p = samplePeriod();
        p.archived = archived;
        QCOMPARE(p.isActive(), active);
    }

    void timetables()
    {
        const Timetable t{qint64(3), QStringLiteral("Orario"), true};
        // Compares the whole map, so an extra key fails as surely as a missing one.
        QCOMPARE(t.toMap(), QVariantMap({{QStringLiteral("id"), qint64(3)}, {QStringLiteral("title"), QStringLiteral("Orario")},
                                         {QStringLiteral("active"), 1}}));
        QCOMPARE(Timetable::fromMap(t.toMap()), t);
        QCOMPARE(Timetable::fromJson(t.toJson()), t);
        QCOMPARE(qHash(Timetable::fromMap(t.toMap())), qHash(t));
        QCOMPARE(t.toString(), QStringLiteral("Timetable(id: 3, title: Orario, active: true)"));

        const TimetableHour bare{3, 1, 2, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt};
        const QVariantMap row = bare.toMap();
        // All nine keys are written even though five of the values are absent; these become nulls,
        // unlike the id of a new grade, whose key is left out.
        QCOMPARE(row.size(), 9);
        QVERIFY(record_values::isNull(row.value(QStringLiteral("start_time"))));
        QCOMPARE(TimetableHour::fromMap(row), bare);

        const TimetableHour full{3, 5, 4, QStringLiteral("Rossi"), 18, true, QStringLiteral("Lab 2"),
                                 QStringLiteral("10:00"), QStringLiteral("10:55")};
        // The two forms name the same field differently: end_time in a row, endTime in JSON.
        QCOMPARE(full.toMap().value(QStringLiteral("end_time")), QVariant(QStringLiteral("10:55")));
        QCOMPARE(full.toJson().value(QStringLiteral("endTime")), QVariant(QStringLiteral("10:55")));
        QCOMPARE(TimetableHour::fromMap(full.toMap()), full);
        QCOMPARE(TimetableHour::fromJson(full.toJson()), full);
        QVERIFY(full != bare);
        // Unequal records may share a hash in general. For these two fixed cells a difference
        // shows that the fields do feed into it.
        QVERIFY(qHash(full) != qHash(bare));
        QCOMPARE(bare.toString(), QStringLiteral("TimetableHour(timetableId: 3, day: 1, hour: 2, teacher: null, subjectId: null, "
                                                 "practice: false, classroom: null, startTime: null, endTime: null)"));
    }

    void gradeSystems()
    {
        QCOMPARE(GradeSystem::values().size(), 13);
        // Each scale must be found again by its own name, because that name is what a period's row
        // stores. A scale whose name isn't recognised would be read back as decimal10.
        for (const GradeSystem &scale : GradeSystem::values())
            QCOMPARE(GradeSystem::fromString(scale.name()), scale);
        QCOMPARE(GradeSystem::fromString(std::nullopt), GradeSystem(GradeSystem::decimal10));
        QCOMPARE(GradeSystem(GradeSystem::decimal10_0to10).name(), QStringLiteral("decimal10_0to10"));
        // On this scale a lower number is the better grade, so code that ranks grades has to ask
        // the scale before comparing them.
        QVERIFY(!GradeSystem(GradeSystem::germany6).higherIsBetter());
    }
};

// A QCoreApplication is enough, since nothing here draws or needs a window.
QTEST_GUILESS_MAIN(TstSchoolRecords)
#include "tst_school_records.moc"
