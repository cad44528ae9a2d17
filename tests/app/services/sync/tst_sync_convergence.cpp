// Three devices whose clocks disagree by hours edit one account at random (fixed seeds): inserts,
// edits and deletes of diary events, profiles added, renamed and deleted, offline periods, engine
// restarts and app restarts, with the sync engine ticking in between. At rest every database and
// every profile registry must hold what the cloud holds, and no write is lost: a record or
// profile only one device ever touched ends as that device last left it.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include <QTest>

#include <random>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// remoteId -> "title|notes"; what a device shows of a record.
using Records = QMap<QString, QString>;

// The query has no filter, so a row counts as shown for as long as it is in the table. A null
// title or note becomes an empty string, which lets the result be compared directly with a cloud
// document that lacks the field.
Records localEvents(const SimDevice &device)
{
    Records out;
    for (const QVariantMap &row : sql::select(device.db(), QStringLiteral("SELECT remoteId, title, notes FROM diary")))
        out.insert(row.value("remoteId").toString(), row.value("title").toString() + "|" + row.value("notes").toString());
    return out;
}

// Stands in for the name on both sides, so a deletion is compared as a state and not as a missing
// entry. The names made by this test start with "P " or "R ", so none of them can be mistaken for
// it.
const QString kDeleted = QStringLiteral("(deleted)");

// id -> name of a device's profiles, kDeleted for the deleted ones.
Records localProfiles(const SimDevice &device)
{
    Records out;
    for (const StudentProfile &p : device.profiles())
        out.insert(p.id, p.name);
    // Added after the live profiles: an id found in both lists ends as deleted, because insert
    // replaces the earlier value.
    for (const StudentProfile &p : device.registry().listDeletedProfiles())
        out.insert(p.id, kDeleted);
    return out;
}

} // namespace

class TestSyncConvergence : public QObject {
    Q_OBJECT

private slots:
    void randomEditsConverge_data()
    {
        QTest::addColumn<unsigned>("seed");
        // Each seed is a row of its own, named by its number, so a failing one can be run alone as
        // randomEditsConverge:1234.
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
        // The anonymous account gets an email and password through the link, which lets the other
        // two apps sign in to the same account. All three devices then work under the one
        // users/uid path that the admin queries read.
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        await(Cloud::app().auth().linkWithEmailAndPassword("ana@example.com", "s3cret-pass"));
        auto appB = cloud->createApp("device-b");
        await(appB->auth().signInWithEmailAndPassword("ana@example.com", "s3cret-pass"));
        auto appC = cloud->createApp("device-c");
        await(appC->auth().signInWithEmailAndPassword("ana@example.com", "s3cret-pass"));
        Clock::setInstance(std::make_unique<SkewedClock>());
        SimDevice a(Cloud::app(), QString());
        SimDevice b(*appB, QStringLiteral("b_"));
        SimDevice c(*appC, QStringLiteral("c_"));
        // A is 10,800,000 ms ahead and B 7,200,000 ms behind, five hours apart, while C gets no
        // skew here. An edit made later on B can therefore carry an earlier time than one made
        // before it on A.
        a.clockSkewMs = 3 * 3600 * 1000;  // hours ahead
        b.clockSkewMs = -2 * 3600 * 1000; // hours behind
        SimDevice *devices[] = {&a, &b, &c};
        constexpr int kDevices = 3;

        ScholasticPeriod year;
        year.name = QStringLiteral("Year");
        year.from = QDateTime::currentDateTime().addDays(-60);
        year.to = QDateTime::currentDateTime().addDays(200);
        a.use().insertScholasticPeriod(year);
        // A stores the school year, starts and ticks before the engines of B and C start, so the
        // others join an account that is already in use.
        QVERIFY(a.startAndSettle());
        await(a.engine().tick());
        for (SimDevice *device : {&b, &c}) {
            await(device->engine().start());
            // Awaiting start() is not taken as enough: the random operations wait until the engine
            // itself reports the running phase.
            QVERIFY(waitUntil([&] { return device->engine().progress().phase() == SyncProgress::kPhaseRunning; }));
        }

        // Reads the documents through the admin access, past all three devices, and joins them in
        // the same "title|notes" form as localEvents so that the two maps can be compared with ==.
        const auto cloudEvents = [&] {
            Records out;
            for (const auto &doc : await(admin->query(CloudQuery("users/" + uid + "/events"))).documents)
                out.insert(doc.id, doc.data.value("title").toString() + "|" + doc.data.value("notes").toString());
            return out;
        };
        const auto cloudProfiles = [&] {
            Records out;
            // A deleted profile keeps its document, marked by deletedAt, whereas a deleted event
            // is expected to have no document at all. That is why only profiles need the marker.
            for (const auto &doc : await(admin->query(CloudQuery("users/" + uid + "/profiles"))).documents)
                out.insert(doc.id, doc.data.contains("deletedAt") ? kDeleted : doc.data.value("name").toString());
            return out;
        };

        std::mt19937 random(seed);
        // Gives 0 to n - 1 and needs n of at least 1, so callers rule out empty lists first. The
        // seed fixes the generator's stream, but the distribution's mapping may differ between
        // standard libraries, and the picks among rows also depend on what has synced by then.
        const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
        // Which devices wrote each record and profile, and what the last write of each device left.
        QMap<QString, QSet<int>> writers;
        // One map for each device. An empty optional means that the device's last write was a
        // delete; otherwise it holds the expected "title|notes".
        QMap<QString, std::optional<QString>> lastWrite[kDevices];
        QMap<QString, QSet<int>> profileWriters;
        QMap<QString, QString> lastProfileWrite[kDevices];
        bool offline[kDevices] = {false, false, false};
        bool closed[kDevices] = {false, false, false};

        for (int op = 0; op < 300; ++op) {
            const int d = pick(kDevices);
            SimDevice &device = *devices[d];
            const QString tag = QStringLiteral("%1-%2").arg(d).arg(op);
            // The number selects the operation: 0-24 inserts an event, 25-49 edits one, 50-59
            // deletes one, 60-65 toggles offline, 66-69 restarts the engine, 70-72 closes the app,
            // 73-91 ticks and 92-99 works on profiles. The branches below test the top band first,
            // then go upwards, so their order matters.
            const int kind = pick(100);
            // A closed device opens again on its next turn and then still carries out the
            // operation drawn for that turn.
            if (closed[d]) {
                await(device.engine().start());
                closed[d] = false;
            }
            if (kind >= 92) {
                // The profile screens: add, rename or delete a profile (never the main one).
                device.use();
                // Read after use(), since one clock instance serves three devices with different
                // skews and this time stamps the profile change.
                const qint64 now = Clock::instance().nowMs();
                QList<StudentProfile> others = device.profiles();
                others.removeIf([](const StudentProfile &p) { return p.isLegacyRoot; });
                QString id;
                // 92-94 adds, 95-97 renames and 98-99 deletes. With no profile besides the main
                // one, all of them add, which also keeps pick() from being called with 0.
                if (kind < 95 || others.isEmpty()) {
                    StudentProfile added;
                    // Unique for each operation and device, as d stays below 10: operation 17 on
                    // device 2 gives p_1000172.
                    added.id = QStringLiteral("p_%1").arg(1000000 + op * 10 + d);
                    added.remoteId = added.id;
                    added.name = "P " + tag;
                    added.setupComplete = true;
                    added.createdAt = added.updatedAt = now;
                    device.saveProfile(added);
                    id = added.id;
                    lastProfileWrite[d][id] = added.name;
                } else if (kind < 98) {
                    const StudentProfile renamed = others.at(pick(int(others.size())));
                    device.saveProfile(renamed.copyWith({.name = "R " + tag, .updatedAt = now}));
                    id = renamed.id;
                    lastProfileWrite[d][id] = "R " + tag;
                } else {
                    id = others.at(pick(int(others.size()))).id;
                    device.registry().softDeleteProfile(id, now);
                    lastProfileWrite[d][id] = kDeleted;
                }
                profileWriters[id].insert(d);
            } else if (kind < 25) {
                EventDiary e;
                e.category = QStringLiteral("homework");
                e.title = "hw " + tag;
                e.date = QDateTime::currentDateTime().addDays(pick(30));
                // The returned id is used as the remote id. Edits and deletes key the same maps by
                // the remoteId column, so both must agree for a record's writers to be counted
                // together.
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
                    // The title is the one this device held when it edited, since only the notes
                    // are replaced.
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
                // The app is closed right after an upload, before the cloud's copies come back to
                // it; it opens again (a new engine over the same files and settings) at the
                // device's next turn, after the others may have changed what it uploaded.
                await(device.engine().tick());
                device.dropEngine();
                closed[d] = true;
            } else {
                // Only the ticking device's time moves on, so the devices drift further apart
                // during the run.
                device.nowMs += SyncEngine::kTickMs;
                await(device.engine().tick());
            }
            QCoreApplication::processEvents();
        }

        // Back online, and time for everything to go up and come down.
        for (SimDevice *device : devices) {
            device->localApp().setFaults({});
            // Done for every device, because one closed in the loop may not have had another turn
            // to open again.
            await(device->engine().start());
        }
        bool settled = false;
        // Each round moves every device 15 minutes on, so 80 rounds cover at most 20 simulated
        // hours. The loop ends at the first round in which everything agrees.
        for (int round = 0; round < 80 && !settled; ++round) {
            for (SimDevice *device : devices) {
                device->nowMs += 15 * 60 * 1000;
                await(device->engine().tick());
            }
            letListenersCatchUp(60);
            const Records inCloud = cloudEvents();
            const Records profilesInCloud = cloudProfiles();
            // Judged afresh each round: all three devices must have nothing left to send and match
            // the cloud in the same round.
            settled = true;
            for (SimDevice *device : devices) {
                settled = settled && device->outboxSize() == 0 && device->registry().pendingProfileChanges().isEmpty()
                    && localEvents(*device) == inCloud && localProfiles(*device) == profilesInCloud;
            }
        }
        const Records inCloud = cloudEvents();
        const Records profilesInCloud = cloudProfiles();
        // Compared before settled is checked, so a mismatch is reported with the maps that differ.
        // The check after it still catches equal contents with changes left waiting.
        for (SimDevice *device : devices) {
            QCOMPARE(localEvents(*device), inCloud);
            QCOMPARE(localProfiles(*device), profilesInCloud);
        }
        QVERIFY(settled);

        int checked = 0;
        for (auto it = writers.cbegin(); it != writers.cend(); ++it) {
            // With several writers the test does not predict which one wins; those records are
            // covered only by the comparison of devices and cloud above.
            if (it.value().size() != 1)
                continue;
            const int d = *it.value().cbegin();
            const std::optional<QString> expected = lastWrite[d].value(it.key());
            QVERIFY2(expected ? inCloud.value(it.key()) == *expected : !inCloud.contains(it.key()), qPrintable(it.key()));
            ++checked;
        }
        // Without a lower bound the loop would also pass if no record had a single writer. About
        // 75 of the 300 operations are inserts, so more than 20 is a modest demand.
        QVERIFY(checked > 20);
        int profilesChecked = 0;
        for (auto it = profileWriters.cbegin(); it != profileWriters.cend(); ++it) {
            if (it.value().size() != 1)
                continue;
            const int d = *it.value().cbegin();
            QCOMPARE(profilesInCloud.value(it.key()), lastProfileWrite[d].value(it.key()));
            ++profilesChecked;
        }
        QVERIFY(profilesChecked > 3);

        // Engines go first, while the database and the apps they work with still exist. Pending
        // listeners then get time to run before the database closes, and the backend is cleared
        // last.
        for (SimDevice *device : devices)
            device->dropEngine();
        letListenersCatchUp(30);
        LocalDatabaseService::instance().close();
        appC.reset();
        appB.reset();
        admin.reset();
        Cloud::setBackend(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSyncConvergence)
#include "tst_sync_convergence.moc"
