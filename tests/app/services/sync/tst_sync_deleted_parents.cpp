// Two devices of one account on one local cloud. A record that belongs to another (a timetable's
// lesson, a subject's grade or lesson, an event's attachment) goes with it: when device B deletes
// the parent while device A changes one of its children and adds another, at rest neither device
// nor the cloud keeps any child of the deleted parent, whichever change is made first, and no
// outbox row is left waiting. Records of other parents stay.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "services/sync/record_parents.h"
#include "services/sync/sync_engine.h"

#include <QTest>

#include <algorithm>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// The records of one parent-child pair on device A: the parent, a child of it that both devices
// hold, and a bystander (a record of the child's kind that belongs to another parent).
struct Family {
    QVariant parentKey;     // what the child's column holds: a local id, or an event's remote id
    QString parentRemoteId; // the parent's document id
    QString bystanderRemoteId;
    qint64 timetableId = 0; // the timetable of a subject's lessons
};

struct PairCase {
    QString parentTable;
    QString parentCollection;
    QString childTable;
    QString childCollection;
    QString childColumn; // the child's column naming its parent
    std::function<Family(SimDevice &)> create;
    // A's change of its child (`value` in a text field) and a new child of the same parent.
    std::function<void(SimDevice &, const Family &, const QString &value)> changeChild;
    std::function<void(SimDevice &, const Family &)> addChild;
    // As B's screens delete the parent, with the children they take along.
    std::function<void(SimDevice &, const Family &)> deleteParent;
};

TimetableHour lesson(qint64 timetableId, int day, int hour, qint64 subjectId, const QString &teacher)
{
    TimetableHour cell;
    cell.timetableId = timetableId;
    cell.day = day;
    cell.hour = hour;
    cell.subjectId = subjectId;
    cell.teacher = teacher;
    return cell;
}

qint64 newSubject(LocalDatabaseService &store, const QString &name)
{
    return store.insertSubject({{"subject", name}, {"color", qint64(0xFF3F51B5)}, {"weight", 1}});
}

// A subject other than `subject`.
qint64 otherSubject(LocalDatabaseService &store, qint64 subject)
{
    return sql::scalar(store.database(), "SELECT id FROM subjects WHERE id <> ? ORDER BY id LIMIT 1", {subject})->toLongLong();
}

qint64 newGrade(LocalDatabaseService &store, qint64 subjectId, const QString &notes)
{
    Vote v;
    v.subjectId = subjectId;
    v.category = QStringLiteral("scritto");
    v.vote = 7;
    v.date = QDateTime::currentDateTime().addDays(-2);
    v.notes = notes;
    return store.insertVote(v);
}

EventAttachment newAttachment(LocalDatabaseService &store, const QString &eventRemoteId, const QString &file)
{
    EventAttachment att;
    att.eventRemoteId = eventRemoteId;
    att.fileName = file;
    att.relativePath = eventRemoteId + "/" + file;
    att.mimeType = QStringLiteral("application/pdf");
    return store.insertAttachment(att);
}

PairCase pairCase(const QString &name)
{
    PairCase c;
    if (name == QLatin1String("timetable/lesson")) {
        c.parentTable = c.parentCollection = QStringLiteral("timetables");
        c.childTable = c.childCollection = QStringLiteral("timetable_hours");
        c.childColumn = QStringLiteral("timetableId");
        c.create = [](SimDevice &d) {
            LocalDatabaseService &store = d.use();
            Timetable t;
            t.title = QStringLiteral("Main");
            t.active = true;
            const qint64 id = store.insertTimetable(t);
            const qint64 subject = store.getSubjects().constFirst().value("id").toLongLong();
            store.insertOrUpdateTimetableHour(lesson(id, 2, 3, subject, QStringLiteral("Rossi")));
            // Every timetable goes with "delete all timetables": no lesson of another stays.
            return Family{id, QString::number(id), QString()};
        };
        c.changeChild = [](SimDevice &d, const Family &f, const QString &value) {
            LocalDatabaseService &store = d.use();
            const qint64 subject = store.getSubjects().constFirst().value("id").toLongLong();
            store.insertOrUpdateTimetableHour(lesson(f.parentKey.toLongLong(), 2, 3, subject, value));
        };
        c.addChild = [](SimDevice &d, const Family &f) {
            LocalDatabaseService &store = d.use();
            const qint64 subject = store.getSubjects().constFirst().value("id").toLongLong();
            store.insertOrUpdateTimetableHour(lesson(f.parentKey.toLongLong(), 2, 4, subject, QStringLiteral("Neri")));
        };
        c.deleteParent = [](SimDevice &d, const Family &) { d.use().deleteAllTimetables(); };
    } else if (name == QLatin1String("subject/lesson")) {
        c.parentTable = c.parentCollection = QStringLiteral("subjects");
        c.childTable = c.childCollection = QStringLiteral("timetable_hours");
        c.childColumn = QStringLiteral("subjectId");
        c.create = [](SimDevice &d) {
            LocalDatabaseService &store = d.use();
            const qint64 subject = newSubject(store, QStringLiteral("Chemistry"));
            const qint64 other = otherSubject(store, subject);
            Timetable t;
            t.title = QStringLiteral("Main");
            t.active = true;
            const qint64 timetable = store.insertTimetable(t);
            store.insertOrUpdateTimetableHour(lesson(timetable, 2, 3, subject, QStringLiteral("Rossi")));
            store.insertOrUpdateTimetableHour(lesson(timetable, 4, 1, other, QStringLiteral("Gialli")));
            return Family{subject, QString::number(subject), QStringLiteral("%1_4_1").arg(timetable), timetable};
        };
        c.changeChild = [](SimDevice &d, const Family &f, const QString &value) {
            LocalDatabaseService &store = d.use();
            store.insertOrUpdateTimetableHour(lesson(f.timetableId, 2, 3, f.parentKey.toLongLong(), value));
        };
        c.addChild = [](SimDevice &d, const Family &f) {
            LocalDatabaseService &store = d.use();
            store.insertOrUpdateTimetableHour(lesson(f.timetableId, 3, 1, f.parentKey.toLongLong(), QStringLiteral("Neri")));
        };
        c.deleteParent = [](SimDevice &d, const Family &f) { d.use().deleteSubject(f.parentKey.toLongLong()); };
    } else if (name == QLatin1String("subject/grade")) {
        c.parentTable = c.parentCollection = QStringLiteral("subjects");
        c.childTable = c.childCollection = QStringLiteral("votes");
        c.childColumn = QStringLiteral("subjectId");
        c.create = [](SimDevice &d) {
            LocalDatabaseService &store = d.use();
            const qint64 subject = newSubject(store, QStringLiteral("Chemistry"));
            newGrade(store, subject, QStringLiteral("first"));
            const qint64 other = newGrade(store, otherSubject(store, subject), "other");
            return Family{subject, QString::number(subject), QString::number(other)};
        };
        c.changeChild = [](SimDevice &d, const Family &f, const QString &value) {
            LocalDatabaseService &store = d.use();
            const qint64 id = sql::scalar(store.database(), "SELECT id FROM votes WHERE subjectId = ?", {f.parentKey})
                                  ->toLongLong();
            Vote v = *store.getVote(id);
            v.notes = value;
            store.updateVote(v);
        };
        c.addChild = [](SimDevice &d, const Family &f) { newGrade(d.use(), f.parentKey.toLongLong(), "added"); };
        c.deleteParent = [](SimDevice &d, const Family &f) { d.use().deleteSubject(f.parentKey.toLongLong()); };
    } else if (name == QLatin1String("event/attachment")) {
        c.parentTable = QStringLiteral("diary");
        c.parentCollection = QStringLiteral("events");
        c.childTable = c.childCollection = QStringLiteral("event_attachments");
        c.childColumn = QStringLiteral("eventRemoteId");
        c.create = [](SimDevice &d) {
            LocalDatabaseService &store = d.use();
            EventDiary e;
            e.category = QStringLiteral("homework");
            e.title = QStringLiteral("Exercises");
            e.date = QDateTime::currentDateTime().addDays(2);
            const QString event = QString::number(store.insertEvent(e));
            newAttachment(store, event, QStringLiteral("1_sheet.pdf"));
            e.title = QStringLiteral("Essay");
            const QString other = QString::number(store.insertEvent(e));
            const QString bystander = *newAttachment(store, other, QStringLiteral("2_notes.pdf")).remoteId;
            return Family{event, event, bystander};
        };
        c.changeChild = [](SimDevice &d, const Family &f, const QString &value) {
            LocalDatabaseService &store = d.use();
            EventAttachment att = store.getAttachmentsForEvent(f.parentRemoteId).constFirst();
            att.fileName = value;
            store.updateAttachment(att);
        };
        c.addChild = [](SimDevice &d, const Family &f) {
            newAttachment(d.use(), f.parentRemoteId, QStringLiteral("3_added.pdf"));
        };
        c.deleteParent = [](SimDevice &d, const Family &f) {
            // As the diary deletes an event: the row, then each of its attachments.
            LocalDatabaseService &store = d.use();
            store.deleteEvent(f.parentRemoteId);
            for (const EventAttachment &att : store.getAttachmentsForEvent(f.parentRemoteId))
                store.softDeleteAttachment(att);
        };
    }
    return c;
}

} // namespace

class TestSyncDeletedParents : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;

    QString collectionPath(const QString &collection) const { return "users/" + m_devices.uid + "/" + collection; }

    bool inCloud(const QString &collection, const QString &id)
    {
        const QString path = collectionPath(collection) + "/" + id;
        return await(m_devices.admin->get(path)).exists;
    }

    // The cloud's documents of the child collection that name the parent.
    qsizetype childrenInCloud(const PairCase &c, const Family &f)
    {
        const CloudQuery query = CloudQuery(collectionPath(c.childCollection)).whereEqualTo(c.childColumn, f.parentKey);
        return await(m_devices.admin->query(query)).documents.size();
    }

    static qint64 liveChildren(SimDevice &d, const PairCase &c, const Family &f)
    {
        return sql::scalar(d.db(),
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND deletedAt IS NULL").arg(c.childTable, c.childColumn),
            {f.parentKey})
            ->toLongLong();
    }

    static bool liveGrade(SimDevice &d, qint64 id)
    {
        return sql::scalar(d.db(), "SELECT 1 FROM votes WHERE id = ? AND deletedAt IS NULL", {id}).has_value();
    }

    static qint64 liveParents(SimDevice &d, const PairCase &c, const Family &f)
    {
        return sql::scalar(d.db(),
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE remoteId = ? AND deletedAt IS NULL").arg(c.parentTable),
            {f.parentRemoteId})
            ->toLongLong();
    }

    static bool holds(SimDevice &d, const PairCase &c, const QString &remoteId)
    {
        return sql::scalar(d.db(),
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE remoteId = ? AND deletedAt IS NULL").arg(c.childTable), {remoteId})
                   ->toLongLong()
            == 1;
    }

    QString where(const PairCase &c, const Family &f)
    {
        QString text;
        for (SimDevice *d : {a.get(), b.get()}) {
            text += QStringLiteral("%1: parent %2, children %3, outbox %4; ")
                        .arg(d == a.get() ? "A" : "B")
                        .arg(liveParents(*d, c, f))
                        .arg(liveChildren(*d, c, f))
                        .arg(d->outboxSize());
        }
        return text + QStringLiteral("cloud: parent %1, children %2")
                          .arg(inCloud(c.parentCollection, f.parentRemoteId))
                          .arg(childrenInCloud(c, f));
    }

    // A's school year and default subjects, on both devices once they run.
    // The parent and its children are gone from both devices and the cloud; a bystander stays.
    bool familyGone(const PairCase &c, const Family &f)
    {
        for (SimDevice *d : {a.get(), b.get()}) {
            if (liveParents(*d, c, f) != 0 || liveChildren(*d, c, f) != 0)
                return false;
            if (!f.bystanderRemoteId.isEmpty() && !holds(*d, c, f.bystanderRemoteId))
                return false;
        }
        return !inCloud(c.parentCollection, f.parentRemoteId) && childrenInCloud(c, f) == 0
            && (f.bystanderRemoteId.isEmpty() || inCloud(c.childCollection, f.bystanderRemoteId));
    }

    void startWithSchoolYear()
    {
        LocalDatabaseService &store = a->use();
        store.initializeDefaultSubjectsIfNeeded();
        ScholasticPeriod year;
        year.name = QStringLiteral("Year");
        year.from = QDateTime::currentDateTime().addDays(-60);
        year.to = QDateTime::currentDateTime().addDays(200);
        store.insertScholasticPeriod(year);
        QVERIFY(m_devices.startBoth());
    }

private slots:
    void init()
    {
        m_store = std::make_unique<TestDatabase>();
        QVERIFY(m_devices.start());
    }

    void cleanup()
    {
        m_devices.stop();
        m_store.reset();
    }

    void childrenGoWithTheirParentEverywhere_data()
    {
        QTest::addColumn<QString>("pair");
        QTest::addColumn<bool>("childFirst");
        QTest::addColumn<bool>("listenFirst");
        for (const char *pair : {"timetable/lesson", "subject/grade", "subject/lesson", "event/attachment"}) {
            // The device coming back online either sends its outbox before its listeners deliver
            // what the other device did, or takes that first.
            for (const bool listenFirst : {false, true}) {
                const char *back = listenFirst ? "takes the cloud's changes first" : "sends first";
                // A changes the child offline before B deletes the parent: the delete reaches the
                // cloud first, A's changes find the parent gone.
                QTest::addRow("%s, child's change first, A %s", pair, back) << QString::fromLatin1(pair) << true << listenFirst;
                // B deletes the parent offline before A changes the child: A's changes reach the
                // cloud first, B finds children it never had.
                QTest::addRow("%s, parent's delete first, B %s", pair, back) << QString::fromLatin1(pair) << false << listenFirst;
            }
        }
    }

    void childrenGoWithTheirParentEverywhere()
    {
        QFETCH(QString, pair);
        QFETCH(bool, childFirst);
        QFETCH(bool, listenFirst);
        const PairCase c = pairCase(pair);
        startWithSchoolYear();
        const Family f = c.create(*a);
        QVERIFY2(m_devices.settle([&] {
            return liveParents(*b, c, f) == 1 && liveChildren(*b, c, f) == 1
                && (f.bystanderRemoteId.isEmpty() || holds(*b, c, f.bystanderRemoteId));
        }),
            qPrintable(where(c, f)));

        if (childFirst) {
            setOffline(*a, true);
            c.changeChild(*a, f, QStringLiteral("changed on A"));
            c.addChild(*a, f);
            c.deleteParent(*b, f);
            await(b->engine().tick());
            QVERIFY(!inCloud(c.parentCollection, f.parentRemoteId));
            setOffline(*a, false);
        } else {
            setOffline(*b, true);
            c.deleteParent(*b, f);
            c.changeChild(*a, f, QStringLiteral("changed on A"));
            c.addChild(*a, f);
            a->use();
            await(a->engine().tick());
            QCOMPARE(a->outboxSize(), 0);
            QCOMPARE(childrenInCloud(c, f), 2);
            setOffline(*b, false);
        }
        // The listeners of a device that is back deliver with their next look; its outbox goes
        // with its next tick.
        if (listenFirst)
            letListenersCatchUp();

        const auto atRest = [&] { return familyGone(c, f); };
        QVERIFY2(m_devices.settle(atRest), qPrintable(where(c, f)));
        // Nothing comes back in the rounds after.
        int rounds = 0;
        QVERIFY(m_devices.settle([&] { return ++rounds == 3; }));
        QVERIFY2(atRest(), qPrintable(where(c, f)));
    }

    // B's deletion of the parent goes up between A's look at the parent and A's write of the
    // child: the deletion's sweep of the children ran before A's write landed, so A takes its
    // write back, and no child outlives the parent in the cloud. Where A sends two children of
    // the parent in one push and the deletion lands before the second one's write, the look after
    // the first write, which found the parent there, does not stand for the look after the second.
    void aChildWrittenAsItsParentGoesDoesNotOutliveIt_data()
    {
        QTest::addColumn<QString>("pair");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("added");
        // The deletion lands before A's write of a child number deletedAtWrite in its push.
        QTest::addColumn<int>("deletedAtWrite");
        for (const char *pair : {"timetable/lesson", "subject/grade", "subject/lesson"}) {
            QTest::addRow("%s, a child added", pair) << QString::fromLatin1(pair) << false << true << 1;
            QTest::addRow("%s, a child changed", pair) << QString::fromLatin1(pair) << true << false << 1;
            QTest::addRow("%s, a child changed, one added as the parent goes", pair)
                << QString::fromLatin1(pair) << true << true << 2;
        }
    }

    void aChildWrittenAsItsParentGoesDoesNotOutliveIt()
    {
        QFETCH(QString, pair);
        QFETCH(bool, changed);
        QFETCH(bool, added);
        QFETCH(int, deletedAtWrite);
        const PairCase c = pairCase(pair);
        startWithSchoolYear();
        const Family f = c.create(*a);
        QVERIFY2(m_devices.settle([&] { return liveParents(*b, c, f) == 1 && liveChildren(*b, c, f) == 1; }),
            qPrintable(where(c, f)));

        bool deletedMeanwhile = false;
        int childCalls = 0;
        CloudFaults faults;
        faults.beforeCall = [&](const QStringList &paths) {
            const QString child = "/" + c.childCollection + "/";
            if (deletedMeanwhile || std::none_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p.contains(child); }))
                return;
            if (++childCalls < deletedAtWrite)
                return;
            deletedMeanwhile = true;
            c.deleteParent(*b, f);
            await(b->engine().tick());
            a->use();
        };
        a->localApp().setFaults(faults);
        if (changed)
            c.changeChild(*a, f, QStringLiteral("changed on A"));
        if (added)
            c.addChild(*a, f);
        a->use();
        await(a->engine().tick());
        a->localApp().setFaults({});
        QVERIFY(deletedMeanwhile);

        QVERIFY2(m_devices.settle([&] { return familyGone(c, f); }), qPrintable(where(c, f)));
        int rounds = 0;
        QVERIFY(m_devices.settle([&] { return ++rounds == 3; }));
        QVERIFY2(familyGone(c, f), qPrintable(where(c, f)));
    }

    // A child whose parent has not come down yet is kept, and so is a child newer than every
    // deletion of its parent this device has taken while the parent is on its way back: a
    // restore brings the collections in any order. (One whose parent does not come back goes:
    // tst_sync_setups.)
    void aChildWhoseParentHasNotArrivedIsKept_data()
    {
        QTest::addColumn<bool>("deletedBefore");
        QTest::newRow("parent never seen") << false;
        QTest::newRow("parent deleted before, coming back") << true;
    }

    void aChildWhoseParentHasNotArrivedIsKept()
    {
        QFETCH(bool, deletedBefore);
        startWithSchoolYear();
        const qint64 period = sql::scalar(b->db(), "SELECT id FROM scholastic_periods LIMIT 1")->toLongLong();
        const QString subject = QStringLiteral("1700000000999");
        const QString grade = QStringLiteral("1700000001000");
        const auto write = [&](const QString &collection, const QString &id, QVariantMap data) {
            data.insert("remoteId", id);
            data.insert("updatedAt", CloudFieldValue::serverTimestamp());
            const QString path = collectionPath(collection) + "/" + id;
            await(m_devices.admin->set(path, data));
        };
        if (deletedBefore) {
            const QString path = collectionPath("deletions") + "/subjects_" + subject;
            await(m_devices.admin->set(path,
                {{"entityType", "subjects"}, {"remoteId", subject}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));
            const QString taken = "SELECT COUNT(*) FROM sync_versions WHERE entityType = 'subjects' AND remoteId = ?";
            QVERIFY(m_devices.settle([&] {
                return sql::scalar(a->db(), taken, {subject})->toInt() == 1 && sql::scalar(b->db(), taken, {subject})->toInt() == 1;
            }));
        }
        write("votes", grade,
            {{"id", grade.toLongLong()}, {"subjectId", subject.toLongLong()}, {"periodId", period}, {"category", "orale"},
                {"vote", 6.5}, {"date", QDateTime::currentMSecsSinceEpoch() - 86400000}});
        const auto holdsGrade = [&](SimDevice &d) {
            return countRows(d.db(), "votes WHERE remoteId = '" + grade + "' AND subjectId = " + subject) == 1;
        };
        const auto bringBack = [&] {
            write("subjects", subject, {{"id", subject.toLongLong()}, {"subject", "Latin"}, {"color", qint64(0xFF795548)}});
        };
        // The deleted parent comes back right behind its child; the devices may take them in
        // either order.
        if (deletedBefore)
            bringBack();
        QVERIFY(m_devices.settle([&] { return holdsGrade(*a) && holdsGrade(*b); }));

        if (!deletedBefore)
            bringBack();
        QVERIFY(m_devices.settle([&] {
            return holdsGrade(*a) && holdsGrade(*b) && countRows(a->db(), "subjects WHERE id = " + subject) == 1
                && countRows(b->db(), "subjects WHERE id = " + subject) == 1;
        }));
    }

    // What a device knows of a parent decides whether a pulled child of it is stored: the cases
    // that the timing of two devices rarely lays out.
    void aPulledChildIsDroppedOnlyWhenItsParentIsKnownDeleted_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("here") << "here" << false;
        QTest::newRow("never seen") << "unknown" << false;
        QTest::newRow("its delete waiting here") << "deleting" << true;
        QTest::newRow("its deletion taken after the document") << "deleted later" << true;
        QTest::newRow("its deletion taken before the document") << "deleted earlier" << false;
    }

    void aPulledChildIsDroppedOnlyWhenItsParentIsKnownDeleted()
    {
        QFETCH(QString, parent);
        QFETCH(bool, dropped);
        QVERIFY(m_devices.startBoth());
        const QSqlDatabase db = b->db();
        const qint64 subject = 1700000000777;
        const qint64 documentMs = 1800000000000;
        if (parent == "here")
            b->use().insertSubject({{"id", subject}, {"subject", "Latin"}, {"color", qint64(0xFF795548)}});
        if (parent == "deleting")
            LocalDatabaseService::instance().enqueueOutbox(db, "subjects", "delete", QString::number(subject),
                {{"id", subject}, {"remoteId", QString::number(subject)}});
        if (parent.startsWith("deleted"))
            sql::exec(db, "INSERT INTO sync_versions (uid, entityType, remoteId, cloudMs) VALUES (?, 'subjects', ?, ?)",
                {m_devices.uid, QString::number(subject), documentMs + (parent == "deleted later" ? 1 : -1)});
        const QVariantMap grade{{"remoteId", "1700000000888"}, {"subjectId", double(subject)}, {"vote", 8}};
        QCOMPARE(record_parents::pulledChildIsOrphan(db, m_devices.uid, "votes", grade, documentMs), dropped);
        // A lesson of the subject is judged the same way; one without subject by its timetable alone.
        const QVariantMap cell{{"remoteId", "1_2_3"}, {"timetableId", 1}, {"subjectId", subject}};
        QCOMPARE(record_parents::pulledChildIsOrphan(db, m_devices.uid, "timetable_hours", cell, documentMs), dropped);
        QVERIFY(!record_parents::pulledChildIsOrphan(db, m_devices.uid, "timetable_hours",
            {{"remoteId", "1_2_4"}, {"timetableId", 1}}, documentMs));
    }

    // A parent's deletion taken from the cloud removes its children here and drops their waiting
    // changes; a child stored from a version newer than the deletion stays.
    void aPulledDeletionRemovesTheChildrenHere()
    {
        QVERIFY(m_devices.startBoth());
        LocalDatabaseService &store = b->use();
        const QSqlDatabase db = store.database();
        const qint64 subject = newSubject(store, "Latin");
        const qint64 other = otherSubject(store, subject);
        const qint64 changed = newGrade(store, subject, "changed here");
        const qint64 plain = newGrade(store, subject, "plain");
        const qint64 newer = newGrade(store, subject, "newer");
        const qint64 bystander = newGrade(store, other, "other subject");
        Timetable t;
        t.title = QStringLiteral("Main");
        const qint64 timetable = store.insertTimetable(t);
        store.insertOrUpdateTimetableHour(lesson(timetable, 1, 1, subject, "Rossi"));
        store.insertOrUpdateTimetableHour(lesson(timetable, 1, 2, other, "Bianchi"));
        // Everything up but one grade's change; one grade was taken from the cloud after the deletion.
        sql::exec(db, "DELETE FROM sync_outbox");
        Vote v = *store.getVote(changed);
        v.notes = QStringLiteral("changed again");
        store.updateVote(v);
        const qint64 deletedAtMs = 1800000000000;
        sql::exec(db, "INSERT INTO sync_versions (uid, entityType, remoteId, cloudMs) VALUES (?, 'votes', ?, ?)",
            {m_devices.uid, QString::number(newer), deletedAtMs + 1});
        sql::exec(db, "INSERT INTO sync_versions (uid, entityType, remoteId, cloudMs) VALUES (?, 'votes', ?, ?)",
            {m_devices.uid, QString::number(plain), deletedAtMs - 1});

        record_parents::removeChildrenOfDeleted(db, m_devices.uid, "subjects", QString::number(subject), deletedAtMs);

        const auto grades = [&](qint64 id) { return countRows(db, "votes WHERE id = " + QString::number(id)); };
        QCOMPARE(grades(changed), 0);
        QCOMPARE(grades(plain), 0);
        QCOMPARE(grades(newer), 1);
        QCOMPARE(grades(bystander), 1);
        QCOMPARE(countRows(db, "timetable_hours WHERE subjectId = " + QString::number(subject)), 0);
        QCOMPARE(countRows(db, "timetable_hours WHERE subjectId = " + QString::number(other)), 1);
        QCOMPARE(b->outboxSize(), 0);
    }

    void aChangedGradeOfADeletedSubjectIsAskedOfTheCloud_data()
    {
        QTest::addColumn<QString>("cloud");
        QTest::addColumn<bool>("kept");
        QTest::newRow("moved to another subject before the deletion") << "moved" << true;
        QTest::newRow("deleted with the subject") << "deleted" << false;
        QTest::newRow("written again under the subject after its deletion") << "written again" << false;
    }

    // B's student changes a grade while B is away; A deletes its subject. The deletion comes down
    // to B before the grade's document: it leaves the grade and its change to the check that asks
    // the cloud. A grade the cloud holds under another subject takes it here and keeps its change;
    // one the cloud holds under the deleted subject, or not at all, goes with its change.
    void aChangedGradeOfADeletedSubjectIsAskedOfTheCloud()
    {
        QFETCH(QString, cloud);
        QFETCH(bool, kept);
        QVERIFY(m_devices.startBoth());
        // One device's database is open at a time: each step takes its device's again.
        LocalDatabaseService &store = b->use();
        const qint64 subject = newSubject(store, "Latin");
        const qint64 other = otherSubject(store, subject);
        const qint64 grade = newGrade(store, subject, "plain");
        const QString gradePath = collectionPath("votes") + "/" + QString::number(grade);
        QVERIFY(m_devices.settle([&] { return inCloud("votes", QString::number(grade)) && liveGrade(*a, grade); }));
        const QVariantMap gradeDoc = await(m_devices.admin->get(gradePath)).data;
        b->dropEngine();
        Vote v = *b->use().getVote(grade);
        v.notes = QStringLiteral("changed on B");
        b->use().updateVote(v);

        if (cloud == "moved") {
            // The move reaches A before its student deletes the subject.
            await(m_devices.admin->update(gradePath, {{"subjectId", other}}));
            QVERIFY(waitUntil([&] {
                letListenersCatchUp(20);
                return sql::scalar(a->db(), "SELECT subjectId FROM votes WHERE id = ?", {grade}).value_or(0).toLongLong() == other;
            }));
        }
        a->use().deleteSubject(subject);
        QVERIFY(waitUntil([&] {
            a->use();
            await(a->engine().tick());
            return a->outboxSize() == 0;
        }));
        if (cloud == "written again")
            await(m_devices.admin->set(gradePath, gradeDoc));
        QCOMPARE(inCloud("votes", QString::number(grade)), cloud != "deleted");

        // The subject's deletion as B takes it from the cloud.
        const QSqlDatabase db = b->db();
        const qint64 deletedAtMs = 1800000000000;
        {
            Tx tx(db);
            record_parents::removeChildrenOfDeleted(db, m_devices.uid, "subjects", QString::number(subject), deletedAtMs,
                record_parents::ChangedChildren::AskTheCloud);
            b->use().deleteSubjectFromRemote(db, QString::number(subject));
            sql::exec(db, "INSERT OR REPLACE INTO sync_versions (uid, entityType, remoteId, cloudMs) VALUES (?, 'subjects', ?, ?)",
                {m_devices.uid, QString::number(subject), deletedAtMs});
            tx.commit();
        }
        QVERIFY(liveGrade(*b, grade));
        QCOMPARE(b->outboxSize(), 1);

        QCOMPARE(await(record_parents::dropOrphans(db, b->app().documents(), m_devices.uid, CloudScope::root(), {})), kept ? 0 : 1);
        QCOMPARE(liveGrade(*b, grade), kept);
        QCOMPARE(b->outboxSize(), kept ? 1 : 0);
        if (kept) {
            QCOMPARE(sql::scalar(db, "SELECT subjectId FROM votes WHERE id = ?", {grade})->toLongLong(), other);
            QCOMPARE(b->use().getVote(grade)->notes, QStringLiteral("changed on B"));
        }
    }

    // B's first upload has not run yet (the device was cut off before it) when its student enters
    // a grade offline under a subject that A deletes meanwhile. B comes back and takes the
    // deletion before that upload: the grade does not go up with it, and at rest it is on neither
    // device nor in the cloud, and nothing waits to go up.
    void aFirstUploadDoesNotSendAChildOfADeletedParent()
    {
        QVERIFY(m_devices.startBoth());
        const qint64 subject = newSubject(a->use(), "Latin");
        QVERIFY(m_devices.settle([&] { return sql::scalar(b->db(), "SELECT 1 FROM subjects WHERE id = ?", {subject}).has_value(); }));
        b->dropEngine();
        b->prefs.setBool(SyncEngine::bootstrapKey(m_devices.uid, "root"), false);
        setOffline(*b, true);
        const qint64 grade = newGrade(b->use(), subject, "entered offline");
        a->use().deleteSubject(subject);
        QVERIFY(waitUntil([&] {
            a->use();
            await(a->engine().tick());
            return a->outboxSize() == 0;
        }));
        QVERIFY(!inCloud("subjects", QString::number(subject)));

        setOffline(*b, false);
        b->use();
        QVERIFY(b->startAndSettle());
        QVERIFY(m_devices.settle([&] { return !liveGrade(*a, grade) && !liveGrade(*b, grade); }));
        QVERIFY(!inCloud("votes", QString::number(grade)));
    }

    // A's student deletes a subject and B takes that deletion and runs its round; then a write on B
    // puts a grade under the subject all the same (a grade sheet that was open on it). The grade
    // cannot go up: its outbox row is dropped. At rest it is on neither device nor in the cloud.
    void aChildWrittenAfterItsParentsDeletionCameDownGoesToo()
    {
        QVERIFY(m_devices.startBoth());
        const qint64 subject = newSubject(a->use(), "Music");
        const auto bHoldsSubject = [&] { return sql::scalar(b->db(), "SELECT 1 FROM subjects WHERE id = ?", {subject}).has_value(); };
        QVERIFY(m_devices.settle(bHoldsSubject));
        a->use().deleteSubject(subject);
        QVERIFY(m_devices.settle([&] { return !bHoldsSubject() && a->outboxSize() == 0; }));
        // B, online, runs its round after taking the deletion before its student saves.
        b->use();
        await(b->engine().tick());

        const qint64 grade = newGrade(b->use(), subject, "entered after the deletion");
        m_devices.settle([&] { return b->outboxSize() == 0 && !liveGrade(*b, grade); });
        QCOMPARE(b->outboxSize(), 0);
        QVERIFY(!inCloud("votes", QString::number(grade)));
        QVERIFY(!liveGrade(*a, grade));
        QVERIFY2(!liveGrade(*b, grade), "the grade outlives its subject on B");
    }
};

QTEST_GUILESS_MAIN(TestSyncDeletedParents)
#include "tst_sync_deleted_parents.moc"
