// Two devices of one account on one local cloud. Device A changes a record while it cannot reach
// the cloud; meanwhile device B deletes the record (or the document is gone from the cloud) and
// A changes the record once more. A's changes are newer than the deletion: at rest the record is
// back, whole, with A's latest change, on both devices and in the cloud, and no outbox row is
// left waiting.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "services/sync/sync_engine.h"

#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

const QString kChild = QStringLiteral("p_1700000000000");

QVariantMap storedRow(SimDevice &device, const QString &table, const QString &remoteId)
{
    const QList<QVariantMap> rows = sql::select(device.db(),
        QStringLiteral("SELECT * FROM %1 WHERE remoteId = ? AND deletedAt IS NULL").arg(table), {remoteId});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

qint64 localId(SimDevice &device, const QString &table, const QString &remoteId)
{
    return storedRow(device, table, remoteId).value("id").toLongLong();
}

// One record kind: where it lives and how the devices write it. Every write runs on the device
// it is given, as that device's screens would make it.
struct KindCase {
    QString table;      // local table; empty for profiles (the registry)
    QString collection; // cloud collection under the account
    QString field;      // the text field the test changes
    // Stores the record with the field set to `value`; answers its remote id.
    std::function<QString(SimDevice &, const QString &value)> create;
    std::function<void(SimDevice &, const QString &remoteId, const QString &value)> change;
    std::function<void(SimDevice &, const QString &remoteId)> remove;
    // Another field of the record, and a write of it (kinds that have one).
    QString otherField;
    std::function<void(SimDevice &, const QString &remoteId, const QString &value)> changeOther;
};

KindCase kindCase(const QString &name)
{
    KindCase c;
    if (name == QLatin1String("event")) {
        c.table = QStringLiteral("diary");
        c.collection = QStringLiteral("events");
        c.field = QStringLiteral("notes");
        c.create = [](SimDevice &d, const QString &value) {
            EventDiary e;
            e.category = QStringLiteral("homework");
            e.title = QStringLiteral("Exercises");
            e.notes = value;
            e.date = QDateTime::currentDateTime().addDays(2);
            return QString::number(d.use().insertEvent(e));
        };
        c.change = [](SimDevice &d, const QString &id, const QString &value) {
            LocalDatabaseService &store = d.use();
            store.updateEvent(store.getEvent(id)->copyWith({.notes = value}));
        };
        c.remove = [](SimDevice &d, const QString &id) { d.use().deleteEvent(id); };
        c.otherField = QStringLiteral("title");
        c.changeOther = [](SimDevice &d, const QString &id, const QString &value) {
            LocalDatabaseService &store = d.use();
            store.updateEvent(store.getEvent(id)->copyWith({.title = value}));
        };
    } else if (name == QLatin1String("grade")) {
        c.table = QStringLiteral("votes");
        c.collection = QStringLiteral("votes");
        c.field = QStringLiteral("notes");
        c.create = [](SimDevice &d, const QString &value) {
            LocalDatabaseService &store = d.use();
            Vote v;
            v.subjectId = store.getSubjects().constFirst().value("id").toLongLong();
            v.category = QStringLiteral("scritto");
            v.vote = 8;
            v.date = QDateTime::currentDateTime().addDays(-1);
            v.notes = value;
            return QString::number(store.insertVote(v));
        };
        c.change = [](SimDevice &d, const QString &id, const QString &value) {
            LocalDatabaseService &store = d.use();
            Vote v = *store.getVote(localId(d, "votes", id));
            v.notes = value;
            store.updateVote(v);
        };
        c.remove = [](SimDevice &d, const QString &id) { d.use().deleteVote(localId(d, "votes", id)); };
        c.otherField = QStringLiteral("category");
        c.changeOther = [](SimDevice &d, const QString &id, const QString &value) {
            LocalDatabaseService &store = d.use();
            Vote v = *store.getVote(localId(d, "votes", id));
            v.category = value;
            store.updateVote(v);
        };
    } else if (name == QLatin1String("subject")) {
        c.table = QStringLiteral("subjects");
        c.collection = QStringLiteral("subjects");
        c.field = QStringLiteral("subject");
        c.create = [](SimDevice &d, const QString &value) {
            return QString::number(d.use().insertSubject({{"subject", value}, {"color", qint64(0xFF4CAF50)}, {"weight", 1}}));
        };
        c.change = [](SimDevice &d, const QString &id, const QString &value) {
            d.use().updateSubject(localId(d, "subjects", id), {{"subject", value}});
        };
        c.remove = [](SimDevice &d, const QString &id) { d.use().deleteSubject(localId(d, "subjects", id)); };
        c.otherField = QStringLiteral("color");
        c.changeOther = [](SimDevice &d, const QString &id, const QString &value) {
            d.use().updateSubject(localId(d, "subjects", id), {{"color", value.toLongLong()}});
        };
    } else if (name == QLatin1String("period")) {
        c.table = QStringLiteral("scholastic_periods");
        c.collection = QStringLiteral("periods");
        c.field = QStringLiteral("name");
        c.create = [](SimDevice &d, const QString &value) {
            // Clear of the school year, so that neither archives the other.
            ScholasticPeriod p;
            p.name = value;
            p.from = QDateTime::currentDateTime().addYears(3);
            p.to = QDateTime::currentDateTime().addYears(3).addDays(100);
            return QString::number(d.use().insertScholasticPeriod(p));
        };
        c.change = [](SimDevice &d, const QString &id, const QString &value) {
            LocalDatabaseService &store = d.use();
            ScholasticPeriod p = *store.getScholasticPeriod(localId(d, "scholastic_periods", id));
            p.name = value;
            store.updateScholasticPeriod(p);
        };
        c.remove = [](SimDevice &d, const QString &id) {
            d.use().deleteScholasticPeriod(localId(d, "scholastic_periods", id));
        };
    } else if (name == QLatin1String("timetable")) {
        c.table = QStringLiteral("timetables");
        c.collection = QStringLiteral("timetables");
        c.field = QStringLiteral("title");
        c.create = [](SimDevice &d, const QString &value) {
            Timetable t;
            t.title = value;
            t.active = true;
            return QString::number(d.use().insertTimetable(t));
        };
        c.change = [](SimDevice &d, const QString &id, const QString &value) {
            LocalDatabaseService &store = d.use();
            Timetable t = *store.getTimetable(localId(d, "timetables", id));
            t.title = value;
            store.insertTimetable(t);
        };
        c.remove = [](SimDevice &d, const QString &) { d.use().deleteAllTimetables(); };
    } else if (name == QLatin1String("attachment")) {
        c.table = QStringLiteral("event_attachments");
        c.collection = QStringLiteral("event_attachments");
        c.field = QStringLiteral("fileName");
        c.create = [](SimDevice &d, const QString &value) {
            EventAttachment att;
            att.eventRemoteId = QStringLiteral("ev-1");
            att.fileName = value;
            att.relativePath = QStringLiteral("ev-1/1_a.pdf");
            att.mimeType = QStringLiteral("application/pdf");
            return *d.use().insertAttachment(att).remoteId;
        };
        c.change = [](SimDevice &d, const QString &id, const QString &value) {
            EventAttachment att = EventAttachment::fromMap(storedRow(d, "event_attachments", id));
            att.fileName = value;
            d.use().updateAttachment(att);
        };
        c.remove = [](SimDevice &d, const QString &id) {
            d.use().softDeleteAttachment(EventAttachment::fromMap(storedRow(d, "event_attachments", id)));
        };
    } else if (name == QLatin1String("profile")) {
        c.table = QStringLiteral("");
        c.collection = QStringLiteral("profiles");
        c.field = QStringLiteral("name");
        c.create = [](SimDevice &d, const QString &value) {
            StudentProfile p;
            p.id = kChild;
            p.remoteId = kChild;
            p.name = value;
            p.setupComplete = true;
            p.createdAt = QDateTime::currentMSecsSinceEpoch();
            p.updatedAt = p.createdAt;
            d.saveProfile(p);
            return kChild;
        };
        c.change = [](SimDevice &d, const QString &id, const QString &value) {
            d.saveProfile(d.registry().getProfile(id)->copyWith({.name = value}));
        };
        // Set by the test: the profile's document is removed from the cloud.
    }
    return c;
}

} // namespace

class TestSyncDeletedElsewhere : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::unique_ptr<CloudDocuments> &m_admin = m_devices.admin;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;
    QString &m_uid = m_devices.uid;

    QString documentPath(const QString &collection, const QString &id) const
    {
        return "users/" + m_uid + "/" + collection + "/" + id;
    }

    QVariantMap cloudDoc(const QString &collection, const QString &id)
    {
        const QString path = documentPath(collection, id);
        const CloudDocumentSnapshot doc = await(m_admin->get(path));
        return doc.exists ? doc.data : QVariantMap();
    }

    bool settle(const std::function<bool()> &rest) { return m_devices.settle(rest); }

    void startBoth() { QVERIFY(m_devices.startBoth()); }

    // A's school year and default subjects, on both devices once they run.
    void startWithSchoolYear()
    {
        LocalDatabaseService &store = a->use();
        store.initializeDefaultSubjectsIfNeeded();
        ScholasticPeriod year;
        year.name = QStringLiteral("Year");
        year.from = QDateTime::currentDateTime().addDays(-60);
        year.to = QDateTime::currentDateTime().addDays(200);
        store.insertScholasticPeriod(year);
        startBoth();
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

    // A lesson: its document has no id column locally (a cell is keyed by its slot). A's change
    // that finds the document gone brings the lesson back whole, and A's later change follows.
    void aLessonChangedAfterItsDeleteElsewhereComesBack()
    {
        startWithSchoolYear();
        LocalDatabaseService &onA = a->use();
        Timetable timetable;
        timetable.title = QStringLiteral("Timetable");
        timetable.active = true;
        TimetableHour cell;
        cell.timetableId = onA.insertTimetable(timetable);
        cell.day = 2;
        cell.hour = 3;
        cell.subjectId = onA.getSubjects().constFirst().value("id").toLongLong();
        cell.teacher = QStringLiteral("Rossi");
        cell.classroom = QStringLiteral("A1");
        onA.insertOrUpdateTimetableHour(cell);
        const QString remoteId = QStringLiteral("%1_2_3").arg(cell.timetableId);
        const auto lesson = [&](SimDevice &d) {
            const QVariantMap row = storedRow(d, "timetable_hours", remoteId);
            return row.value("teacher").toString() + "|" + row.value("classroom").toString() + "|"
                + row.value("subjectId").toString();
        };
        const auto inCloud = [&] {
            const QVariantMap doc = cloudDoc("timetable_hours", remoteId);
            return doc.value("teacher").toString() + "|" + doc.value("classroom").toString() + "|"
                + doc.value("subjectId").toString();
        };
        const QString subject = QString::number(*cell.subjectId);
        QVERIFY(settle([&] { return lesson(*b) == "Rossi|A1|" + subject && inCloud() == lesson(*b); }));

        // A changes the teacher while it cannot reach the cloud; B deletes the lesson and pushes
        // the delete; A saves the lesson again.
        setOffline(*a, true);
        cell.teacher = QStringLiteral("Bianchi");
        a->use().insertOrUpdateTimetableHour(cell);
        b->use().deleteTimetableHour(2, 3);
        await(b->engine().tick());
        QVERIFY(cloudDoc("timetable_hours", remoteId).isEmpty());
        cell.teacher = QStringLiteral("Verdi");
        a->use().insertOrUpdateTimetableHour(cell);
        setOffline(*a, false);

        const QString expected = "Verdi|A1|" + subject;
        QVERIFY2(settle([&] { return lesson(*a) == expected && lesson(*b) == expected && inCloud() == expected; }),
            qPrintable(lesson(*a) + "  B: " + lesson(*b) + "  cloud: " + inCloud() + "  A's outbox: "
                + QString::number(a->outboxSize())));
    }

    void aChangeAfterTheDeleteElsewhereReachesEveryone_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"event", "grade", "subject", "period", "timetable", "attachment", "profile"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void aChangeAfterTheDeleteElsewhereReachesEveryone()
    {
        QFETCH(QString, kind);
        const KindCase c = kindCase(kind);
        startWithSchoolYear();
        const QString id = c.create(*a, QStringLiteral("first"));
        const auto onDevice = [&](SimDevice &d) {
            if (c.table.isEmpty()) {
                const std::optional<StudentProfile> p = d.registry().getProfile(id);
                return p && !p->deletedAt ? p->name : QString();
            }
            return storedRow(d, c.table, id).value(c.field).toString();
        };
        const auto inCloud = [&] { return cloudDoc(c.collection, id).value(c.field).toString(); };
        QVERIFY(settle([&] { return onDevice(*b) == "first" && inCloud() == "first"; }));

        setOffline(*a, true);
        c.change(*a, id, QStringLiteral("changed here"));
        if (c.remove) {
            c.remove(*b, id);
            await(b->engine().tick());
        } else {
            const QString path = documentPath(c.collection, id);
            await(m_admin->remove(path));
        }
        QVERIFY(cloudDoc(c.collection, id).isEmpty());
        c.change(*a, id, QStringLiteral("later"));
        setOffline(*a, false);

        QVERIFY2(settle([&] { return onDevice(*a) == "later" && onDevice(*b) == "later" && inCloud() == "later"; }),
            qPrintable(onDevice(*a) + "  B: " + onDevice(*b) + "  cloud: " + inCloud()));
    }

    // B changes a field while it cannot reach the cloud; A changes another field of the record
    // and deletes it, both going up together. B's change brings the record back whole: with B's
    // field, and with A's value of the other field, which the account held when the record went,
    // not B's older copy of it. Also where the other field's change is made elsewhere and lands
    // after A's look at the record for the delete's tombstone, before the delete.
    void aRecordBroughtBackKeepsTheFieldsChangedBeforeTheDelete_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("otherValue");
        QTest::addColumn<bool>("landing");
        QTest::newRow("subject: renamed here, recoloured and deleted there") << "subject" << QString::number(qint64(0xFF692101)) << false;
        QTest::newRow("homework: notes here, title and delete there") << "event" << "Read chapter 4" << false;
        QTest::newRow("grade: notes here, category and delete there") << "grade" << "orale" << false;
        QTest::newRow("homework: notes here, deleted there, the title changed elsewhere between the delete's look and write")
            << "event" << "Read chapter 4" << true;
    }

    void aRecordBroughtBackKeepsTheFieldsChangedBeforeTheDelete()
    {
        QFETCH(QString, kind);
        QFETCH(QString, otherValue);
        QFETCH(bool, landing);
        const KindCase c = kindCase(kind);
        startWithSchoolYear();
        const QString id = c.create(*a, QStringLiteral("first"));
        const auto onDevice = [&](SimDevice &d) {
            const QVariantMap row = storedRow(d, c.table, id);
            return row.value(c.field).toString() + "|" + row.value(c.otherField).toString();
        };
        const auto inCloud = [&] {
            const QVariantMap doc = cloudDoc(c.collection, id);
            return doc.value(c.field).toString() + "|" + doc.value(c.otherField).toString();
        };
        QVERIFY(settle([&] { return storedRow(*b, c.table, id).value(c.field) == "first" && inCloud() == onDevice(*b); }));

        setOffline(*b, true);
        c.change(*b, id, QStringLiteral("changed on B"));
        int calls = 0;
        const QString path = documentPath(c.collection, id);
        if (landing) {
            // A's second call on the document is its delete, after the look at it.
            CloudFaults faults;
            faults.beforeCall = [&](const QStringList &paths) {
                if (std::none_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p == path; }) || ++calls != 2)
                    return;
                await(m_admin->setMerge(path, {{c.otherField, otherValue}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));
            };
            a->localApp().setFaults(faults);
        } else {
            c.changeOther(*a, id, otherValue);
        }
        c.remove(*a, id);
        await(a->engine().tick());
        a->localApp().setFaults({});
        QVERIFY(!landing || calls >= 2);
        QVERIFY(cloudDoc(c.collection, id).isEmpty());
        setOffline(*b, false);

        const QString expected = "changed on B|" + otherValue;
        QVERIFY2(settle([&] { return onDevice(*a) == expected && onDevice(*b) == expected && inCloud() == expected; }),
            qPrintable(onDevice(*a) + "  B: " + onDevice(*b) + "  cloud: " + inCloud()));
    }

    // A archives a period while it cannot reach the cloud (that period alone, or a school-year
    // rollover) and B deletes the period meanwhile. As any change after a delete elsewhere, the
    // archive brings the period back whole, archived, to the cloud and to B: the cloud never
    // holds a period without its name and dates, which no device could take.
    void anArchiveAfterTheDeleteElsewhereBringsThePeriodBackWhole_data()
    {
        QTest::addColumn<bool>("rollover");
        QTest::newRow("the period alone") << false;
        QTest::newRow("a school-year rollover") << true;
    }

    void anArchiveAfterTheDeleteElsewhereBringsThePeriodBackWhole()
    {
        QFETCH(bool, rollover);
        const KindCase c = kindCase(QStringLiteral("period"));
        startWithSchoolYear();
        const QString id = c.create(*a, QStringLiteral("first"));
        QVERIFY(settle([&] { return storedRow(*b, c.table, id).value("name") == "first" && !cloudDoc(c.collection, id).isEmpty(); }));

        setOffline(*a, true);
        if (rollover)
            a->use().archiveAllActivePeriods();
        else
            a->use().archiveScholasticPeriod(localId(*a, c.table, id));
        c.remove(*b, id);
        await(b->engine().tick());
        QVERIFY(cloudDoc(c.collection, id).isEmpty());
        setOffline(*a, false);

        const auto whole = [&](const QVariantMap &period) {
            return period.value("name") == "first" && period.value("archived").toInt() == 1 && period.value("from").toLongLong() > 0
                && period.value("to").toLongLong() > 0;
        };
        QVERIFY2(settle([&] { return whole(cloudDoc(c.collection, id)) && whole(storedRow(*a, c.table, id))
                                     && whole(storedRow(*b, c.table, id)); }),
            qPrintable(QStringLiteral("cloud: %1, B: %2")
                           .arg(QStringList(cloudDoc(c.collection, id).keys()).join(','),
                               storedRow(*b, c.table, id).value("name").toString())));
    }
};

QTEST_GUILESS_MAIN(TestSyncDeletedElsewhere)
#include "tst_sync_deleted_elsewhere.moc"
