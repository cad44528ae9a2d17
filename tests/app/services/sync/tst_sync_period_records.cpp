// The records of a school period reach every device and a restore, whatever happens to their
// period elsewhere. Events and grades are pulled by their period: a record left pointing to a
// period another device deleted would reach nobody, and one of an archived period (last school
// year's) would never reach a new phone.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "services/sync/sync_engine.h"

#include <QTest>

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

void addGrade(SimDevice &d, const QString &notes, int day)
{
    LocalDatabaseService &store = d.use();
    Vote v;
    v.subjectId = store.getSubjects().constFirst().value("id").toLongLong();
    v.category = QStringLiteral("scritto");
    v.vote = 7;
    v.date = daysFromNow(day);
    v.notes = notes;
    store.insertVote(v);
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

        const auto everywhere = [&] {
            for (SimDevice *d : {a.get(), b.get()}) {
                if (!holds(*d, "diary", "title", "B-offline") || !holds(*d, "votes", "notes", "B-grade"))
                    return false;
            }
            return true;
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
