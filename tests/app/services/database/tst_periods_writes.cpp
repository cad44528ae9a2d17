#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QJsonDocument>
#include <QTest>

using namespace quillora::platform;
using quillora::test::OutboxRow;

namespace {

QDateTime day(const QString &iso)
{
    return QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
}

qint64 ms(const QString &isoDateTime)
{
    return QDateTime::fromString(isoDateTime, Qt::ISODate).toMSecsSinceEpoch();
}

ScholasticPeriod period(const QString &name, const QString &from, const QString &to,
    GradeSystem scale = GradeSystem::decimal10, std::optional<qint64> id = std::nullopt)
{
    return ScholasticPeriod{id, name, day(from), day(to), false, scale};
}

} // namespace

class TestPeriodsWrites : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    LocalDatabaseService &service = LocalDatabaseService::instance();

    QSqlDatabase db() { return service.database(); }
    QList<OutboxRow> outbox() { return quillora::test::outboxRows(db()); }

    void clearOutbox() { sql::exec(db(), "DELETE FROM sync_outbox"); }

    QList<qint64> activeIds()
    {
        QList<qint64> ids;
        for (const ScholasticPeriod &p : service.getActiveScholasticPeriods())
            ids << p.id.value_or(0);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    void addVote(qint64 id, const QString &date, std::optional<qint64> periodId)
    {
        sql::insert(db(), "votes",
            {{"id", id}, {"subjectId", 1}, {"category", "scritto"}, {"vote", 7.0}, {"date", ms(date)},
             {"periodId", periodId ? QVariant(*periodId) : QVariant()}});
    }

    void addEvent(qint64 id, const QString &date, std::optional<qint64> periodId)
    {
        sql::insert(db(), "diary",
            {{"id", id}, {"category", "homework"}, {"date", ms(date)}, {"title", "Read"},
             {"periodId", periodId ? QVariant(*periodId) : QVariant()}});
    }

    QVariant periodIdOf(const QString &table, qint64 id)
    {
        return *sql::scalar(db(), "SELECT periodId FROM " + table + " WHERE id = ?", {id});
    }

private slots:
    void init()
    {
        m_db.emplace(QDateTime(QDate(2025, 3, 10), QTime(10, 0)));
    }

    void cleanup()
    {
        m_db.reset();
    }

    void insertArchivesOverlapsAndRecordsThem()
    {
        const qint64 a = service.insertScholasticPeriod(period("A", "2024-09-01", "2025-01-31"));
        const qint64 b = service.insertScholasticPeriod(period("B", "2025-02-01", "2025-06-30"));
        QCOMPARE(activeIds(), QList<qint64>({a, b})); // touching edges do not overlap
        QVERIFY(b > a);
        clearOutbox();

        // Shares one day (31 Jan) with A and all of B's days.
        const qint64 c = service.insertScholasticPeriod(period("C", "2025-01-31", "2025-03-31", GradeSystem::letters));
        QCOMPARE(activeIds(), QList<qint64>({c}));
        const QList<OutboxRow> rows = outbox();
        QCOMPARE(rows.size(), 3);
        QSet<qint64> archived;
        for (const OutboxRow &row : rows.mid(0, 2)) {
            QCOMPARE(row.entityType, QStringLiteral("periods"));
            QCOMPARE(row.action, QStringLiteral("update"));
            QCOMPARE(row.payload.value("archived").toInt(), 1);
            QCOMPARE(row.payload.value("remoteId").toString(), row.remoteId);
            QCOMPARE(row.payload.size(), 3);
            archived << row.payload.value("id").toLongLong();
        }
        QCOMPARE(archived, QSet<qint64>({a, b}));
        QCOMPARE(rows[2].remoteId, QString::number(c));
        QCOMPARE(rows[2].payload.value("grade_system").toString(), QStringLiteral("letters"));
        QCOMPARE(rows[2].payload.value("from").toLongLong(), day("2025-01-31").toMSecsSinceEpoch());
        QCOMPARE(rows[2].payload.value("updatedAt").toLongLong(), m_db->clock()->nowMs());
        QCOMPARE(sql::scalar(db(), "SELECT remoteId FROM scholastic_periods WHERE id = ?", {c})->toString(), QString::number(c));

        // An archived period stored as archived archives nothing.
        ScholasticPeriod old = period("Old", "2025-03-01", "2025-03-05");
        old.archived = true;
        service.insertScholasticPeriod(old);
        QCOMPARE(activeIds(), QList<qint64>({c}));
    }

    void updateUnarchiveArchiveDelete()
    {
        const qint64 a = service.insertScholasticPeriod(period("A", "2024-09-01", "2025-01-31"));
        const qint64 b = service.insertScholasticPeriod(period("B", "2025-02-01", "2025-06-30"));
        clearOutbox();

        // Widening A over B archives B.
        service.updateScholasticPeriod(period("A2", "2024-09-01", "2025-02-15", GradeSystem::decimal20, a));
        QCOMPARE(activeIds(), QList<qint64>({a}));
        QCOMPARE(service.getScholasticPeriod(a)->name, QStringLiteral("A2"));
        QCOMPARE(service.getScholasticPeriod(a)->gradeSystem, GradeSystem(GradeSystem::decimal20));
        QCOMPARE(outbox().size(), 2);
        QCOMPARE(outbox().last().payload.value("remoteId").toString(), QString::number(a));

        // Restoring B archives A again.
        clearOutbox();
        service.unarchiveScholasticPeriod(b);
        QCOMPARE(activeIds(), QList<qint64>({b}));
        QCOMPARE(outbox().size(), 2);
        QCOMPARE(outbox().first().payload, QVariantMap({{"id", b}, {"archived", 0}, {"remoteId", QString::number(b)}}));

        clearOutbox();
        service.archiveScholasticPeriod(b);
        QVERIFY(activeIds().isEmpty());
        QCOMPARE(outbox().size(), 1);
        QCOMPARE(service.getScholasticPeriods(true).size(), 2);

        clearOutbox();
        service.deleteScholasticPeriod(b);
        QVERIFY(!service.getScholasticPeriod(b));
        QCOMPARE(outbox().size(), 1);
        QCOMPARE(outbox().first().action, QStringLiteral("delete"));
        QCOMPARE(outbox().first().payload, QVariantMap({{"id", b}, {"remoteId", QString::number(b)}}));

        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.updateScholasticPeriod(period("X", "2025-01-01", "2025-01-02")));
    }

    // A write and its outbox rows commit together: when the outbox cannot be written, the period
    // row change is rolled back too.
    void writesRollBackWithTheirOutboxRows()
    {
        const qint64 a = service.insertScholasticPeriod(period("A", "2024-09-01", "2025-01-31"));
        const qint64 b = service.insertScholasticPeriod(period("B", "2025-02-01", "2025-06-30"));
        sql::exec(db(), "DROP TABLE sync_outbox");

        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.insertScholasticPeriod(period("C", "2025-01-01", "2025-12-31")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.archiveScholasticPeriod(a));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.deleteScholasticPeriod(b));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.archiveAllActivePeriods());
        QCOMPARE(activeIds(), QList<qint64>({a, b}));
        QCOMPARE(service.getScholasticPeriods(true).size(), 2);
    }

    void archiveAllLeavesOneUpsertPerPeriod()
    {
        const qint64 a = service.insertScholasticPeriod(period("A", "2024-09-01", "2025-01-31"));
        const qint64 b = service.insertScholasticPeriod(period("B", "2025-02-01", "2025-06-30"));
        service.archiveScholasticPeriod(a);
        clearOutbox();

        service.archiveAllActivePeriods();

        QVERIFY(activeIds().isEmpty());
        const QList<OutboxRow> rows = outbox();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().entityType, QStringLiteral("periods"));
        QCOMPARE(rows.first().payload, QVariantMap({{"id", b}, {"archived", 1}, {"remoteId", QString::number(b)}}));
    }

    void currentPeriod_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("covering") << "2025-03-10T10:00:00" << "Feb";
        QTest::newRow("last day of a period") << "2025-01-31T23:00:00" << "Sep";
        QTest::newRow("August: the next to begin") << "2024-08-15T10:00:00" << "Sep";
        QTest::newRow("after all: the latest") << "2025-08-15T10:00:00" << "May";
        QTest::newRow("two covering: the later start") << "2025-05-20T10:00:00" << "May";
    }

    void currentPeriod()
    {
        QFETCH(QString, now);
        QFETCH(QString, expected);
        // Stored without the overlap rule, as a cloud restore may leave them.
        for (const ScholasticPeriod &p : {period("Sep", "2024-09-01", "2025-01-31", GradeSystem::decimal10, 1),
                 period("Feb", "2025-02-01", "2025-06-30", GradeSystem::decimal10, 2),
                 period("May", "2025-05-15", "2025-05-31", GradeSystem::decimal10, 3)})
            sql::insert(db(), "scholastic_periods", p.toMap());
        sql::insert(db(), "scholastic_periods", [] {
            ScholasticPeriod old = period("Old", "2025-07-01", "2025-09-01", GradeSystem::decimal10, 4);
            old.archived = true;
            return old.toMap();
        }());
        const auto current = service.getCurrentScholasticPeriod(QDateTime::fromString(now, Qt::ISODate));
        QVERIFY(current);
        QCOMPARE(current->name, expected);
    }

    void noActivePeriodIsNoCurrentPeriod()
    {
        QVERIFY(!service.getCurrentScholasticPeriod());
        QVERIFY(!service.tryUpdateGradeSystemFromCurrentPeriod(GradeSystem::letters));
        QVERIFY(!service.archiveCurrentPeriodAndCreateNewForGradeSystem(GradeSystem::letters));
    }

    void namesAndGrades()
    {
        const qint64 a = service.insertScholasticPeriod(period("Term", "2024-09-01", "2025-01-31"));
        QVERIFY(service.checkPeriodNameExists("Term"));
        QVERIFY(!service.checkPeriodNameExists("term"));
        QVERIFY(!service.checkPeriodNameExists("Term", a));
        service.archiveScholasticPeriod(a);
        QVERIFY(!service.checkPeriodNameExists("Term"));

        const ScholasticPeriod p = *service.getScholasticPeriod(a);
        QVERIFY(!service.hasVotesInScholasticPeriods({}));
        QVERIFY(!service.hasVotesInScholasticPeriods({p}));
        addVote(1, "2025-06-01T10:00:00", a); // outside the dates: the id alone does not count
        QVERIFY(!service.hasVotesInScholasticPeriods({p}));
        // A grade in the evening of the last day, without period id, is a grade of the period.
        addVote(2, "2025-01-31T18:00:00", std::nullopt);
        QVERIFY(service.hasVotesInScholasticPeriods({p}));
    }

    // A grade without period id belongs to a period when its date lies after the start less one day
    // and before the end plus one day. Those are calendar days: around a clock change they are 23
    // or 25 hours long (the test zone is Europe/Rome).
    void gradesOfAPeriodByDate_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<bool>("counts");
        QTest::newRow("first day, first minute") << "2025-09-01" << "2025-12-20" << "2025-09-01T00:01:00" << true;
        QTest::newRow("the day before counts") << "2025-09-01" << "2025-12-20" << "2025-08-31T22:00:00" << true;
        QTest::newRow("two days before") << "2025-09-01" << "2025-12-20" << "2025-08-30T22:00:00" << false;
        QTest::newRow("25-hour last day, late evening") << "2025-09-01" << "2025-10-26" << "2025-10-26T23:30:00" << true;
        QTest::newRow("after the 23-hour last day") << "2026-03-01" << "2026-03-29" << "2026-03-30T00:30:00" << false;
        QTest::newRow("two days before a start after the 23-hour day") << "2026-03-30" << "2026-06-30"
                                                                        << "2026-03-28T23:30:00" << false;
    }

    void gradesOfAPeriodByDate()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, grade);
        QFETCH(bool, counts);
        const ScholasticPeriod p = period("P", from, to, GradeSystem::decimal10, 7);
        addVote(1, grade, std::nullopt);
        QCOMPARE(service.hasVotesInScholasticPeriods({p}), counts);
    }

    void gradeScaleChangeInPlace()
    {
        const qint64 past = service.insertScholasticPeriod(period("Past", "2024-09-01", "2025-01-31"));
        const qint64 current = service.insertScholasticPeriod(period("Now", "2025-02-01", "2025-04-30"));
        const qint64 next = service.insertScholasticPeriod(period("Next", "2025-05-01", "2025-06-30", GradeSystem::letters));
        addVote(1, "2024-10-10T10:00:00", past); // grades before the current period do not block
        clearOutbox();

        QVERIFY(service.tryUpdateGradeSystemFromCurrentPeriod(GradeSystem::letters));
        QCOMPARE(service.getScholasticPeriod(current)->gradeSystem, GradeSystem(GradeSystem::letters));
        QCOMPARE(service.getScholasticPeriod(next)->gradeSystem, GradeSystem(GradeSystem::letters));
        QCOMPARE(service.getScholasticPeriod(past)->gradeSystem, GradeSystem(GradeSystem::decimal10));
        QCOMPARE(outbox().size(), 1); // only the period whose scale changed

        addVote(2, "2025-06-01T10:00:00", next);
        QVERIFY(!service.tryUpdateGradeSystemFromCurrentPeriod(GradeSystem::decimal20));
        QCOMPARE(service.getScholasticPeriod(current)->gradeSystem, GradeSystem(GradeSystem::letters));
    }

    void gradeScaleChangeSplitsTheCurrentPeriod()
    {
        const qint64 current = service.insertScholasticPeriod(period("Term 2", "2025-02-01", "2025-04-30"));
        const qint64 next = service.insertScholasticPeriod(period("Term 3", "2025-05-01", "2025-06-30"));
        QVERIFY(!service.archiveCurrentPeriodAndCreateNewForGradeSystem(GradeSystem::letters)); // no grades yet
        QCOMPARE(activeIds(), QList<qint64>({current, next}));

        addVote(1, "2025-03-01T10:00:00", current);
        clearOutbox();
        QVERIFY(service.archiveCurrentPeriodAndCreateNewForGradeSystem(GradeSystem::letters));

        QVERIFY(service.getScholasticPeriod(current)->archived);
        QCOMPARE(service.getScholasticPeriod(current)->gradeSystem, GradeSystem(GradeSystem::decimal10));
        const auto continued = service.getActiveScholasticPeriodForDate(m_db->clock()->now());
        QVERIFY(continued);
        QCOMPARE(continued->name, QStringLiteral("Term 2"));
        QCOMPARE(continued->from, m_db->clock()->now());
        QCOMPARE(continued->to, day("2025-04-30"));
        QCOMPARE(continued->gradeSystem, GradeSystem(GradeSystem::letters));
        QCOMPARE(service.getScholasticPeriod(next)->gradeSystem, GradeSystem(GradeSystem::letters));
        QCOMPARE(periodIdOf("votes", 1).toLongLong(), current); // the old grade keeps its period
        QCOMPARE(outbox().size(), 3); // archive, new period, following period's scale

        // Grades in the following periods block the split.
        addVote(2, "2025-03-11T10:00:00", continued->id);
        addVote(3, "2025-05-20T10:00:00", next);
        QVERIFY(!service.archiveCurrentPeriodAndCreateNewForGradeSystem(GradeSystem::decimal20));
    }

    void splitOfAPeriodThatEndedEarlierToday()
    {
        m_db->clock()->set(QDateTime(QDate(2025, 4, 30), QTime(15, 0)));
        const qint64 current = service.insertScholasticPeriod(
            ScholasticPeriod{std::nullopt, "T", day("2025-02-01"), QDateTime(QDate(2025, 4, 30), QTime(8, 0)), false, {}});
        addVote(1, "2025-03-01T10:00:00", current);
        QVERIFY(service.archiveCurrentPeriodAndCreateNewForGradeSystem(GradeSystem::letters));
        const auto continued = service.getActiveScholasticPeriodForDate(m_db->clock()->now());
        QVERIFY(continued);
        QCOMPARE(continued->to, QDateTime(QDate(2025, 4, 30), QTime(23, 59, 59, 999)));
    }

    void backfillMissingPeriodIds()
    {
        const qint64 a = service.insertScholasticPeriod(period("A", "2024-09-01", "2025-01-31"));
        const qint64 b = service.insertScholasticPeriod(period("B", "2025-03-01", "2025-06-30"));
        addEvent(10, "2025-01-15T10:00:00", std::nullopt);
        addEvent(11, "2025-02-25T10:00:00", std::nullopt); // in the gap, nearer to B
        addEvent(12, "2025-02-03T10:00:00", a);
        addVote(20, "2025-03-15T10:00:00", std::nullopt);
        addVote(21, "2025-02-25T10:00:00", std::nullopt); // in the gap: stays without period
        clearOutbox();

        QCOMPARE(service.backfillMissingPeriodIds(), 3);
        QCOMPARE(periodIdOf("diary", 10).toLongLong(), a);
        QCOMPARE(periodIdOf("diary", 11).toLongLong(), b);
        QCOMPARE(periodIdOf("votes", 20).toLongLong(), b);
        QVERIFY(periodIdOf("votes", 21).isNull());
        const QList<OutboxRow> rows = outbox();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.last().entityType, QStringLiteral("votes"));
        QCOMPARE(rows.last().remoteId, QStringLiteral("20"));
        QCOMPARE(rows.last().payload.value("periodId").toLongLong(), b);
        QCOMPARE(rows.last().payload.value("updatedAt").toLongLong(), m_db->clock()->nowMs());
        // Only the period goes up, never the rest of the row as it was read.
        QVERIFY(!rows.last().payload.contains("category"));
        QCOMPARE(service.backfillMissingPeriodIds(), 0);
    }

    // A deleted period's grades and events move to the period a save of each would give it, so
    // they stay visible and reach the other devices: a grade whose day no period holds any more
    // gets one made to cover it, as a new grade of that day would. Each move is recorded for the
    // cloud.
    void deletingAPeriodReattachesItsRecords()
    {
        const qint64 a = service.insertScholasticPeriod(period("A", "2024-09-01", "2025-01-31"));
        const qint64 b = service.insertScholasticPeriod(period("B", "2025-02-01", "2025-06-30"));
        // A replacement that covers part of B's days, stored without the overlap rule (as from the cloud).
        sql::insert(db(), "scholastic_periods", period("B2", "2025-02-01", "2025-03-31", GradeSystem::decimal10, 7).toMap());
        addVote(1, "2025-03-15T10:00:00", b);
        addVote(2, "2025-05-15T10:00:00", b);
        addEvent(3, "2025-05-15T10:00:00", b);
        addVote(4, "2024-10-10T10:00:00", a);
        clearOutbox();

        service.deleteScholasticPeriod(b);

        QCOMPARE(periodIdOf("votes", 1).toLongLong(), 7);
        QCOMPARE(periodIdOf("votes", 4).toLongLong(), a);
        // No period held the day of grade 2: the one made for it covers that day and is active,
        // and the event of that day goes there too, as its save would now.
        const std::optional<qint64> made = LocalDatabaseService::tryParseInt(periodIdOf("votes", 2));
        QVERIFY(made && *made != b && *made != 7 && *made != a);
        QCOMPARE(periodIdOf("diary", 3).toLongLong(), *made);
        const std::optional<ScholasticPeriod> madePeriod = service.getScholasticPeriod(*made);
        QVERIFY(madePeriod && !madePeriod->archived);
        QVERIFY(LocalDatabaseService::isDateWithinPeriodInclusive(
            QDateTime::fromString("2025-05-15T10:00:00", Qt::ISODate), madePeriod->from, madePeriod->to));
        const QList<OutboxRow> rows = outbox();
        QCOMPARE(rows.first().action, QStringLiteral("delete"));
        QStringList entities;
        for (const OutboxRow &row : rows.mid(1)) {
            entities << row.entityType + ":" + row.remoteId;
            // A moved record sends its period, never the rest of its row.
            if (row.entityType != QLatin1String("periods"))
                QVERIFY2(!row.payload.contains("date") && row.payload.contains("periodId"), qPrintable(row.remoteId));
        }
        entities.sort();
        QCOMPARE(entities, QStringList({"events:3", "periods:" + QString::number(*made), "votes:1", "votes:2"}));
    }

    // A closed year's archived period that reaches into the new semesters' days: once the
    // semester holding a grade's and an event's days is deleted, no active period holds them and
    // both join the archived period that does, the event as the grade. The nearest active period
    // would not hold the event's day, and a period a later save makes over it would leave the
    // event outside the period of its day.
    void deletedPeriodsEventOfAClosedYearsDayJoinsTheArchivedPeriod()
    {
        const qint64 closed = service.insertScholasticPeriod(period("Closed", "2024-10-01", "2025-07-06"));
        service.archiveAllActivePeriods();
        const qint64 first = service.insertScholasticPeriod(period("First", "2024-09-01", "2025-01-31"));
        service.insertScholasticPeriod(period("Second", "2025-02-01", "2025-06-30"));
        addVote(1, "2024-12-16T10:00:00", first);
        addEvent(2, "2024-12-21T15:00:00", first);

        service.deleteScholasticPeriod(first);

        QCOMPARE(periodIdOf("votes", 1).toLongLong(), closed);
        QCOMPARE(periodIdOf("diary", 2).toLongLong(), closed);
    }
};

QTEST_GUILESS_MAIN(TestPeriodsWrites)
#include "tst_periods_writes.moc"
