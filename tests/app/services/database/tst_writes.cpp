/*
 * Runs the write methods of LocalDatabaseService against a test database and compares three
 * effects: the stored rows, the sync_outbox entries queued for the cloud, and the calls of the
 * events-changed hook. init sets up the database at a fixed time and a counting hook; cleanup
 * takes both away, so a test can compare counts over whole tables. State that must leave no outbox
 * entry is put in with raw SQL, then the service is called and the tables are read back. Outbox
 * order matters too: a record goes up after the subject or period it refers to.
 */
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QJsonDocument>
#include <QTest>

using namespace quillora::platform;
using quillora::test::countRows;
using quillora::test::OutboxRow;
using quillora::test::outboxRows;

namespace {

// Ids and updatedAt values come from this time, so the tests can state them exactly. It falls on
// March 5, inside the school-year, March and March-to-June periods that the tests add.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

// Flattens the outbox to lines such as "votes upsert 17", in the order outboxRows gives, so one
// list comparison covers kind, action, target and order. Payloads are left out and need a check of
// their own.
QStringList outboxSummary(const QSqlDatabase &db)
{
    QStringList out;
    for (const OutboxRow &row : outboxRows(db))
        out << row.entityType + " " + row.action + " " + row.remoteId;
    return out;
}

// Without an id the service picks one from the clock; with an id it addresses that row. The
// subject is given as the catalogue key "math", not as a number, so the service has to resolve it
// to a subject id.
EventDiary homework(const QDateTime &date, std::optional<QString> id = std::nullopt)
{
    EventDiary e;
    e.id = std::move(id);
    e.category = "homework";
    e.title = "Exercises";
    e.date = date;
    e.subjectId = "math";
    return e;
}

// An active period over the whole school year around kNow.
qint64 addPeriod(const QSqlDatabase &db, const QDate &from, const QDate &to, bool archived = false)
{
    // Inserts past the service, so the period itself queues nothing for the cloud. Both bounds are
    // stored as the start of their day, which means that the last day is represented by its
    // midnight.
    return sql::insert(db, "scholastic_periods",
        {{"from", from.startOfDay().toMSecsSinceEpoch()}, {"to", to.startOfDay().toMSecsSinceEpoch()},
         {"name", "Term"}, {"archived", archived ? 1 : 0}, {"grade_system", "decimal10"}});
}

} // namespace

class TestWrites : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    // The service is a single shared instance, so whatever a test changes on it, such as the hook,
    // lasts until it is set again.
    LocalDatabaseService &service = LocalDatabaseService::instance();
    int m_hookCalls = 0;

    // Asked for on each use instead of being kept, because init puts a new test database in place
    // before each test.
    QSqlDatabase db() { return service.database(); }

private slots:
    void init()
    {
        // The database comes first and the counter is zeroed before the hook goes in, so
        // m_hookCalls counts just the writes of the test that follows.
        m_db.emplace(kNow);
        m_hookCalls = 0;
        service.setEventsChangedHook([this] { ++m_hookCalls; });
    }

    void cleanup()
    {
        // The hook captures this object while the service lives on, so it is taken out before the
        // database goes.
        service.setEventsChangedHook({});
        m_db.reset();
    }

    void insertEventStoresRowOutboxAndRefreshes()
    {
        const qint64 period = addPeriod(db(), QDate(2023, 9, 1), QDate(2024, 6, 30));
        const qint64 id = service.insertEvent(homework(kNow.addDays(1)));
        // An event without an id gets the clock's milliseconds as its id, and the same number as
        // text becomes its remoteId.
        QCOMPARE(id, kNow.toMSecsSinceEpoch());
        const QVariantMap row = sql::select(db(), "SELECT * FROM diary").first();
        QCOMPARE(row.value("remoteId").toString(), QString::number(id));
        QCOMPARE(row.value("updatedAt").toLongLong(), kNow.toMSecsSinceEpoch());
        QCOMPARE(row.value("periodId").toLongLong(), period);
        // The key "math" was resolved to the numeric id 1 of the starting list.
        QCOMPARE(row.value("subjectId").toLongLong(), 1);
        // This file has never synced: Math of its starting list becomes the student's and goes
        // up first, as a create.
        const auto rows = outboxRows(db());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].entityType + " " + rows[0].action + " " + rows[0].remoteId, QStringLiteral("subjects create 1"));
        QCOMPARE(rows[1].entityType, QStringLiteral("events"));
        QCOMPARE(rows[1].action, QStringLiteral("upsert"));
        QCOMPARE(rows[1].remoteId, QString::number(id));
        QCOMPARE(rows[1].payload.value("id").toLongLong(), id);
        QCOMPARE(rows[1].payload.value("remoteId").toString(), QString::number(id));
        // The event has no linked event, yet the key is still in the payload. hasAttachments is a
        // local flag and must stay out of it.
        QVERIFY(rows[1].payload.contains("linkedEventId"));
        QVERIFY(!rows[1].payload.contains("hasAttachments"));
        // The write queued two outbox rows, but the hook runs once per insert and not once per
        // queued row.
        QCOMPARE(m_hookCalls, 1);
    }

    void failingOutboxLeavesNoEventRow()
    {
        // The trigger aborts each insert into the outbox, which makes the service fail while it
        // records the change. The event row and its outbox entry have to share one transaction, or
        // the diary would keep an event the cloud never hears of.
        sql::exec(db(), "CREATE TRIGGER outbox_down BEFORE INSERT ON sync_outbox BEGIN SELECT RAISE(ABORT, 'outbox down'); END");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.insertEvent(homework(kNow)));
        QCOMPARE(countRows(db(), "diary"), 0);
        // The hook must not announce a write that was rolled back.
        QCOMPARE(m_hookCalls, 0);
        // Composed writes roll back whole as well.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
            service.saveStudyPlanSessions({homework(kNow), homework(kNow.addDays(1))}));
        QCOMPARE(countRows(db(), "diary"), 0);
    }

    void insertsInTheSameMillisecondGetTwoRows()
    {
        // The clock stands still between the two calls, so the time alone would give both events
        // the same id. The second must get a higher one, or it would collide with the first row.
        const qint64 a = service.insertEvent(homework(kNow));
        const qint64 b = service.insertEvent(homework(kNow));
        QVERIFY(b > a);
        QCOMPARE(countRows(db(), "diary"), 2);
        // Counted for events alone, because the create of the starting subject is in the outbox as
        // well.
        QCOMPARE(countRows(db(), "sync_outbox WHERE entityType = 'events'"), 2);
    }

    void failingHookDoesNotUndoTheWrite()
    {
        // Replaces the counting hook of init. The exception must end inside insertEvent: if it
        // came through, the test would stop here, and the caller would take a stored event for a
        // failed one.
        service.setEventsChangedHook([] { throw std::runtime_error("widget store unavailable"); });
        const qint64 id = service.insertEvent(homework(kNow));
        QCOMPARE(countRows(db(), QStringLiteral("diary WHERE id = %1").arg(id)), 1);
    }

    void reinsertingAnEventKeepsItsAttachmentFlagAndRemoteId()
    {
        // The remoteId differs from the id on purpose. The attachment points to the event by
        // remoteId, so replacing that value with "7" would cut the file off from its event.
        sql::exec(db(), "INSERT INTO diary (id, date, category, remoteId, hasAttachments) VALUES (7, 0, 'test', 'cloud-7', 1)");
        sql::exec(db(), "INSERT INTO event_attachments (eventRemoteId, fileName, relativePath, mimeType, sizeBytes) "
                        "VALUES ('cloud-7', 'a.pdf', 'a.pdf', 'application/pdf', 1)");
        // homework() carries neither a remoteId nor an attachment flag, so both values checked
        // below can only come from the row that was already stored.
        service.insertEvent(homework(kNow, "7"));
        const QVariantMap row = sql::select(db(), "SELECT * FROM diary WHERE id = 7").first();
        QCOMPARE(row.value("hasAttachments").toInt(), 1);
        QCOMPARE(row.value("remoteId").toString(), QStringLiteral("cloud-7"));
    }

    void updateEvent()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.updateEvent(homework(kNow)));
        // The check above covers the type of the exception; this second call is for its text.
        try {
            service.updateEvent(homework(kNow));
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Event ID cannot be null for update"));
        }
        // No such row: nothing is recorded for the cloud.
        service.updateEvent(homework(kNow, "404"));
        QCOMPARE(countRows(db(), "sync_outbox"), 0);

        // Two periods that meet at the month's end: the event starts on March 5 and moves to April
        // 10, so the update has to look its period up again.
        const qint64 march = addPeriod(db(), QDate(2024, 3, 1), QDate(2024, 3, 31));
        const qint64 april = addPeriod(db(), QDate(2024, 4, 1), QDate(2024, 4, 30));
        const qint64 id = service.insertEvent(homework(kNow));
        // Gives the row a cloud name unlike its id, without an outbox entry. The update below
        // passes no remoteId, so it must read the stored one to queue its change for the right
        // document.
        sql::exec(db(), "UPDATE diary SET remoteId = 'cloud-x' WHERE id = ?", {id});
        QCOMPARE(sql::scalar(db(), "SELECT periodId FROM diary")->toLongLong(), march);
        EventDiary moved = homework(QDateTime(QDate(2024, 4, 10), QTime(8, 0)), QString::number(id));
        moved.linkedEventId = "parent";
        // Moves the clock so that the updatedAt of the update can be told from that of the insert.
        m_db->clock()->advanceMs(5000);
        service.updateEvent(moved);
        const QVariantMap row = sql::select(db(), "SELECT * FROM diary").first();
        QCOMPARE(row.value("periodId").toLongLong(), april);
        QCOMPARE(row.value("remoteId").toString(), QStringLiteral("cloud-x"));
        QCOMPARE(row.value("updatedAt").toLongLong(), kNow.toMSecsSinceEpoch() + 5000);
        // A stored record goes up as the columns this write changed.
        QCOMPARE(outboxSummary(db()).last(), QStringLiteral("events update cloud-x"));
        // One call for the insert and one for the update that met a row. The two rejected calls
        // and the update of the absent event 404 add none.
        QCOMPARE(m_hookCalls, 2);
    }

    void deleteEvent()
    {
        try {
            // Text that is not wholly a number is refused before anything is deleted or queued.
            service.deleteEvent("12a");
            QFAIL("no error");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid event ID: 12a"));
        }
        QCOMPARE(countRows(db(), "sync_outbox"), 0);

        sql::exec(db(), "INSERT INTO diary (id, date, category, remoteId) VALUES (5, 0, 'test', 'cloud-5')");
        service.deleteEvent("5");
        QCOMPARE(countRows(db(), "diary"), 0);
        const auto rows = outboxRows(db());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].remoteId, QStringLiteral("cloud-5"));
        // A delete sends just the two identifiers. They are read from the row before it goes,
        // since the caller passes the local id 5 and the cloud knows the event as "cloud-5".
        QCOMPARE(rows[0].payload, QVariantMap({{"id", 5}, {"remoteId", "cloud-5"}}));
        QCOMPARE(m_hookCalls, 1);
    }

    void studyPlanSessionsAreSavedAndDeletedTogether()
    {
        const qint64 parent = service.insertEvent(homework(kNow));
        // Keeps the ids of the sessions clear of the parent's: they start at kNow plus 10 ms.
        m_db->clock()->advanceMs(10);
        EventDiary session = homework(kNow.addDays(-2));
        session.category = "study_plan";
        session.linkedEventId = QString::number(parent);
        // The same session twice is meant as two sessions: nothing is merged, and the ids come
        // back in the order of the list.
        const QList<qint64> ids = service.saveStudyPlanSessions({session, session});
        const qint64 now = kNow.toMSecsSinceEpoch() + 10;
        QCOMPARE(ids, QList<qint64>({now, now + 1}));
        // The parent's own upsert is the third.
        QCOMPARE(countRows(db(), "sync_outbox WHERE entityType = 'events' AND action = 'upsert'"), 3);

        service.deleteStudyPlanSessions(QString::number(parent));
        QCOMPARE(countRows(db(), "diary"), 1);
        // The filter drops entries of other kinds, such as the subject's create, and mid(3) skips
        // the three upserts counted above, which leaves the two deletes.
        QCOMPARE(outboxSummary(db()).filter("events ").mid(3),
            QStringList({"events delete " + QString::number(now), "events delete " + QString::number(now + 1)}));
        // One call each for the parent, the saved batch and the deleted batch, however many
        // sessions a batch holds.
        QCOMPARE(m_hookCalls, 3);
    }

    void attachments()
    {
        const qint64 event = service.insertEvent(homework(kNow));
        EventAttachment a;
        a.eventRemoteId = QString::number(event);
        a.fileName = "notes.pdf";
        a.relativePath = "x/notes.pdf";
        a.mimeType = "application/pdf";
        a.sizeBytes = 10;
        a.createdAt = 123;
        // This id is already taken by a row inserted below, so the service must not write over
        // that row.
        a.id = "50";
        sql::exec(db(), "INSERT INTO event_attachments (id, eventRemoteId, fileName, relativePath, mimeType, sizeBytes) "
                        "VALUES (50, 'other', 'f', 'p', 'm', 1), (51, 'other', 'f', 'q', 'm', 1)");
        const EventAttachment stored = service.insertAttachment(a);
        // Ids 50 and 51 exist, so the attachment is stored under the next one, 52. Callers have to
        // go on with the returned object, because the one they passed in still says 50.
        QCOMPARE(stored.id, QStringLiteral("52"));
        QCOMPARE(stored.remoteId, QStringLiteral("52"));
        // A createdAt that the caller gives is kept, while updatedAt is taken from the clock.
        QCOMPARE(stored.createdAt, 123);
        QCOMPARE(stored.updatedAt, kNow.toMSecsSinceEpoch());
        // Inserting the attachment also sets the flag on the event whose remoteId it names. The
        // diary holds a single row here, so the query needs no condition.
        QCOMPARE(sql::scalar(db(), "SELECT hasAttachments FROM diary")->toInt(), 1);

        service.updateAttachment(stored.copyWith(QStringLiteral("users/u/attachments/52")));
        QCOMPARE(sql::scalar(db(), "SELECT storagePath FROM event_attachments WHERE id = 52")->toString(),
            QStringLiteral("users/u/attachments/52"));
        QCOMPARE(outboxSummary(db()).last(), QStringLiteral("attachments upsert 52"));
        EventAttachment noId = a;
        noId.id.reset();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.updateAttachment(noId));
        // Unlike the update, a delete without an id returns quietly instead of throwing.
        service.softDeleteAttachment(noId); // nothing to delete

        service.softDeleteAttachment(stored);
        // The row stays and is marked with the time of deletion.
        QCOMPARE(sql::scalar(db(), "SELECT deletedAt FROM event_attachments WHERE id = 52")->toLongLong(),
            kNow.toMSecsSinceEpoch());
        // The event's one attachment is now marked deleted, so its flag is cleared. The rows of
        // "other" do not count towards this event.
        QCOMPARE(sql::scalar(db(), "SELECT hasAttachments FROM diary")->toInt(), 0);
        QCOMPARE(outboxSummary(db()).last(), QStringLiteral("attachments delete 52"));
    }

    void grades()
    {
        const qint64 term = addPeriod(db(), QDate(2023, 9, 1), QDate(2024, 6, 30));
        Vote v;
        v.subjectId = 3;
        v.category = "orale";
        v.vote = 7.5;
        v.date = kNow;
        const qint64 id = service.insertVote(v);
        QCOMPARE(sql::scalar(db(), "SELECT periodId FROM votes")->toLongLong(), term);
        // History of this never-synced file's starting list goes up first, as a create.
        QCOMPARE(outboxSummary(db()), QStringList({"subjects create 3", "votes upsert " + QString::number(id)}));

        // Same date: the stored period stays, even once it is archived.
        sql::exec(db(), "UPDATE scholastic_periods SET archived = 1");
        // From here two periods cover the grade's date: the archived school year and this new one.
        const qint64 next = addPeriod(db(), QDate(2024, 3, 1), QDate(2024, 6, 30));
        v.id = id;
        v.vote = 8;
        service.updateVote(v);
        QCOMPARE(sql::scalar(db(), "SELECT periodId FROM votes")->toLongLong(), term);
        // Another date resolves the period again.
        v.date = kNow.addDays(3);
        service.updateVote(v);
        QCOMPARE(sql::scalar(db(), "SELECT periodId FROM votes")->toLongLong(), next);

        Vote missing = v;
        missing.id = 999;
        service.updateVote(missing);
        // The subject's create, the grade's upsert and its two updates. The update of grade 999
        // finds no row and queues nothing.
        QCOMPARE(countRows(db(), "sync_outbox"), 4);
        missing.id.reset();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.updateVote(missing));

        service.deleteVote(id);
        QCOMPARE(countRows(db(), "votes"), 0);
        QCOMPARE(outboxSummary(db()).last(), "votes delete " + QString::number(id));
    }

    void gradeOutsideEveryPeriodGetsACoveringPeriod()
    {
        Vote v;
        v.subjectId = 3;
        v.category = "orale";
        v.vote = 7;
        v.date = kNow;
        // No period exists yet, so the service has to create one before it can store the grade.
        const qint64 id = service.insertVote(v);
        const qint64 period = sql::scalar(db(), "SELECT periodId FROM votes WHERE id = ?", {id})->toLongLong();
        const QVariantMap created = sql::select(db(), "SELECT * FROM scholastic_periods WHERE id = ?", {period}).first();
        QVERIFY(created.value("from").toLongLong() <= kNow.toMSecsSinceEpoch());
        // The end is compared with the start of the grade's day and not with 10:00, since a
        // period's end may be stored as the midnight of its last day.
        QVERIFY(created.value("to").toLongLong() >= kNow.date().startOfDay().toMSecsSinceEpoch());
        QCOMPARE(created.value("archived").toInt(), 0);
        // What the grade refers to goes up before the grade itself.
        QCOMPARE(outboxSummary(db()),
            QStringList({"periods create " + QString::number(period), "subjects create 3", "votes upsert " + QString::number(id)}));

        // A failing grade write takes the new period back with it.
        sql::exec(db(), "DELETE FROM scholastic_periods");
        sql::exec(db(), "DELETE FROM sync_outbox");
        // Fails the insert of the grade itself. The periods were emptied above, so this call has
        // to create one again, and that period and its outbox entry must disappear with the failed
        // grade.
        sql::exec(db(), "CREATE TRIGGER votes_down BEFORE INSERT ON votes BEGIN SELECT RAISE(ABORT, 'down'); END");
        v.date = kNow.addDays(1);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.insertVote(v));
        QCOMPARE(countRows(db(), "scholastic_periods"), 0);
        QCOMPARE(countRows(db(), "sync_outbox"), 0);
    }

    // An invalid QVariant in the expected column means that the value yields no color.
    void normalizeOpaqueColor_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("hash text") << QVariant("#FF5722") << QVariant(0xFFFF5722LL);
        QTest::newRow("alpha dropped") << QVariant("0x80FF5722") << QVariant(0xFFFF5722LL);
        QTest::newRow("transparent int") << QVariant(0x00112233LL) << QVariant(0xFF112233LL);
        // The blanks are trimmed and the digits are read as hexadecimal: "255" becomes 0x255, and
        // with full alpha 0xFF000255.
        QTest::newRow("decimal text is hex") << QVariant(" 255 ") << QVariant(0xFF000255LL);
        // A number is taken by its value, unlike text: 255.9 is cut to 255, which is 0xFF, and
        // gives 0xFF0000FF.
        QTest::newRow("double truncated") << QVariant(255.9) << QVariant(0xFF0000FFLL);
        QTest::newRow("name") << QVariant("blue") << QVariant();
        QTest::newRow("null") << QVariant() << QVariant();
    }

    void normalizeOpaqueColor()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const auto color = LocalDatabaseService::normalizeOpaqueColor(value);
        QCOMPARE(color.has_value(), expected.isValid());
        if (color)
            QCOMPARE(*color, expected.toLongLong());
    }

    // A record entered under a subject of this file's starting list makes that subject the
    // student's: its create goes up once, ahead of the record, unless the subject already goes
    // up or came from the cloud.
    void aRecordUnderAStartingSubjectTakesItUpFirst_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("expected");
        const QStringList grades{"votes upsert", "votes upsert"};
        // Two grades are entered but the create is expected once: the second grade finds the
        // subject already queued.
        QTest::newRow("grades") << "seeded" << "grade" << QStringList{"subjects create 3"} + grades;
        QTest::newRow("lessons") << "seeded" << "lesson" << QStringList{"subjects create 3", "timetable_hours upsert", "timetable_hours upsert"};
        QTest::newRow("homework naming the catalogue key")
            << "seeded" << "homework" << QStringList{"subjects create 3", "events upsert", "events upsert"};
        // The waiting update already takes the subject up, so no create is added to it.
        QTest::newRow("a change of the subject waits") << "changed" << "grade" << QStringList{"subjects update 3"} + grades;
        QTest::newRow("the subject came from the cloud") << "taken" << "grade" << grades;
        QTest::newRow("a subject of the student's own") << "own" << "grade" << grades;
        // A deletion does not make the subject the student's, so just the delete of the grade goes
        // up.
        QTest::newRow("a delete") << "seeded" << "deleted grade" << QStringList{"votes delete"};
    }

    void aRecordUnderAStartingSubjectTakesItUpFirst()
    {
        QFETCH(QString, subject);
        QFETCH(QString, record);
        QFETCH(QStringList, expected);
        // Covers kNow, so that the grades find a period and no create of a period gets into the
        // outbox.
        addPeriod(db(), QDate(2023, 9, 1), QDate(2024, 6, 30));
        qint64 subjectId = 3;
        if (subject == "changed")
            service.updateSubject(3, {{"color", "#2196F3"}});
        if (subject == "taken") {
            // A row in this table for the subject is the sign that it came from the cloud.
            sql::exec(db(), "CREATE TABLE sync_versions (uid TEXT, entityType TEXT, remoteId TEXT, cloudMs INTEGER)");
            sql::exec(db(), "INSERT INTO sync_versions VALUES ('u', 'subjects', '3', 1)");
        }
        // Inserted past the service, so that the subject does not queue a create of its own.
        if (subject == "own")
            subjectId = sql::insert(db(), "subjects", {{"id", 400}, {"subject", "Robotics"}, {"color", 1}});
        const qint64 timetable = sql::insert(db(), "timetables", {{"title", "A"}, {"active", 1}});
        // Two records per case, to show that the subject goes up with the first one and not again
        // with the second. The delete case acts in the first pass alone.
        for (int n = 0; n < 2; ++n) {
            Vote v;
            v.subjectId = subjectId;
            v.category = "orale";
            v.vote = 7;
            v.date = kNow;
            if (record == "grade") {
                service.insertVote(v);
            } else if (record == "deleted grade" && n == 0) {
                // The raw insert queues nothing, which leaves the delete as the one entry.
                const qint64 id = sql::insert(db(), "votes", v.toMap());
                service.deleteVote(id);
            } else if (record == "lesson") {
                TimetableHour lesson;
                lesson.timetableId = timetable;
                lesson.day = 1;
                // A different hour each time, because saving the same cell again would queue an
                // update in place of a second upsert.
                lesson.hour = 1 + n;
                lesson.subjectId = subjectId;
                service.insertOrUpdateTimetableHour(lesson);
            } else if (record == "homework") {
                EventDiary e = homework(kNow);
                // The catalogue key, which the service has to resolve to subject 3.
                e.subjectId = "history";
                service.insertEvent(e);
            }
        }
        QStringList got;
        // The remoteId is shown for subjects only. The ids of most other records come from the
        // clock and are of no interest here.
        for (const OutboxRow &row : outboxRows(db()))
            got << row.entityType + " " + row.action + (row.entityType == "subjects" ? " " + row.remoteId : QString());
        QCOMPARE(got, expected);
        if (expected.first() == "subjects create 3")
            QCOMPARE(outboxRows(db()).first().payload.value("subject").toString(), QStringLiteral("History"));
    }

    void subjects()
    {
        // An insert keeps the color and the updatedAt as they are given and fills in just the
        // missing createdAt. An update turns the color into a number, as checked further down.
        const qint64 id = service.insertSubject({{"subject", "Robotics"}, {"color", "blue"}, {"weight", 1}, {"updatedAt", 42}});
        QVariantMap row = sql::select(db(), "SELECT * FROM subjects WHERE id = ?", {id}).first();
        QCOMPARE(row.value("color").toString(), QStringLiteral("blue"));
        QCOMPARE(row.value("updatedAt").toLongLong(), 42);
        QCOMPARE(row.value("createdAt").toLongLong(), kNow.toMSecsSinceEpoch());

        service.updateSubject(id, {{"subject", "Robotics II"}, {"color", "#2196F3"}, {"weight", 2}});
        row = sql::select(db(), "SELECT * FROM subjects WHERE id = ?", {id}).first();
        QCOMPARE(row.value("color").toLongLong(), 0xFF2196F3LL);
        QCOMPARE(row.value("updatedAt").toLongLong(), kNow.toMSecsSinceEpoch());
        const auto rows = outboxRows(db());
        QCOMPARE(rows.last().payload.value("id").toLongLong(), id);
        QCOMPARE(rows.last().payload.value("subject").toString(), QStringLiteral("Robotics II"));
        service.updateSubject(123456, {{"subject", "Nobody"}});
        // One entry for the insert and one for the update; the unknown subject 123456 adds none.
        QCOMPARE(countRows(db(), "sync_outbox"), 2);
    }

    void deletingASubjectTakesItsGradesAndCellsAlong()
    {
        // Subject 5 has a grade and a cell too. They must survive, which shows that the deletion
        // is limited to subject 4.
        sql::exec(db(), "INSERT INTO votes (id, subjectId, category, vote, date, remoteId) VALUES "
                        "(1, 4, 'orale', 7, 0, 'v-1'), (2, 5, 'orale', 7, 0, NULL)");
        sql::exec(db(), "INSERT INTO timetable_hours (timetableId, day, hour, subjectId) VALUES (9, 1, 2, 4), (9, 1, 3, 5)");
        sql::exec(db(), "INSERT INTO diary (date, category, subjectId) VALUES (0, 'test', 4)");
        service.deleteSubject(4);
        // The dependent records are queued ahead of their subject. A cell has no id of its own in
        // the cloud: its name is made of timetable, day and hour, here 9_1_2.
        QCOMPARE(outboxSummary(db()),
            QStringList({"votes delete v-1", "timetable_hours delete 9_1_2", "subjects delete 4"}));
        QCOMPARE(countRows(db(), "votes"), 1);
        QCOMPARE(countRows(db(), "timetable_hours"), 1);
        QCOMPARE(countRows(db(), "subjects WHERE id = 4"), 0);
        QCOMPARE(countRows(db(), "diary"), 1); // events keep their subject reference
    }

    // A subject of this file's starting list that neither came from the cloud nor went up is not
    // the account's: its deletion stays here. Any sign that the account may hold it queues the
    // delete as for every other subject.
    void deletingAStartingSubjectQueuesADeleteOnlyWhereTheAccountMayHoldIt_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("as seeded") << "seeded" << QStringList{};
        // The waiting update is not withdrawn; the delete is queued behind it.
        QTest::newRow("a change of it waits") << "changed" << QStringList{"subjects update 3", "subjects delete 3"};
        QTest::newRow("taken from the cloud") << "taken" << QStringList{"subjects delete 3"};
        QTest::newRow("sent up from here, the account's copy not down yet") << "sent" << QStringList{"subjects delete 3"};
        QTest::newRow("a homework names it") << "homework" << QStringList{"subjects delete 3"};
        QTest::newRow("renamed, the rename sent") << "renamed" << QStringList{"subjects delete 3"};
        // It bears the name of a starting subject, but its id 400 is not from the starting list,
        // so the name alone must not keep the delete back.
        QTest::newRow("a subject of the student's own") << "own" << QStringList{"subjects delete 400"};
    }

    void deletingAStartingSubjectQueuesADeleteOnlyWhereTheAccountMayHoldIt()
    {
        QFETCH(QString, subject);
        QFETCH(QStringList, expected);
        qint64 id = 3;
        if (subject == "changed")
            service.updateSubject(3, {{"color", "#2196F3"}});
        if (subject == "taken") {
            sql::exec(db(), "CREATE TABLE sync_versions (uid TEXT, entityType TEXT, remoteId TEXT, cloudMs INTEGER)");
            sql::exec(db(), "INSERT INTO sync_versions VALUES ('u', 'subjects', '3', 1)");
        }
        if (subject == "sent")
            LocalDatabaseService::noteSentToAccount(db(), "u", "subjects", "3");
        if (subject == "homework")
            sql::exec(db(), "INSERT INTO diary (date, category, subjectId) VALUES (0, 'homework', 3)");
        // Raw SQL leaves the outbox empty, as it would be once the rename has been sent. The name
        // that differs from the starting list is then the only sign left.
        if (subject == "renamed")
            sql::exec(db(), "UPDATE subjects SET subject = 'Ancient Texts' WHERE id = 3");
        if (subject == "own")
            id = sql::insert(db(), "subjects", {{"id", 400}, {"subject", "History"}, {"color", 1}});
        service.deleteSubject(id);
        QCOMPARE(outboxSummary(db()), expected);
        QCOMPARE(countRows(db(), QStringLiteral("subjects WHERE id = %1").arg(id)), 0);
    }

    void timetables()
    {
        Timetable a{std::nullopt, "A", true};
        const qint64 idA = service.insertTimetable(a);
        // Timetable ids come from the clock too, so this gives the second one a later time.
        m_db->clock()->advanceMs(1);
        const qint64 idB = service.insertTimetable({std::nullopt, "B", false});
        TimetableHour cell;
        cell.timetableId = idA;
        cell.day = 1;
        cell.hour = 2;
        service.insertOrUpdateTimetableHour(cell);
        service.insertOrUpdateTimetableHour(cell); // same cell again: no delete
        cell.timetableId = idB;
        // The same day and hour under another timetable moves the lesson. As the cloud name
        // contains the timetable, the move is a delete of the old name and an upsert of the new
        // one.
        service.insertOrUpdateTimetableHour(cell);
        const QString cellA = QStringLiteral("%1_1_2").arg(idA);
        const QString cellB = QStringLiteral("%1_1_2").arg(idB);
        // mid(2) skips the entries of the two timetables.
        QCOMPARE(outboxSummary(db()).mid(2),
            QStringList({"timetable_hours upsert " + cellA, "timetable_hours update " + cellA,
                         "timetable_hours delete " + cellA, "timetable_hours upsert " + cellB}));
        QCOMPARE(sql::scalar(db(), "SELECT timetableId FROM timetable_hours")->toLongLong(), idB);

        // Day and hour are enough to find the cell; its timetable is read from the stored row.
        service.deleteTimetableHour(1, 2);
        QCOMPARE(outboxSummary(db()).last(), "timetable_hours delete " + cellB);
        cell.hour = 3;
        service.insertOrUpdateTimetableHour(cell);
        sql::exec(db(), "DELETE FROM sync_outbox");
        // Cells are queued before the timetables they belong to, and both tables end up empty.
        service.deleteAllTimetables();
        QCOMPARE(outboxSummary(db()),
            QStringList({QStringLiteral("timetable_hours delete %1_1_3").arg(idB),
                         "timetables delete " + QString::number(idA), "timetables delete " + QString::number(idB)}));
        QCOMPARE(countRows(db(), "timetables"), 0);
        QCOMPARE(countRows(db(), "timetable_hours"), 0);
    }
};

QTEST_GUILESS_MAIN(TestWrites)
#include "tst_writes.moc"
