/*
 * Checks how documents coming from the cloud are written into the local tables by the
 * upsert...FromRemote and delete...FromRemote methods. A document is first held against the
 * sync_outbox, where local changes wait to go up, and those win over it. What is left is checked,
 * converted and matched to a row, by remote id before local id, and a document that fails is
 * skipped whole and reported as false. Several tests therefore set up or empty the outbox before
 * an apply, since its contents decide which columns the document may write. Each test has its own
 * TestDatabase, made in init() and dropped in cleanup().
 */
#include "models/cloud_timestamp.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace quillora::platform;
using quillora::test::countRows;
using quillora::test::outboxRows;

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

// Returns the first matching row, or an empty map when there is none. The query has no ORDER BY,
// so where must narrow it down once the table holds more than one row. A value read from the empty
// map converts to 0 or empty text, so pair a comparison with 0 with a check that the row exists.
QVariantMap row(const QSqlDatabase &db, const QString &table, const QString &where = "1")
{
    const auto rows = sql::select(db, "SELECT * FROM " + table + " WHERE " + where);
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// A complete, valid grade whose id and remote id agree; tests change or remove single keys to see
// the effect of just that field.
QVariantMap voteDoc(const QVariant &weight = 10)
{
    return {{"id", 500}, {"remoteId", "500"}, {"subjectId", 3}, {"category", "orale"}, {"vote", 7.5},
        {"date", 1000}, {"weight", weight}, {"countsInAverage", true}, {"updatedAt", 77}};
}

// updatedAt is a CloudTimestamp of 5 seconds, which is stored as 5000 milliseconds, while
// voteDoc() carries a plain number.
QVariantMap eventDoc()
{
    return {{"id", 600}, {"remoteId", "600"}, {"date", 2000}, {"category", "test"}, {"title", "Quiz"},
        {"done", true}, {"updatedAt", QVariant::fromValue(CloudTimestamp(5, 0))}};
}

// Nine in the morning, local time. Period bounds and record dates both come from here, so days
// compare cleanly with each other.
qint64 dayMs(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(9, 0)).toMSecsSinceEpoch();
}

// What the record's waiting local changes send, merged in their order.
QVariantMap pendingFields(const QSqlDatabase &db, const QString &remoteId)
{
    // insert() replaces a key that is already there, so when two waiting changes carry the same
    // field the later one stands, as it would once both have gone up.
    QVariantMap fields;
    for (const quillora::test::OutboxRow &change : outboxRows(db)) {
        if (change.remoteId != remoteId)
            continue;
        for (auto it = change.payload.cbegin(); it != change.payload.cend(); ++it)
            fields.insert(it.key(), it.value());
    }
    return fields;
}

} // namespace

class TestRemoteApply : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    LocalDatabaseService &service = LocalDatabaseService::instance();

    QSqlDatabase db() { return service.database(); }

private slots:
    void init()
    {
        m_db.emplace(kNow);
    }

    void cleanup()
    {
        m_db.reset();
    }

    // Every apply and remote delete leaves the outbox as it was.
    void appliesWriteNoOutboxRows()
    {
        // One change of another record is already waiting, so the final count of 1 would reveal an
        // apply that clears the outbox as well as one that adds to it.
        sql::exec(db(), "INSERT INTO sync_outbox (entityType, action, remoteId, payload, createdAt) "
                        "VALUES ('events', 'upsert', 'other', '{}', 1)");
        QVERIFY(service.upsertVoteFromRemote(voteDoc()));
        QVERIFY(service.upsertEventFromRemote(eventDoc()));
        // The period, timetable and subject documents carry no remoteId; a numeric id alone is
        // enough for them.
        QVERIFY(service.upsertPeriodFromRemote({{"id", 7}, {"from", 0}, {"to", 10}, {"gradeSystem", "swiss6"}}));
        QVERIFY(service.upsertTimetableFromRemote({{"id", 8}, {"title", "Main"}, {"active", true}}));
        QVERIFY(service.upsertSubjectFromRemote({{"id", 30}, {"subject", "Robotics"}, {"color", "#2196F3"}}));
        // Applied after its event, so the event's row is there to be flagged. The fractional size
        // doesn't make the document unusable.
        QVERIFY(service.upsertAttachmentFromRemote(
            {{"remoteId", "17"}, {"eventRemoteId", "600"}, {"relativePath", "600/a.pdf"}, {"sizeBytes", 12.7}}));
        service.deleteVoteFromRemote("500");
        service.deleteAttachmentFromRemote("17");
        QCOMPARE(countRows(db(), "sync_outbox"), 1);

        QCOMPARE(row(db(), "scholastic_periods").value("grade_system").toString(), QStringLiteral("swiss6"));
        QCOMPARE(row(db(), "timetables").value("active").toInt(), 1);
        // Colour text is stored as a number with full opacity: #2196F3 becomes 0xFF2196F3.
        QCOMPARE(row(db(), "subjects", "id = 30").value("color").toLongLong(), 0xFF2196F3LL);
        const QVariantMap event = row(db(), "diary");
        QCOMPARE(event.value("done").toInt(), 1);
        QCOMPARE(event.value("updatedAt").toLongLong(), 5000);
        QCOMPARE(event.value("hasAttachments").toInt(), 0); // its attachment was deleted again
    }

    void studyPlanSessionAppliedBackKeepsItsLink()
    {
        EventDiary session;
        session.category = "study_plan";
        session.title = "Review";
        session.date = kNow;
        session.linkedEventId = "parent-1";
        session.notificationTime = "17:30";
        session.duration = 45;
        const qint64 id = service.saveStudyPlanSessions({session}).first();
        // The attachment names its event by id as text. hasAttachments has to be 1 after the apply
        // because of this row.
        service.insertAttachment({std::nullopt, QString::number(id), "a", "a", "m", 1, {}, {}, {}, {}, {}});
        // The document the cloud sends back is the uploaded payload.
        const QString payload = sql::scalar(db(), "SELECT payload FROM sync_outbox WHERE entityType = 'events'")->toString();
        // The change queued by the save has to go first. While it waits, the local values win and
        // the apply would prove nothing about the document.
        sql::exec(db(), "DELETE FROM sync_outbox");
        QVERIFY(service.upsertEventFromRemote(QJsonDocument::fromJson(payload.toUtf8()).object().toVariantMap()));
        QCOMPARE(countRows(db(), "diary"), 1);
        QCOMPARE(countRows(db(), "sync_outbox"), 0);
        const QVariantMap stored = row(db(), "diary");
        QCOMPARE(stored.value("linkedEventId").toString(), QStringLiteral("parent-1"));
        QCOMPARE(stored.value("notificationTime").toString(), QStringLiteral("17:30"));
        QCOMPARE(stored.value("duration").toLongLong(), 45);
        QCOMPARE(stored.value("hasAttachments").toInt(), 1);
        // The group is looked up by the linked event, so losing linkedEventId in the round trip
        // would make the session vanish from its plan.
        QCOMPARE(service.getAllStudyPlanGroups().value("parent-1").size(), 1);

        // A document without those fields keeps the stored ones.
        QVERIFY(service.upsertEventFromRemote({{"id", id}, {"date", 1}, {"category", "study_plan"}}));
        QCOMPARE(row(db(), "diary").value("linkedEventId").toString(), QStringLiteral("parent-1"));
    }

    // A document stands for the whole record: every column is written, an absent flag as 0 and
    // any other absent field as NULL, except the study-plan fields, which a stored row keeps.
    void anEventDocumentReplacesEveryColumn()
    {
        // Every value differs from what an absent field would give, so a column that isn't written
        // shows up in the comparison. Flags come both as true and as 1, and both are stored as 1.
        const QVariantMap full{{"id", 610}, {"remoteId", "610"}, {"date", 2000}, {"category", "test"},
            {"subjectId", 4}, {"periodId", 9}, {"notes", "p. 12"}, {"localNotification", 1500}, {"title", "Quiz"},
            {"reminder", "1d"}, {"reactions", "ok"}, {"organizer", 2}, {"links", "[]"}, {"linkedEventId", "p-1"},
            {"notificationTime", "08:00"}, {"duration", 30}, {"hasTutorAiDocuments", true}, {"done", 1},
            {"scheduled", true}, {"important", 1}, {"updatedAt", QVariant::fromValue(CloudTimestamp(5, 0))}};
        // The attachment arrives before its event. There is no event row to flag yet, so the apply
        // of the event has to look for attachments itself; the document says nothing about
        // hasAttachments.
        QVERIFY(service.upsertAttachmentFromRemote(
            {{"remoteId", "17"}, {"eventRemoteId", "610"}, {"relativePath", "610/a.pdf"}, {"sizeBytes", 3}}));
        QVERIFY(service.upsertEventFromRemote(full));
        const QVariantMap stored{{"id", 610LL}, {"remoteId", "610"}, {"date", 2000LL}, {"category", "test"},
            {"subjectId", 4LL}, {"periodId", 9LL}, {"notes", "p. 12"}, {"localNotification", 1500LL},
            {"title", "Quiz"}, {"reminder", "1d"}, {"reactions", "ok"}, {"organizer", 2LL}, {"links", "[]"},
            {"linkedEventId", "p-1"}, {"notificationTime", "08:00"}, {"duration", 30LL},
            {"hasTutorAiDocuments", 1LL}, {"hasAttachments", 1LL}, {"done", 1LL}, {"scheduled", 1LL},
            {"important", 1LL}, {"updatedAt", 5000LL}, {"deletedAt", QVariant()}};
        // The whole row is compared, so a column added to the diary table also has to be added to
        // the expected map.
        QCOMPARE(row(db(), "diary"), stored);

        // There is no id here, so the row is found by its remote id alone, and it keeps 610 as its
        // id.
        QVERIFY(service.upsertEventFromRemote({{"remoteId", "610"}, {"date", 3000}, {"category", "homework"}}));
        QVariantMap sparse = stored;
        // linkedEventId, notificationTime and duration are missing from both lists because they
        // keep their values. hasAttachments stays 1 as well, since it follows the attachment row
        // and not the document.
        for (const char *key : {"subjectId", "periodId", "notes", "localNotification", "title", "reminder",
                 "reactions", "organizer", "links", "updatedAt"})
            sparse[key] = QVariant();
        for (const char *key : {"hasTutorAiDocuments", "done", "scheduled", "important"})
            sparse[key] = 0LL;
        sparse["date"] = 3000LL;
        sparse["category"] = "homework";
        QCOMPARE(row(db(), "diary"), sparse);
        QCOMPARE(countRows(db(), "diary"), 1);
    }

    // A local change waiting in the outbox wins even over a document that could not be applied.
    void aPendingLocalChangeWinsOverABadId()
    {
        // The row's id is 5 and its remote id 600, so the waiting change is tied to the document
        // through the remote id.
        sql::exec(db(), "INSERT INTO diary (id, date, category, remoteId) VALUES (5, 0, 'homework', '600')");
        sql::exec(db(), "INSERT INTO sync_outbox (entityType, action, remoteId, payload, createdAt) "
                        "VALUES ('events', 'upsert', '600', '{}', 1)");
        QVariantMap doc = eventDoc();
        doc["id"] = "not a number";
        // Makes the test fail if the warning about an invalid value appears. The document must be
        // turned away because of the waiting change, before its id is looked at.
        QTest::failOnWarning(QRegularExpression("non valido"));
        QVERIFY(!service.upsertEventFromRemote(doc));
        QCOMPARE(row(db(), "diary").value("category").toString(), QStringLiteral("homework"));
    }

    void documentsAreMatchedByRemoteId()
    {
        // No local id: applying twice gives one row.
        QVariantMap doc = voteDoc();
        doc.remove("id");
        doc["remoteId"] = "cloud-v";
        QVERIFY(service.upsertVoteFromRemote(doc));
        // A changed value on the second apply tells an update of the row from a document that was
        // merely ignored.
        doc["vote"] = 9.0;
        QVERIFY(service.upsertVoteFromRemote(doc));
        QCOMPARE(countRows(db(), "votes"), 1);
        QCOMPARE(row(db(), "votes").value("vote").toDouble(), 9.0);

        // A document id held by another record does not replace it.
        sql::exec(db(), "INSERT INTO diary (id, date, category, remoteId) VALUES (600, 0, 'homework', 'local-600')");
        QVariantMap event = eventDoc();
        // The document's id 600 is taken by a row with another remote id. The remote id decides,
        // so the event gets a row of its own under a different id, and the second apply finds that
        // row again instead of adding a third.
        event["remoteId"] = "cloud-600";
        QVERIFY(service.upsertEventFromRemote(event));
        QCOMPARE(countRows(db(), "diary"), 2);
        QCOMPARE(row(db(), "diary", "id = 600").value("remoteId").toString(), QStringLiteral("local-600"));
        QVERIFY(service.upsertEventFromRemote(event));
        QCOMPARE(countRows(db(), "diary"), 2);

        // A seeded subject (stored without remote id) is the record of the same id.
        QVERIFY(service.upsertSubjectFromRemote({{"id", 1}, {"remoteId", "1"}, {"subject", "Algebra"}, {"color", 0xFF000000LL}}));
        QCOMPARE(countRows(db(), "subjects"), 25);
        QCOMPARE(row(db(), "subjects", "id = 1").value("subject").toString(), QStringLiteral("Algebra"));
    }

    void aPendingLocalChangeWins()
    {
        Vote v;
        v.subjectId = 3;
        v.category = "orale";
        v.vote = 6;
        v.date = kNow;
        // A fresh test database has no periods. This one covers kNow, so the local grade has a
        // period to belong to.
        sql::exec(db(), "INSERT INTO scholastic_periods (\"from\", \"to\", archived) VALUES (0, 9999999999999, 0)");
        const qint64 id = service.insertVote(v);
        QVariantMap doc = voteDoc();
        doc["id"] = id;
        doc["remoteId"] = QString::number(id);
        doc["vote"] = 2.0;
        // The new record waits to go up whole: every column is the local change's.
        service.upsertVoteFromRemote(doc);
        QCOMPARE(row(db(), "votes").value("vote").toDouble(), 6.0);
        // The same document is sent again with nothing waiting, and now its 2.0 is stored, which
        // shows that only the outbox had held it back.
        sql::exec(db(), "DELETE FROM sync_outbox");
        QVERIFY(service.upsertVoteFromRemote(doc));
        QCOMPARE(row(db(), "votes").value("vote").toDouble(), 2.0);

        // A waiting edit of the notes keeps them; the document's other fields come in.
        Vote edited = *service.getVote(id);
        edited.notes = "mine";
        service.updateVote(edited);
        doc["vote"] = 8.0;
        doc["notes"] = "theirs";
        QVERIFY(service.upsertVoteFromRemote(doc));
        QCOMPARE(row(db(), "votes").value("vote").toDouble(), 8.0);
        QCOMPARE(row(db(), "votes").value("notes").toString(), QStringLiteral("mine"));

        // A waiting delete leaves the record alone.
        service.deleteVote(id);
        // Without the check for a waiting delete, the document would bring the deleted grade back.
        QVERIFY(!service.upsertVoteFromRemote(doc));
        QCOMPARE(countRows(db(), "votes"), 0);
    }

    // Period 501 runs from 1 September to 31 January, 502 from 1 February. While a local change
    // of a dated record waits to go up, the other device's document moves it: the merged row
    // takes its date from one side and its period from the other, so the period is worked out
    // again from the merged date, and the waiting change sends that period, not the old one.
    // Where no period here covers the merged date (the other device stretched its 502 to 15
    // August and that period has not come down yet), the period is the document's.
    void aMergedRowsPeriodFollowsItsDate_data()
    {
        QTest::addColumn<QString>("kind");
        // The test compares this text with "fill in the period"; any other text is run as a move
        // of the date, so the wording has to match exactly.
        QTest::addColumn<QString>("localChange");
        QTest::addColumn<qint64>("documentDate");
        QTest::addColumn<qint64>("storedDate");
        QTest::addColumn<qint64>("period");
        // Events and grades both store a date and a period, in different tables and through
        // different apply methods, so each case runs for both.
        for (const char *kind : {"event", "grade"}) {
            // The fill-in gives the record 501 for its October date; the document dates it 3 February.
            QTest::addRow("%s: period filled in, moved elsewhere to February", kind)
                << kind << "fill in the period" << dayMs(2024, 2, 3) << dayMs(2024, 2, 3) << qint64(502);
            // The date moved here (within 501) wins over the document's date; its period comes back with it.
            QTest::addRow("%s: moved here within the term, elsewhere to February", kind)
                << kind << "move to 12 October" << dayMs(2024, 2, 3) << dayMs(2023, 10, 12) << qint64(501);
            // 15 August is past 30 June, where period 502 ends in the local table, so working out
            // the period from the date finds none.
            QTest::addRow("%s: period filled in, moved elsewhere to a day no period here covers", kind)
                << kind << "fill in the period" << dayMs(2024, 8, 15) << dayMs(2024, 8, 15) << qint64(502);
        }
    }

    void aMergedRowsPeriodFollowsItsDate()
    {
        QFETCH(QString, kind);
        QFETCH(QString, localChange);
        QFETCH(qint64, documentDate);
        QFETCH(qint64, storedDate);
        QFETCH(qint64, period);
        const bool isEvent = kind == "event";
        const QString table = isEvent ? "diary" : "votes";
        // Leaves 501 and 502 as the only periods, so the expected ids depend on nothing else.
        sql::exec(db(), "DELETE FROM scholastic_periods");
        sql::exec(db(), "INSERT INTO scholastic_periods (id, \"from\", \"to\", archived, remoteId) VALUES "
                        "(501, ?, ?, 0, '501'), (502, ?, ?, 0, '502')",
            {dayMs(2023, 9, 1), dayMs(2024, 1, 31), dayMs(2024, 2, 1), dayMs(2024, 6, 30)});
        const bool fillIn = localChange == "fill in the period";
        // The fill-in only has something to do when the record has no period; the date move starts
        // from a record already placed in 501.
        const QVariant storedPeriod = fillIn ? QVariant() : QVariant(501);
        if (isEvent)
            sql::exec(db(), "INSERT INTO diary (id, date, category, title, periodId, remoteId) VALUES (600, ?, 'homework', 'Ex', ?, '600')",
                {dayMs(2023, 10, 10), storedPeriod});
        else
            sql::exec(db(), "INSERT INTO votes (id, subjectId, category, vote, date, periodId, remoteId) VALUES (600, 3, 'orale', 7, ?, ?, '600')",
                {dayMs(2023, 10, 10), storedPeriod});

        if (fillIn) {
            // The return value is the number of records that got a period. The fill-in also queues
            // a change for the record, and that change carries the period but no date.
            QCOMPARE(service.backfillMissingPeriodIds(), 1);
        } else if (isEvent) {
            // Only the date is changed on the copy, so the queued update leaves the other fields
            // open to the document.
            service.updateEvent(service.getEvent("600")->copyWith({.date = QDateTime::fromMSecsSinceEpoch(dayMs(2023, 10, 12))}));
        } else {
            Vote vote = *service.getVote(600);
            vote.date = QDateTime::fromMSecsSinceEpoch(dayMs(2023, 10, 12));
            service.updateVote(vote);
        }
        // With nothing waiting, the document would be applied whole and the merge would not be
        // tested at all.
        QVERIFY(!pendingFields(db(), "600").isEmpty());

        QVariantMap doc = isEvent ? eventDoc() : voteDoc();
        doc["id"] = 600;
        doc["remoteId"] = "600";
        doc["date"] = documentDate;
        // The document names 502 in every case. For the date moved to 12 October the stored period
        // must still be 501, so copying the document's period would fail there.
        doc["periodId"] = 502;
        doc["notes"] = "theirs";
        QVERIFY(isEvent ? service.upsertEventFromRemote(doc) : service.upsertVoteFromRemote(doc));

        const QVariantMap stored = row(db(), table);
        QCOMPARE(stored.value("date").toLongLong(), storedDate);
        QCOMPARE(stored.value("periodId").toLongLong(), period);
        // Neither local change touches the notes, so the document's text proves that it was merged
        // and not skipped.
        QCOMPARE(stored.value("notes").toString(), QStringLiteral("theirs"));
        // What goes up agrees with the row: the period follows the date the cloud will hold.
        const QVariantMap sent = pendingFields(db(), "600");
        QCOMPARE(sent.value("periodId").toLongLong(), period);
        // After a fill-in the cloud's own date stands and none is sent; after a move the local
        // date goes up together with its period.
        QCOMPARE(sent.contains("date"), !fillIn);
        // A field taken over from the document must not be sent back as if it were a local change.
        QVERIFY(!sent.contains("notes"));
    }

    void unusableDocumentsAreSkippedWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        // The key "*ids" is no field of a document: it tells the test to remove both id and
        // remoteId.
        QTest::addColumn<QVariant>("value"); // invalid: the key is removed
        QTest::newRow("grade without date") << "vote" << "date" << QVariant();
        QTest::newRow("grade value as text") << "vote" << "vote" << QVariant("eight");
        QTest::newRow("grade date as text") << "vote" << "date" << QVariant("2024-03-05");
        QTest::newRow("grade weight as list") << "vote" << "weight" << QVariant(QVariantList{1});
        QTest::newRow("grade without any id") << "vote" << "*ids" << QVariant();
        QTest::newRow("event category as number") << "event" << "category" << QVariant(3);
        // Flags are accepted as true or as a number, but not as text, not even "1".
        QTest::newRow("event done as text") << "event" << "done" << QVariant("1");
        QTest::newRow("event links as number") << "event" << "links" << QVariant(4);
        QTest::newRow("event title as map") << "event" << "title" << QVariant(QVariantMap{{"a", 1}});
        // Text is accepted as a colour in the #RRGGBB form used elsewhere in these tests; a colour
        // name is not.
        QTest::newRow("subject colour name") << "subject" << "color" << QVariant("blue");
        QTest::newRow("subject without name") << "subject" << "subject" << QVariant();
        QTest::newRow("period from as text") << "period" << "from" << QVariant("soon");
        QTest::newRow("attachment size as text") << "attachment" << "sizeBytes" << QVariant("12 kB");
        QTest::newRow("attachment without event") << "attachment" << "eventRemoteId" << QVariant();
    }

    void unusableDocumentsAreSkippedWhole()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Each document would be applied as it stands here, so the one key changed below is the
        // sole reason for it to be refused.
        QMap<QString, QVariantMap> docs{
            {"vote", voteDoc()},
            {"event", eventDoc()},
            {"subject", {{"id", 40}, {"subject", "Robotics"}, {"color", 0xFF112233LL}}},
            {"period", {{"id", 7}, {"from", 0}, {"to", 10}}},
            {"attachment", {{"remoteId", "17"}, {"eventRemoteId", "600"}, {"relativePath", "a"}, {"sizeBytes", 1}}},
        };
        QVariantMap doc = docs.value(kind);
        if (key == "*ids") {
            doc.remove("id");
            doc.remove("remoteId");
        } else if (value.isValid()) {
            doc[key] = value;
        } else {
            doc.remove(key);
        }
        // The subjects table starts out with seeded rows, so it is compared with its earlier
        // count, while the other tables must stay at 0.
        const QString before = QString::number(countRows(db(), "subjects"));
        bool applied = true;
        if (kind == "vote")
            applied = service.upsertVoteFromRemote(doc);
        else if (kind == "event")
            applied = service.upsertEventFromRemote(doc);
        else if (kind == "subject")
            applied = service.upsertSubjectFromRemote(doc);
        else if (kind == "period")
            applied = service.upsertPeriodFromRemote(doc);
        else
            applied = service.upsertAttachmentFromRemote(doc);
        QVERIFY(!applied);
        for (const char *table : {"votes", "diary", "scholastic_periods", "event_attachments", "sync_outbox"})
            QCOMPARE(countRows(db(), table), 0);
        QCOMPARE(QString::number(countRows(db(), "subjects")), before);
    }

    // A record's remote id is stored as sent and later names the document its local changes go
    // to, so a document whose id is no document id, or a number that is not an exact whole one,
    // is skipped: it neither becomes a row nor replaces the row its local id names.
    void idsThatAreNoDocumentIdAreSkipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("remoteId");
        for (const char *kind : {"event", "grade", "attachment"}) {
            QTest::addRow("%s: a path", kind) << kind << QVariant("../../etc");
            // Begins with the id of the stored row, so reading only the part before the slash
            // would hit that row.
            QTest::addRow("%s: two segments", kind) << kind << QVariant("600/x");
            QTest::addRow("%s: dot dot", kind) << kind << QVariant("..");
        }
        for (const char *kind : {"event", "grade"}) {
            // Far beyond the range of a 64-bit integer, so it can't be converted to an id at all.
            QTest::addRow("%s: 1e300", kind) << kind << QVariant(1e300);
            QTest::addRow("%s: -1e300", kind) << kind << QVariant(-1e300);
            QTest::addRow("%s: NaN", kind) << kind << QVariant(std::nan(""));
            // Cutting off the fraction would give 600, the id of the stored row, and the document
            // would overwrite the wrong record.
            QTest::addRow("%s: 600.5", kind) << kind << QVariant(600.5);
        }
    }

    void idsThatAreNoDocumentIdAreSkipped()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, remoteId);
        // One stored row per kind, with id and remote id both 600. The documents below also carry
        // the local id 600, so falling back to it when the remote id is refused would overwrite
        // these rows.
        sql::exec(db(), "INSERT INTO diary (id, date, category, title, remoteId) VALUES (600, 0, 'homework', 'mine', '600')");
        sql::exec(db(), "INSERT INTO votes (id, subjectId, category, vote, date, remoteId) VALUES (600, 3, 'orale', 6, 0, '600')");
        sql::exec(db(), "INSERT INTO event_attachments (id, eventRemoteId, fileName, relativePath, mimeType, sizeBytes, remoteId) "
                        "VALUES (600, '600', 'mine.pdf', '600/mine.pdf', 'application/pdf', 1, '600')");
        // Takes whole rows, so a change to any column shows when the two snapshots are compared.
        const auto stored = [&] {
            return QList<QVariantMap>{row(db(), "diary"), row(db(), "votes"), row(db(), "event_attachments")};
        };
        const QList<QVariantMap> before = stored();
        // Besides keeping the warning out of the log, this makes the test fail if the warning is
        // not given. The documents have to be refused for their id, not for some other reason.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("non valido"));
        bool applied = true;
        if (kind == "event") {
            QVariantMap doc = eventDoc();
            doc["remoteId"] = remoteId;
            applied = service.upsertEventFromRemote(doc);
        } else if (kind == "grade") {
            QVariantMap doc = voteDoc();
            doc["id"] = 600;
            doc["remoteId"] = remoteId;
            applied = service.upsertVoteFromRemote(doc);
        } else {
            applied = service.upsertAttachmentFromRemote({{"id", 600}, {"remoteId", remoteId}, {"eventRemoteId", "600"},
                {"relativePath", "600/theirs.pdf"}, {"sizeBytes", 2}});
        }
        QVERIFY(!applied);
        QCOMPARE(stored(), before);
        for (const char *table : {"diary", "votes", "event_attachments"})
            QCOMPARE(countRows(db(), table), 1);
        // A refused document must not leave a change waiting to go up either.
        QCOMPARE(countRows(db(), "sync_outbox"), 0);
    }

    void gradeFieldsAreConverted_data()
    {
        QTest::addColumn<QVariant>("weight");
        QTest::addColumn<QVariant>("counts");
        // An invalid storedWeight means that NULL is expected in the column.
        QTest::addColumn<QVariant>("storedWeight");
        QTest::addColumn<int>("storedCounts");
        // A weight of 1 is stored as 10.
        QTest::newRow("weight 1") << QVariant(1) << QVariant(true) << QVariant(10) << 1;
        // 0 is stored as 10 too, so a grade can't be left out of the averages by its weight; that
        // is what countsInAverage is for.
        QTest::newRow("weight 0") << QVariant(0) << QVariant(false) << QVariant(10) << 0;
        QTest::newRow("weight 0.4") << QVariant(0.4) << QVariant() << QVariant(10) << 1;
        // 7.5 is stored as 8. The text "no" is not read as false: only false and the number 0
        // switch counting off, and an absent field counts as 1.
        QTest::newRow("weight 7.5 rounds up") << QVariant(7.5) << QVariant("no") << QVariant(8) << 1;
        // A number given as text is accepted, with the spaces around it ignored.
        QTest::newRow("weight text 20") << QVariant(" 20 ") << QVariant(0) << QVariant(20) << 0;
        // A missing weight stays NULL instead of being stored as 10.
        QTest::newRow("weight missing") << QVariant() << QVariant(1) << QVariant() << 1;
    }

    void gradeFieldsAreConverted()
    {
        QFETCH(QVariant, weight);
        QFETCH(QVariant, counts);
        QFETCH(QVariant, storedWeight);
        QFETCH(int, storedCounts);
        QVariantMap doc = voteDoc(weight);
        // voteDoc() puts the key in even when the value is invalid. It is removed here to test a
        // field that is absent, not one that is present but empty.
        if (!weight.isValid())
            doc.remove("weight");
        if (counts.isValid())
            doc["countsInAverage"] = counts;
        else
            doc.remove("countsInAverage");
        QVERIFY(service.upsertVoteFromRemote(doc));
        const QVariantMap stored = row(db(), "votes");
        QCOMPARE(stored.value("weight").isNull(), !storedWeight.isValid());
        if (storedWeight.isValid())
            QCOMPARE(stored.value("weight").toLongLong(), storedWeight.toLongLong());
        QCOMPARE(stored.value("countsInAverage").toInt(), storedCounts);
        // A plain number is stored unchanged as milliseconds, unlike a CloudTimestamp, which is
        // converted.
        QCOMPARE(stored.value("updatedAt").toLongLong(), 77);
    }

    void eventLinksAndSubjectTimes()
    {
        QVariantMap doc = eventDoc();
        // Links arrive as a list of maps here, and getEvent() has to read them back from the
        // stored column.
        doc["links"] = QVariantList{QVariantMap{{"url", "https://example.org"}, {"title", "Docs"}}};
        QVERIFY(service.upsertEventFromRemote(doc));
        QCOMPARE(service.getEvent("600")->links.size(), 1);
        // An empty list is stored as NULL and so clears the earlier link, whereas the text "[]" in
        // anEventDocumentReplacesEveryColumn() is stored as it is.
        doc["links"] = QVariantList{};
        QVERIFY(service.upsertEventFromRemote(doc));
        QVERIFY(row(db(), "diary").value("links").isNull());

        // 1700000000 seconds and 250 million nanoseconds make 1700000000 * 1000 + 250 =
        // 1700000000250 milliseconds.
        const CloudTimestamp created(1700000000, 250'000'000);
        QVERIFY(service.upsertSubjectFromRemote(
            {{"id", 31}, {"subject", "Robotics"}, {"color", 0x2196F3}, {"createdAt", QVariant::fromValue(created)}}));
        QCOMPARE(row(db(), "subjects", "id = 31").value("createdAt").toLongLong(), 1700000000250LL);
        // The number came without an alpha part, so full opacity is added: 0x2196F3 becomes
        // 0xFF2196F3.
        QCOMPARE(row(db(), "subjects", "id = 31").value("color").toLongLong(), 0xFF2196F3LL);
    }

    void remoteDeletesMatchTheRecord()
    {
        sql::exec(db(), "INSERT INTO votes (id, subjectId, category, vote, date, remoteId) VALUES "
                        "(1, 1, 'o', 6, 0, '42'), (42, 1, 'o', 6, 0, NULL), (43, 1, 'o', 6, 0, 'x'), (44, 1, 'o', 6, 0, '43')");
        // Removes row 1, whose remote id is 42, and also row 42, which has no remote id and
        // therefore goes by its own id.
        service.deleteVoteFromRemote("42");
        QCOMPARE(countRows(db(), "votes WHERE id IN (1, 42)"), 0);
        service.deleteVoteFromRemote("43"); // the record named 43 is row 44; row 43 is another record
        QCOMPARE(countRows(db(), "votes"), 1);
        QCOMPARE(row(db(), "votes").value("id").toLongLong(), 43);
        // An id that is no number and matches no remote id deletes nothing.
        service.deleteVoteFromRemote("nothing");
        QCOMPARE(countRows(db(), "votes"), 1);
    }

    void attachmentApplies()
    {
        sql::exec(db(), "INSERT INTO diary (id, date, category, remoteId) VALUES (9, 0, 'test', '9')");
        // Row 17 has no remote id, so the document with remote id "17" is matched to it by row id
        // and replaces its contents instead of adding a second row.
        sql::exec(db(), "INSERT INTO event_attachments (id, eventRemoteId, fileName, relativePath, mimeType, sizeBytes) "
                        "VALUES (17, '9', 'old', 'old', 'm', 1)");
        QVERIFY(service.upsertAttachmentFromRemote(
            {{"remoteId", "17"}, {"eventRemoteId", "9"}, {"relativePath", "9/new.pdf"}, {"sizeBytes", 3}}));
        QCOMPARE(countRows(db(), "event_attachments"), 1);
        const QVariantMap stored = row(db(), "event_attachments");
        QCOMPARE(stored.value("relativePath").toString(), QStringLiteral("9/new.pdf"));
        // The document names neither type nor file name: the type gets a general default and the
        // name is left empty, with nothing kept from the old row.
        QCOMPARE(stored.value("mimeType").toString(), QStringLiteral("application/octet-stream"));
        QCOMPARE(stored.value("fileName").toString(), QString());
        QCOMPARE(row(db(), "diary").value("hasAttachments").toInt(), 1);
        // A soft-deleted document does not count for the flag.
        QVERIFY(service.upsertAttachmentFromRemote({{"remoteId", "17"}, {"eventRemoteId", "9"}, {"relativePath", "9/new.pdf"},
            {"deletedAt", 5}}));
        QCOMPARE(row(db(), "diary").value("hasAttachments").toInt(), 0);
        // An empty remote id with no local id beside it leaves nothing to identify the record by.
        QVERIFY(!service.upsertAttachmentFromRemote({{"remoteId", ""}, {"eventRemoteId", "9"}, {"relativePath", "x"}}));
    }
};

QTEST_GUILESS_MAIN(TestRemoteApply)
#include "tst_remote_apply.moc"
