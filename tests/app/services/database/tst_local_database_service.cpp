#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSqlDriver>
#include <QTest>

#include <sqlite3.h>

#include <thread>

using namespace quillora::platform;
using quillora::test::countRows;

namespace {
QStringList columnsOf(const QSqlDatabase &db, const QString &table)
{
    QStringList out;
    for (const QVariantMap &row : sql::select(db, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        out << row.value("name").toString();
    return out;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    return *static_cast<sqlite3 *const *>(db.driver()->handle().constData());
}

// The statements prepared on the connection, and how many of them are in the middle of a run.
struct OpenStatements {
    int prepared = 0;
    int busy = 0;
};
OpenStatements openStatements(const QSqlDatabase &db)
{
    OpenStatements open;
    for (sqlite3_stmt *s = sqlite3_next_stmt(handleOf(db), nullptr); s; s = sqlite3_next_stmt(handleOf(db), s)) {
        ++open.prepared;
        open.busy += sqlite3_stmt_busy(s) ? 1 : 0;
    }
    return open;
}

// A value with its type, so that a comparison also tells an integer from a text.
QString typed(const QVariant &v)
{
    return QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "invalid") + QLatin1Char(':') + v.toString();
}

} // namespace

class TestLocalDatabaseService : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    LocalDatabaseService &service = LocalDatabaseService::instance();

private slots:
    void init()
    {
        m_db.emplace();
    }

    void cleanup()
    {
        m_db.reset();
    }

    void freshFileHasTheVersion17Schema()
    {
        const QSqlDatabase db = service.database();
        QCOMPARE(sql::scalar(db, "PRAGMA user_version")->toInt(), 17);
        QCOMPARE(sql::scalar(db, "PRAGMA foreign_keys")->toInt(), 0);
        QCOMPARE(sql::scalar(db, "PRAGMA journal_mode")->toString(), QStringLiteral("wal"));
        QCOMPARE(sql::scalar(db, "PRAGMA temp_store")->toInt(), 2); // in memory
        QStringList tables;
        for (const QVariantMap &row : sql::select(db, "SELECT name FROM sqlite_master WHERE type='table' AND name != 'sqlite_sequence' ORDER BY rowid"))
            tables << row.value("name").toString();
        QCOMPARE(tables, QStringList({"subjects", "diary", "timetables", "timetable_hours", "votes", "annotations",
                                      "scholastic_periods", "event_attachments", "sync_outbox"}));
        QCOMPARE(columnsOf(db, "diary"),
            QStringList({"id", "date", "category", "subjectId", "periodId", "notes", "hasTutorAiDocuments",
                         "hasAttachments", "done", "scheduled", "important", "localNotification", "title", "reminder",
                         "reactions", "organizer", "remoteId", "updatedAt", "deletedAt", "linkedEventId",
                         "notificationTime", "duration", "links"}));
        QCOMPARE(columnsOf(db, "scholastic_periods"),
            QStringList({"id", "from", "to", "name", "archived", "grade_system", "remoteId", "updatedAt", "deletedAt"}));
        QCOMPARE(countRows(db, "sqlite_master WHERE type='index' AND name LIKE 'idx_%'"), 15);
        // A pulled document's row is found by its remote id through an index, not by reading the table.
        const QString plan = sql::select(db, "EXPLAIN QUERY PLAN SELECT id FROM diary WHERE remoteId = ? LIMIT 1", {"r1"})
                                 .value(0).value("detail").toString();
        QVERIFY2(plan.contains("USING INDEX idx_diary_remoteId") || plan.contains("USING COVERING INDEX idx_diary_remoteId"),
            qPrintable(plan));
        // Seeded subjects in the device language, ids 1-25, no outbox rows.
        QCOMPARE(countRows(db, "subjects"), 25);
        QCOMPARE(sql::scalar(db, "SELECT subject FROM subjects WHERE id = 1")->toString(), QStringLiteral("Math"));
        QCOMPARE(sql::scalar(db, "SELECT color FROM subjects WHERE id = 1")->toLongLong(), 0xFFE53935LL);
        QCOMPARE(countRows(db, "sync_outbox"), 0);
        QVERIFY(!service.hasExistingUserData());
    }

    // The data folder and its folders are the owner's alone, and so are the database files with
    // their journals, also a file an earlier version left readable by others.
    void foldersAndFilesAreTheOwnersOnly()
    {
        const auto othersMayUse = [](const QString &path) {
            return QFileInfo(path).permissions()
                & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther | QFileDevice::ExeOther);
        };
        const QString earlier = Paths::databasesDir() + "/school_p_1.db";
        {
            QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "earlier");
            old.setDatabaseName(earlier);
            QVERIFY(old.open());
            QVERIFY(old.exec("CREATE TABLE t (x)").isActive());
            old.close();
        }
        QSqlDatabase::removeDatabase("earlier");
        QVERIFY(QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther));
        QStringList checked;
        const auto check = [&](const QStringList &paths) {
            for (const QString &path : paths) {
                QVERIFY2(QFileInfo::exists(path), qPrintable(path));
                QVERIFY2(!othersMayUse(path), qPrintable(path));
                checked << path;
            }
        };
        sql::exec(service.database(), "INSERT INTO timetables (title) VALUES ('main')");
        check({Paths::dataDir(), Paths::databasesDir(), Paths::documentsDir(), Paths::temporaryDir(),
            Paths::databasesDir() + "/school.db", Paths::databasesDir() + "/school.db-wal",
            Paths::databasesDir() + "/school.db-shm"});
        service.setActiveDbFile("school_p_1.db");
        sql::exec(service.database(), "INSERT INTO timetables (title) VALUES ('main')");
        check({earlier, earlier + "-wal"});
        QCOMPARE(checked.size(), 9);
    }

    void seedingAgainChangesNothing()
    {
        const QSqlDatabase db = service.database();
        sql::exec(db, "UPDATE subjects SET subject = 'Algebra' WHERE id = 1");
        sql::exec(db, "DELETE FROM subjects WHERE id = 7");
        LocalDatabaseService::insertDefaultSubjects(db);
        QCOMPARE(countRows(db, "subjects"), 25);
        QCOMPARE(sql::scalar(db, "SELECT subject FROM subjects WHERE id = 1")->toString(), QStringLiteral("Algebra"));
        QCOMPARE(sql::scalar(db, "SELECT subject FROM subjects WHERE id = 7")->toString(), QStringLiteral("Art"));
    }

    void userDataIsDetectedInAnyCountedTable_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("period") << "INSERT INTO scholastic_periods (\"from\", \"to\") VALUES (1, 2)";
        QTest::newRow("timetable cell") << "INSERT INTO timetable_hours (timetableId, day, hour) VALUES (1, 1, 1)";
        QTest::newRow("legacy events") << "CREATE TABLE events (id INTEGER); INSERT INTO events VALUES (1)";
        QTest::newRow("grade") << "INSERT INTO votes (subjectId, category, vote, date) VALUES (1, 'orale', 8, 0)";
    }

    void userDataIsDetectedInAnyCountedTable()
    {
        QFETCH(QString, statement);
        const QSqlDatabase db = service.database();
        for (const QString &part : statement.split(';'))
            sql::exec(db, part.trimmed());
        QVERIFY(service.hasExistingUserData());
        sql::exec(db, "INSERT INTO event_attachments (eventRemoteId, fileName, relativePath, mimeType, sizeBytes) VALUES ('1','a','b','c',1)");
    }

    void timetableCellsAreUniquePerDayAndHour()
    {
        const QSqlDatabase db = service.database();
        sql::exec(db, "INSERT INTO timetable_hours (timetableId, day, hour) VALUES (1, 2, 3)");
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
            sql::exec(db, "INSERT INTO timetable_hours (timetableId, day, hour) VALUES (2, 2, 3)"));
    }

    void transactionsNestAndRollBack_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("statements prepared each time") << false;
        QTest::newRow("statements reused") << true;
    }

    void transactionsNestAndRollBack()
    {
        QFETCH(bool, cached);
        const QSqlDatabase db = service.database();
        std::optional<sql::StatementCache> statements;
        if (cached)
            statements.emplace(db);
        {
            Tx outer(db);
            sql::exec(db, "INSERT INTO timetables (title) VALUES ('kept')");
            {
                Tx inner(db);
                sql::exec(db, "INSERT INTO timetables (title) VALUES ('dropped')");
                service.enqueueOutbox(db, "timetables", "upsert", "x", {{"title", "dropped"}});
            } // no commit: only the inner work is undone
            {
                Tx inner(db);
                sql::exec(db, "INSERT INTO timetables (title) VALUES ('inner kept')");
                inner.commit();
            }
            QCOMPARE(Tx::depth(db), 1);
            outer.commit();
        }
        QCOMPARE(Tx::depth(db), 0);
        QCOMPARE(countRows(db, "timetables"), 2);
        QCOMPARE(countRows(db, "sync_outbox"), 0);

        // An exception inside the outer scope undoes a committed inner transaction as well.
        try {
            Tx outer(db);
            {
                Tx inner(db);
                sql::exec(db, "INSERT INTO timetables (title) VALUES ('lost')");
                inner.commit();
            }
            sql::exec(db, "INSERT INTO no_such_table VALUES (1)");
            outer.commit();
        } catch (const DatabaseError &) {
        }
        QCOMPARE(countRows(db, "timetables"), 2);
        QCOMPARE(Tx::depth(db), 0);
    }

    // Every row maps each column by its name whatever the column order; NULL is an invalid value,
    // and a name given twice holds its last column, as a map filled column by column would.
    void selectedRowsMapColumnsByName()
    {
        const QSqlDatabase db = service.database();
        const QList<QVariantMap> rows = sql::select(db,
            "SELECT 'z' AS zeta, NULL AS alpha, 2 AS mid, 'first' AS twice, 'last' AS twice "
            "UNION ALL SELECT 'y', 1, NULL, 'a', 'b'");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].keys(), (QStringList{"alpha", "mid", "twice", "zeta"}));
        QCOMPARE(rows[0].value("zeta").toString(), QStringLiteral("z"));
        QVERIFY(!rows[0].value("alpha").isValid());
        QCOMPARE(rows[0].value("mid").toInt(), 2);
        QCOMPARE(rows[0].value("twice").toString(), QStringLiteral("last"));
        QCOMPARE(rows[1].value("alpha").toInt(), 1);
        QVERIFY(!rows[1].value("mid").isValid());
        QCOMPARE(rows[1].value("twice").toString(), QStringLiteral("b"));
    }

    // Under a statement cache every helper gives what it gives without one: the same values of
    // the same types (whole numbers as 64-bit integers, NULL as an invalid value, empty text as
    // text), the same row id and count of changed rows, and bound values stored the same way.
    void cachedStatementsGiveWhatFreshOnesGive()
    {
        const QSqlDatabase db = service.database();
        sql::exec(db, "CREATE TABLE kinds (id INTEGER PRIMARY KEY, v)");
        const QVariantList values{qint64(9'007'199'254'740'993), 42, true, 2.5, QString("text"), QString(""), QString(),
            QByteArray("\x01\x00\x02", 3), QVariant(), QDateTime(QDate(2024, 3, 5), QTime(8, 30), Qt::UTC)};
        const auto run = [&](bool cached) {
            std::optional<sql::StatementCache> statements;
            if (cached)
                statements.emplace(db);
            sql::exec(db, "DELETE FROM kinds");
            QStringList out;
            for (const QVariant &v : values)
                out << QString::number(sql::insert(db, "kinds", {{"v", v}}));
            for (const QVariantMap &row : sql::select(db, "SELECT id, v, typeof(v) AS t FROM kinds ORDER BY id"))
                out << typed(row.value("v")) + " " + row.value("t").toString();
            out << typed(*sql::scalar(db, "SELECT v FROM kinds WHERE v IS NULL LIMIT 1"));
            out << (sql::scalar(db, "SELECT v FROM kinds WHERE id < 0") ? "row" : "no row");
            out << QString::number(sql::update(db, "kinds", {{"v", 1}}, "id > ?", {3}));
            out << QString::number(sql::remove(db, "kinds", "v = ?", {1}));
            return out;
        };
        const QStringList fresh = run(false);
        QCOMPARE(run(true), fresh);
        QVERIFY(fresh.contains("qlonglong:9007199254740993 integer"));
        QVERIFY(fresh.contains("QString: text"));
    }

    // A statement run many times under a cache is prepared once; it is idle whenever a helper has
    // returned (a query stopped after its first row included), and nothing of the cache stays once
    // its scope ends.
    void aCacheReusesEachStatementAndLeavesNothingOpen()
    {
        const QSqlDatabase db = service.database();
        sql::exec(db, "CREATE TABLE numbers (n INTEGER)");
        const int before = openStatements(db).prepared;
        {
            sql::StatementCache statements(db);
            for (int i = 0; i < 50; ++i) {
                sql::insert(db, "numbers", {{"n", i}});
                QCOMPARE(sql::scalar(db, "SELECT n FROM numbers ORDER BY n")->toInt(), 0);
            }
            const OpenStatements open = openStatements(db);
            QCOMPARE(open.prepared, before + 2);
            QCOMPARE(open.busy, 0);
            // Scopes nest: the inner one uses the outer cache and leaves it in place.
            {
                sql::StatementCache inner(db);
                QCOMPARE(sql::scalar(db, "SELECT COUNT(*) FROM numbers")->toInt(), 50);
            }
            QCOMPARE(openStatements(db).prepared, before + 3);
        }
        QCOMPARE(openStatements(db).prepared, before);
    }

    // A failing run under a cache raises as without one and leaves the statement usable.
    void aCachedStatementFailsAndRunsAgain()
    {
        const QSqlDatabase db = service.database();
        sql::exec(db, "CREATE TABLE unique_names (name TEXT UNIQUE)");
        sql::StatementCache statements(db);
        sql::insert(db, "unique_names", {{"name", "a"}});
        QVERIFY_THROWS_EXCEPTION(DatabaseError, sql::insert(db, "unique_names", {{"name", "a"}}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, sql::execute(db, "INSERT INTO unique_names VALUES (?)", {"x", "y"}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, sql::execute(db, "SELECT 1; SELECT 2"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, sql::execute(db, "SELECT FROM"));
        sql::insert(db, "unique_names", {{"name", "b"}});
        QCOMPARE(sql::scalar(db, "SELECT COUNT(*) FROM unique_names")->toInt(), 2);
    }

    // A reader on another thread reads the events of the file through a read-only connection of
    // its own: it sees what was committed, and a missing file is an error, not a new database.
    void eventsAreReadFromTheFileOnAnotherThread()
    {
        const QSqlDatabase db = service.database();
        const QDateTime day(QDate(2024, 3, 5), QTime(9, 0));
        sql::exec(db, "INSERT INTO diary (id, date, category, title) VALUES (1, ?, 'test', 'Maths')", {day.toMSecsSinceEpoch()});
        sql::exec(db, "INSERT INTO diary (id, date, category, title) VALUES (2, ?, 'test', 'Later')",
            {day.addDays(30).toMSecsSinceEpoch()});
        const QString missing = QFileInfo(service.activeDbPath()).dir().filePath("gone.db");
        QList<EventDiary> events;
        bool missingFailed = false;
        std::thread reader([&] {
            events = LocalDatabaseService::readEventsByDateRange(service.activeDbPath(), day.addDays(-1), day.addDays(1));
            try {
                LocalDatabaseService::readEventsByDateRange(missing, day, day);
            } catch (const DatabaseError &) {
                missingFailed = true;
            }
        });
        reader.join();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().title, std::optional<QString>("Maths"));
        QVERIFY(missingFailed);
        QVERIFY(!QFile::exists(missing));
    }

    void outboxRowsAreCompactJson()
    {
        const QSqlDatabase db = service.database();
        service.enqueueOutbox(db, "votes", "delete", "42", {{"id", 42}, {"remoteId", "42"}});
        const QVariantMap row = sql::select(db, "SELECT * FROM sync_outbox").constFirst();
        QCOMPARE(row.value("entityType").toString(), QStringLiteral("votes"));
        QCOMPARE(row.value("action").toString(), QStringLiteral("delete"));
        QCOMPARE(row.value("payload").toString(), QStringLiteral("{\"id\":42,\"remoteId\":\"42\"}"));
        QCOMPARE(row.value("retryCount").toInt(), 0);
        QVERIFY(row.value("lastError").isNull());
    }

    void newIdsAreUniqueAndIncreasing()
    {
        const QSqlDatabase db = service.database();
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime::fromMSecsSinceEpoch(1'000'000)));
        const qint64 a = service.newLocalId(db, "diary");
        const qint64 b = service.newLocalId(db, "diary");
        QVERIFY(a >= 1'000'000);
        QCOMPARE(b, a + 1);
        // The clock going back never reuses a stored id.
        sql::exec(db, "INSERT INTO diary (id, date, category) VALUES (5000000, 0, 'homework')");
        QCOMPARE(service.newLocalId(db, "diary"), 5'000'001);
        // A row whose id no record may hold (written by a broken or hostile copy) is passed over:
        // the next id after it would not fit.
        sql::exec(db, "INSERT INTO diary (id, date, category) VALUES (9223372036854775807, 0, 'homework')");
        QCOMPARE(service.newLocalId(db, "diary"), 5'000'002);
    }

    void idsGivenOutForAnEarlierDataFolderDoNotCarryOver()
    {
        // A case whose clock stands later than the next case's gives out an id...
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime::fromMSecsSinceEpoch(2'000'000'000'000)));
        QCOMPARE(service.newLocalId(service.database(), "diary"), 2'000'000'000'000);
        // ...and the next case, on a fresh folder, draws its ids from its own clock, as it would
        // run alone.
        m_db.emplace(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000));
        QCOMPARE(service.newLocalId(service.database(), "diary"), 1'800'000'000'000);
        QCOMPARE(service.newLocalId(service.database(), "votes"), 1'800'000'000'001);
    }

    void switchingFilesClosesTheOldOne()
    {
        sql::exec(service.database(), "INSERT INTO timetables (title) VALUES ('root')");
        const QString rootPath = service.activeDbPath();
        service.setActiveDbFile("school_p_1712000000000.db");
        QVERIFY(service.activeDbPath().endsWith("/databases/school_p_1712000000000.db"));
        const QSqlDatabase other = service.database();
        QCOMPARE(countRows(other, "timetables"), 0);
        QCOMPARE(countRows(other, "subjects"), 25);
        // The same name keeps the connection.
        const QString connection = other.connectionName();
        service.setActiveDbFile("school_p_1712000000000.db");
        QCOMPARE(service.database().connectionName(), connection);
        // Back to the root file: the profile file can be deleted.
        service.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        QCOMPARE(countRows(service.database(), "timetables"), 1);
        QVERIFY(QFile::remove(Paths::databasesDir() + "/school_p_1712000000000.db"));
        QCOMPARE(service.activeDbPath(), rootPath);
    }

    void unsafeFileNamesAreRefused()
    {
        service.setActiveDbFile("../outside.db");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.database());
        QVERIFY(!QFile::exists(Paths::dataDir() + "/outside.db"));
    }

    void legacyFileIsCopiedOnceAndNeverOverwrites()
    {
        // A legacy documents/school.db at version 16 with one grade.
        {
            service.setActiveDbFile("school_seed.db");
            const QSqlDatabase db = service.database();
            sql::exec(db, "INSERT INTO votes (subjectId, category, vote, date) VALUES (1, 'orale', 8, 0)");
            service.close();
            QVERIFY(QFile::copy(Paths::databasesDir() + "/school_seed.db", Paths::documentsDir() + "/school.db"));
        }
        service.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        QCOMPARE(countRows(service.database(), "votes"), 1);
        QVERIFY(QFile::exists(Paths::documentsDir() + "/school.db"));

        // Now the databases copy exists: emptying it and reopening does not copy again.
        sql::exec(service.database(), "DELETE FROM votes");
        service.close();
        QCOMPARE(countRows(service.database(), "votes"), 0);

        // A profile file never looks at the documents folder.
        service.setActiveDbFile("school_p_1.db");
        QCOMPARE(countRows(service.database(), "votes"), 0);
    }

    void tryParseInt_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("absent") << QVariant() << QVariant();
        QTest::newRow("int") << QVariant(7) << QVariant(qint64(7));
        QTest::newRow("text") << QVariant(" -12 ") << QVariant(qint64(-12));
        QTest::newRow("hex") << QVariant("0x1F") << QVariant(qint64(31));
        QTest::newRow("fraction text") << QVariant("2.5") << QVariant();
        QTest::newRow("double") << QVariant(2.0) << QVariant();
        QTest::newRow("flag") << QVariant(true) << QVariant();
        QTest::newRow("words") << QVariant("seven") << QVariant();
    }

    void tryParseInt()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const auto parsed = LocalDatabaseService::tryParseInt(value);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(*parsed, expected.toLongLong());
    }
};

QTEST_GUILESS_MAIN(TestLocalDatabaseService)
#include "tst_local_database_service.moc"
