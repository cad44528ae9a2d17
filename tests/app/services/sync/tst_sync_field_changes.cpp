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
