// Two devices edit one account at random (fixed seeds): inserts, edits and deletes of diary
// events, offline periods, engine restarts and app restarts, with the sync engine ticking in
// between. At rest both databases must hold what the cloud holds, and no write is lost: a record
// only one device ever touched ends as that device last left it.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include <QTest>

#include <random>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

LocalCloudOptions fastCloud()
{
    LocalCloudOptions options;
    options.passwordHashRounds = 1000;
    options.pollInterval = std::chrono::milliseconds(15);
    return options;
}

// remoteId -> "title|notes"; what a device shows of a record.
using Records = QMap<QString, QString>;

Records localEvents(const SimDevice &device)
{
    Records out;
    for (const QVariantMap &row : sql::select(device.db(), QStringLiteral("SELECT remoteId, title, notes FROM diary")))
        out.insert(row.value("remoteId").toString(), row.value("title").toString() + "|" + row.value("notes").toString());
    return out;
}

} // namespace

class TestSyncConvergence : public QObject {
    Q_OBJECT

private slots:
    void randomEditsConverge_data()
    {
        QTest::addColumn<unsigned>("seed");
        for (const unsigned seed : {7u, 1234u, 99991u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }

    void randomEditsConverge()
    {
        QFETCH(unsigned, seed);
        TestDatabase store;
        auto cloud = LocalCloud::open(fastCloud());
        Cloud::setBackend(cloud);
        auto admin = cloud->createAdminDocuments();
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        await(Cloud::app().auth().linkWithEmailAndPassword("ana@example.com", "s3cret-pass"));
        auto appB = cloud->createApp("device-b");
        await(appB->auth().signInWithEmailAndPassword("ana@example.com", "s3cret-pass"));
        SimDevice a(Cloud::app(), QString());
        SimDevice b(*appB, QStringLiteral("b_"));
        SimDevice *devices[] = {&a, &b};

        ScholasticPeriod year;
        year.name = QStringLiteral("Year");
        year.from = QDateTime::currentDateTime().addDays(-60);
        year.to = QDateTime::currentDateTime().addDays(200);
        a.use().insertScholasticPeriod(year);
        await(a.engine().start());
        await(a.engine().tick());
        await(b.engine().start());
        QVERIFY(waitUntil([&] { return b.engine().progress().phase() == SyncProgress::kPhaseRunning; }));

        const auto cloudEvents = [&] {
            Records out;
            for (const auto &doc : await(admin->query(CloudQuery("users/" + uid + "/events"))).documents)
                out.insert(doc.id, doc.data.value("title").toString() + "|" + doc.data.value("notes").toString());
            return out;
        };

        std::mt19937 random(seed);
        const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
        // Which devices wrote each record, and what the last write of each device left.
        QMap<QString, QSet<int>> writers;
        QMap<QString, std::optional<QString>> lastWrite[2];
        bool offline[2] = {false, false};

        for (int op = 0; op < 300; ++op) {
            const int d = pick(2);
            SimDevice &device = *devices[d];
            const QString tag = QStringLiteral("%1-%2").arg(d).arg(op);
            const int kind = pick(100);
            if (kind < 25) {
                EventDiary e;
                e.category = QStringLiteral("homework");
                e.title = "hw " + tag;
                e.date = QDateTime::currentDateTime().addDays(pick(30));
                const QString id = QString::number(device.use().insertEvent(e));
                writers[id].insert(d);
                lastWrite[d][id] = *e.title + "|";
            } else if (kind < 60) {
                const QList<QVariantMap> rows = sql::select(device.db(), "SELECT id, remoteId FROM diary");
                if (rows.isEmpty())
                    continue;
                const QVariantMap row = rows.at(pick(int(rows.size())));
                const QString remoteId = row.value("remoteId").toString();
                LocalDatabaseService &db = device.use();
                if (kind < 50) {
                    const auto event = db.getEvent(row.value("id").toString());
                    db.updateEvent(event->copyWith({.notes = "notes " + tag}));
                    lastWrite[d][remoteId] = event->title.value_or(QString()) + "|notes " + tag;
                } else {
                    db.deleteEvent(row.value("id").toString());
                    lastWrite[d][remoteId] = std::nullopt;
                }
                writers[remoteId].insert(d);
            } else if (kind < 66) {
                offline[d] = !offline[d];
                CloudFaults faults;
                faults.offline = offline[d];
                device.localApp().setFaults(faults);
            } else if (kind < 70) {
                device.engine().stop();
                await(device.engine().start());
            } else if (kind < 73) {
                // The app is closed and opened again: a new engine over the same files and settings.
                device.dropEngine();
                await(device.engine().start());
            } else {
                device.nowMs += SyncEngine::kTickMs;
                await(device.engine().tick());
            }
            QCoreApplication::processEvents();
        }

        // Back online, and time for everything to go up and come down.
        for (int d = 0; d < 2; ++d) {
            devices[d]->localApp().setFaults({});
            await(devices[d]->engine().start());
        }
        bool settled = false;
        for (int round = 0; round < 80 && !settled; ++round) {
            for (SimDevice *device : devices) {
                device->nowMs += 15 * 60 * 1000;
                await(device->engine().tick());
            }
            letListenersCatchUp(60);
            const Records inCloud = cloudEvents();
            settled = a.outboxSize() == 0 && b.outboxSize() == 0 && localEvents(a) == inCloud && localEvents(b) == inCloud;
        }
        const Records inCloud = cloudEvents();
        QCOMPARE(localEvents(a), inCloud);
        QCOMPARE(localEvents(b), inCloud);
        QVERIFY(settled);

        int checked = 0;
        for (auto it = writers.cbegin(); it != writers.cend(); ++it) {
            if (it.value().size() != 1)
                continue;
            const int d = *it.value().cbegin();
            const std::optional<QString> expected = lastWrite[d].value(it.key());
            QVERIFY2(expected ? inCloud.value(it.key()) == *expected : !inCloud.contains(it.key()), qPrintable(it.key()));
            ++checked;
        }
        QVERIFY(checked > 20);

        a.dropEngine();
        b.dropEngine();
        letListenersCatchUp(30);
        LocalDatabaseService::instance().close();
        appB.reset();
        admin.reset();
        Cloud::setBackend(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSyncConvergence)
#include "tst_sync_convergence.moc"
