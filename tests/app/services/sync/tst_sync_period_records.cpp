// The records of a school period reach every device and a restore, whatever happens to their
// period elsewhere. Events and grades are pulled by their period: a record left pointing to a
// period another device deleted would reach nobody, and one of an archived period (last school
// year's) would never reach a new phone.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "services/sync/sync_engine.h"

#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

QDateTime daysFromNow(int days)
{
    return QDateTime(QDate::currentDate().addDays(days), QTime(10, 0));
}

ScholasticPeriod period(const QString &name, int fromDay, int toDay)
{
    ScholasticPeriod p;
    p.name = name;
    p.from = QDateTime(QDate::currentDate().addDays(fromDay), QTime(0, 0));
    p.to = QDateTime(QDate::currentDate().addDays(toDay), QTime(0, 0));
    return p;
}

QString addHomework(SimDevice &d, const QString &title, int day)
{
    EventDiary e;
    e.category = QStringLiteral("homework");
    e.title = title;
    e.date = daysFromNow(day);
    return QString::number(d.use().insertEvent(e));
}

void addGrade(SimDevice &d, const QString &notes, int day, double value = 7)
{
    LocalDatabaseService &store = d.use();
    Vote v;
    v.subjectId = store.getSubjects().constFirst().value("id").toLongLong();
    v.category = QStringLiteral("scritto");
    v.vote = value;
    v.date = daysFromNow(day);
    v.notes = notes;
    store.insertVote(v);
}

// The device's periods as "from..to (archived)" by day offsets from today, sorted: two devices
// that made the same period each show it once.
QStringList periodsOn(const SimDevice &d)
{
    QStringList periods;
    for (const QVariantMap &row : sql::select(d.db(), QStringLiteral("SELECT \"from\", \"to\", archived FROM scholastic_periods"))) {
        const qint64 from = QDate::currentDate().daysTo(QDateTime::fromMSecsSinceEpoch(row.value("from").toLongLong()).date());
        const qint64 to = QDate::currentDate().daysTo(QDateTime::fromMSecsSinceEpoch(row.value("to").toLongLong()).date());
        periods.append(QStringLiteral("%1..%2%3").arg(from).arg(to).arg(row.value("archived").toLongLong() ? " archived" : ""));
    }
    periods.sort();
    return periods;
}

// Where a device holds a record: "none", "no period", "<id> (gone)" when its period is not
// stored there, else the period's id. Events are found by title, grades by notes.
QString placeOf(const SimDevice &d, const QString &table, const QString &column, const QString &value)
{
    const QList<QVariantMap> rows = sql::select(d.db(),
        QStringLiteral("SELECT t.periodId, p.id AS stored FROM %1 t LEFT JOIN scholastic_periods p ON p.id = t.periodId "
                       "WHERE t.%2 = ?")
            .arg(table, column),
        {value});
    if (rows.isEmpty())
        return QStringLiteral("none");
    const QVariant periodId = rows.first().value("periodId");
    if (periodId.isNull())
        return QStringLiteral("no period");
    return rows.first().value("stored").isNull() ? periodId.toString() + " (gone)" : periodId.toString();
}

// A device's document store that counts the reads a sync engine asks of it (one-off queries
// and live queries) and the event documents its live queries deliver, and hands every call on.
// While `held` names a collection, what live queries of it deliver waits until release(): a test
// decides which of the cloud's deliveries a device takes first.
class CountingDocuments final : public CloudDocuments {
public:
    explicit CountingDocuments(CloudDocuments &inner) : m_inner(inner) {}
    int queries = 0;
    int listens = 0;
    int eventsDelivered = 0;
    QString held;

    void release()
    {
        held.clear();
        const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
        for (const std::function<void()> &deliver : waiting)
            deliver();
    }

    QString newDocumentId() const override { return m_inner.newDocumentId(); }
    QCoro::Task<CloudDocumentSnapshot> get(QString documentPath) override { return m_inner.get(std::move(documentPath)); }
    QCoro::Task<> set(QString documentPath, QVariantMap data) override
    {
        return m_inner.set(std::move(documentPath), std::move(data));
    }
    QCoro::Task<> setMerge(QString documentPath, QVariantMap data) override
    {
        return m_inner.setMerge(std::move(documentPath), std::move(data));
    }
    QCoro::Task<> update(QString documentPath, QVariantMap fields) override
    {
        return m_inner.update(std::move(documentPath), std::move(fields));
    }
    QCoro::Task<> remove(QString documentPath) override { return m_inner.remove(std::move(documentPath)); }
    QCoro::Task<QString> add(QString collectionPath, QVariantMap data) override
    {
        return m_inner.add(std::move(collectionPath), std::move(data));
    }
    QCoro::Task<> commit(CloudWriteBatch batch) override { return m_inner.commit(std::move(batch)); }
    QCoro::Task<CloudQuerySnapshot> query(CloudQuery query) override
    {
        ++queries;
        return m_inner.query(std::move(query));
    }
    CloudListenerRegistration listen(CloudQuery query, CloudSnapshotCallback onSnapshot, CloudErrorCallback onError) override
    {
        ++listens;
        const QString path = query.collectionPath();
        const bool events = path.endsWith("/events");
        CloudSnapshotCallback counted = [this, path, events, onSnapshot](const CloudQuerySnapshot &snapshot) {
            if (events)
                eventsDelivered += int(snapshot.changes.size());
            if (!held.isEmpty() && path.endsWith("/" + held)) {
                m_waiting.append([onSnapshot, snapshot] { onSnapshot(snapshot); });
                return;
            }
            onSnapshot(snapshot);
        };
        return m_inner.listen(std::move(query), std::move(counted), std::move(onError));
    }

private:
    CloudDocuments &m_inner;
    QList<std::function<void()>> m_waiting;
};

// Held, in a period the device has.
bool holds(const SimDevice &d, const QString &table, const QString &column, const QString &value)
{
    const QString place = placeOf(d, table, column, value);
    return place != "none" && place != "no period" && !place.endsWith("(gone)");
}

} // namespace

class TestSyncPeriodRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;

    // A device of the account that has never run: it restores everything from the cloud.
    struct Fresh {
        std::unique_ptr<CloudApp> app;
        std::unique_ptr<SimDevice> device;
    };
    Fresh freshDevice(const QString &prefix)
    {
        Fresh fresh;
        fresh.app = m_devices.cloud->createApp(prefix);
        await(fresh.app->auth().signInWithEmailAndPassword(kTwoDeviceEmail, kTwoDevicePassword));
        fresh.device = std::make_unique<SimDevice>(*fresh.app, prefix + "_");
        return fresh;
    }

    // Ticks the device until its outbox is empty.
    static bool drain(SimDevice &d)
    {
        for (int round = 0; round < 40; ++round) {
            d.nowMs += SyncEngine::kTickMs;
            d.use();
            await(d.engine().tick());
            letListenersCatchUp(50);
            if (d.outboxSize() == 0)
                return true;
        }
        return false;
    }

    // Waits (ticking) until pred holds on the device.
    static bool reach(SimDevice &d, const std::function<bool()> &pred)
    {
        for (int round = 0; round < 60 && !pred(); ++round) {
            d.nowMs += SyncEngine::kTickMs;
            d.use();
            await(d.engine().tick());
            letListenersCatchUp(100);
        }
        return pred();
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

    // B, offline, adds a homework and a grade in period P; A deletes P. Whichever reconnects
    // first, B's records move to the period a save of each would take now, that move goes up,
    // and A and a device restoring the account hold them.
    void recordsOfAPeriodDeletedElsewhereReachEveryone_data()
    {
        QTest::addColumn<bool>("deleterFirst");
        QTest::newRow("B reconnects first") << false;
        QTest::newRow("A reconnects first") << true;
    }

    void recordsOfAPeriodDeletedElsewhereReachEveryone()
    {
        QFETCH(bool, deleterFirst);
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        const qint64 p = onA.insertScholasticPeriod(period("P", -60, 30));
        const qint64 q = onA.insertScholasticPeriod(period("Q", 31, 200));
        addHomework(*a, "A-own", 5);
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return holds(*b, "diary", "title", "A-own") && b->use().getSubjects().size() > 0; }));

        setOffline(*a, true);
        setOffline(*b, true);
        addHomework(*b, "B-offline", 1);
        addGrade(*b, "B-grade", -1);
        QCOMPARE(placeOf(*b, "diary", "title", "B-offline"), QString::number(p));
        a->use().deleteScholasticPeriod(p);
        QCOMPARE(placeOf(*a, "diary", "title", "A-own"), QString::number(q));

        SimDevice &first = deleterFirst ? *a : *b;
        SimDevice &second = deleterFirst ? *b : *a;
        setOffline(first, false);
        QVERIFY(drain(first));
        setOffline(second, false);

        // Both devices hold the records, in one place each: a device's own move and the other's
        // come down at their own pace.
        const auto everywhere = [&] {
            for (SimDevice *d : {a.get(), b.get()}) {
                if (!holds(*d, "diary", "title", "B-offline") || !holds(*d, "votes", "notes", "B-grade"))
                    return false;
            }
            return placeOf(*a, "diary", "title", "B-offline") == placeOf(*b, "diary", "title", "B-offline")
                && placeOf(*a, "votes", "notes", "B-grade") == placeOf(*b, "votes", "notes", "B-grade");
        };
        QVERIFY2(m_devices.settle(everywhere),
            qPrintable("A: " + placeOf(*a, "diary", "title", "B-offline") + ", " + placeOf(*a, "votes", "notes", "B-grade")
                + "  B: " + placeOf(*b, "diary", "title", "B-offline") + ", " + placeOf(*b, "votes", "notes", "B-grade")));
        // Each record is where its save would put it now (the grade's day had no period left:
        // one was made for it, which holds the homework's day too); both devices agree.
        const QSqlDatabase onB = b->db();
        QCOMPARE(placeOf(*b, "votes", "notes", "B-grade"),
            QString::number(*LocalDatabaseService::getPeriodIdForDateMs(daysFromNow(-1).toMSecsSinceEpoch(), onB)));
        QCOMPARE(placeOf(*b, "diary", "title", "B-offline"),
            QString::number(*LocalDatabaseService::resolveEventPeriodIdForDateMs(daysFromNow(1).toMSecsSinceEpoch(), onB)));
        QCOMPARE(placeOf(*a, "diary", "title", "B-offline"), placeOf(*b, "diary", "title", "B-offline"));
        QCOMPARE(placeOf(*a, "votes", "notes", "B-grade"), placeOf(*b, "votes", "notes", "B-grade"));

        // A third device restoring the account holds both records and A's own.
        Fresh c = freshDevice("c");
        QVERIFY(c.device->startAndSettle());
        const auto restored = [&] {
            return holds(*c.device, "diary", "title", "B-offline") && holds(*c.device, "votes", "notes", "B-grade")
                && holds(*c.device, "diary", "title", "A-own");
        };
        QVERIFY2(reach(*c.device, restored),
            qPrintable(placeOf(*c.device, "diary", "title", "B-offline") + ", "
                + placeOf(*c.device, "votes", "notes", "B-grade")));
        c.device.reset();
    }

    // B, offline, deletes period P: its copy of a homework or grade of P moves to the period a
    // save would take now, a change no student made, waiting to go up. Meanwhile A's student
    // deletes the record. That move never brings the record back (nor B's older copy of it),
    // whether the deletion comes down to B before B sends the move or B sends the move first.
    void aRecordMovedOffADeletedPeriodStaysDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("moveGoesUpFirst");
        QTest::newRow("homework, the deletion comes down first") << "diary" << false;
        QTest::newRow("homework, the move goes up first") << "diary" << true;
        QTest::newRow("grade, the deletion comes down first") << "votes" << false;
        QTest::newRow("grade, the move goes up first") << "votes" << true;
    }

    void aRecordMovedOffADeletedPeriodStaysDeletedElsewhere()
    {
        QFETCH(QString, table);
        QFETCH(bool, moveGoesUpFirst);
        const bool homework = table == "diary";
        const QString column = homework ? "title" : "notes";
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        const qint64 p = onA.insertScholasticPeriod(period("P", -60, 30));
        onA.insertScholasticPeriod(period("Q", 31, 200));
        if (homework)
            addHomework(*a, "record", 5);
        else
            addGrade(*a, "record", -1);
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return holds(*b, table, column, "record"); }));
        const QVariantMap row = sql::select(a->db(),
            "SELECT id, COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) AS remoteId FROM " + table + " WHERE " + column
                + " = 'record'")
                                    .constFirst();
        const QString path = "users/" + m_devices.uid + (homework ? "/events/" : "/votes/") + row.value("remoteId").toString();

        setOffline(*b, true);
        b->use().deleteScholasticPeriod(p);
        QVERIFY(holds(*b, table, column, "record"));
        if (homework)
            a->use().deleteEvent(row.value("id").toString());
        else
            a->use().deleteVote(row.value("id").toLongLong());
        QVERIFY(drain(*a));
        setOffline(*b, false);
        if (moveGoesUpFirst) {
            // B sends what waits before its listeners hear of the deletion.
            b->use();
            await(b->engine().tick());
        } else {
            QVERIFY2(waitUntil([&] { return placeOf(*b, table, column, "record") == "none"; }),
                qPrintable("B: " + placeOf(*b, table, column, "record")));
        }

        const auto gone = [&] {
            return placeOf(*a, table, column, "record") == "none" && placeOf(*b, table, column, "record") == "none"
                && !await(m_devices.admin->get(path)).exists;
        };
        QVERIFY2(m_devices.settle(gone),
            qPrintable("A: " + placeOf(*a, table, column, "record") + "  B: " + placeOf(*b, table, column, "record")
                + "  in the cloud: " + (await(m_devices.admin->get(path)).exists ? "yes" : "no")));
    }

    // Period P is deleted while a grade of its days has no other period to go to: a period is
    // made to cover the grades moved out of P. Every device that makes it makes the same record,
    // so the account ends with one such period holding both grades (average 7), on A, on B and
    // on a device restoring the account, whichever reconnects first. "B deletes": B, offline,
    // deletes P while A, offline, adds a grade and a homework in it. "both delete": both delete
    // P offline, each moving the grade of P they both hold.
    void aPeriodMadeForMovedRecordsIsOneRecord_data()
    {
        QTest::addColumn<bool>("bothDelete");
        QTest::addColumn<bool>("deleterFirst");
        QTest::newRow("B deletes, A reconnects first") << false << false;
        QTest::newRow("B deletes, B reconnects first") << false << true;
        QTest::newRow("both delete, A reconnects first") << true << false;
        QTest::newRow("both delete, B reconnects first") << true << true;
    }

    void aPeriodMadeForMovedRecordsIsOneRecord()
    {
        QFETCH(bool, bothDelete);
        QFETCH(bool, deleterFirst);
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        const qint64 p = onA.insertScholasticPeriod(period("P", -60, 30));
        onA.insertScholasticPeriod(period("Q", 31, 200));
        addGrade(*a, "shared grade", -1, 8);
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return holds(*b, "votes", "notes", "shared grade"); }));

        setOffline(*a, true);
        setOffline(*b, true);
        b->use().deleteScholasticPeriod(p);
        if (bothDelete) {
            a->use().deleteScholasticPeriod(p);
        } else {
            addGrade(*a, "A-offline grade", -2, 6);
            addHomework(*a, "A-offline homework", -3);
        }
        const QString grade = bothDelete ? QStringLiteral("shared grade") : QStringLiteral("A-offline grade");

        SimDevice &first = deleterFirst ? *b : *a;
        SimDevice &second = deleterFirst ? *a : *b;
        setOffline(first, false);
        QVERIFY(drain(first));
        setOffline(second, false);

        // The period made for the moved grades: P's days up to the next period, from the grade's
        // day back by Q's length.
        const QStringList expected{"-139..30", "31..200"};
        const auto atRest = [&](const SimDevice &d) {
            return periodsOn(d) == expected && holds(d, "votes", "notes", "shared grade") && holds(d, "votes", "notes", grade)
                && placeOf(d, "votes", "notes", "shared grade") == placeOf(d, "votes", "notes", grade);
        };
        const auto describe = [&](const SimDevice &d) {
            return periodsOn(d).join(", ") + " | " + placeOf(d, "votes", "notes", "shared grade") + " / "
                + placeOf(d, "votes", "notes", grade);
        };
        QVERIFY2(m_devices.settle([&] { return atRest(*a) && atRest(*b); }),
            qPrintable("A: " + describe(*a) + "  B: " + describe(*b)));
        QCOMPARE(placeOf(*a, "votes", "notes", grade), placeOf(*b, "votes", "notes", grade));
        const qint64 made = placeOf(*a, "votes", "notes", grade).toLongLong();
        const double average = bothDelete ? 8 : 7;
        for (SimDevice *d : {a.get(), b.get()}) {
            QCOMPARE(d->use().calculateGeneralAverage(made), std::optional<double>(average));
            if (!bothDelete)
                QCOMPARE(placeOf(*d, "diary", "title", "A-offline homework"), QString::number(made));
        }

        // A device restoring the account holds the one period with both grades.
        Fresh c = freshDevice("c");
        QVERIFY(c.device->startAndSettle());
        QVERIFY2(reach(*c.device, [&] { return atRest(*c.device); }), qPrintable(describe(*c.device)));
        QCOMPARE(placeOf(*c.device, "votes", "notes", grade), QString::number(made));
        QCOMPARE(c.device->use().calculateGeneralAverage(made), std::optional<double>(average));
        c.device.reset();
    }

    // A deletes P; B, not having seen the deletion, writes a grade in P, sends it and is never
    // heard from again. "the deleter was offline": A deleted P offline, so the grade reaches A
    // only once A is back. "the grade comes down first": A's delete waits to go up while the
    // grade comes down to A in P. Either way A, which holds the grade now, moves it to the period
    // a save of it would take, that move goes up, and a device restoring the account holds it.
    void aGradeWrittenIntoADeletedPeriodByAnotherDeviceMovesOn_data()
    {
        QTest::addColumn<bool>("deleterOnline");
        QTest::newRow("the deleter was offline") << false;
        QTest::newRow("the grade comes down first") << true;
    }

    void aGradeWrittenIntoADeletedPeriodByAnotherDeviceMovesOn()
    {
        QFETCH(bool, deleterOnline);
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        const qint64 p = onA.insertScholasticPeriod(period("P", -60, 30));
        onA.insertScholasticPeriod(period("Q", 31, 200));
        addHomework(*a, "A-own", 5);
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return holds(*b, "diary", "title", "A-own") && b->use().getSubjects().size() > 0; }));

        setOffline(*a, !deleterOnline);
        a->use().deleteScholasticPeriod(p);
        addGrade(*b, "late grade", -1);
        QCOMPARE(placeOf(*b, "votes", "notes", "late grade"), QString::number(p));
        QVERIFY(drain(*b));
        b->engine().stop();
        letListenersCatchUp(300);
        setOffline(*a, false);

        const auto moved = [&](SimDevice &d) {
            const QSqlDatabase db = d.db();
            const std::optional<qint64> saved = LocalDatabaseService::getPeriodIdForDateMs(daysFromNow(-1).toMSecsSinceEpoch(), db);
            return saved && placeOf(d, "votes", "notes", "late grade") == QString::number(*saved);
        };
        QVERIFY2(reach(*a, [&] { return a->outboxSize() == 0 && moved(*a); }), qPrintable(placeOf(*a, "votes", "notes", "late grade")));

        Fresh c = freshDevice("c");
        QVERIFY(c.device->startAndSettle());
        QVERIFY2(reach(*c.device, [&] { return moved(*c.device) && periodsOn(*c.device) == periodsOn(*a); }),
            qPrintable(placeOf(*c.device, "votes", "notes", "late grade") + " | " + periodsOn(*c.device).join(", ")));
        QCOMPARE(placeOf(*c.device, "votes", "notes", "late grade"), placeOf(*a, "votes", "notes", "late grade"));
        c.device.reset();
    }

    // A deletes period P while B, offline, renames it and writes a homework in it: B's rename
    // brings P back into the account after its deletion, with the homework in it. A new phone
    // that takes P's deletion before the account's periods come down (and with it the homework,
    // read from the deleted period) holds the homework where the account holds it, in P, and
    // sends nothing.
    void aRestoreThatTakesAPeriodsDeletionFirstKeepsItsRecordsAsTheCloudHolds()
    {
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        const qint64 p = onA.insertScholasticPeriod(period("P", -60, 30));
        onA.insertScholasticPeriod(period("Q", 31, 200));
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return periodsOn(*b).size() == 2; }));

        setOffline(*b, true);
        a->use().deleteScholasticPeriod(p);
        QVERIFY(drain(*a));
        std::optional<ScholasticPeriod> onB;
        for (const ScholasticPeriod &held : b->use().getActiveScholasticPeriods()) {
            if (held.id == p)
                onB = held;
        }
        QVERIFY(onB);
        onB->name = QStringLiteral("P again");
        b->use().updateScholasticPeriod(*onB);
        addHomework(*b, "late homework", 5);
        setOffline(*b, false);
        QVERIFY2(m_devices.settle([&] {
            return holds(*a, "diary", "title", "late homework") && holds(*b, "diary", "title", "late homework")
                && periodsOn(*a) == periodsOn(*b);
        }), qPrintable(placeOf(*a, "diary", "title", "late homework") + " | " + periodsOn(*a).join(", ")));
        QCOMPARE(placeOf(*a, "diary", "title", "late homework"), QString::number(p));

        // The new phone's delivery of the periods waits until the homework is there.
        Fresh c = freshDevice("c");
        SyncDevice device = c.device->device();
        CountingDocuments documents(c.app->documents());
        documents.held = QStringLiteral("periods");
        device.documents = [&documents]() -> CloudDocuments & { return documents; };
        SyncEngine engine(device);
        c.device->use();
        await(engine.start());
        QVERIFY2(waitUntil([&] { return placeOf(*c.device, "diary", "title", "late homework") != "none"; }),
            "the homework did not come down before the periods");
        letListenersCatchUp(200);
        documents.release();
        QVERIFY2(waitUntil([&] { return periodsOn(*c.device) == periodsOn(*a) && holds(*c.device, "diary", "title", "late homework"); }),
            qPrintable(placeOf(*c.device, "diary", "title", "late homework") + " | " + periodsOn(*c.device).join(", ")));
        letListenersCatchUp(300);
        QCOMPARE(placeOf(*c.device, "diary", "title", "late homework"), QString::number(p));
        QCOMPARE(c.device->outboxSize(), 0);
        engine.stop();
    }

    // B deletes the default periods both devices hold, and A takes the deletions. A's set-up,
    // offline, makes its defaults again under the same ids and A enters a grade in one of them.
    // The account's deletions stand: A keeps no period the account deleted, its grade moves to
    // the period a save of it takes there, and B and a restore hold it in that period.
    void defaultPeriodsMadeAgainAfterTheAccountDeletedThemGo()
    {
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        onA.initializeDefaultScholasticPeriodsIfNeeded();
        const QList<ScholasticPeriod> defaults = onA.getScholasticPeriods(true);
        QVERIFY(!defaults.isEmpty());
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return periodsOn(*b) == periodsOn(*a); }));

        for (const ScholasticPeriod &p : defaults)
            b->use().deleteScholasticPeriod(*p.id);
        QVERIFY(m_devices.settle([&] { return periodsOn(*a).isEmpty() && periodsOn(*b).isEmpty(); }));

        setOffline(*a, true);
        a->use().initializeDefaultScholasticPeriodsIfNeeded();
        QCOMPARE(periodsOn(*a).size(), defaults.size());
        const int day = int(QDate::currentDate().daysTo(defaults.constFirst().from.date())) + 1;
        addGrade(*a, "remade grade", day);
        QCOMPARE(placeOf(*a, "votes", "notes", "remade grade"), QString::number(*defaults.constFirst().id));
        setOffline(*a, false);

        const auto atRest = [&](const SimDevice &d) {
            return holds(d, "votes", "notes", "remade grade")
                && std::none_of(defaults.cbegin(), defaults.cend(), [&](const ScholasticPeriod &p) {
                       return sql::scalar(d.db(), "SELECT 1 FROM scholastic_periods WHERE id = ?", {*p.id}).has_value();
                   });
        };
        const auto describe = [&](const SimDevice &d) {
            return periodsOn(d).join(", ") + " | " + placeOf(d, "votes", "notes", "remade grade");
        };
        QVERIFY2(m_devices.settle([&] { return atRest(*a) && atRest(*b) && periodsOn(*a) == periodsOn(*b); }),
            qPrintable("A: " + describe(*a) + "  B: " + describe(*b)));
        QCOMPARE(placeOf(*b, "votes", "notes", "remade grade"), placeOf(*a, "votes", "notes", "remade grade"));

        Fresh c = freshDevice("c");
        QVERIFY(c.device->startAndSettle());
        QVERIFY2(reach(*c.device, [&] { return atRest(*c.device) && periodsOn(*c.device) == periodsOn(*a); }),
            qPrintable(describe(*c.device)));
        c.device.reset();
    }

    // Another device deletes last year's archived period: the records this device held in it
    // stay in the past, in a period made archived, not in a new active period for last year;
    // both devices and a restore hold that one period.
    void recordsOfAnArchivedPeriodDeletedElsewhereStayArchived()
    {
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        const qint64 last = onA.insertScholasticPeriod(period("Last year", -400, -200));
        addGrade(*a, "last-year grade", -300);
        addGrade(*a, "late grade", -210);
        addHomework(*a, "last-year homework", -250);
        onA.archiveAllActivePeriods();
        onA.insertScholasticPeriod(period("This year", -30, 200));
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return holds(*b, "votes", "notes", "late grade"); }));

        // B deletes last year's period offline; A moves its copies when the deletion comes down.
        setOffline(*b, true);
        b->use().deleteScholasticPeriod(last);
        setOffline(*b, false);

        // The moved records' periods are archived ones; the only active period is this year's.
        const auto archivedPlace = [](const SimDevice &d, const QString &table, const QString &column, const QString &value) {
            return holds(d, table, column, value)
                && sql::scalar(d.db(), "SELECT archived FROM scholastic_periods WHERE id = ?",
                       {placeOf(d, table, column, value).toLongLong()})
                       .value_or(0)
                       .toLongLong()
                == 1;
        };
        const auto atRest = [&](const SimDevice &d) {
            const QStringList periods = periodsOn(d);
            return archivedPlace(d, "votes", "notes", "last-year grade") && archivedPlace(d, "votes", "notes", "late grade")
                && archivedPlace(d, "diary", "title", "last-year homework")
                && periods.filter("archived").size() == periods.size() - 1 && periods.contains("-30..200")
                && QSet<QString>(periods.cbegin(), periods.cend()).size() == periods.size();
        };
        const auto describe = [&](const SimDevice &d) {
            return periodsOn(d).join(", ") + " | " + placeOf(d, "votes", "notes", "last-year grade") + " / "
                + placeOf(d, "votes", "notes", "late grade") + " / " + placeOf(d, "diary", "title", "last-year homework");
        };
        QVERIFY2(m_devices.settle([&] { return atRest(*a) && atRest(*b) && periodsOn(*a) == periodsOn(*b); }),
            qPrintable("A: " + describe(*a) + "  B: " + describe(*b)));

        Fresh c = freshDevice("c");
        QVERIFY(c.device->startAndSettle());
        QVERIFY2(reach(*c.device, [&] { return atRest(*c.device) && periodsOn(*c.device) == periodsOn(*a); }),
            qPrintable(describe(*c.device)));
        c.device.reset();
    }

    // B, offline, saves a grade of a day it has no period for, which makes a period for that day;
    // meanwhile A rolls the school year over, archiving the period that holds that day. Once B
    // meets the account its own period goes (it overlaps this year's), and the grade joins last
    // year's archived period beside A's grade of that year: no rule makes a new active period over
    // a year the account closed, which would leave A's grade outside the active period of its day.
    void aGradeOfADayTheAccountArchivedMeanwhileJoinsThatYear()
    {
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return !b->use().getSubjects().isEmpty(); }));

        setOffline(*b, true);
        addGrade(*b, "offline grade", -100);
        QCOMPARE(periodsOn(*b), QStringList{"-100..19"});

        const qint64 last = a->use().insertScholasticPeriod(period("Last year", -400, -50));
        addGrade(*a, "last-year grade", -80);
        a->use().archiveAllActivePeriods();
        a->use().insertScholasticPeriod(period("This year", -30, 200));
        QVERIFY(drain(*a));
        setOffline(*b, false);

        const QString lastId = QString::number(last);
        const auto atRest = [&](const SimDevice &d) {
            return periodsOn(d) == QStringList({"-30..200", "-400..-50 archived"})
                && placeOf(d, "votes", "notes", "offline grade") == lastId && placeOf(d, "votes", "notes", "last-year grade") == lastId;
        };
        const auto describe = [&](const SimDevice &d) {
            return periodsOn(d).join(", ") + " | " + placeOf(d, "votes", "notes", "offline grade") + " / "
                + placeOf(d, "votes", "notes", "last-year grade") + " (last year " + lastId + ")";
        };
        QVERIFY2(m_devices.settle([&] { return atRest(*a) && atRest(*b); }), qPrintable("A: " + describe(*a) + "  B: " + describe(*b)));

        Fresh c = freshDevice("c");
        QVERIFY(c.device->startAndSettle());
        QVERIFY2(reach(*c.device, [&] { return atRest(*c.device); }), qPrintable(describe(*c.device)));
        c.device.reset();
    }

    // Another device wrote 1,000 archived periods with a grade each while this device was
    // closed. Its next start reads them with a few queries, not two per period, and the event
    // loop keeps turning while they are read and applied; every grade arrives.
    void aStartReadsManyArchivedPeriodsInFewQueries()
    {
        constexpr int kArchived = 1000;
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return !b->use().getSubjects().isEmpty(); }));
        b->engine().stop();
        b->dropEngine();

        // Another device's writes, straight into the cloud in batches: 1,000 archived periods of
        // three days each, going back from 100 days ago, and a grade in each.
        const QString scope = "users/" + m_devices.uid + "/";
        const qint64 subjectId = a->use().getSubjects().constFirst().value("id").toLongLong();
        CloudWriteBatch batch;
        const auto write = [&](const QString &path, QVariantMap data) {
            data.insert("updatedAt", CloudFieldValue::serverTimestamp());
            batch.set(scope + path, data);
            if (batch.size() == CloudWriteBatch::maxWrites) {
                await(m_devices.admin->commit(batch));
                batch = CloudWriteBatch();
            }
        };
        for (int i = 0; i < kArchived; ++i) {
            const int end = -100 - 3 * i;
            const qint64 periodId = 1'700'000'100'000LL + i;
            const qint64 gradeId = 1'700'000'200'000LL + i;
            write("periods/" + QString::number(periodId),
                {{"id", periodId}, {"remoteId", QString::number(periodId)}, {"name", QStringLiteral("Old %1").arg(i)},
                    {"from", daysFromNow(end - 2).toMSecsSinceEpoch()}, {"to", daysFromNow(end).toMSecsSinceEpoch()},
                    {"archived", true}});
            write("votes/" + QString::number(gradeId),
                {{"id", gradeId}, {"remoteId", QString::number(gradeId)}, {"subjectId", subjectId}, {"periodId", periodId},
                    {"category", "scritto"}, {"vote", 7.0}, {"date", daysFromNow(end - 1).toMSecsSinceEpoch()},
                    {"notes", QStringLiteral("old grade %1").arg(i)}});
        }
        if (batch.size() > 0)
            await(m_devices.admin->commit(batch));
        const QString archivedGrades = QStringLiteral(
            "votes v JOIN scholastic_periods p ON p.id = v.periodId WHERE p.archived = 1 AND v.notes LIKE 'old grade %'");

        // B starts again, its reads counted. A zero-length timer stands for the screens: from the
        // first read of the archived periods until every grade is in, the event loop keeps
        // turning, and no turn holds it for long (the in-process local cloud's own work included;
        // the time leaves out waits for a core).
        SyncDevice device = b->device();
        CountingDocuments counting(b->app().documents());
        device.documents = [&counting]() -> CloudDocuments & { return counting; };
        SyncEngine engine(device);
        b->use();
        qint64 longestTurnMs = 0;
        int turns = 0;
        ProgressClock sinceTurn;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (counting.queries > 0) {
                longestTurnMs = std::max(longestTurnMs, sinceTurn.elapsedMs());
                ++turns;
            }
            sinceTurn.restart();
        });
        turn.start();
        await(engine.start());
        const bool arrived = waitUntil([&] { return countRows(b->db(), archivedGrades) == kArchived; }, 120000);
        turn.stop();
        QVERIFY2(arrived, qPrintable(QStringLiteral("%1 of %2 grades").arg(countRows(b->db(), archivedGrades)).arg(kArchived)));
        qInfo("start: %d queries, %d live queries; while reading: %d turns, the longest %lld ms", counting.queries,
            counting.listens, turns, longestTurnMs);
        QVERIFY2(counting.queries + counting.listens <= 40,
            qPrintable(QStringLiteral("%1 queries, %2 live queries").arg(counting.queries).arg(counting.listens)));
        QVERIFY2(turns >= 20, qPrintable(QStringLiteral("%1 turns of the event loop").arg(turns)));
        // A tap answered within two seconds of work on the UI thread, even on a crowded machine
        // under the sanitizers (about 150 ms when it has the cores to itself).
        QVERIFY2(longestTurnMs < 2000, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestTurnMs)));

        // The next start finds nothing new and asks as little.
        engine.stop();
        counting.queries = 0;
        counting.listens = 0;
        SyncEngine again(device);
        await(again.start());
        QVERIFY(waitUntil([&] { return !again.startWorkPending(); }));
        letListenersCatchUp(300);
        QVERIFY2(counting.queries + counting.listens <= 40,
            qPrintable(QStringLiteral("%1 queries, %2 live queries").arg(counting.queries).arg(counting.listens)));
        again.stop();
    }

    // Another device writes a homework or a grade while A has an active period: it reaches A
    // while A runs, whether it names that period or none (a device that had no period wrote it),
    // and one that names none takes A's period, which goes up. Written while A is off, it
    // arrives with A's next start.
    void recordsWrittenElsewhereReachARunningDevice_data()
    {
        QTest::addColumn<QString>("collection"); // "events" or "votes"
        QTest::addColumn<QString>("periodField"); // "period": A's period; "null"; "absent"
        QTest::addColumn<bool>("whileOff");
        QTest::newRow("homework naming the active period") << "events" << "period" << false;
        QTest::newRow("homework naming no period") << "events" << "absent" << false;
        QTest::newRow("homework with a null period") << "events" << "null" << false;
        QTest::newRow("grade naming the active period") << "votes" << "period" << false;
        QTest::newRow("grade naming no period") << "votes" << "absent" << false;
        QTest::newRow("grade with a null period") << "votes" << "null" << false;
        QTest::newRow("homework naming no period, A off") << "events" << "absent" << true;
        QTest::newRow("grade naming no period, A off") << "votes" << "absent" << true;
    }

    void recordsWrittenElsewhereReachARunningDevice()
    {
        QFETCH(QString, collection);
        QFETCH(QString, periodField);
        QFETCH(bool, whileOff);
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        const qint64 year = onA.insertScholasticPeriod(period("Year", -30, 200));
        QVERIFY(a->startAndSettle());
        QVERIFY(drain(*a));
        QVERIFY(reach(*a, [&] { return a->engine().progress().phase() == SyncProgress::kPhaseRunning; }));
        if (whileOff)
            a->engine().stop();

        const bool event = collection == "events";
        const QString marker = "written elsewhere";
        QVariantMap doc{{"remoteId", "elsewhere"}, {"date", daysFromNow(1).toMSecsSinceEpoch()},
            {"updatedAt", CloudFieldValue::serverTimestamp()}};
        const QVariantMap fields = event
            ? QVariantMap{{"category", "homework"}, {"title", marker}}
            : QVariantMap{{"subjectId", a->use().getSubjects().constFirst().value("id").toLongLong()}, {"category", "scritto"},
                  {"vote", 7.0}, {"notes", marker}};
        doc.insert(fields);
        if (periodField == "period")
            doc.insert("periodId", year);
        else if (periodField == "null")
            doc.insert("periodId", QVariant());
        const QString path = "users/" + m_devices.uid + "/" + collection + "/elsewhere";
        await(m_devices.admin->set(path, doc));

        if (whileOff)
            QVERIFY(a->startAndSettle());
        const QString table = event ? "diary" : "votes";
        const QString column = event ? "title" : "notes";
        QVERIFY2(reach(*a, [&] { return placeOf(*a, table, column, marker) == QString::number(year); }),
            qPrintable("on the running device: " + placeOf(*a, table, column, marker)));
        QVERIFY(drain(*a));
        QCOMPARE(await(m_devices.admin->get(path)).data.value("periodId").toLongLong(), year);
    }

    // A device that had no period wrote a homework, and a grade that names no period is in the
    // cloud; then that device went away and a period was set up elsewhere. A device's first run
    // (with a period of its own) and a restore (of the cloud's period) each fetch the record,
    // though it was written before their first read, and give it their period, which goes up.
    void recordsWithNoPeriodWrittenBeforeAFirstRunReachIt_data()
    {
        QTest::addColumn<QString>("collection"); // "events" (written by the device) or "votes" (in the cloud)
        QTest::addColumn<bool>("restore"); // else B's first run
        QTest::newRow("homework, B's first run") << "events" << false;
        QTest::newRow("homework, a restore") << "events" << true;
        QTest::newRow("grade, B's first run") << "votes" << false;
        QTest::newRow("grade, a restore") << "votes" << true;
    }

    void recordsWithNoPeriodWrittenBeforeAFirstRunReachIt()
    {
        QFETCH(QString, collection);
        QFETCH(bool, restore);
        const bool event = collection == "events";
        const QString marker = "written before";
        const QString scope = "users/" + m_devices.uid + "/";
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        if (event)
            addHomework(*a, marker, 1);
        QVERIFY(a->startAndSettle());
        QVERIFY(drain(*a));
        if (!event) {
            const qint64 subjectId = a->use().getSubjects().constFirst().value("id").toLongLong();
            await(m_devices.admin->set(scope + "votes/before",
                {{"remoteId", "before"}, {"subjectId", subjectId}, {"category", "scritto"}, {"vote", 7.0},
                    {"date", daysFromNow(1).toMSecsSinceEpoch()}, {"notes", marker}, {"periodId", QVariant()},
                    {"updatedAt", CloudFieldValue::serverTimestamp()}}));
        }
        a->engine().stop();
        const QString table = event ? "diary" : "votes";
        const QString column = event ? "title" : "notes";
        QCOMPARE(placeOf(*a, table, column, marker), event ? QString("no period") : QString("none"));

        Fresh c;
        SimDevice *reader = b.get();
        qint64 year = 0;
        if (restore) {
            year = 1'700'000'300'000LL;
            await(m_devices.admin->set(scope + "periods/" + QString::number(year),
                {{"id", year}, {"remoteId", QString::number(year)}, {"name", "Year"},
                    {"from", daysFromNow(-30).toMSecsSinceEpoch()}, {"to", daysFromNow(200).toMSecsSinceEpoch()},
                    {"archived", false}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));
            c = freshDevice("c");
            reader = c.device.get();
        } else {
            year = b->use().insertScholasticPeriod(period("Year", -30, 200));
        }
        QVERIFY(reader->startAndSettle());
        QVERIFY2(reach(*reader, [&] { return placeOf(*reader, table, column, marker) == QString::number(year); }),
            qPrintable(placeOf(*reader, table, column, marker)));
        QVERIFY(drain(*reader));
        const QString id = event
            ? sql::scalar(a->db(), "SELECT remoteId FROM diary WHERE title = ?", {marker}).value_or(QVariant()).toString()
            : QString("before");
        const QString path = scope + collection + "/" + id;
        QCOMPARE(await(m_devices.admin->get(path)).data.value("periodId").toLongLong(), year);
    }

    // A new phone restores a year's homework: the listener of the events that name no period
    // opens beside the period's own, and the two together deliver each event once, not twice.
    void aRestoreDeliversEachEventOnce()
    {
        constexpr int kEvents = 300;
        LocalDatabaseService &onA = a->use();
        onA.insertScholasticPeriod(period("Year", -100, 200));
        for (int i = 0; i < kEvents; ++i)
            addHomework(*a, QStringLiteral("homework %1").arg(i), i % 90 - 45);
        QVERIFY(a->startAndSettle());
        QVERIFY(drain(*a));
        a->engine().stop();

        Fresh c = freshDevice("c");
        SyncDevice device = c.device->device();
        CountingDocuments counting(c.app->documents());
        device.documents = [&counting]() -> CloudDocuments & { return counting; };
        SyncEngine engine(device);
        c.device->use();
        await(engine.start());
        QVERIFY2(waitUntil([&] { return countRows(c.device->db(), "diary") == kEvents; }, 60000),
            qPrintable(QStringLiteral("%1 of %2 events").arg(countRows(c.device->db(), "diary")).arg(kEvents)));
        QVERIFY(waitUntil([&] { return engine.liveListenerScopes().contains("events_noperiod"); }));
        letListenersCatchUp(300);
        QVERIFY2(counting.eventsDelivered <= kEvents,
            qPrintable(QStringLiteral("%1 event documents delivered for %2 events").arg(counting.eventsDelivered).arg(kEvents)));
        engine.stop();
    }

    // After a school-year rollover, last year's period is archived: a new phone restores its
    // grades and homework with this year's, and a grade another device added offline to the
    // period archived meanwhile reaches the device that archived it at its next start.
    void aRestoreHoldsArchivedYears()
    {
        LocalDatabaseService &onA = a->use();
        onA.initializeDefaultSubjectsIfNeeded();
        const qint64 last = onA.insertScholasticPeriod(period("Last year", -400, -200));
        addGrade(*a, "last-year grade", -300);
        addHomework(*a, "last-year homework", -250);
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return holds(*b, "votes", "notes", "last-year grade"); }));

        // B adds a grade to last year while offline; A rolls the year over.
        setOffline(*b, true);
        addGrade(*b, "late grade", -210);
        a->use().archiveAllActivePeriods();
        a->use().insertScholasticPeriod(period("This year", -30, 200));
        addGrade(*a, "this-year grade", -2);
        QVERIFY(drain(*a));
        // A is closed while B comes back and sends its grade, still of last year's period.
        a->engine().stop();
        setOffline(*b, false);
        QVERIFY(reach(*b, [&] { return holds(*b, "votes", "notes", "this-year grade") && b->outboxSize() == 0; }));
        QCOMPARE(placeOf(*b, "votes", "notes", "late grade"), QString::number(last));

        // A's next start brings the grade added to the archived period.
        QVERIFY(a->startAndSettle());
        QVERIFY2(reach(*a, [&] { return holds(*a, "votes", "notes", "late grade"); }),
            qPrintable(placeOf(*a, "votes", "notes", "late grade")));

        // A new phone holds every year.
        Fresh c = freshDevice("c");
        QVERIFY(c.device->startAndSettle());
        const auto restored = [&] {
            for (const char *grade : {"last-year grade", "late grade", "this-year grade"}) {
                if (!holds(*c.device, "votes", "notes", QString::fromLatin1(grade)))
                    return false;
            }
            return holds(*c.device, "diary", "title", "last-year homework");
        };
        QVERIFY2(reach(*c.device, restored),
            qPrintable(placeOf(*c.device, "votes", "notes", "last-year grade") + ", "
                + placeOf(*c.device, "diary", "title", "last-year homework")));
        QCOMPARE(placeOf(*c.device, "votes", "notes", "last-year grade"), QString::number(last));
        c.device.reset();
    }
};

QTEST_GUILESS_MAIN(TestSyncPeriodRecords)
#include "tst_sync_period_records.moc"
