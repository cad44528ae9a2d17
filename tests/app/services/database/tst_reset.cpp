/*
 * Checks that a full reset empties the local tables and then runs both registered hooks, and that
 * a wipe which fails leaves the data alone and runs neither. init() opens a new test database and
 * installs hooks that log to m_calls; the tests fill tables, call resetAll() and compare row
 * counts and the log. Hooks are set on the class, not on an object, so cleanup() has to take them
 * away.
 */
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_reset.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QTest>

using namespace quillora::platform;
using quillora::test::countRows;

namespace {
const QStringList kTables = {"diary", "subjects", "timetables", "timetable_hours", "votes", "annotations",
    "scholastic_periods", "event_attachments", "sync_outbox"};

// One row in every table.
void fillEveryTable(const QSqlDatabase &db)
{
    sql::exec(db, "INSERT INTO diary (id, date, category) VALUES (900, 1, 'homework')");
    sql::exec(db, "INSERT INTO timetables (title) VALUES ('A')");
    // Relies on the timetable inserted just above having received id 1, so the timetables table
    // must not have been used before.
    sql::exec(db, "INSERT INTO timetable_hours (timetableId, day, hour) VALUES (1, 1, 1)");
    // No subject is inserted here, because a new database already holds 25 of them.
    sql::exec(db, "INSERT INTO votes (subjectId, category, vote, date) VALUES (1, 'orale', 8, 0)");
    sql::exec(db, "INSERT INTO annotations (title) VALUES ('n')");
    sql::exec(db, "INSERT INTO scholastic_periods (\"from\", \"to\") VALUES (1, 2)");
    sql::exec(db, "INSERT INTO event_attachments (eventRemoteId, fileName, relativePath, mimeType, sizeBytes) VALUES ('900','a','b','c',1)");
    LocalDatabaseService::instance().enqueueOutbox(db, "events", "upsert", "900", {{"id", 900}});
}
} // namespace

class TestReset : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    LocalDatabaseService &service = LocalDatabaseService::instance();
    QStringList m_calls;

private slots:
    void init()
    {
        m_db.emplace();
        m_calls.clear();
        LocalDatabaseReset::setHooks([this] { m_calls << "attachments"; }, [this] { m_calls << "notifications"; });
    }

    void cleanup()
    {
        // The lambdas capture this; empty hooks keep a later reset from calling into a finished
        // test.
        LocalDatabaseReset::setHooks({}, {});
        m_db.reset();
    }

    void emptiesEveryTableAndCallsBothHooks()
    {
        const QSqlDatabase db = service.database();
        fillEveryTable(db);
        sql::exec(db, "CREATE TABLE events (id INTEGER)");
        sql::exec(db, "INSERT INTO events VALUES (1)");

        LocalDatabaseReset::resetAll();

        for (const QString &table : kTables)
            QVERIFY2(countRows(db, table) == 0, qPrintable(table));
        QCOMPARE(m_calls, QStringList({"attachments", "notifications"}));
        // The legacy table stays, and with it the answer of the user-data test.
        QCOMPARE(countRows(db, "events"), 1);
        QVERIFY(service.hasExistingUserData());
        // Keys continue above the highest ever used; nothing is seeded again.
        sql::exec(db, "INSERT INTO timetables (title) VALUES ('B')");
        // 'A' took id 1 and was deleted; a restarted counter would hand out 1 again instead of 2.
        QCOMPARE(sql::scalar(db, "SELECT id FROM timetables")->toLongLong(), 2);
        QCOMPARE(countRows(db, "subjects"), 0);
    }

    void failingHooksAreSwallowed()
    {
        // Each hook logs before it throws, so the log proves that the second ran although the
        // first failed. The int is not a std::exception, so a handler for that type alone would
        // miss it.
        LocalDatabaseReset::setHooks([this] { m_calls << "attachments"; throw std::runtime_error("no folder"); },
            [this] { m_calls << "notifications"; throw 42; });
        fillEveryTable(service.database());
        LocalDatabaseReset::resetAll();
        QCOMPARE(m_calls, QStringList({"attachments", "notifications"}));
        QCOMPARE(countRows(service.database(), "diary"), 0);
    }

    // A wipe that fails part-way rolls back and runs no hook.
    void failedWipeChangesNothing()
    {
        const QSqlDatabase db = service.database();
        fillEveryTable(db);
        // SQLite fires this trigger for each deleted row, so the votes row from fillEveryTable()
        // is needed to make the wipe fail.
        sql::exec(db, "CREATE TRIGGER refuse BEFORE DELETE ON votes BEGIN SELECT RAISE(ABORT, 'locked'); END");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, LocalDatabaseReset::resetAll());
        QCOMPARE(countRows(db, "diary"), 1);
        QCOMPARE(countRows(db, "subjects"), 25);
        QVERIFY(m_calls.isEmpty());
        // Zero means the failure left no transaction open.
        QCOMPARE(Tx::depth(db), 0);
    }
};

QTEST_GUILESS_MAIN(TestReset)
#include "tst_reset.moc"
