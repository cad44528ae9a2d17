// Two devices of one account on one local cloud change the same record while one of them cannot
// see the other's change yet. A local write goes up as the fields it changed, and a document that
// arrives while such a change waits keeps its values for every other field: at rest both devices
// and the cloud hold every device's change, and for one field the later write.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "services/sync/sync_engine.h"

#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

ScholasticPeriod year(const QString &name)
{
    ScholasticPeriod p;
    p.name = name;
    p.from = QDateTime::currentDateTime().addDays(-60);
    p.to = QDateTime::currentDateTime().addDays(200);
    return p;
}

// remoteId -> "title|notes|done|periodId"
using Records = QMap<QString, QString>;

QString recordOf(const QVariantMap &fields)
{
    return fields.value("title").toString() + "|" + fields.value("notes").toString() + "|"
        + QString::number(fields.value("done").toBool() ? 1 : 0) + "|" + fields.value("periodId").toString();
}

Records localEvents(const SimDevice &device)
{
    Records out;
    for (const QVariantMap &row : sql::select(device.db(), QStringLiteral("SELECT * FROM diary")))
        out.insert(row.value("remoteId").toString(), recordOf(row));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(EventDiary::Changes)

class TestSyncFieldChanges : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::shared_ptr<LocalCloud> &m_cloud = m_devices.cloud;
    std::unique_ptr<CloudDocuments> &m_admin = m_devices.admin;
    std::unique_ptr<CloudApp> &m_appB = m_devices.appB;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;
    QString &m_uid = m_devices.uid;

    Records cloudEvents()
    {
        Records out;
        for (const CloudDocumentSnapshot &doc : await(m_admin->query(CloudQuery("users/" + m_uid + "/events"))).documents)
            out.insert(doc.id, recordOf(doc.data));
        return out;
    }

    // Ticks both devices until their outboxes are empty and both hold what the cloud holds.
    bool settle()
    {
        for (int round = 0; round < 60; ++round) {
            for (SimDevice *d : {a.get(), b.get()}) {
                d->nowMs += SyncEngine::kTickMs;
                await(d->engine().tick());
            }
            letListenersCatchUp(100);
            const Records cloud = cloudEvents();
            if (a->outboxSize() == 0 && b->outboxSize() == 0 && localEvents(*a) == cloud && localEvents(*b) == cloud)
                return true;
        }
        qDebug() << "unsettled" << localEvents(*a) << localEvents(*b) << cloudEvents();
        return false;
    }

    void startBoth() { QVERIFY(m_devices.startBoth()); }

    // A homework written on A that both devices and the cloud hold; answers its id.
    QString sharedHomework()
    {
        EventDiary e;
        e.category = QStringLiteral("homework");
        e.title = QStringLiteral("Exercises");
        e.notes = QStringLiteral("old notes");
        e.date = QDateTime::currentDateTime().addDays(2);
        const QString id = QString::number(a->use().insertEvent(e));
        return settle() ? id : QString();
    }

    static void edit(SimDevice &device, const QString &id, const EventDiary::Changes &changes)
    {
        LocalDatabaseService &store = device.use();
        store.updateEvent(store.getEvent(id)->copyWith(changes));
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

    // Both devices change one record while neither sees the other; A's change goes up first.
    void offlineEditsOfOneRecord_data()
    {
        QTest::addColumn<EventDiary::Changes>("onA");
        QTest::addColumn<EventDiary::Changes>("onB");
        QTest::addColumn<QString>("expected");
        QTest::newRow("different fields") << EventDiary::Changes{.title = "A's title"}
                                          << EventDiary::Changes{.notes = "B's notes"} << QStringLiteral("A's title|B's notes|0");
        QTest::newRow("different fields, done and notes") << EventDiary::Changes{.done = true}
                                                          << EventDiary::Changes{.notes = "B's notes"}
                                                          << QStringLiteral("Exercises|B's notes|1");
        // The same field: B wrote later, and its change reaches the cloud later.
        QTest::newRow("same field") << EventDiary::Changes{.notes = "A's notes"}
                                    << EventDiary::Changes{.notes = "B's notes"} << QStringLiteral("Exercises|B's notes|0");
    }

    void offlineEditsOfOneRecord()
    {
        QFETCH(EventDiary::Changes, onA);
        QFETCH(EventDiary::Changes, onB);
        QFETCH(QString, expected);
        a->use().insertScholasticPeriod(year("Year"));
        startBoth();
        const QString id = sharedHomework();
        QVERIFY(!id.isEmpty());

        setOffline(*a, true);
        setOffline(*b, true);
        edit(*a, id, onA);
        QTest::qWait(5);
        edit(*b, id, onB);
        setOffline(*a, false);
        await(a->engine().tick());
        setOffline(*b, false);
        QVERIFY(settle());
        QVERIFY2(cloudEvents().value(id).startsWith(expected + "|"), qPrintable(cloudEvents().value(id)));
    }

    // B saves new notes; before they reach A, A ticks the homework done on its stored (older) row.
    void aDoneTapWhileANewerRemoteEditIsOnItsWay()
    {
        a->use().insertScholasticPeriod(year("Year"));
        startBoth();
        const QString id = sharedHomework();
        QVERIFY(!id.isEmpty());

        setOffline(*a, true);
        edit(*b, id, {.notes = "B's notes"});
        await(b->engine().tick());
        QVERIFY(cloudEvents().value(id).startsWith("Exercises|B's notes|0|"));
        // What the diary's done circle does: the stored row as it is now, with the new flag.
        edit(*a, id, {.done = true});
        setOffline(*a, false);
        QVERIFY(settle());
        QVERIFY2(cloudEvents().value(id).startsWith("Exercises|B's notes|1|"), qPrintable(cloudEvents().value(id)));
    }

    // A holds a homework without a period. While A is offline, B adds the period covering it and
    // edits the homework's notes. Back online, A takes the period and fills in the homework's
    // period; that must not bring back A's old notes, here, in the cloud or on B.
    void thePeriodFillInChangesOnlyThePeriod()
    {
        startBoth();
        const QString id = sharedHomework();
        QVERIFY(!id.isEmpty());
        QVERIFY(cloudEvents().value(id).endsWith("|0|"));

        setOffline(*a, true);
        const qint64 periodId = b->use().insertScholasticPeriod(year("Year"));
        edit(*b, id, {.notes = "B's notes"});
        await(b->engine().tick());
        setOffline(*a, false);
        QVERIFY(settle());
        QCOMPARE(cloudEvents().value(id), "Exercises|B's notes|0|" + QString::number(periodId));
    }

    // B holds records of its own with changes waiting to go up when it first starts; the start's
    // upload sends them as B stores them. B then goes offline while A's student changes a field of
    // one of them; back online, B's waiting changes, which the cloud already has, must not undo
    // A's newer change. "late": B flushes its outbox only after A's change; "first": before it.
    void aFirstStartsUploadIsNotSentAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("late");
        for (const char *change : {"grade notes", "grade value", "subject colour"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, B flushes after A's change").arg(change))) << QString(change) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, B flushes before A's change").arg(change))) << QString(change) << false;
        }
    }

    void aFirstStartsUploadIsNotSentAgain()
    {
        QFETCH(QString, change);
        QFETCH(bool, late);
        QVERIFY(a->startAndSettle());

        // B's records, written before its first start: a period, a subject and a grade in it.
        LocalDatabaseService &onB = b->use();
        onB.insertScholasticPeriod(year("Year"));
        const qint64 subject = onB.insertSubject({{"subject", "Art"}, {"color", qint64(0xFF1E88E5)}, {"weight", 1}});
        Vote grade;
        grade.subjectId = subject;
        grade.category = QStringLiteral("scritto");
        grade.vote = 6;
        grade.date = QDateTime::currentDateTime();
        grade.notes = QStringLiteral("B's notes");
        grade.id = onB.insertVote(grade);
        const bool ofSubject = change == QLatin1String("subject colour");
        const QString collection = ofSubject ? QStringLiteral("subjects") : QStringLiteral("votes");
        const QString field = ofSubject ? QStringLiteral("color") : change == QLatin1String("grade notes") ? QStringLiteral("notes")
                                                                                                           : QStringLiteral("vote");
        const qint64 id = ofSubject ? subject : *grade.id;
        if (field == QLatin1String("vote")) {
            grade.vote = 7;
            onB.updateVote(grade);
        }
        const auto held = [&](SimDevice &device) {
            const QList<QVariantMap> rows = sql::select(device.db(), QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(field, collection), {id});
            return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().value(field).toString();
        };
        const auto inCloud = [&] {
            const CloudDocumentSnapshot doc = await(m_admin->get("users/" + m_uid + "/" + collection + "/" + QString::number(id)));
            return doc.exists ? doc.data.value(field).toString() : QStringLiteral("<none>");
        };
        QVERIFY(b->startAndSettle());
        QCOMPARE(inCloud(), held(*b));
        if (!late) {
            b->nowMs += SyncEngine::kTickMs;
            b->use();
            await(b->engine().tick());
        }
        setOffline(*b, true);

        // A takes the record, and its student changes the field.
        QVERIFY(waitUntil([&] {
            a->nowMs += SyncEngine::kTickMs;
            a->use();
            await(a->engine().tick());
            return held(*a) == inCloud();
        }));
        LocalDatabaseService &onA = a->use();
        if (ofSubject) {
            onA.updateSubject(id, {{"color", qint64(0xFFE53935)}});
        } else {
            Vote newer = *onA.getVote(id);
            if (field == QLatin1String("notes"))
                newer.notes = QStringLiteral("A's notes");
            else
                newer.vote = 8;
            onA.updateVote(newer);
        }
        const QString newer = held(*a);
        a->nowMs += SyncEngine::kTickMs;
        await(a->engine().tick());
        QCOMPARE(inCloud(), newer);

        setOffline(*b, false);
        QVERIFY2(m_devices.settle([&] { return held(*a) == newer && held(*b) == newer && inCloud() == newer; }),
            qPrintable(QStringLiteral("A %1, B %2, cloud %3, A's change %4").arg(held(*a), held(*b), inCloud(), newer)));
    }

    // A record changed here and deleted elsewhere comes back whole, as it did when whole rows
    // went up: the change made here is newer than the deletion.
    void aChangeOfARecordDeletedElsewhereBringsItBackWhole()
    {
        a->use().insertScholasticPeriod(year("Year"));
        startBoth();
        const QString id = sharedHomework();
        QVERIFY(!id.isEmpty());

        setOffline(*a, true);
        b->use().deleteEvent(id);
        await(b->engine().tick());
        edit(*a, id, {.notes = "A's notes"});
        setOffline(*a, false);
        QVERIFY(settle());
        QVERIFY2(cloudEvents().value(id).startsWith("Exercises|A's notes|0|"), qPrintable(cloudEvents().value(id)));
    }
};

QTEST_GUILESS_MAIN(TestSyncFieldChanges)
#include "tst_sync_field_changes.moc"
