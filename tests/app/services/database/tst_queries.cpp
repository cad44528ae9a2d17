/*
 * Checks what LocalDatabaseService gives back when it reads: which rows a query picks, in what
 * order, and how averages and counts come out. Rows are put in with direct SQL rather than through
 * the service's write methods, so a test can store states such as an empty remote id or a grade of
 * an unknown subject. init() builds a TestDatabase before each test and cleanup() drops it, and
 * the tests count on that when they state exact numbers of rows. The service itself is a single
 * shared instance, so the database behind it is the state that has to be renewed between tests.
 */
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QTest>

using namespace quillora::platform;

namespace {

// Milliseconds since the epoch for a local date and time. QDateTime uses local time when no zone
// is given, so the default time is local midnight, not UTC midnight.
qint64 ms(const QDate &date, const QTime &time = QTime(0, 0))
{
    return QDateTime(date, time).toMSecsSinceEpoch();
}

// The default linkedEventId is an invalid QVariant, which goes into the table as NULL.
void addEvent(const QSqlDatabase &db, qint64 date, int done = 0, const QVariant &linkedEventId = {},
    const QString &category = "homework")
{
    sql::insert(db, "diary",
        {{"date", date}, {"category", category}, {"done", done}, {"linkedEventId", linkedEventId}});
}

// weight has no default, so a test has to say which weight it stores; an invalid QVariant stores
// NULL. With counts at 0 the grade is stored but stays out of the averages.
void addVote(const QSqlDatabase &db, qint64 subjectId, double value, const QVariant &weight, qint64 date = 0,
    const QVariant &periodId = {}, int counts = 1)
{
    sql::insert(db, "votes",
        {{"subjectId", subjectId}, {"category", "scritto"}, {"vote", value}, {"weight", weight}, {"date", date},
         {"periodId", periodId}, {"countsInAverage", counts}});
}

// Keeps the order of the list, so comparing its result checks the sorting as well as the
// selection.
QList<qint64> dates(const QList<EventDiary> &events)
{
    QList<qint64> out;
    for (const EventDiary &e : events)
        out << e.date.toMSecsSinceEpoch();
    return out;
}

} // namespace

class TestQueries : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    LocalDatabaseService &service = LocalDatabaseService::instance();

    // Asked of the service on each call instead of being kept in a member, because init() sets up
    // another database for each test.
    QSqlDatabase db() { return service.database(); }

private slots:
    void init()
    {
        // monthlyCountsOfDecemberEndAtNewYear passes no date to the service and expects December
        // 2024, so it depends on this moment.
        m_db.emplace(QDateTime(QDate(2024, 12, 15), QTime(9, 0)));
    }

    void cleanup()
    {
        m_db.reset();
    }

    // A day runs from local midnight to the next local midnight, also on the days the clock changes.
    void eventsOfADay_data()
    {
        QTest::addColumn<QDate>("day");
        // These are the dates of the European clock changes; in a time zone without them the rows
        // behave like ordinary days. On the 25-hour day, start plus 24 hours is 23:00 of the same
        // day, so an end worked out that way would lose the 23:30 event. On the 23-hour day it is
        // 01:00 of the next day and would let nextMidnight in.
        QTest::newRow("25-hour day in October") << QDate(2024, 10, 27);
        QTest::newRow("23-hour day in March") << QDate(2024, 3, 31);
        QTest::newRow("ordinary day") << QDate(2024, 5, 6);
    }

    void eventsOfADay()
    {
        QFETCH(QDate, day);
        const qint64 start = ms(day);
        const qint64 lateEvening = ms(day, QTime(23, 30));
        const qint64 nextMidnight = ms(day.addDays(1));
        // The late event is inserted before the one at midnight, so the expected order can't come
        // from insertion order. The first and last values lie just outside the day: its start
        // belongs to it, the next midnight does not.
        for (const qint64 date : {start - 1, lateEvening, start, nextMidnight})
            addEvent(db(), date);
        // Asking with 15:00 shows that the time of day in the argument plays no part; otherwise
        // the event at midnight would be left out.
        QCOMPARE(dates(service.getEventsByDate(QDateTime(day, QTime(15, 0)))), QList<qint64>({start, lateEvening}));
    }

    void eventsOfARangeIncludeBothEnds()
    {
        const QDateTime from(QDate(2024, 5, 6), QTime(8, 0));
        const QDateTime to(QDate(2024, 5, 8), QTime(8, 0));
        // Two events lie exactly on the bounds and two lie one millisecond outside them. Unlike a
        // day query, a range keeps an event that falls on its end.
        for (const qint64 date : {from.toMSecsSinceEpoch() - 1, to.toMSecsSinceEpoch(), from.toMSecsSinceEpoch(),
                 to.toMSecsSinceEpoch() + 1})
            addEvent(db(), date);
        QCOMPARE(dates(service.getEventsByDateRange(from, to)),
            QList<qint64>({from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()}));
    }

    void singleEventLookups()
    {
        // Three kinds of remote id: equal to the row id (42), empty (43) and different from the
        // row id (44).
        sql::exec(db(), "INSERT INTO diary (id, date, category, remoteId) VALUES (42, 0, 'test', '42'), "
                        "(43, 0, 'test', ''), (44, 0, 'test', 'cloud-44')");
        // Spaces around a remote id are ignored in the lookup.
        QCOMPARE(service.getEventByRemoteId(" 42 ")->id, QStringLiteral("42"));
        QCOMPARE(service.getEventByRemoteId("cloud-44")->id, QStringLiteral("44"));
        // A blank id finds nothing, although row 43 does hold an empty remote id.
        QVERIFY(!service.getEventByRemoteId("  "));
        QVERIFY(!service.getEvent("4x"));
        QCOMPARE(service.getEvent("43")->id, QStringLiteral("43"));
        // The id passed in comes back when no remote id can be found for it: 43 has an empty one,
        // "abc" is no number, and 99 has no row.
        QCOMPARE(service.resolveEventRemoteId("43"), QStringLiteral("43"));
        QCOMPARE(service.resolveEventRemoteId("44"), QStringLiteral("cloud-44"));
        QCOMPARE(service.resolveEventRemoteId("abc"), QStringLiteral("abc"));
        QCOMPARE(service.resolveEventRemoteId("99"), QStringLiteral("99"));
    }

    void studyPlanGroups()
    {
        addEvent(db(), 30, 0, "b", "study_plan");
        addEvent(db(), 10, 0, "b", "study_plan");
        addEvent(db(), 20, 0, "a", "study_plan");
        // A session without a linked event falls in no group, and the homework event below stays
        // out although it is linked to "a".
        addEvent(db(), 5, 0, {}, "study_plan");
        addEvent(db(), 6, 0, "a", "homework");
        const auto groups = service.getAllStudyPlanGroups();
        QCOMPARE(groups.keys(), QStringList({"a", "b"}));
        QCOMPARE(dates(groups.value("b")), QList<qint64>({10, 30}));
        QCOMPARE(dates(groups.value("a")), QList<qint64>({20}));
    }

    void monthlyCountsOfDecemberEndAtNewYear()
    {
        // The month's end has to roll over into the next year. Inside are the 1st (pending), the
        // 20th and the last minute of the 31st (both done), which gives 1 pending, 2 completed and
        // 3 in total; 1 January and 30 November stay out.
        addEvent(db(), ms(QDate(2024, 12, 1)), 0);
        addEvent(db(), ms(QDate(2024, 12, 31), QTime(23, 59)), 1);
        addEvent(db(), ms(QDate(2024, 12, 20)), 1);
        addEvent(db(), ms(QDate(2025, 1, 1)), 0);
        addEvent(db(), ms(QDate(2024, 11, 30), QTime(23, 59)), 0);
        const auto stats = service.getHomeworkStatsForMonth();
        QCOMPARE(stats.value("pending"), 1);
        QCOMPARE(stats.value("completed"), 2);
        QCOMPARE(stats.value("total"), 3);
    }

    void attachmentReads()
    {
        // createdAt falls as i rises, so the last attachment inserted is the oldest. Two belong to
        // "e1" and 23 to "e2". Number 3 has a storage path and number 5 is deleted, which leaves
        // 23 of 25 to upload; number 4 still counts, as an empty path is treated like none.
        for (int i = 0; i < 25; ++i) {
            sql::insert(db(), "event_attachments",
                {{"eventRemoteId", i < 2 ? "e1" : "e2"}, {"fileName", "f"}, {"relativePath", QString::number(i)},
                 {"mimeType", "m"}, {"sizeBytes", 1}, {"createdAt", 100 - i},
                 {"storagePath", i == 3 ? QVariant("users/x") : (i == 4 ? QVariant("") : QVariant())},
                 {"deletedAt", i == 5 ? QVariant(1) : QVariant()}});
        }
        const auto forEvent = service.getAttachmentsForEvent("e1");
        QCOMPARE(forEvent.size(), 2);
        QCOMPARE(forEvent.first().relativePath, QStringLiteral("1")); // older first
        const auto pending = service.getPendingUploadAttachments();
        // Without an argument the list stops at 20, and it starts with the oldest, i = 24 with
        // createdAt 76.
        QCOMPARE(pending.size(), 20);
        QCOMPARE(pending.first().relativePath, QStringLiteral("24"));
        QCOMPARE(service.getPendingUploadAttachments(100).size(), 23); // uploaded and deleted left out
        QCOMPARE(service.getPendingUploadAttachments(2).size(), 2);
    }

    void weightedAverages_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QVariantList>("weights");
        QTest::addColumn<double>("expected");
        // (6 * 10 + 8 * 20) / 30 = 220 / 30 = 22 / 3.
        QTest::newRow("weights 10 and 20") << QVariantList{6.0, 8.0} << QVariantList{10, 20} << 22.0 / 3.0;
        // (6 * 10 + 8 * 10) / 20 = 7; taking the weight 1 as it stands would give 86 / 11, about
        // 7.8.
        QTest::newRow("weight 1 counts as 10") << QVariantList{6.0, 8.0} << QVariantList{1, 10} << 7.0;
        // (6 * 10 + 9 * 20) / 30 = 8.
        QTest::newRow("missing weight counts as 10") << QVariantList{6.0, 9.0} << QVariantList{QVariant(), 20} << 8.0;
    }

    void weightedAverages()
    {
        QFETCH(QVariantList, values);
        QFETCH(QVariantList, weights);
        QFETCH(double, expected);
        for (int i = 0; i < values.size(); ++i)
            addVote(db(), 2, values[i].toDouble(), weights[i]);
        addVote(db(), 2, 1.0, 10, 0, {}, 0); // does not count
        const auto averages = service.getAveragesBySubject();
        QCOMPARE(averages.size(), 1);
        // The tolerance is needed because 22 / 3 has no exact double.
        QVERIFY(qAbs(averages.value(2) - expected) < 1e-9);
    }

    void generalAverageWeighsEverySubjectTheSame()
    {
        // With no grades there is no average at all, rather than an average of 0.
        QVERIFY(!service.calculateGeneralAverage());
        addVote(db(), 1, 6.0, 10);
        // Three grades in one subject separate the two ways of averaging: over the subjects it is
        // (6 + 8) / 2 = 7, over the grades it would be 30 / 4 = 7.5.
        addVote(db(), 2, 8.0, 10);
        addVote(db(), 2, 8.0, 10);
        addVote(db(), 2, 8.0, 10);
        addVote(db(), 3, 2.0, 10, 0, {}, 0); // only non-counting grades: absent
        addVote(db(), 555, 10.0, 10); // no such subject (deleted elsewhere): shown nowhere, counts nowhere
        const auto averages = service.getAveragesBySubject();
        QCOMPARE(averages.keys(), QList<qint64>({1, 2}));
        QCOMPARE(*service.calculateGeneralAverage(), 7.0);
    }

    void gradesOfAPeriod()
    {
        const qint64 from = ms(QDate(2024, 9, 1));
        const qint64 to = ms(QDate(2024, 12, 31));
        const qint64 period = sql::insert(db(), "scholastic_periods", {{"from", from}, {"to", to}, {"archived", 0}});
        addVote(db(), 1, 6, 10, from + 5, period);
        addVote(db(), 1, 7, 10, to, {});       // no period, inside the range
        addVote(db(), 1, 8, 10, to + 1, {});   // no period, outside
        addVote(db(), 2, 9, 10, from - 1, period); // stored period wins over the date
        // Its date is inside the range, but it is stored under another period, so it stays out.
        // That leaves the grades 6, 7 and 9 in the period.
        addVote(db(), 1, 5, 10, from + 5, period + 1);
        QCOMPARE(service.getAllVotes(period).size(), 3);
        // The 7 is dated at the very end of the range, after the 6 at from + 5 and the 9 at from -
        // 1.
        QCOMPARE(service.getAllVotes(period).first().vote, 7.0); // newest first
        QCOMPARE(service.getVotesBySubject(1, period).size(), 2);
        QCOMPARE(service.getAllVotes().size(), 5);
        QCOMPARE(service.getVotesBySubject(1).size(), 4);
        // An unknown period gives empty results; the reads don't fall back to all grades.
        QVERIFY(service.getAllVotes(period + 100).isEmpty());
        QVERIFY(service.getAveragesBySubject(period + 100).isEmpty());
        QVERIFY(!service.calculateGeneralAverage(period + 100));
    }

    void subjectRows()
    {
        // The colour is stored as text here, and getSubjects() has to return it as a number with
        // full opacity: #4CAF50 becomes 0xFF4CAF50. The 25 seeded subjects plus this one make 26.
        sql::exec(db(), "INSERT INTO subjects (id, subject, color) VALUES (26, 'Astronomy', '#4CAF50')");
        const auto subjects = service.getSubjects();
        QCOMPARE(subjects.size(), 26);
        const auto astronomy = std::find_if(subjects.begin(), subjects.end(),
            [](const QVariantMap &s) { return s.value("id").toLongLong() == 26; });
        QCOMPARE(astronomy->value("color").toLongLong(), 0xFF4CAF50LL);
        // A subject stored without a stable id gets its row id as text, while a seeded one such as
        // subject 1 has its own.
        QCOMPARE(astronomy->value("stableId").toString(), QStringLiteral("26"));
        QCOMPARE(subjects.first().value("subject").toString(), QStringLiteral("Art")); // ordered by name
        QCOMPARE(service.getSubject(1)->value("stableId").toString(), QStringLiteral("math"));
        QVERIFY(!service.getSubject(999));
    }

    void timetableReads()
    {
        sql::exec(db(), "INSERT INTO timetables (id, title, active) VALUES (1, 'A', 0), (2, 'B', 1)");
        // Stored out of order on purpose of the check below: hours come back by day, then by hour
        // within the day. The hour of timetable 1 must not show up among those of timetable 2.
        sql::exec(db(), "INSERT INTO timetable_hours (timetableId, day, hour) VALUES (2, 2, 1), (2, 1, 3), (2, 1, 2), (1, 3, 1)");
        QCOMPARE(service.getActiveTimetable()->title, QStringLiteral("B"));
        QCOMPARE(service.getTimetable(1)->title, QStringLiteral("A"));
        QVERIFY(!service.getTimetable(3));
        QList<std::pair<qint64, qint64>> cells;
        for (const TimetableHour &h : service.getTimetableHours(2))
            cells << std::pair{h.day, h.hour};
        QCOMPARE(cells, (QList<std::pair<qint64, qint64>>{{1, 2}, {1, 3}, {2, 1}}));
        QCOMPARE(service.getTimetableHoursByDay(2, 1).size(), 2);
    }

    void outboxIsReadInTheOrderItWasWritten()
    {
        const QSqlDatabase d = db();
        // A clock that went back: the earlier createdAt comes first, ties by id.
        for (const auto &[createdAt, remoteId] : QList<std::pair<qint64, QString>>{{200, "b"}, {100, "a"}, {200, "c"}})
            sql::insert(d, "sync_outbox",
                {{"entityType", "events"}, {"action", "upsert"}, {"remoteId", remoteId}, {"payload", "{}"},
                 {"createdAt", createdAt}});
        QStringList order;
        for (const QVariantMap &row : service.getOutboxEntries(30))
            order << row.value("remoteId").toString();
        QCOMPARE(order, QStringList({"a", "b", "c"}));
    }
};

// Runs without a GUI application. The class with Q_OBJECT is defined in this .cpp, so its moc
// output has to be included below.
QTEST_GUILESS_MAIN(TestQueries)
#include "tst_queries.moc"
