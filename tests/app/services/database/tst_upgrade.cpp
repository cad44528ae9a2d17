/*
 * Checks what the database service does when it opens school databases of earlier, current, newer
 * and damaged kinds. Fixtures are written over a raw SQLite connection, either from a list of
 * columns tagged with version numbers or by damaging an existing file. That connection must be
 * closed before the service is asked for its database, since that request triggers the upgrade,
 * repair, replacement or refusal. Results are read back with SQL, as table shapes, as raw bytes
 * and as queued notices. Service and notice queue are singletons, so tests that count notices
 * drain the queue first, and tests that set a hook clear it.
 */
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/database_notices.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace quillora::platform;

namespace {

// Files of every earlier version, built in code. Each table lists its columns with the version
// that added them (the upgrade's step thresholds: a step with threshold T brought files below T
// up, so files of version T and later have its columns).
struct LegacyColumn {
    // The text goes into CREATE TABLE unchanged, and hasColumnAt matches columns by how it begins,
    // so the column name has to stay first.
    const char *definition;
    // Compared with the file's version on its own, apart from the table's number. A column with 1
    // in a table that starts at 14 is simply there from the table's first version.
    int since;
};

struct LegacyTable {
    const char *name;
    int since; // first version that had the table; 0: never created by a version (legacy only)
    QList<LegacyColumn> columns;
    // Table-level clauses appended after the columns; nullptr when the key is declared inline on a
    // column, as in sync_outbox.
    const char *constraints;
};

// The values are separate bits tested with &, so they can be combined. A new variant needs the
// next free power of two, 8.
enum Variant {
    Plain = 0,
    NoCellTimes = 1,   // timetable cells without classroom/start_time/end_time
    NoVoteWeight = 2,  // grades without a weight column
    NoDiary = 4,       // no diary table although the version had one
};

const QList<LegacyTable> &legacyTables()
{
    // Built once on the first call and then shared, which is why callers get a const reference.
    // Adding a column here changes the fixture of each version from its number on. A column that
    // the upgrade is expected to add must therefore carry the version that introduced it, or the
    // fixture would already hold it and the step would go untested.
    static const QList<LegacyTable> tables = {
        {"subjects", 1,
            {{"id INTEGER NOT NULL UNIQUE", 1}, {"subject TEXT NOT NULL", 1}, {"color INTEGER NOT NULL", 1},
             {"weight INTEGER DEFAULT 1", 1}, {"iconName TEXT", 4}, {"createdAt INTEGER", 4}, {"updatedAt INTEGER", 4},
             {"remoteId TEXT", 6}, {"deletedAt INTEGER", 6}},
            "PRIMARY KEY(id AUTOINCREMENT)"},
        {"diary", 2,
            {{"id INTEGER NOT NULL UNIQUE", 1}, {"date INTEGER NOT NULL", 1}, {"category TEXT NOT NULL", 1},
             {"subjectId INTEGER", 1}, {"periodId INTEGER", 6}, {"notes TEXT", 1},
             {"hasTutorAiDocuments INTEGER NOT NULL DEFAULT 0", 11}, {"hasAttachments INTEGER NOT NULL DEFAULT 0", 14},
             {"done INTEGER NOT NULL DEFAULT 0", 1}, {"scheduled INTEGER NOT NULL DEFAULT 0", 1},
             {"important INTEGER NOT NULL DEFAULT 0", 1}, {"localNotification INTEGER", 1}, {"title TEXT", 1},
             {"reminder TEXT", 1}, {"reactions TEXT", 1}, {"organizer INTEGER", 1}, {"remoteId TEXT", 6},
             {"updatedAt INTEGER", 6}, {"deletedAt INTEGER", 6}, {"linkedEventId TEXT", 12},
             {"notificationTime TEXT", 12}, {"duration INTEGER", 13}, {"links TEXT", 15}},
            "FOREIGN KEY(subjectId) REFERENCES subjects(id) ON DELETE CASCADE, PRIMARY KEY(id AUTOINCREMENT)"},
        {"timetables", 1,
            {{"id INTEGER NOT NULL UNIQUE", 1}, {"title TEXT", 1}, {"active INTEGER NOT NULL DEFAULT 0", 1},
             {"remoteId TEXT", 6}, {"updatedAt INTEGER", 6}, {"deletedAt INTEGER", 6}},
            "PRIMARY KEY(id AUTOINCREMENT)"},
        {"timetable_hours", 1,
            {{"timetableId INTEGER NOT NULL", 1}, {"day INTEGER NOT NULL", 1}, {"hour INTEGER NOT NULL", 1},
             {"teacher TEXT", 1}, {"subjectId INTEGER", 1}, {"practice INTEGER NOT NULL DEFAULT 0", 1},
             {"classroom TEXT", 2}, {"start_time TEXT", 2}, {"end_time TEXT", 2}, {"remoteId TEXT", 8},
             {"updatedAt INTEGER", 8}, {"deletedAt INTEGER", 8}},
            "PRIMARY KEY(day, hour)"},
        {"votes", 1,
            {{"id INTEGER NOT NULL UNIQUE", 1}, {"subjectId INTEGER NOT NULL", 1}, {"category TEXT NOT NULL", 1},
             {"vote REAL NOT NULL", 1}, {"date INTEGER NOT NULL", 1}, {"periodId INTEGER", 6}, {"notes TEXT", 1},
             {"weight INTEGER", 1}, {"countsInAverage INTEGER NOT NULL DEFAULT 1", 10}, {"remoteId TEXT", 6},
             {"updatedAt INTEGER", 6}, {"deletedAt INTEGER", 6}},
            "PRIMARY KEY(id AUTOINCREMENT)"},
        {"annotations", 1,
            {{"id INTEGER NOT NULL UNIQUE", 1}, {"title TEXT", 1}, {"subjectId INTEGER", 1}, {"text TEXT", 1},
             {"share INTEGER NOT NULL DEFAULT 0", 1}},
            "PRIMARY KEY(id AUTOINCREMENT)"},
        {"scholastic_periods", 2,
            {{"id INTEGER NOT NULL UNIQUE", 1}, {"\"from\" INTEGER NOT NULL", 1}, {"\"to\" INTEGER NOT NULL", 1},
             {"name TEXT", 3}, {"archived INTEGER DEFAULT 0", 3}, {"grade_system TEXT", 5}, {"remoteId TEXT", 6},
             {"updatedAt INTEGER", 6}, {"deletedAt INTEGER", 6}},
            "PRIMARY KEY(id AUTOINCREMENT)"},
        {"event_attachments", 14,
            {{"id INTEGER NOT NULL UNIQUE", 1}, {"eventRemoteId TEXT NOT NULL", 1}, {"fileName TEXT NOT NULL", 1},
             {"relativePath TEXT NOT NULL", 1}, {"mimeType TEXT NOT NULL", 1}, {"sizeBytes INTEGER NOT NULL", 1},
             {"storagePath TEXT", 1}, {"remoteId TEXT", 1}, {"createdAt INTEGER", 1}, {"updatedAt INTEGER", 1},
             {"deletedAt INTEGER", 1}},
            "PRIMARY KEY(id AUTOINCREMENT)"},
        {"sync_outbox", 7,
            {{"id INTEGER PRIMARY KEY AUTOINCREMENT", 1}, {"entityType TEXT NOT NULL", 1}, {"action TEXT NOT NULL", 1},
             {"remoteId TEXT NOT NULL", 1}, {"payload TEXT NOT NULL", 1}, {"createdAt INTEGER NOT NULL", 1},
             {"retryCount INTEGER NOT NULL DEFAULT 0", 1}, {"lastError TEXT", 1}},
            nullptr},
        // The diary's predecessor: untyped columns, so old files may hold any kind of value.
        {"events", 1,
            {{"id INTEGER PRIMARY KEY AUTOINCREMENT", 1}, {"date", 1}, {"category", 1}, {"subjectId", 1}, {"notes", 1},
             {"done", 1}, {"scheduled", 1}, {"important", 1}, {"localNotification", 1}, {"title", 1},
             {"reminder", 1}, {"reactions", 1}, {"organizer", 1}},
            nullptr},
    };
    return tables;
}

// A raw connection to a file, outside the service.
class RawFile {
public:
    // Each object takes the next serial for its connection name ("raw_1", "raw_2"), because Qt
    // registers connections by name and adding a name twice replaces the earlier connection.
    explicit RawFile(const QString &path) : m_name(QStringLiteral("raw_%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(path);
        // SQLite creates a file that does not exist yet, so a failure here usually means that the
        // folder is absent. qFatal ends the whole test program instead of letting a test go on
        // without its fixture.
        if (!db.open())
            qFatal("cannot open fixture");
    }
    ~RawFile()
    {
        {
            // The inner block makes this handle go away before removeDatabase, which warns and
            // leaves queries unusable while a QSqlDatabase copy is still alive. For the same
            // reason no handle from db() may outlive the RawFile. The false argument asks for the
            // connection without opening it.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    void exec(const QString &statement, const QVariantList &args = {}) const { sql::exec(db(), statement, args); }

private:
    QString m_name;
    // Counts up for the life of the program and is not synchronised, so RawFile objects have to be
    // created on one thread.
    static inline int s_serial = 0;
};

// Decides whether a column belongs in a fixture: first by version, then by variant. At version 5,
// votes gets id, subjectId, category, vote, date, notes and weight, but not periodId (6) or
// countsInAverage (10). With NoVoteWeight it loses weight as well.
bool hasColumnAt(const LegacyTable &table, const LegacyColumn &column, int version, int variants)
{
    if (column.since > version)
        return false;
    const QString def = QString::fromLatin1(column.definition);
    // The variant has no effect above version 8, where the three cell columns are kept even if the
    // bit is set. At version 1 they are already absent, as they start at 2.
    if ((variants & NoCellTimes) && QLatin1String(table.name) == QLatin1String("timetable_hours") && version <= 8
        && (def.startsWith("classroom") || def.startsWith("start_time") || def.startsWith("end_time")))
        return false;
    // The table name has to be checked too, because subjects also has a column that begins with
    // "weight" and must keep it.
    if ((variants & NoVoteWeight) && QLatin1String(table.name) == QLatin1String("votes") && def.startsWith("weight"))
        return false;
    return true;
}

// Creates the tables of a version with its variants, and stores the version.
void createLegacySchema(const RawFile &file, int version, int variants)
{
    // The tables are created in list order, with no indexes. An index found after an upgrade
    // therefore comes from the upgrade and not from the fixture.
    for (const LegacyTable &table : legacyTables()) {
        if (table.since > version)
            continue;
        if ((variants & NoDiary) && QLatin1String(table.name) == QLatin1String("diary"))
            continue;
        // From version 6 on a fixture has no events table, so copying its rows into the diary can
        // be tested with versions up to 5 only.
        if (QLatin1String(table.name) == QLatin1String("events") && version >= 6)
            continue;
        QStringList parts;
        for (const LegacyColumn &column : table.columns) {
            if (hasColumnAt(table, column, version, variants))
                parts << QString::fromLatin1(column.definition);
        }
        // SQLite wants table constraints after the last column definition, so this follows the
        // loop.
        if (table.constraints)
            parts << QString::fromLatin1(table.constraints);
        file.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table.name), parts.join(", ")));
    }
    file.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Column name -> (type, not null, default, key) of every table.
using TableShape = QMap<QString, QString>;
// Two files compare equal when their tables have the same columns with the same properties.
// Columns are kept in a map by name, so their order does not count; ALTER TABLE puts added columns
// last, while a new file may have them elsewhere. For example, "vote REAL NOT NULL" gives vote ->
// "REAL|1||0". Foreign keys, UNIQUE and AUTOINCREMENT are not part of the shape.
QMap<QString, TableShape> shapeOf(const QSqlDatabase &db)
{
    QMap<QString, TableShape> shape;
    // sqlite_sequence is SQLite's own table for AUTOINCREMENT. events is left out because an
    // upgraded old file keeps it, and it would otherwise make that file differ from a new one.
    for (const QVariantMap &t : sql::select(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT IN ('sqlite_sequence', 'events')")) {
        const QString table = t.value("name").toString();
        for (const QVariantMap &c : sql::select(db, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            shape[table].insert(c.value("name").toString(),
                QStringLiteral("%1|%2|%3|%4").arg(c.value("type").toString(), c.value("notnull").toString(),
                    c.value("dflt_value").toString(), c.value("pk").toString()));
    }
    return shape;
}

QStringList indexesOf(const QSqlDatabase &db)
{
    QStringList names;
    // The prefix leaves out the sqlite_autoindex entries that SQLite makes itself for UNIQUE and
    // key constraints.
    for (const QVariantMap &row : sql::select(db, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%'"))
        names << row.value("name").toString();
    return names;
}

qint64 ms(const QDateTime &dt)
{
    return dt.toMSecsSinceEpoch();
}

// Midnight in the machine's time zone, not in UTC. Expected values and fixture dates both go
// through here, so the tests do not depend on the zone they run in.
qint64 localMs(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0)).toMSecsSinceEpoch();
}

// The moment given to TestDatabase, and the value expected wherever the upgrade writes the current
// time. Its date is also expected in the names of damaged files ("20240310"), and it lies outside
// the period used in legacyEventsAreCopied, so changing it affects several tests.
const QDateTime kNow(QDate(2024, 3, 10), QTime(12, 0));

} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    // One instance for all the tests, taken when the test object is built and so before the first
    // init. Whatever a test sets on it, such as a hook or the active file, stays until it is set
    // back.
    LocalDatabaseService &service = LocalDatabaseService::instance();

    // Fixtures planted here are found by service.database() without further setup, which relies on
    // this being the service's default file.
    QString schoolDb() const { return Paths::databasesDir() + "/school.db"; }

    // Lets the service create a new file and takes its shape as the reference, so the tests need
    // no second copy of the current schema. It then makes the default file active again; without
    // that, the following service.database() would return fresh.db and the fixture would never be
    // opened.
    QMap<QString, TableShape> freshShape()
    {
        service.setActiveDbFile("fresh.db");
        const auto shape = shapeOf(service.database());
        service.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        return shape;
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so every row
    // starts with its own TestDatabase, with a fixed time and an Italian locale.
    void init()
    {
        m_db.emplace(kNow, "it_IT");
        // SQLite creates files but not folders, so a RawFile could not open its path without this.
        QDir().mkpath(Paths::databasesDir());
    }

    void cleanup()
    {
        m_db.reset();
    }

    void everyVersionReachesTheFreshSchema_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("variants");
        // The cast matters: Qt Test checks the type of each value against the column's declared
        // type, and the unscoped enum is not an int.
        for (int v = 1; v <= 16; ++v)
            QTest::addRow("v%d", v) << v << int(Plain);
        // Versions 2 to 8 would normally have these columns, so here the upgrade has to notice
        // that they are absent from the file itself, since the version number says otherwise. The
        // two groups below do the same for the weight column and the diary table.
        for (int v : {2, 5, 8})
            QTest::addRow("v%d cells without times", v) << v << int(NoCellTimes);
        for (int v : {1, 6, 15})
            QTest::addRow("v%d grades without weight", v) << v << int(NoVoteWeight);
        for (int v : {3, 10, 15})
            QTest::addRow("v%d without diary", v) << v << int(NoDiary);
    }

    // Runs once for each of the 25 rows. The inserted rows name just the columns that each version
    // and variant has, which is why votes is filled without a weight; a newer column in these
    // statements would break the oldest fixtures.
    void everyVersionReachesTheFreshSchema()
    {
        QFETCH(int, version);
        QFETCH(int, variants);
        // Taken before school.db is written, while the service is working with another file.
        const auto expected = freshShape();
        {
            RawFile file(schoolDb());
            createLegacySchema(file, version, variants);
            file.exec("INSERT INTO subjects (id, subject, color) VALUES (30, 'Robotica', 4278190335)");
            file.exec("INSERT INTO timetables (id, title) VALUES (1, 'Orario')");
            file.exec("INSERT INTO timetable_hours (timetableId, day, hour, subjectId) VALUES (1, 1, 2, 30)");
            file.exec("INSERT INTO votes (id, subjectId, category, vote, date) VALUES (5, 30, 'orale', 7.5, ?)",
                {localMs(2024, 1, 15)});
        }
        // The upgrade happens inside this call. The block above has ended by then, so the raw
        // connection no longer holds the file.
        const QSqlDatabase db = service.database();
        QCOMPARE(sql::scalar(db, "PRAGMA user_version")->toInt(), LocalDatabaseService::kSchemaVersion);
        const auto actual = shapeOf(db);
        // Table names are compared first, so a table too many or too few fails here, and the loop
        // can then compare the tables one by one.
        QCOMPARE(actual.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(actual.value(it.key()), it.value());
        const QStringList indexes = indexesOf(db);
        for (const char *index : {"idx_diary_date", "idx_diary_subjectId", "idx_attachments_eventRemoteId", "idx_timetable_hours_timetableId",
                 "idx_diary_remoteId", "idx_votes_remoteId", "idx_outbox_record"})
            QVERIFY2(indexes.contains(index), index);

        // The data is where it was, and the file is usable by the writes of this version.
        QCOMPARE(sql::scalar(db, "SELECT subject FROM subjects WHERE id = 30")->toString(), QStringLiteral("Robotica"));
        QCOMPARE(sql::scalar(db, "SELECT subjectId FROM timetable_hours WHERE day = 1 AND hour = 2")->toInt(), 30);
        QCOMPARE(sql::scalar(db, "SELECT countsInAverage FROM votes WHERE id = 5")->toInt(), 1);
        // Cells have no id column, so the expected remoteId is made of timetableId, day and hour:
        // the cell (1, 1, 2) becomes "1_1_2". From version 8 on the column is already in the
        // fixture, where the insert left it NULL.
        if (version < 8)
            QCOMPARE(sql::scalar(db, "SELECT remoteId FROM timetable_hours")->toString(), QStringLiteral("1_1_2"));
        // From version 6 on votes already has remoteId and updatedAt, so the stamps are expected
        // for files below 6 only. The remoteId is the row's id as text, and updatedAt is the fixed
        // time.
        if (version < 6) {
            QCOMPARE(sql::scalar(db, "SELECT remoteId FROM votes WHERE id = 5")->toString(), QStringLiteral("5"));
            QCOMPARE(sql::scalar(db, "SELECT updatedAt FROM votes WHERE id = 5")->toLongLong(), ms(kNow));
        }
        // The inserts give no id, so they also need the upgraded tables to have kept a key that
        // SQLite fills in. They name columns added by later versions: links, duration and
        // hasAttachments.
        sql::exec(db, "INSERT INTO diary (date, category, links, duration, hasAttachments) VALUES (1, 'homework', '[]', 30, 0)");
        sql::exec(db, "INSERT INTO votes (subjectId, category, vote, date, weight) VALUES (30, 'orale', 8, 1, 10)");
        sql::exec(db, "INSERT INTO event_attachments (eventRemoteId, fileName, relativePath, mimeType, sizeBytes) VALUES ('1','a','b','c',1)");
        service.enqueueOutbox(db, "events", "upsert", "1", {});
        QVERIFY(service.hasExistingUserData());
    }

    // Steps with thresholds 13 and 11 come before the one with threshold 5; a file at version 12
    // gets duration and the later steps, not the threshold-11 ones.
    void onlyTheStepsAboveTheVersionRun()
    {
        {
            RawFile file(schoolDb());
            createLegacySchema(file, 12, Plain);
            file.exec("INSERT INTO votes (id, subjectId, category, vote, date, weight) VALUES (1, 1, 'S', 8, 1, 1)");
        }
        const QSqlDatabase db = service.database();
        // A version 12 diary has neither column: duration comes with 13 and links with 15. Finding
        // both shows that the later steps ran.
        QVERIFY(LocalDatabaseService::hasColumn(db, "diary", "duration"));
        QVERIFY(LocalDatabaseService::hasColumn(db, "diary", "links"));
        // The category rewrite belongs to threshold 6 and does not run; the weight rescale does.
        QCOMPARE(sql::scalar(db, "SELECT category FROM votes")->toString(), QStringLiteral("S"));
        QCOMPARE(sql::scalar(db, "SELECT weight FROM votes")->toInt(), 10);
        // The fixture has no indexes, so this one would be here only if the upgrade had made it.
        QVERIFY(!indexesOf(db).contains("idx_votes_updatedAt"));
    }

    void gradeCategoriesAndWeights_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QVariant>("category");
        QTest::addColumn<QVariant>("weight");
        QTest::addColumn<QString>("expectedCategory");
        QTest::addColumn<QVariant>("expectedWeight");
        // Together the rows fix the rule for weights: 1, 0 and -3 all become 10, 2 and 15 stay,
        // and NULL stays NULL. Categories are matched after trimming and without regard to case,
        // and just S, P and O are rewritten. The version 15 rows show that this rewrite is tied to
        // older files, while the weight rule still applies.
        QTest::newRow("S with a blank") << 5 << QVariant("S ") << QVariant(1) << "scritto" << QVariant(10);
        QTest::newRow("lower-case p") << 5 << QVariant("p") << QVariant(0) << "pratico" << QVariant(10);
        QTest::newRow("O") << 5 << QVariant("O") << QVariant(-3) << "orale" << QVariant(10);
        QTest::newRow("name kept") << 5 << QVariant("scritto") << QVariant(2) << "scritto" << QVariant(2);
        QTest::newRow("other kept") << 5 << QVariant("X") << QVariant() << "X" << QVariant();
        QTest::newRow("v15 only weights") << 15 << QVariant("S") << QVariant(1) << "S" << QVariant(10);
        QTest::newRow("v15 tenths kept") << 15 << QVariant("orale") << QVariant(15) << "orale" << QVariant(15);
    }

    void gradeCategoriesAndWeights()
    {
        QFETCH(int, version);
        QFETCH(QVariant, category);
        QFETCH(QVariant, weight);
        QFETCH(QString, expectedCategory);
        QFETCH(QVariant, expectedWeight);
        {
            RawFile file(schoolDb());
            createLegacySchema(file, version, Plain);
            file.exec("INSERT INTO votes (id, subjectId, category, vote, date, weight) VALUES (1, 1, ?, 8, 1, ?)",
                {category, weight});
        }
        // A NULL weight has to come back from sql::select as an invalid QVariant, because the
        // checks below tell NULL from a number with isValid.
        const QVariantMap row = sql::select(service.database(), "SELECT category, weight FROM votes").first();
        QCOMPARE(row.value("category").toString(), expectedCategory);
        QCOMPARE(row.value("weight").isValid(), expectedWeight.isValid());
        if (expectedWeight.isValid())
            QCOMPARE(row.value("weight").toInt(), expectedWeight.toInt());
    }

    // Rows of the legacy events table come into an empty diary with their values coerced, the
    // sync stamps and the covering period.
    void legacyEventsAreCopied()
    {
        // One hour past local midnight, so the check can tell a value kept to the millisecond from
        // one cut down to its day.
        const qint64 thirteenDigits = localMs(2023, 11, 20) + 3'600'000;
        {
            RawFile file(schoolDb());
            // Version 5 is the last one whose fixture has an events table. It has a diary as well,
            // still empty, which is the condition for the copy.
            createLegacySchema(file, 5, Plain);
            file.exec("INSERT INTO scholastic_periods (id, \"from\", \"to\", name, archived) VALUES (100, ?, ?, 'Trimestre', 0)",
                {localMs(2023, 9, 1), localMs(2023, 12, 31)});
            const QString insert = "INSERT INTO events (date, category, subjectId, notes, done, scheduled, important, "
                                   "localNotification, title, reactions, organizer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
            // The events columns have no type, so SQLite stores each value as it was bound: 2
            // stays an integer, 2.5 a real and "TRUE" a text. The C++ type of each argument is
            // therefore part of the test, and writing "2" for 2 would test another case.
            file.exec(insert, {"2023-10-15", "homework", "0x1F", "pag. 12", "TRUE", 2, true, "2023-10-14T18:30:00", "iso date", QVariant(), 3});
            file.exec(insert, {QString::number(thirteenDigits), QVariant(), "abc", QVariant(), " 1 ", 0, "yes", 2.5, "ms text", "👍", "x"});
            file.exec(insert, {"not a date", "test", 4, "n", 1, "2.0", QVariant(), "", "unreadable", QVariant(), QVariant()});
            file.exec(insert, {"20231016", "test", QVariant(), QVariant(), false, "true", 0, QVariant(), "basic date", QVariant(), QVariant()});
            file.exec(insert, {2.5, "test", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 1700000000000LL, "fraction", QVariant(), QVariant()});
        }
        const QSqlDatabase db = service.database();
        // Keyed by title so that the checks do not depend on the order of the copied rows. Titles
        // must stay distinct, since a repeated one would overwrite an entry and make the count
        // below fail.
        QHash<QString, QVariantMap> byTitle;
        for (const QVariantMap &row : sql::select(db, "SELECT * FROM diary"))
            byTitle.insert(row.value("title").toString(), row);
        QCOMPARE(byTitle.size(), 5);

        const QVariantMap iso = byTitle.value("iso date");
        QCOMPARE(iso.value("date").toLongLong(), localMs(2023, 10, 15));
        // The text "0x1F" is read as hexadecimal: 1 * 16 + 15 = 31.
        QCOMPARE(iso.value("subjectId").toInt(), 31);
        QCOMPARE(iso.value("notes").toString(), QStringLiteral("pag. 12"));
        QCOMPARE(iso.value("done").toInt(), 1);
        // Any number other than 0 counts as true, here 2.
        QCOMPARE(iso.value("scheduled").toInt(), 1);
        QCOMPARE(iso.value("important").toInt(), 1);
        QCOMPARE(iso.value("localNotification").toLongLong(), ms(QDateTime(QDate(2023, 10, 14), QTime(18, 30))));
        QCOMPARE(iso.value("organizer").toInt(), 3);
        QVERIFY(iso.value("reactions").isNull());
        // Stamps and period of the copies.
        QCOMPARE(iso.value("remoteId").toString(), iso.value("id").toString());
        QCOMPARE(iso.value("updatedAt").toLongLong(), ms(kNow));
        // 15 October 2023 lies between 1 September and 31 December, the bounds of period 100.
        QCOMPARE(iso.value("periodId").toLongLong(), 100);

        const QVariantMap text = byTitle.value("ms text");
        // Thirteen digits stored as text are taken as milliseconds, while the eight digits of
        // "20231016" further down are taken as a calendar date.
        QCOMPARE(text.value("date").toLongLong(), thirteenDigits);
        // The diary's category is NOT NULL, so an event without one has to be given empty text to
        // be copied at all.
        QCOMPARE(text.value("category").toString(), QString(""));
        QCOMPARE(text.value("notes").toString(), QString(""));
        // Text that is no number becomes NULL and not 0, which would look like a real id. The same
        // goes for the organizer "x".
        QVERIFY(text.value("subjectId").isNull());
        QVERIFY(text.value("organizer").isNull());
        QVERIFY(text.value("localNotification").isNull()); // a fraction is no date
        // Flags given as text are trimmed first, so " 1 " is true; "yes" is not among the accepted
        // words and gives 0.
        QCOMPARE(text.value("done").toInt(), 1);
        QCOMPARE(text.value("scheduled").toInt(), 0);
        QCOMPARE(text.value("important").toInt(), 0);
        QCOMPARE(text.value("reactions").toString(), QStringLiteral("👍"));
        QCOMPARE(text.value("periodId").toLongLong(), 100);

        const QVariantMap unreadable = byTitle.value("unreadable");
        // The diary's date is NOT NULL, so an unreadable one falls back to the current time.
        // localNotification may be NULL and gets no such fallback.
        QCOMPARE(unreadable.value("date").toLongLong(), ms(kNow));
        QCOMPARE(unreadable.value("done").toInt(), 1);
        QCOMPARE(unreadable.value("scheduled").toInt(), 0); // "2.0"
        QCOMPARE(unreadable.value("important").toInt(), 0);
        QVERIFY(unreadable.value("localNotification").isNull()); // empty text
        // The fallback date, 10 March 2024, is later than the period's end on 31 December 2023.
        QVERIFY(unreadable.value("periodId").isNull());          // outside every period

        QCOMPARE(byTitle.value("basic date").value("date").toLongLong(), localMs(2023, 10, 16));
        QCOMPARE(byTitle.value("basic date").value("scheduled").toInt(), 1);
        QCOMPARE(byTitle.value("basic date").value("done").toInt(), 0);
        QCOMPARE(byTitle.value("fraction").value("date").toLongLong(), ms(kNow));
        // An integer is taken as milliseconds as it stands, unlike the fraction 2.5 in the date of
        // the same row.
        QCOMPARE(byTitle.value("fraction").value("localNotification").toLongLong(), 1700000000000LL);

        // The legacy table stays.
        QCOMPARE(sql::scalar(db, "SELECT COUNT(*) FROM events")->toInt(), 5);
    }

    void eventsAreNotAddedToADiaryWithRows()
    {
        {
            RawFile file(schoolDb());
            createLegacySchema(file, 5, Plain);
            file.exec("INSERT INTO diary (id, date, category) VALUES (1, 1, 'homework')");
            file.exec("INSERT INTO events (date, category, title) VALUES (2, 'test', 'old')");
        }
        // One row in each table before the upgrade: a copy would have made this 2. Rows in the
        // diary mean that the events must not be brought in again.
        QCOMPARE(sql::scalar(service.database(), "SELECT COUNT(*) FROM diary")->toInt(), 1);
    }

    // Sync stamps, the locale's grade system and the covering period for the rows of a version-4
    // file. Rows that had a period get the covering one; rows outside every period keep theirs.
    void stampsAndPeriodsOfOldRows()
    {
        {
            RawFile file(schoolDb());
            // Version 4 has neither periodId, grade_system nor remoteId, so the values checked
            // below can only have been written by the upgrade. It does have subjects.createdAt,
            // which is why that value can be set here.
            createLegacySchema(file, 4, Plain);
            file.exec("INSERT INTO scholastic_periods (id, \"from\", \"to\", name, archived) VALUES (100, ?, ?, 'Primo', 0)",
                {localMs(2023, 9, 1), localMs(2024, 1, 31)});
            // Starts the day after the first period ends, so no date falls in both and the
            // expected period is unambiguous.
            file.exec("INSERT INTO scholastic_periods (id, \"from\", \"to\", name, archived) VALUES (200, ?, ?, 'Secondo', 0)",
                {localMs(2024, 2, 1), localMs(2024, 6, 30)});
            file.exec("INSERT INTO diary (id, date, category) VALUES (1, ?, 'homework')", {localMs(2023, 10, 2)});
            file.exec("INSERT INTO diary (id, date, category) VALUES (2, ?, 'homework')", {localMs(2024, 8, 20)});
            file.exec("INSERT INTO votes (id, subjectId, category, vote, date) VALUES (3, 1, 'orale', 6, ?)", {localMs(2024, 3, 1)});
            file.exec("INSERT INTO subjects (id, subject, color, createdAt) VALUES (40, 'Coding', 1, 55)");
        }
        const QSqlDatabase db = service.database();
        QCOMPARE(sql::scalar(db, "SELECT periodId FROM diary WHERE id = 1")->toInt(), 100);
        // 20 August 2024 is later than the end of the second period, 30 June, so there is no
        // period to assign and the new column stays NULL.
        QVERIFY(sql::scalar(db, "SELECT periodId FROM diary WHERE id = 2")->isNull());
        QCOMPARE(sql::scalar(db, "SELECT periodId FROM votes WHERE id = 3")->toInt(), 200);
        QCOMPARE(sql::scalar(db, "SELECT remoteId FROM diary WHERE id = 2")->toString(), QStringLiteral("2"));
        QCOMPARE(sql::scalar(db, "SELECT remoteId FROM scholastic_periods WHERE id = 200")->toString(), QStringLiteral("200"));
        QCOMPARE(sql::scalar(db, "SELECT grade_system FROM scholastic_periods WHERE id = 100")->toString(),
            LocalDatabaseService::localeDefaultGradeSystemName());
        QCOMPARE(sql::scalar(db, "SELECT grade_system FROM scholastic_periods WHERE id = 200")->toString(),
            LocalDatabaseService::localeDefaultGradeSystemName());
        // The upgrade must not overwrite a creation time that is already there, though it does
        // fill the empty updatedAt.
        QCOMPARE(sql::scalar(db, "SELECT createdAt FROM subjects WHERE id = 40")->toLongLong(), 55);
        QCOMPARE(sql::scalar(db, "SELECT updatedAt FROM subjects WHERE id = 40")->toLongLong(), ms(kNow));
        QCOMPARE(sql::scalar(db, "SELECT remoteId FROM subjects WHERE id = 40")->toString(), QStringLiteral("40"));
    }

    // A failing step undoes the whole upgrade: the file keeps its version and shape, and the next
    // access tries again.
    void failedUpgradeLeavesTheFileAsItWas()
    {
        {
            RawFile file(schoolDb());
            createLegacySchema(file, 3, Plain);
            // The row is needed for the failure: SQLite triggers fire once per affected row, so
            // with an empty subjects table the UPDATE would pass unnoticed.
            file.exec("INSERT INTO subjects (id, subject, color) VALUES (1, 'Mat', 1)");
            file.exec("CREATE TRIGGER refuse BEFORE UPDATE ON subjects BEGIN SELECT RAISE(ABORT, 'no'); END");
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.database());
        // The second try must fail in the same way. If the first had left a connection registered
        // or a half-upgraded file, this call could succeed.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.database());
        {
            RawFile file(schoolDb());
            QCOMPARE(sql::scalar(file.db(), "PRAGMA user_version")->toInt(), 3);
            // iconName belongs to version 4 and sync_outbox to 7. Neither may be found in the
            // version 3 file, so schema changes have to be rolled back together with the data and
            // the version.
            QVERIFY(!LocalDatabaseService::hasColumn(file.db(), "subjects", "iconName"));
            QVERIFY(!LocalDatabaseService::tableExists(file.db(), "sync_outbox"));
            // With the cause removed, the same file must upgrade normally, without the service
            // having to be reset.
            file.exec("DROP TRIGGER refuse");
        }
        QCOMPARE(sql::scalar(service.database(), "PRAGMA user_version")->toInt(), LocalDatabaseService::kSchemaVersion);
    }

    // A file that cannot be read is kept aside byte for byte under a new name, never deleted; a
    // new file takes its place, so the app works and sync can fill it from the account.
    void unreadableFileIsKeptAsideAndReplaced_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a database at all") << "junk";
        QTest::newRow("a database with broken pages") << "pages";
    }

    void unreadableFileIsKeptAsideAndReplaced()
    {
        QFETCH(QString, damage);
        // 39 characters repeated 200 times make 7800 bytes, well past the 100-byte SQLite header,
        // so the file is refused for its content and not for being too short.
        QByteArray bytes = QByteArray("this is not a database, just some text\n").repeated(200);
        if (damage == "pages") {
            {
                RawFile file(schoolDb());
                file.exec("CREATE TABLE notes (body TEXT)");
                // 200 rows of 500 characters come to about 100,000 bytes, so the table spreads
                // over many pages and there is plenty to overwrite after the first one.
                for (int i = 0; i < 200; ++i)
                    file.exec("INSERT INTO notes VALUES (?)", {QString(500, QChar('a' + i % 26))});
                file.exec("PRAGMA user_version = 16");
            }
            QFile file(schoolDb());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The loop below starts at 4096, which relies on SQLite's default page size. At each
            // multiple of 4096 the low byte of i is 0, so every damaged page begins with 0xA5,
            // which is not a valid page type. The header stays readable and still says version 16,
            // so the damage shows only when the contents are looked at.
            bytes = file.readAll();
            // Page 1 (the header and the schema) stays; the pages of the table are overwritten.
            for (qsizetype i = 4096; i < bytes.size(); ++i)
                bytes[i] = char(0xA5 ^ (i & 0xFF));
        }
        {
            // Used for both rows: it creates the junk file, or writes the damaged pages over the
            // database. The raw connection is already closed, so SQLite cannot write anything back
            // afterwards.
            QFile file(schoolDb());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        // Throws away notices left from earlier, so that the count of 1 below belongs to this
        // test.
        DatabaseNotices::instance().take();
        QStringList replaced;
        service.setDamagedFileReplacedHook([&](const QString &name) { replaced << name; });

        const QSqlDatabase db = service.database();
        // The hook refers to a local variable by reference and the service outlives this function,
        // so it must be cleared before returning.
        service.setDamagedFileReplacedHook({});
        QCOMPARE(sql::scalar(db, "PRAGMA user_version")->toInt(), LocalDatabaseService::kSchemaVersion);
        // A replacement file is not left empty: it comes with its starting subjects.
        QVERIFY(service.getSubjects().size() > 0);
        QCOMPARE(replaced, QStringList{"school.db"});
        const QList<DatabaseNotice> notices = DatabaseNotices::instance().take();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().kind, DatabaseNotice::Kind::damagedKeptAside);
        QCOMPARE(notices.first().fileName, QStringLiteral("school.db"));
        QVERIFY(notices.first().keptAs.startsWith("school.db.damaged-20240310-"));
        QFile kept(Paths::databasesDir() + "/" + notices.first().keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }

    // A file that says it is at this version but lacks a table or a column (dropped by hand, a
    // broken copy) gets what is missing back, empty, with the rows of every other table kept, and
    // the student is told; a table that lost its key cannot be rebuilt without risk to its rows,
    // so that file is kept aside as a damaged one.
    void currentFileMissingPartsIsRepairedOrKeptAside_data()
    {
        QTest::addColumn<QStringList>("damage");
        QTest::addColumn<bool>("repaired");
        // The statements are run on a file the service itself created, so each row starts from a
        // whole file of the current version. Setting user_version to 16 afterwards makes it pass
        // for one that still needs an upgrade.
        QTest::newRow("diary dropped") << QStringList{"DROP TABLE diary"} << true;
        // An earlier version's file is checked before its upgrade writes to it, and kept aside
        // as it was found.
        QTest::newRow("version 16, diary without its key")
            << QStringList{"CREATE TABLE diary_copy AS SELECT date, category, title, notes, remoteId FROM diary",
                   "DROP TABLE diary", "ALTER TABLE diary_copy RENAME TO diary", "PRAGMA user_version = 16"}
            << false;
        QTest::newRow("outbox and attachments dropped")
            << QStringList{"DROP TABLE sync_outbox", "DROP TABLE event_attachments"} << true;
        QTest::newRow("a column dropped") << QStringList{"ALTER TABLE diary DROP COLUMN links"} << true;
        // CREATE TABLE ... AS SELECT copies values but no keys or constraints, which is how the
        // key is lost. votes_copy leaves out id too, so the grade can later be looked up without
        // it.
        QTest::newRow("grades without their key")
            << QStringList{"CREATE TABLE votes_copy AS SELECT subjectId, category, vote, date, periodId, notes, weight, "
                           "countsInAverage, remoteId, updatedAt, deletedAt FROM votes",
                   "DROP TABLE votes", "ALTER TABLE votes_copy RENAME TO votes"}
            << false;
        // Found in rollback-journal mode, so that a switch to a write-ahead log before the file
        // is kept aside would show in its bytes.
        QTest::newRow("a view in the diary's place")
            << QStringList{"PRAGMA journal_mode = DELETE", "DROP TABLE diary", "CREATE VIEW diary AS SELECT 1 AS id"}
            << false;
        // This view answers a SELECT with id, date and category much as a table would, but cannot
        // be written to. A check that merely looks for the name or for those columns would take it
        // for the diary.
        QTest::newRow("version 16, a view in the diary's place")
            << QStringList{"PRAGMA journal_mode = DELETE", "DROP TABLE diary",
                   "CREATE VIEW diary AS SELECT id, date, category FROM votes", "PRAGMA user_version = 16"}
            << false;
        // SQLite takes table names in any case: "DIARY" and "Diary" stand in the diary's place.
        QTest::newRow("version 16, a view DIARY in the diary's place")
            << QStringList{"PRAGMA journal_mode = DELETE", "DROP TABLE diary",
                   "CREATE VIEW DIARY AS SELECT id, date, category FROM votes", "PRAGMA user_version = 16"}
            << false;
        QTest::newRow("version 16, Diary without its key")
            << QStringList{"PRAGMA journal_mode = DELETE",
                   "CREATE TABLE diary_copy AS SELECT date, category, title, notes, remoteId FROM diary",
                   "DROP TABLE diary", "ALTER TABLE diary_copy RENAME TO Diary", "PRAGMA user_version = 16"}
            << false;
    }

    void currentFileMissingPartsIsRepairedOrKeptAside()
    {
        QFETCH(QStringList, damage);
        QFETCH(bool, repaired);
        const auto expected = freshShape();
        {
            // Creates the current file and puts a row in several tables, so that a repair can be
            // shown to have kept them. The block drops the handle before the service closes its
            // connection.
            const QSqlDatabase db = service.database();
            sql::exec(db, "INSERT INTO subjects (id, subject, color) VALUES (30, 'Robotica', 4278190335)");
            sql::exec(db, "INSERT INTO votes (id, subjectId, category, vote, date) VALUES (5, 30, 'orale', 7.5, 1)");
            sql::exec(db, "INSERT INTO diary (date, category) VALUES (1, 'homework')");
            sql::exec(db, "INSERT INTO timetables (id, title) VALUES (1, 'Orario')");
        }
        // Counted after the insert, so the number covers the starting subjects and the added one.
        const int subjects = service.getSubjects().size();
        // The service must let go of the file before it is damaged from outside; otherwise the
        // next database() would go on with the open connection and not check the file again.
        service.close();
        {
            RawFile file(schoolDb());
            for (const QString &statement : damage)
                file.exec(statement);
        }
        // Read after the raw connection is gone, so these are the bytes the service finds. The
        // file is closed again below because some systems do not let an open file be renamed.
        QFile found(schoolDb());
        QVERIFY(found.open(QIODevice::ReadOnly));
        const QByteArray foundBytes = found.readAll();
        found.close();
        DatabaseNotices::instance().take();
        QStringList refilled;
        service.setDamagedFileReplacedHook([&](const QString &name) { refilled << name; });
        const QSqlDatabase db = service.database();
        service.setDamagedFileReplacedHook({});

        // Either way the file in use has every table and column of this version.
        QCOMPARE(shapeOf(db), expected);
        sql::exec(db, "INSERT INTO diary (date, category, links) VALUES (2, 'test', '[]')");
        // The hook is expected after a repair as well as after a replacement, since in both cases
        // something in the file may need filling again.
        QCOMPARE(refilled, QStringList{"school.db"});
        const QList<DatabaseNotice> notices = DatabaseNotices::instance().take();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().fileName, QStringLiteral("school.db"));
        if (repaired) {
            QCOMPARE(notices.first().kind, DatabaseNotice::Kind::repaired);
            QCOMPARE(sql::scalar(db, "SELECT vote FROM votes WHERE id = 5")->toDouble(), 7.5);
            QCOMPARE(sql::scalar(db, "SELECT title FROM timetables WHERE id = 1")->toString(), QStringLiteral("Orario"));
            // Equal counts show that a repair does not add the starting subjects a second time.
            QCOMPARE(service.getSubjects().size(), subjects);
            QVERIFY(QDir(Paths::databasesDir()).entryList({"*.damaged-*"}).isEmpty());
            // Opened again, the file is whole: nothing more to make.
            bool repairedAgain = true;
            // The flag starts as true, so the check passes only if the call itself sets it to
            // false.
            QSqlDatabase again = LocalDatabaseService::openDatabaseFile(schoolDb(), "again", false, &repairedAgain);
            QVERIFY(!repairedAgain);
            again.close();
            // Drops the last handle to the connection, which Qt requires before removeDatabase.
            again = QSqlDatabase();
            QSqlDatabase::removeDatabase("again");
        } else {
            QCOMPARE(notices.first().kind, DatabaseNotice::Kind::damagedKeptAside);
            QVERIFY(notices.first().keptAs.startsWith("school.db.damaged-"));
            // The kept file still holds the grade.
            QFile keptFile(Paths::databasesDir() + "/" + notices.first().keptAs);
            QVERIFY(keptFile.open(QIODevice::ReadOnly));
            // The bytes are compared before SQLite opens the kept file below, so nothing done by
            // the test itself can have changed them.
            QVERIFY(keptFile.readAll() == foundBytes);
            keptFile.close();
            RawFile kept(Paths::databasesDir() + "/" + notices.first().keptAs);
            QCOMPARE(sql::scalar(kept.db(), "SELECT vote FROM votes")->toDouble(), 7.5);
        }
    }

    // A folder where the file belongs is no database either: it is kept aside under a new name
    // with everything in it as it was, and the student is told as for a damaged file.
    void aFolderInTheFilesPlaceIsKeptAside()
    {
        // Makes a folder with the very name of the database file.
        QVERIFY(QDir().mkpath(schoolDb()));
        {
            QFile inside(schoolDb() + "/notes.txt");
            QVERIFY(inside.open(QIODevice::WriteOnly));
            inside.write("kept as it was");
        }
        DatabaseNotices::instance().take();
        QStringList refilled;
        service.setDamagedFileReplacedHook([&](const QString &name) { refilled << name; });
        const QSqlDatabase db = service.database();
        service.setDamagedFileReplacedHook({});

        QVERIFY(QFileInfo(schoolDb()).isFile());
        QCOMPARE(sql::scalar(db, "PRAGMA user_version")->toInt(), LocalDatabaseService::kSchemaVersion);
        QVERIFY(service.getSubjects().size() > 0);
        QCOMPARE(refilled, QStringList{"school.db"});
        const QList<DatabaseNotice> notices = DatabaseNotices::instance().take();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().kind, DatabaseNotice::Kind::damagedKeptAside);
        QVERIFY(notices.first().keptAs.startsWith("school.db.damaged-"));
        const QDir kept(Paths::databasesDir() + "/" + notices.first().keptAs);
        QVERIFY(kept.exists());
        // Hidden entries are listed too, so anything the service might have added inside the
        // folder, such as a journal, would make the list differ.
        QCOMPARE(kept.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"notes.txt"});
        QFile inside(kept.filePath("notes.txt"));
        QVERIFY(inside.open(QIODevice::ReadOnly));
        QCOMPARE(inside.readAll(), QByteArray("kept as it was"));
    }

    // A file of a newer version (a higher version, a table and a NOT NULL column this version
    // does not know) is neither upgraded, nor opened for use, nor written, by any of the ways in.
    void newerFileIsRefusedAndLeftUntouched()
    {
        {
            RawFile file(schoolDb());
            // The version is written twice: createLegacySchema sets 15, and the last statement
            // raises it to 99, higher than the service knows.
            createLegacySchema(file, 15, Plain);
            file.exec("CREATE TABLE homework_groups (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
            file.exec("ALTER TABLE diary ADD COLUMN groupId INTEGER NOT NULL DEFAULT 0");
            file.exec("INSERT INTO diary (id, date, category, groupId) VALUES (1, 5, 'homework', 3)");
            file.exec("PRAGMA user_version = 99");
        }
        // Takes the names and contents of everything in the folder, not just of school.db. A
        // journal, a write-ahead log or a copy kept aside would change the map even if the
        // database itself stayed the same.
        const auto filesNow = [this] {
            QMap<QString, QByteArray> files;
            for (const QFileInfo &info : QDir(Paths::databasesDir()).entryInfoList(QDir::Files)) {
                QFile file(info.filePath());
                if (file.open(QIODevice::ReadOnly))
                    files.insert(info.fileName(), file.readAll());
            }
            return files;
        };
        const QMap<QString, QByteArray> before = filesNow();
        DatabaseNotices::instance().take();

        QVERIFY_THROWS_EXCEPTION(DatabaseTooNewError, service.database());
        QVERIFY_THROWS_EXCEPTION(DatabaseTooNewError, service.database());
        // Goes past service.database() and opens the path directly, because the refusal has to
        // hold for this way in too.
        QVERIFY_THROWS_EXCEPTION(DatabaseTooNewError, LocalDatabaseService::openDatabaseFile(schoolDb(), "other"));
        // The connection name must be free again after the refusal, so that a later attempt can
        // use it.
        QVERIFY(!QSqlDatabase::contains("other"));
        QCOMPARE(filesNow(), before);
        // Told once, however often the file is tried.
        const QList<DatabaseNotice> notices = DatabaseNotices::instance().take();
        // Three tries were made above, and they leave a single notice.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().kind, DatabaseNotice::Kind::newerVersion);
        QCOMPARE(notices.first().fileName, QStringLiteral("school.db"));
    }

    // An old installation's documents/school.db is copied into place and upgraded there; the
    // documents copy stays at its version.
    void legacyDocumentsFileIsUpgradedAfterTheCopy()
    {
        const QString legacy = Paths::documentsDir() + "/school.db";
        QDir().mkpath(Paths::documentsDir());
        {
            RawFile file(legacy);
            createLegacySchema(file, 4, Plain);
            file.exec("INSERT INTO votes (id, subjectId, category, vote, date, weight) VALUES (1, 1, 'O', 8, 1, 1)");
        }
        // There is no school.db in the databases folder at this point, which is what makes the
        // service turn to the documents folder.
        const QSqlDatabase db = service.database();
        // "O" becomes "orale" only for files below version 6, so this shows both that the old
        // file's rows arrived and that the copy was upgraded.
        QCOMPARE(sql::scalar(db, "SELECT category FROM votes")->toString(), QStringLiteral("orale"));
        service.close();
        RawFile old(legacy);
        QCOMPARE(sql::scalar(old.db(), "PRAGMA user_version")->toInt(), 4);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included here because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
