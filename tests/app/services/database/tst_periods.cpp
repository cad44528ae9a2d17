#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "services/database/rule_ids.h"
#include "test_database.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <ctime>

using namespace quillora::platform;
using quillora::test::countRows;

// Period fixtures are written as "2024-09-01..2025-01-31" with optional words "archived" and a
// scale name, e.g. "2024-09-01..2025-01-31 archived germany6". The word "fill-in" stores the row
// under the id a fill-in of its days gets, "fill-in=2025-02-01..2025-07-03" under that of other
// days (a fill-in whose days the student changed since), and "+N" after either under the rule's
// id after N taken ones; "cover:2", with the same forms, under the id of a period made for the
// records of deleted period 2.
namespace {

// Pins the process's time zone; a case calls it before it builds any date.
void pinZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

QDateTime day(const QString &iso)
{
    return QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
}

qint64 dayMs(const QString &iso)
{
    return day(iso).toMSecsSinceEpoch();
}

// Writes the fixture rows straight into the table (ids 1, 2, ...), as a restore would.
void storePeriods(const QSqlDatabase &db, const QStringList &entries)
{
    qint64 id = 0;
    for (const QString &entry : entries) {
        const QStringList words = entry.split(' ');
        const QStringList range = words.first().split("..");
        QString scale = "decimal10";
        std::optional<qint64> madeId;
        for (const QString &word : words.mid(1)) {
            if (word.startsWith("fill-in") || word.startsWith("cover:")) {
                const QStringList attempt = word.split('+');
                const QString rule = attempt.first().section('=', 0, 0);
                const QStringList days = attempt.first().contains('=') ? attempt.first().section('=', 1).split("..") : range;
                const QDate start = QDate::fromString(days[0], Qt::ISODate);
                const QDate end = QDate::fromString(days[1], Qt::ISODate);
                madeId = rule == "fill-in"
                    ? LocalDatabaseService::fillInPeriodId(start, end, attempt.value(1).toInt())
                    : LocalDatabaseService::coverPeriodId(rule.section(':', 1).toLongLong(), start, end, attempt.value(1).toInt());
            } else if (word != "archived") {
                scale = word;
            }
        }
        ++id;
        sql::insert(db, "scholastic_periods",
            {{"id", madeId.value_or(id)}, {"name", QStringLiteral("P%1").arg(id)}, {"from", dayMs(range[0])}, {"to", dayMs(range[1])},
             {"archived", words.contains("archived") ? 1 : 0}, {"grade_system", scale}});
    }
}

QString daysOf(const ScholasticPeriod &p)
{
    return p.from.date().toString(Qt::ISODate) + ".." + p.to.date().toString(Qt::ISODate);
}

} // namespace

class TestPeriods : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    LocalDatabaseService &service = LocalDatabaseService::instance();

    void setNow(const QString &iso) { m_db->clock()->set(QDateTime::fromString(iso, Qt::ISODate)); }

    // The stored periods but `except`, one line of values each.
    QStringList storedPeriodRows(qint64 except)
    {
        QStringList rows;
        for (const QVariantMap &row : sql::select(service.database(),
                 "SELECT id, name, \"from\", \"to\", archived, grade_system FROM scholastic_periods WHERE id != ? ORDER BY id",
                 {except})) {
            QStringList values;
            for (const QVariant &value : row)
                values << value.toString();
            rows << values.join(' ');
        }
        return rows;
    }

private slots:
    void init()
    {
        m_db.emplace(QDateTime(QDate(2025, 5, 5), QTime(10, 0)));
    }

    void cleanup()
    {
        pinZone("Europe/Rome");
        m_db.reset();
    }

    // --- Default periods of a new school year ---

    void defaultPeriods_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("scale");

        for (const QByteArray &zone : {QByteArray("Europe/Rome"), QByteArray("UTC")}) {
            QTest::addRow("%s it_IT, autumn", zone.constData()) << zone << "it_IT" << "2025-10-15T09:00:00"
                << QStringList{"Primo Quadrimestre 2025/2026", "Secondo Quadrimestre 2025/2026"}
                << QStringList{"2025-09-01..2026-01-30", "2026-01-31..2026-06-30"} << "decimal10";
            QTest::addRow("%s en_US, late August belongs to the ending year", zone.constData()) << zone << "en_US" << "2026-08-20T09:00:00"
                << QStringList{"First term 2025/2026", "Second term 2025/2026"}
                << QStringList{"2025-09-01..2026-01-30", "2026-01-31..2026-06-30"} << "letters";
            const QStringList russianDays{"2025-09-01..2025-11-08", "2025-11-09..2026-01-16", "2026-01-17..2026-03-26",
                                          "2026-03-27..2026-05-31"};
            QTest::addRow("%s ru_RU", zone.constData()) << zone << "ru_RU" << "2025-10-15T09:00:00"
                << QStringList{"Период 1", "Период 2", "Период 3", "Период 4"} << russianDays << "russia5";
            QTest::addRow("%s ru without country", zone.constData()) << zone << "ru" << "2025-10-15T09:00:00"
                << QStringList{"Период 1", "Период 2", "Период 3", "Период 4"} << russianDays << "russia5";
            QTest::addRow("%s ru_UA: standard calendar", zone.constData()) << zone << "ru_UA" << "2025-10-15T09:00:00"
                << QStringList{"Первое полугодие 2025/2026", "Второе полугодие 2025/2026"}
                << QStringList{"2025-09-01..2026-01-30", "2026-01-31..2026-06-30"} << "russia5";
        }
    }

    void defaultPeriods()
    {
        QFETCH(QByteArray, zone);
        pinZone(zone);
        QFETCH(QString, locale);
        QFETCH(QString, now);
        QFETCH(QStringList, names);
        QFETCH(QStringList, days);
        QFETCH(QString, scale);
        m_db->device()->setLocaleName(locale);
        setNow(now);
        QCOMPARE(day("2025-09-01").offsetFromUtc(), zone == "UTC" ? 0 : 7200);

        service.initializeDefaultScholasticPeriodsIfNeeded();

        const QSqlDatabase db = service.database();
        const auto rows = sql::select(db, "SELECT * FROM scholastic_periods ORDER BY \"from\"");
        QStringList gotNames;
        QStringList gotDays;
        // Ids follow from the set's days and the index (the same on another device making this
        // year, never the table's 1, 2, ... nor a clock id), the periods of the set share its
        // number, and each period goes up as a create, which never overwrites the account's copy.
        const QList<quillora::test::OutboxRow> outbox = quillora::test::outboxRows(db);
        QCOMPARE(outbox.size(), rows.size());
        QList<QPair<QDate, QDate>> set;
        for (const QVariantMap &row : rows) {
            const ScholasticPeriod p = ScholasticPeriod::fromMap(row);
            set.append({p.from.date(), p.to.date()});
        }
        QSet<qint64> ids;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QVariantMap &row = rows.at(i);
            const qint64 id = row.value("id").toLongLong();
            QCOMPARE(id, LocalDatabaseService::defaultPeriodId(int(i), set));
            QVERIFY(id >= 10'000'000'000LL && id < 50'000'000'000LL);
            QCOMPARE(rule_ids::defaultSetOf(id), rule_ids::defaultSetOf(rows.first().value("id").toLongLong()));
            ids.insert(id);
            QCOMPARE(row.value("remoteId").toString(), QString::number(id));
            QCOMPARE(outbox.at(i).entityType, QStringLiteral("periods"));
            QCOMPARE(outbox.at(i).action, QStringLiteral("create"));
            QCOMPARE(outbox.at(i).remoteId, QString::number(id));
        }
        QCOMPARE(ids.size(), rows.size());
        for (const QVariantMap &row : rows) {
            const ScholasticPeriod p = ScholasticPeriod::fromMap(row);
            gotNames << p.name;
            gotDays << daysOf(p);
            // Every boundary is a local midnight, also across the October clock change.
            QCOMPARE(p.from.time(), QTime(0, 0));
            QCOMPARE(p.to.time(), QTime(0, 0));
            QCOMPARE(row.value("archived").toInt(), 0);
            QCOMPARE(row.value("grade_system").toString(), scale);
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotDays, days);
        // Each day of the year lies in exactly one default period.
        for (QDate d = day(days.first().left(10)).date(); d <= day(days.last().mid(12)).date(); d = d.addDays(1))
            QCOMPARE(countRows(db, QStringLiteral("scholastic_periods WHERE archived = 0 AND \"from\" < %1 AND \"to\" >= %2")
                                   .arg(QDateTime(d.addDays(1), QTime(0, 0)).toMSecsSinceEpoch())
                                   .arg(QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch())),
                1);
    }

    void defaultPeriodsOnlyIntoAnEmptyTable()
    {
        const QSqlDatabase db = service.database();
        storePeriods(db, {"2024-09-01..2025-01-31 archived"});
        LocalDatabaseService::initializeDefaultScholasticPeriods(db);
        QCOMPARE(countRows(db, "scholastic_periods"), 1);
    }

    // A year is written whole or not at all: a cut-short year would never be completed, since a
    // table with any period gets no defaults.
    void defaultPeriodsAreOneWrite()
    {
        m_db->device()->setLocaleName("it_IT"); // two periods
        const QSqlDatabase db = service.database();
        sql::exec(db, "CREATE TEMP TRIGGER full_disk BEFORE INSERT ON main.scholastic_periods "
                      "WHEN (SELECT COUNT(*) FROM main.scholastic_periods) >= 1 "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        service.initializeDefaultScholasticPeriodsIfNeeded();
        QCOMPARE(countRows(db, "scholastic_periods"), 0);
        QCOMPARE(countRows(db, "sync_outbox"), 0);

        sql::exec(db, "DROP TRIGGER temp.full_disk");
        service.initializeDefaultScholasticPeriodsIfNeeded();
        QCOMPARE(countRows(db, "scholastic_periods"), 2);
    }

    void localeDefaultGradeSystemName_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("scale");
        QTest::newRow("it_IT") << "it_IT" << "decimal10";
        QTest::newRow("de_AT") << "de_AT" << "austria5";
        QTest::newRow("ru_RU") << "ru_RU" << "russia5";
        QTest::newRow("en_US") << "en_US" << "letters";
        QTest::newRow("pl_PL") << "pl_PL" << "decimal10";
    }

    void localeDefaultGradeSystemName()
    {
        QFETCH(QString, locale);
        QFETCH(QString, scale);
        m_db->device()->setLocaleName(locale);
        QCOMPARE(LocalDatabaseService::localeDefaultGradeSystemName(), scale);
    }

    // --- Lookups ---

    void periodIdForDateMs_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<qint64>("expected"); // -1: none
        // Periods: 1 = Sep..Jan (archived), 2 = Feb..Jun, 3 = Jun 15..Jun 20 (a later start),
        // 4 ends on 29 March 2026 and 5 starts on 29 March 2027, the days after the clock changes.
        QTest::newRow("inside the archived one") << "2024-10-10T12:00:00" << qint64(1);
        QTest::newRow("first day, early") << "2024-09-01T00:30:00" << qint64(1);
        QTest::newRow("the day before") << "2024-08-31T23:30:00" << qint64(-1);
        QTest::newRow("both match: latest start") << "2025-06-16T08:00:00" << qint64(3);
        QTest::newRow("last day, late") << "2025-06-30T23:30:00" << qint64(2);
        QTest::newRow("the day after") << "2025-07-01T08:00:00" << qint64(-1);
        // Around the March clock change (the test zone is Europe/Rome) the days stay calendar days.
        QTest::newRow("after a period ending on the 23-hour day") << "2026-03-30T10:00:00" << qint64(-1);
        QTest::newRow("before a period starting after it") << "2027-03-28T10:00:00" << qint64(-1);
    }

    void periodIdForDateMs()
    {
        QFETCH(QString, date);
        QFETCH(qint64, expected);
        QList<ScholasticPeriod> periods;
        const QStringList ranges{"2024-09-01..2025-01-31", "2025-02-01..2025-06-30", "2025-06-15..2025-06-20",
            "2026-03-01..2026-03-29", "2027-03-29..2027-04-30"};
        for (int i = 0; i < ranges.size(); ++i) {
            const QStringList r = ranges[i].split("..");
            periods << ScholasticPeriod{i + 1, "P", day(r[0]), day(r[1]), i == 0, GradeSystem()};
        }
        periods << ScholasticPeriod{std::nullopt, "no id", day("2024-01-01"), day("2026-01-01"), false, GradeSystem()};
        const auto id = LocalDatabaseService::periodIdForDateMs(periods, QDateTime::fromString(date, Qt::ISODate).toMSecsSinceEpoch());
        QCOMPARE(id.value_or(-1), expected);
    }

    void dayTestOfActivePeriods()
    {
        const QSqlDatabase db = service.database();
        storePeriods(db, {"2025-02-01..2025-06-30", "2025-07-01..2025-08-31", "2025-03-01..2025-03-31",
                          "2025-01-01..2025-12-31 archived"});
        const auto idFor = [this](const QString &iso) {
            const auto p = service.getActiveScholasticPeriodForDate(QDateTime::fromString(iso, Qt::ISODate));
            return p ? int(p->id.value_or(0)) : 0;
        };
        QCOMPARE(idFor("2025-06-30T23:30:00"), 1); // "to" at the midnight of its last day covers that day
        QCOMPARE(idFor("2025-07-01T00:00:00"), 2); // "from" at 1 July does not cover 30 June
        QCOMPARE(idFor("2025-03-15T12:00:00"), 3); // two active periods: the later start
        QCOMPARE(idFor("2025-01-15T12:00:00"), 0); // only the archived one
        QCOMPARE(LocalDatabaseService::getPeriodIdForDateMs(dayMs("2025-06-30"), db).value_or(0), qint64(1));
        // Nearest active period: in a gap the closer one, distance 0 inside.
        QCOMPARE(LocalDatabaseService::getNearestPeriodIdForDateMs(dayMs("2025-01-20"), db).value_or(0), qint64(1));
        QCOMPARE(LocalDatabaseService::resolveEventPeriodIdForDateMs(dayMs("2025-09-20"), db).value_or(0), qint64(2));
        QVERIFY(!LocalDatabaseService::getPeriodIdForDateMs(dayMs("2025-09-20"), db));
    }

    // --- A period that covers a date ---

    // The periods a device made for itself before the account's came down (its defaults, a
    // fill-in) go where the account holds periods, with their creates, unless the student changed
    // them, the cloud sent them or (a fill-in) they hold days no period of the account does. A
    // grade dated in one that goes moves to the account's period, and that change goes up.
    void devicesOwnPeriodsGoWhereTheAccountHoldsPeriods_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("gradeDay");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("accountHolds");
        QTest::addColumn<int>("left");
        const QString firstOwn = "(SELECT MIN(id) FROM scholastic_periods WHERE id > 1)";
        QTest::newRow("defaults") << "defaults" << "2025-03-10" << QString() << true << 0;
        QTest::newRow("defaults, the account sent no period") << "defaults" << "2025-03-10" << QString() << false << 2;
        QTest::newRow("defaults, the first renamed here") << "defaults" << "2025-03-10"
            << "INSERT INTO sync_outbox (entityType, action, remoteId, payload, createdAt) SELECT 'periods', 'upsert', "
               "CAST(id AS TEXT), '{}', 1 FROM scholastic_periods WHERE id = " + firstOwn << true << 1;
        QTest::newRow("defaults, the first sent by the cloud") << "defaults" << "2025-03-10"
            << "INSERT INTO sync_versions SELECT 'u', 'periods', CAST(id AS TEXT), 1 FROM scholastic_periods WHERE id = " + firstOwn
            << true << 1;
        QTest::newRow("fill-in over the account's period") << "fill-in" << "2025-03-10" << QString() << true << 0;
        // Their creates went up before the account's periods came back: the account holds them.
        QTest::newRow("defaults sent up already") << "defaults" << "2025-03-10"
            << "DELETE FROM sync_outbox WHERE entityType = 'periods' AND action = 'create'" << true << 2;
        QTest::newRow("fill-in over the account's period, sent up already") << "fill-in" << "2025-03-10"
            << "DELETE FROM sync_outbox WHERE entityType = 'periods' AND action = 'create'" << true << 1;
        QTest::newRow("fill-in of a day the account has no period for") << "fill-in" << "2025-08-10" << QString() << true << 1;
        // The account closed the year (a rollover elsewhere) before its periods came down here.
        QTest::newRow("fill-in over the account's archived period") << "fill-in" << "2025-03-10"
            << "UPDATE scholastic_periods SET archived = 1 WHERE id = 1" << true << 0;
    }

    void devicesOwnPeriodsGoWhereTheAccountHoldsPeriods()
    {
        QFETCH(QString, made);
        QFETCH(QString, gradeDay);
        QFETCH(QString, setup);
        QFETCH(bool, accountHolds);
        QFETCH(int, left);
        m_db->device()->setLocaleName("it_IT"); // two default periods
        const QSqlDatabase db = service.database();
        sql::exec(db, "CREATE TABLE IF NOT EXISTS sync_versions (uid TEXT NOT NULL, entityType TEXT NOT NULL, "
                      "remoteId TEXT NOT NULL, cloudMs INTEGER NOT NULL, PRIMARY KEY (uid, entityType, remoteId)) WITHOUT ROWID");
        if (made == "defaults")
            service.initializeDefaultScholasticPeriodsIfNeeded();
        else
            service.ensureActivePeriodCoversDate(day(gradeDay));
        const qint64 own = sql::scalar(db, "SELECT id FROM scholastic_periods WHERE \"from\" <= ? AND \"to\" >= ?",
            {dayMs(gradeDay), dayMs(gradeDay)})->toLongLong();
        sql::insert(db, "votes", {{"id", 7}, {"subjectId", 1}, {"category", "scritto"}, {"vote", 8}, {"date", dayMs(gradeDay) + 3600000},
                                  {"periodId", own}, {"remoteId", "7"}});
        // The account's school year, as the cloud sent it.
        sql::insert(db, "scholastic_periods", {{"id", 1}, {"name", "Year"}, {"from", dayMs("2024-09-01")}, {"to", dayMs("2025-06-30")},
                                               {"archived", 0}, {"grade_system", "decimal10"}, {"remoteId", "1"}});
        if (accountHolds)
            sql::exec(db, "INSERT INTO sync_versions VALUES ('u', 'periods', '1', 1)");
        if (!setup.isEmpty())
            sql::exec(db, setup);
        const qint64 ownBefore = countRows(db, "scholastic_periods WHERE id > 1");

        const int dropped = LocalDatabaseService::dropDeviceOwnPeriodsTheAccountLacks(db, "u");

        QCOMPARE(countRows(db, "scholastic_periods WHERE id > 1"), qint64(left));
        QCOMPARE(qint64(dropped), ownBefore - left);
        QCOMPARE(countRows(db, "scholastic_periods WHERE id = 1"), 1);
        // No create is left of a period that went.
        QCOMPARE(countRows(db, "sync_outbox WHERE entityType = 'periods' AND action = 'create' "
                               "AND remoteId NOT IN (SELECT CAST(id AS TEXT) FROM scholastic_periods)"),
            0);
        const bool gradeMoved = countRows(db, QStringLiteral("scholastic_periods WHERE id = %1").arg(own)) == 0;
        QCOMPARE(sql::scalar(db, "SELECT periodId FROM votes WHERE id = 7")->toLongLong(), gradeMoved ? 1 : own);
        QCOMPARE(countRows(db, "sync_outbox WHERE entityType = 'votes' AND remoteId = '7'"), gradeMoved ? 1 : 0);
    }


    void rulePeriodsYieldAlikeEverywhere_data()
    {
        // Periods as "<id> <first>..<last> [archived]"; the ids tell who made them: two default
        // sets (numbers 100 and 200), a fill-in, a period made for moved records, the rollover's
        // semesters, the student's.
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<QStringList>("left");
        const auto setOf = [](qint64 number, int index) {
            return QString::number(rule_ids::kDefaultPeriodBase + number * rule_ids::kDefaultSetSlots + index);
        };
        const QString fillIn = "50000000123";
        const QString cover = "900000000456";
        const QString student = "1700000000000";
        const QString otherStudent = "1700000000001";
        const QString firstSemester = "100000120250";
        const QString secondSemester = "100000120251";
        const QStringList twoTerms{setOf(100, 0) + " 2025-09-01..2026-01-30", setOf(100, 1) + " 2026-01-31..2026-06-30"};
        const QStringList fourQuarters{setOf(200, 0) + " 2025-09-01..2025-11-08", setOf(200, 1) + " 2025-11-09..2026-01-16",
            setOf(200, 2) + " 2026-01-17..2026-03-26", setOf(200, 3) + " 2026-03-27..2026-05-31"};
        QTest::newRow("two default sets: the lower set number stays whole")
            << fourQuarters + twoTerms << QStringList{setOf(100, 0), setOf(100, 1)};
        QStringList quartersFirst;
        for (const QString &entry : fourQuarters)
            quartersFirst << setOf(50, entry.section(' ', 0, 0).toLongLong() % 16) + ' ' + entry.section(' ', 1);
        QTest::newRow("two default sets: the lower set number stays whole, the longer one")
            << twoTerms + quartersFirst << QStringList{setOf(50, 0), setOf(50, 1), setOf(50, 2), setOf(50, 3)};
        QTest::newRow("a default period over the student's yields alone")
            << QStringList{student + " 2025-10-01..2025-10-31"} + twoTerms << QStringList{student, setOf(100, 1)};
        QTest::newRow("a fill-in and a moved-records period yield to the student's and to a default")
            << QStringList{student + " 2025-09-01..2025-12-31", fillIn + " 2025-12-01..2026-03-31",
                   setOf(100, 0) + " 2026-01-01..2026-06-30", cover + " 2026-06-01..2026-07-31"}
            << QStringList{student, setOf(100, 0)};
        QTest::newRow("of two periods made for a day the earlier start stays")
            << QStringList{fillIn + " 2026-07-01..2026-08-31", cover + " 2026-06-15..2026-07-15"} << QStringList{cover};
        // One made for moved records from a view that lacked a year the account closed: its
        // grade joins that year where it holds the grade's day, else a period made beside it.
        QTest::newRow("a moved-records period over an archived one yields, a fill-in over it stays")
            << QStringList{student + " 2025-07-01..2025-07-31 archived", cover + " 2025-06-01..2025-08-31",
                   otherStudent + " 2025-10-01..2025-10-31 archived", fillIn + " 2025-09-15..2025-11-30"}
            << QStringList{student, otherStudent, fillIn};
        QTest::newRow("a semester over the student's yields; a default over a kept semester yields")
            << QStringList{firstSemester + " 2025-09-01..2026-01-31", secondSemester + " 2026-02-01..2026-06-30",
                   student + " 2026-03-04..2026-05-28", setOf(100, 0) + " 2025-09-01..2026-01-30"}
            << QStringList{firstSemester, student};
        QTest::newRow("of two overlapping semesters the earlier start stays")
            << QStringList{secondSemester + " 2026-01-15..2026-06-30", firstSemester + " 2025-09-01..2026-01-31"}
            << QStringList{firstSemester};
        QTest::newRow("the student's own overlapping periods and archived ones stay")
            << QStringList{student + " 2025-09-01..2025-12-31", otherStudent + " 2025-10-01..2026-02-28",
                   setOf(100, 0) + " 2025-09-01..2026-01-30 archived"}
            << QStringList{student, otherStudent, setOf(100, 0)};
    }

    // Every device that holds the same periods keeps the same ones, whatever order it stored them
    // in; each period that yields goes with a delete for the cloud, and its grade moves to a
    // period holding the grade's day, that change going up.
    void rulePeriodsYieldAlikeEverywhere()
    {
        QFETCH(QStringList, periods);
        QFETCH(QStringList, left);
        for (const bool reversed : {false, true}) {
            m_db.reset();
            init();
            const QSqlDatabase db = service.database();
            QStringList stored = periods;
            if (reversed)
                std::reverse(stored.begin(), stored.end());
            qint64 grade = 0;
            for (const QString &entry : std::as_const(stored)) {
                const QStringList words = entry.split(' ');
                const QStringList range = words.at(1).split("..");
                const qint64 id = words.first().toLongLong();
                sql::insert(db, "scholastic_periods",
                    {{"id", id}, {"name", words.first()}, {"from", dayMs(range[0])}, {"to", dayMs(range[1])},
                     {"archived", words.contains("archived") ? 1 : 0}, {"grade_system", "decimal10"}, {"remoteId", words.first()}});
                ++grade;
                sql::insert(db, "votes", {{"id", grade}, {"subjectId", 1}, {"category", "scritto"}, {"vote", 8},
                                          {"date", dayMs(range[0]) + 36000000}, {"periodId", id}, {"remoteId", QString::number(grade)}});
            }

            const int went = LocalDatabaseService::resolveRulePeriodOverlaps(db);

            QStringList kept;
            for (const QString &entry : std::as_const(periods)) {
                if (countRows(db, "scholastic_periods WHERE id = " + entry.section(' ', 0, 0)) == 1)
                    kept << entry.section(' ', 0, 0);
            }
            QCOMPARE(kept, left);
            QCOMPARE(qsizetype(went), periods.size() - left.size());
            QCOMPARE(countRows(db, "sync_outbox WHERE entityType = 'periods' AND action = 'delete'"), qint64(went));
            QCOMPARE(countRows(db, "sync_outbox WHERE entityType = 'periods' AND action = 'delete' "
                                   "AND remoteId IN (SELECT remoteId FROM scholastic_periods)"),
                0);
            // No period a rule made overlaps another active one, every grade is in a period holding
            // its day (one made for it where no other does), and each moved grade goes up.
            const QString ruleMade = "(%1.id BETWEEN 10000000000 AND 999999999999)";
            QCOMPARE(countRows(db, "scholastic_periods p JOIN scholastic_periods q ON p.id < q.id "
                                   "WHERE p.archived = 0 AND q.archived = 0 AND p.\"from\" <= q.\"to\" AND q.\"from\" <= p.\"to\" AND ("
                    + ruleMade.arg("p") + " OR " + ruleMade.arg("q") + ")"),
                0);
            QCOMPARE(countRows(db, "votes v WHERE NOT EXISTS (SELECT 1 FROM scholastic_periods p WHERE p.id = v.periodId "
                                   "AND p.\"from\" <= v.date AND v.date < p.\"to\" + 86400000)"),
                0);
            QCOMPARE(countRows(db, "sync_outbox WHERE entityType = 'votes'"), qint64(went));
            // What stays, a period made for the moved grades included, is at rest.
            QCOMPARE(LocalDatabaseService::resolveRulePeriodOverlaps(db), 0);
        }
    }

    void ensureActivePeriodCoversDate_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<int>("created");

        for (const QByteArray &zone : {QByteArray("Europe/Rome"), QByteArray("UTC")}) {
            QTest::addRow("%s empty store: 120 days from the date", zone.constData()) << zone << QStringList{} << "2025-03-10T15:00:00"
                << "2025-03-10..2025-07-07" << "letters" << 1;
            QTest::addRow("%s next tile after an archived period", zone.constData()) << zone << QStringList{"2024-09-01..2025-01-31 archived germany6"}
                << "2025-02-20T10:00:00" << "2025-02-01..2025-07-03"
                << "germany6" << 1;
            QTest::addRow("%s inside an archived period: its own range and scale", zone.constData())
                << zone << QStringList{"2024-09-01..2025-01-31 archived germany6"} << "2024-12-10T10:00:00"
                << "2024-09-01..2025-01-31" << "germany6" << 1;
            QTest::addRow("%s tile before the nearest period", zone.constData()) << zone << QStringList{"2025-09-01..2025-09-10 archived"}
                << "2025-08-15T10:00:00" << "2025-08-12..2025-08-21"
                << "decimal10" << 1;
            QTest::addRow("%s trimmed between two active neighbours", zone.constData())
                << zone << QStringList{"2024-09-01..2025-01-31 swiss6", "2025-03-01..2025-06-30 swiss6"} << "2025-02-15T10:00:00"
                << "2025-02-01..2025-02-28" << "swiss6" << 1;
            QTest::addRow("%s no room between the neighbours: one day", zone.constData())
                << zone << QStringList{"2025-02-01..2025-02-14", "2025-02-16..2025-06-30"} << "2025-02-15T10:00:00"
                << "2025-02-15..2025-02-15" << "decimal10" << 1;
            QTest::addRow("%s already covered", zone.constData()) << zone << QStringList{"2024-09-01..2025-01-31", "2025-02-01..2025-06-30"}
                << "2025-02-01T08:00:00" << "2025-02-01..2025-06-30" << "decimal10" << 0;
            // In Rome 1 Nov .. 31 Mar spans the March clock change: still 151 calendar days.
            QTest::addRow("%s length counted in calendar days", zone.constData()) << zone << QStringList{"2024-11-01..2025-03-31 archived"}
                << "2025-04-20T10:00:00" << "2025-04-01..2025-08-29"
                << "decimal10" << 1;
        }
    }

    void ensureActivePeriodCoversDate()
    {
        QFETCH(QByteArray, zone);
        pinZone(zone);
        setNow("2025-05-05T10:00:00");
        QFETCH(QStringList, periods);
        QFETCH(QString, date);
        QFETCH(QString, days);
        QFETCH(QString, scale);
        QFETCH(int, created);
        const QSqlDatabase db = service.database();
        storePeriods(db, periods);
        const qint64 before = countRows(db, "scholastic_periods");

        const ScholasticPeriod p = service.ensureActivePeriodCoversDate(QDateTime::fromString(date, Qt::ISODate));

        QCOMPARE(daysOf(p), days);
        QCOMPARE(p.gradeSystem.name(), scale);
        QVERIFY(p.id);
        QVERIFY(!p.archived);
        QCOMPARE(countRows(db, "scholastic_periods") - before, qint64(created));
        QCOMPARE(countRows(db, "sync_outbox"), qint64(created));
        if (created) {
            // The id follows from the days made, in its own range, and it goes up as a create.
            QCOMPARE(*p.id, LocalDatabaseService::fillInPeriodId(p.from.date(), p.to.date()));
            QVERIFY(*p.id >= 50'000'000'000LL && *p.id < 100'000'000'000LL);
            QCOMPARE(countRows(db, "sync_outbox WHERE action = 'create'"), qint64(1));
        }
        const auto stored = service.getActiveScholasticPeriodForDate(QDateTime::fromString(date, Qt::ISODate));
        QVERIFY(stored);
        QCOMPARE(*stored, p);
        if (created) {
            QCOMPARE(p.from.time(), QTime(0, 0));
            QCOMPARE(p.name, QLocale::c().toString(p.from.date(), "M/d/yyyy") + " - "
                                 + QLocale::c().toString(p.to.date(), "M/d/yyyy"));
        }
    }

    // The record under a fill-in's id may no longer hold the day (a rollover archived it, the
    // student changed its days, on this device or on another one): a save on that day still
    // gets an active period holding it, under an id that follows from the rule and from what
    // is stored, and nothing stored is written over.
    void fillInWhoseIdIsHeldByARecordThatNoLongerHoldsTheDay_data()
    {
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("days");

        QTest::newRow("archived by a rollover") << QStringList{"2024-09-01..2025-01-31 archived fill-in"} << "2024-12-10T10:00:00"
                                                << "2024-09-01..2025-01-31";
        QTest::newRow("archived by two rollovers")
            << QStringList{"2024-09-01..2025-01-31 archived fill-in", "2024-09-01..2025-01-31 archived fill-in+1"}
            << "2024-12-10T10:00:00" << "2024-09-01..2025-01-31";
        QTest::newRow("its days changed by the student")
            << QStringList{"2024-09-01..2025-01-31 archived", "2025-08-01..2025-08-10 fill-in=2025-02-01..2025-07-03"}
            << "2025-02-20T10:00:00" << "2025-02-01..2025-07-03";
    }

    void fillInWhoseIdIsHeldByARecordThatNoLongerHoldsTheDay()
    {
        QFETCH(QStringList, periods);
        QFETCH(QString, date);
        QFETCH(QString, days);
        const QDateTime when = QDateTime::fromString(date, Qt::ISODate);
        setNow("2025-05-05T10:00:00");
        storePeriods(service.database(), periods);
        const QStringList before = storedPeriodRows(0);

        const ScholasticPeriod p = service.ensureActivePeriodCoversDate(when);

        QCOMPARE(daysOf(p), days);
        QVERIFY(!p.archived);
        QVERIFY(p.id);
        QCOMPARE(rule_ids::periodMakerOf(*p.id), rule_ids::PeriodMaker::fillIn);
        const auto stored = service.getActiveScholasticPeriodForDate(when);
        QVERIFY(stored);
        QCOMPARE(*stored, p);
        QCOMPARE(storedPeriodRows(*p.id), before);
        // A second save on the day takes the same period; another device in the same state makes
        // it under the same id.
        QCOMPARE(service.ensureActivePeriodCoversDate(when), p);
        QCOMPARE(countRows(service.database(), "scholastic_periods"), qint64(periods.size() + 1));
        m_db.emplace(QDateTime(QDate(2025, 5, 5), QTime(10, 0)));
        setNow("2025-05-05T10:00:00");
        storePeriods(service.database(), periods);
        QCOMPARE(service.ensureActivePeriodCoversDate(when).id, p.id);
    }

    // The same for the period made for a deleted period's records where no period holds their
    // day: the record under the rule's id (its days changed by the student, maybe archived by a
    // rollover since) no longer holds the day, so the grade gets a period of the rule's next id
    // that does, the same on every device in the same state, and comes back to the deleted
    // period when the account brings it back.
    void periodForMovedRecordsWhoseIdIsHeldByARecordThatNoLongerHoldsTheDay_data()
    {
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<bool>("archived");

        const QString first = "2024-09-01..2025-01-31";
        QTest::newRow("its days changed by the student")
            << QStringList{first, "2025-02-01..2025-06-30", "2025-08-01..2025-08-10 cover:2=2025-02-01..2025-07-03"} << false;
        QTest::newRow("its days changed, then archived by a rollover, and so the next one's")
            << QStringList{first, "2025-02-01..2025-06-30", "2025-08-01..2025-08-10 archived cover:2=2025-02-01..2025-07-03",
                   "2025-08-11..2025-08-20 archived cover:2=2025-02-01..2025-07-03+1"}
            << false;
        QTest::newRow("of a closed year, its days changed by the student")
            << QStringList{first, "2025-02-01..2025-06-30 archived", "2025-08-01..2025-08-10 cover:2=2025-02-01..2025-07-03"}
            << true;
    }

    void periodForMovedRecordsWhoseIdIsHeldByARecordThatNoLongerHoldsTheDay()
    {
        QFETCH(QStringList, periods);
        QFETCH(bool, archived);
        const QString date = "2025-03-15T10:00:00";
        const auto deleteWithAGrade = [&] {
            setNow("2025-05-05T10:00:00");
            storePeriods(service.database(), periods);
            sql::insert(service.database(), "votes",
                {{"id", 7}, {"subjectId", 1}, {"category", "scritto"}, {"vote", 8},
                 {"date", QDateTime::fromString(date, Qt::ISODate).toMSecsSinceEpoch()}, {"periodId", 2}});
            const QStringList before = storedPeriodRows(2);
            service.deleteScholasticPeriod(2);
            return before;
        };
        const auto gradesPeriod = [this] { return sql::scalar(service.database(), "SELECT periodId FROM votes WHERE id = 7")->toLongLong(); };
        const QStringList before = deleteWithAGrade();

        const qint64 id = gradesPeriod();
        const std::optional<ScholasticPeriod> p = service.getScholasticPeriod(id);
        QVERIFY(p);
        QCOMPARE(daysOf(*p), QString("2025-02-01..2025-07-03"));
        QCOMPARE(p->archived, archived);
        QCOMPARE(rule_ids::periodMakerOf(id), rule_ids::PeriodMaker::cover);
        QCOMPARE(storedPeriodRows(id), before);
        // Another device in the same state makes it under the same id.
        m_db.emplace(QDateTime(QDate(2025, 5, 5), QTime(10, 0)));
        deleteWithAGrade();
        QCOMPARE(gradesPeriod(), id);
        // The account brings the deleted period back: the grade returns to it.
        sql::insert(service.database(), "scholastic_periods",
            {{"id", 2}, {"name", "P2"}, {"from", dayMs("2025-02-01")}, {"to", dayMs("2025-06-30")}, {"archived", archived ? 1 : 0},
             {"grade_system", "decimal10"}});
        QCOMPARE(LocalDatabaseService::returnRecordsToBroughtBackPeriods(service.database()), 1);
        QCOMPARE(gradesPeriod(), qint64(2));
    }

    // The student moves a period's start later: its grades of the days it left go where a save
    // of their day would put them (an archived period holding the day, else a period made for
    // it, the one a later save of the day takes), and each move is queued for the cloud; a grade
    // of a day it still holds stays.
    void aShrunkPeriodsGradesOfTheDaysItLeftMove_data()
    {
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<QString>("leftDay");
        QTest::addColumn<qint64>("wantedPeriod"); // 0: the one a save of the day takes

        QTest::newRow("no period holds the day") << QStringList{"2024-09-01..2025-01-31", "2025-02-01..2025-06-30"}
                                                 << "2025-02-05" << qint64(0);
        QTest::newRow("a past year's period holds the day")
            << QStringList{"2024-09-01..2025-01-31 archived", "2024-12-01..2025-06-30"} << "2025-01-10" << qint64(1);
    }

    void aShrunkPeriodsGradesOfTheDaysItLeftMove()
    {
        QFETCH(QStringList, periods);
        QFETCH(QString, leftDay);
        QFETCH(qint64, wantedPeriod);
        const QSqlDatabase db = service.database();
        storePeriods(db, periods);
        for (const auto &[id, date] : {std::pair{7, leftDay}, std::pair{8, QStringLiteral("2025-03-03")}})
            sql::insert(db, "votes", {{"id", id}, {"subjectId", 1}, {"category", "scritto"}, {"vote", 8},
                                      {"date", dayMs(date) + 3600000}, {"periodId", 2}, {"remoteId", QString::number(id)}});

        service.updateScholasticPeriod(service.getScholasticPeriod(2)->copyWith({.from = day("2025-02-10")}));

        const qint64 wanted = wantedPeriod ? wantedPeriod : *service.ensureActivePeriodCoversDate(day(leftDay)).id;
        QCOMPARE(sql::scalar(db, "SELECT periodId FROM votes WHERE id = 7")->toLongLong(), wanted);
        QCOMPARE(sql::scalar(db, "SELECT periodId FROM votes WHERE id = 8")->toLongLong(), 2);
        QCOMPARE(countRows(db, "sync_outbox WHERE entityType = 'votes' AND remoteId = '7'"), 1);
        QCOMPARE(countRows(db, "sync_outbox WHERE entityType = 'votes' AND remoteId = '8'"), 0);
    }

    void periodNameFollowsTheDeviceLocale()
    {
        m_db->device()->setLocaleName("it_IT");
        QCOMPARE(LocalDatabaseService::formatPeriodNameFromDates(day("2025-09-01"), day("2025-12-29")),
            QStringLiteral("1/9/2025 - 29/12/2025"));
        m_db->device()->setLocaleName("de_DE");
        QCOMPARE(LocalDatabaseService::formatPeriodNameFromDates(day("2025-09-01"), day("2025-12-29")),
            QStringLiteral("1.9.2025 - 29.12.2025"));
    }
};

QTEST_GUILESS_MAIN(TestPeriods)
#include "tst_periods.moc"
