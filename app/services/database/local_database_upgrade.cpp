#include "services/database/local_database_service.h"

#include "classes/scholastic_period.h"
#include "platform/clock/clock.h"
#include "services/database/schema.h"
#include "utils/value_readers.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlError>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

using quillora::platform::Clock;

// Brings a file written by an earlier version to version 17. The steps run in a fixed order, each
// when the file's version is below the step's threshold. Most statements are guarded, so the path
// also runs on a file that already has some of its changes (a column that exists fails harmlessly).
// The caller runs the whole path in one transaction: a failing unguarded step leaves the file as it
// was, at its old version.

namespace {

// A statement whose error is ignored.
void silent(const QSqlDatabase &db, const QString &statement, const QVariantList &args = {})
{
    try {
        sql::exec(db, statement, args);
    } catch (const DatabaseError &) {
    }
}

// A statement whose error is ignored after a debug line of the given text and the error.
void logged(const QSqlDatabase &db, const char *text, const QString &statement)
{
    try {
        sql::exec(db, statement);
    } catch (const DatabaseError &e) {
        qCDebug(lcDb).noquote() << QString::fromUtf8(text) + e.message();
    }
}

// Stamps the subjects that have no creation time yet; the time is bound, as every value.
const QString kSubjectsStamp = QStringLiteral("UPDATE subjects SET createdAt = ?, updatedAt = ? WHERE createdAt IS NULL");

// The readable periods with an id, earliest start first. Throws on an unreadable row.
QList<ScholasticPeriod> storedPeriods(const QSqlDatabase &db)
{
    QList<ScholasticPeriod> periods;
    for (const QVariantMap &row : sql::select(db, QStringLiteral("SELECT * FROM scholastic_periods ORDER BY \"from\" ASC"))) {
        const ScholasticPeriod period = ScholasticPeriod::fromMap(row);
        if (period.id)
            periods << period;
    }
    return periods;
}

// Points every row of the table whose date a period covers at that period (also rows that had one).
void backfillPeriodIds(const QSqlDatabase &db, const QString &table, const QList<ScholasticPeriod> &periods)
{
    for (const QVariantMap &row : sql::select(db, QStringLiteral("SELECT id, date FROM %1").arg(sql::identifier(table)))) {
        const QVariant id = row.value(QStringLiteral("id"));
        const QVariant date = row.value(QStringLiteral("date"));
        // A legacy row whose id or date is not a whole number keeps what it has.
        if (!record_values::isInteger(id) || !record_values::isInteger(date))
            continue;
        if (const auto periodId = LocalDatabaseService::periodIdForDateMs(periods, date.toLongLong()))
            sql::update(db, table, {{QStringLiteral("periodId"), *periodId}}, QStringLiteral("id = ?"), {id});
    }
}

void backfillPeriods(const QSqlDatabase &db)
{
    try {
        const QList<ScholasticPeriod> periods = storedPeriods(db);
        if (periods.isEmpty())
            return;
        backfillPeriodIds(db, QStringLiteral("diary"), periods);
        backfillPeriodIds(db, QStringLiteral("votes"), periods);
    } catch (const std::exception &e) {
        qCDebug(lcDb).noquote() << QStringLiteral("Errore backfill periodId: ") + QString::fromUtf8(e.what());
    }
}

// 0 or 1 from a legacy flag: numbers are 1 unless 0, flags as they are, texts "true" and "1" are 1.
int coerceLegacyBoolInt(const QVariant &value)
{
    if (record_values::isNull(value))
        return 0;
    if (record_values::isInteger(value))
        return value.toLongLong() != 0 ? 1 : 0;
    if (record_values::isBool(value))
        return value.toBool() ? 1 : 0;
    const QString text = record_values::toText(value).trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") ? 1 : 0;
}

// Milliseconds from a legacy date: a whole number as it is; a text as an ISO 8601 date or
// date-time (local time without a zone), else as a whole number; anything else none.
std::optional<qint64> coerceLegacyDateToMs(const QVariant &value)
{
    if (record_values::isNull(value))
        return std::nullopt;
    if (record_values::isInteger(value))
        return value.toLongLong();
    if (!record_values::isText(value))
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const auto moment = record_values::parseIsoMoment(text))
        return moment->millisecondsSinceEpoch();
    return record_values::tryParseInt(text);
}

QVariant textOrAbsent(const QVariant &value)
{
    return record_values::isNull(value) ? QVariant() : QVariant(record_values::toText(value));
}

// The text of a value, "" when absent (a null QString would be bound as NULL).
QString textOrEmpty(const QVariant &value)
{
    const QString text = record_values::isNull(value) ? QString() : record_values::toText(value);
    return text.isNull() ? QStringLiteral("") : text;
}

// Copies the rows of the diary's predecessor table into an empty diary, each with a new key. The
// copies get the sync stamps and the covering period that the earlier steps gave the other rows.
void migrateLegacyEventsToDiaryIfNeeded(const QSqlDatabase &db)
{
    if (!LocalDatabaseService::tableExists(db, QStringLiteral("events"))
        || !LocalDatabaseService::tableExists(db, QStringLiteral("diary")))
        return;
    if (sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM diary")).value_or(0).toLongLong() > 0)
        return;
    const QList<QVariantMap> events = sql::select(db, QStringLiteral("SELECT * FROM events"));
    if (events.isEmpty())
        return;

    QList<ScholasticPeriod> periods;
    try {
        periods = storedPeriods(db);
    } catch (const std::exception &e) {
        qCDebug(lcDb).noquote() << QStringLiteral("Errore backfill periodId: ") + QString::fromUtf8(e.what());
    }
    const qint64 now = Clock::instance().nowMs();
    for (const QVariantMap &event : events) {
        const qint64 date = coerceLegacyDateToMs(event.value(QStringLiteral("date"))).value_or(now);
        QVariantMap row{
            {QStringLiteral("date"), date},
            {QStringLiteral("category"), textOrEmpty(event.value(QStringLiteral("category")))},
            {QStringLiteral("subjectId"), record_values::nullable(LocalDatabaseService::tryParseInt(event.value(QStringLiteral("subjectId"))))},
            {QStringLiteral("notes"), textOrEmpty(event.value(QStringLiteral("notes")))},
            {QStringLiteral("localNotification"), record_values::nullable(coerceLegacyDateToMs(event.value(QStringLiteral("localNotification"))))},
            {QStringLiteral("title"), textOrAbsent(event.value(QStringLiteral("title")))},
            {QStringLiteral("reminder"), textOrAbsent(event.value(QStringLiteral("reminder")))},
            {QStringLiteral("reactions"), textOrAbsent(event.value(QStringLiteral("reactions")))},
            {QStringLiteral("organizer"), record_values::nullable(LocalDatabaseService::tryParseInt(event.value(QStringLiteral("organizer"))))},
            {QStringLiteral("updatedAt"), now},
            {QStringLiteral("periodId"), record_values::nullable(LocalDatabaseService::periodIdForDateMs(periods, date))},
        };
        for (const char *flag : {"done", "scheduled", "important"})
            row.insert(QString::fromLatin1(flag), coerceLegacyBoolInt(event.value(QString::fromLatin1(flag))));
        // Absent values are left out, so the column's default applies.
        for (auto it = row.begin(); it != row.end();) {
            if (record_values::isNull(it.value()))
                it = row.erase(it);
            else
                ++it;
        }
        const qint64 id = sql::insert(db, QStringLiteral("diary"), row);
        sql::update(db, QStringLiteral("diary"), {{QStringLiteral("remoteId"), QString::number(id)}},
            QStringLiteral("id = ?"), {id});
    }
}

// One-letter grade categories of earlier versions become their names.
void migrateLegacyVoteCategories(const QSqlDatabase &db)
{
    sql::exec(db, QStringLiteral("UPDATE votes "
                                 "SET category = CASE UPPER(TRIM(category)) "
                                 "WHEN 'S' THEN 'scritto' "
                                 "WHEN 'O' THEN 'orale' "
                                 "WHEN 'P' THEN 'pratico' "
                                 "ELSE category "
                                 "END "
                                 "WHERE UPPER(TRIM(category)) IN ('S','O','P')"));
}

void ensureTimetableHoursBaseColumns(const QSqlDatabase &db)
{
    silent(db, QStringLiteral("ALTER TABLE timetable_hours ADD COLUMN classroom TEXT"));
    silent(db, QStringLiteral("ALTER TABLE timetable_hours ADD COLUMN start_time TEXT"));
    silent(db, QStringLiteral("ALTER TABLE timetable_hours ADD COLUMN end_time TEXT"));
}

// The version-17 tables in creation order, with their statements.
const QList<std::pair<QString, const char *>> &freshTables()
{
    static const QList<std::pair<QString, const char *>> tables = {
        {QStringLiteral("subjects"), schema::kCreateSubjects},
        {QStringLiteral("diary"), schema::kCreateDiary},
        {QStringLiteral("timetables"), schema::kCreateTimetables},
        {QStringLiteral("timetable_hours"), schema::kCreateTimetableHours},
        {QStringLiteral("votes"), schema::kCreateVotes},
        {QStringLiteral("annotations"), schema::kCreateAnnotations},
        {QStringLiteral("scholastic_periods"), schema::kCreateScholasticPeriods},
        {QStringLiteral("event_attachments"), schema::kCreateEventAttachments},
        {QStringLiteral("sync_outbox"), schema::kCreateSyncOutbox},
    };
    return tables;
}

struct ColumnDefinition {
    QString name;
    QString type;
    bool notNull = false;
    QString defaultValue; // the default's SQL text; empty for none
    bool key = false;
};

// The columns of every version-17 table, read once from the creation statements run on an
// in-memory database.
const QHash<QString, QList<ColumnDefinition>> &freshColumns()
{
    static const QHash<QString, QList<ColumnDefinition>> columns = [] {
        QHash<QString, QList<ColumnDefinition>> out;
        const QString name = QStringLiteral("quillora_schema_reference");
        {
            QSqlDatabase memory = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            memory.setDatabaseName(QStringLiteral(":memory:"));
            if (!memory.open())
                throw DatabaseError(("cannot open the schema reference: " + memory.lastError().text()).toStdString());
            for (const auto &[table, statement] : freshTables()) {
                sql::exec(memory, QString::fromLatin1(statement));
                for (const QVariantMap &row : sql::select(memory, QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
                    out[table] << ColumnDefinition{row.value(QStringLiteral("name")).toString(),
                        row.value(QStringLiteral("type")).toString(), row.value(QStringLiteral("notnull")).toInt() != 0,
                        row.value(QStringLiteral("dflt_value")).toString(), row.value(QStringLiteral("pk")).toInt() != 0};
                }
            }
            memory.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }();
    return columns;
}

// Files that skipped a version's change (a table never created, a column never added, such as
// votes.weight, which no step adds) are completed: a missing table is created and a missing
// column added, so every operation of version 17 finds what it reads and writes.
void reconcileWithFreshSchema(const QSqlDatabase &db)
{
    const auto &columns = freshColumns();
    for (const auto &[table, statement] : freshTables()) {
        if (!LocalDatabaseService::tableExists(db, table)) {
            sql::exec(db, QString::fromLatin1(statement));
            continue;
        }
        for (const ColumnDefinition &column : columns.value(table)) {
            if (LocalDatabaseService::hasColumn(db, table, column.name))
                continue;
            if (column.key) {
                qCWarning(lcDb).noquote() << QStringLiteral("Colonna chiave mancante: %1.%2").arg(table, column.name);
                continue;
            }
            // A NOT NULL column can only be added with a default; without one it is added nullable.
            QString definition = sql::identifier(column.name) + QLatin1Char(' ') + column.type;
            if (column.notNull && !column.defaultValue.isEmpty())
                definition += QStringLiteral(" NOT NULL");
            if (!column.defaultValue.isEmpty())
                definition += QStringLiteral(" DEFAULT ") + column.defaultValue;
            try {
                sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(sql::identifier(table), definition));
            } catch (const DatabaseError &e) {
                qCDebug(lcDb).noquote() << QStringLiteral("Errore aggiunta colonna %1.%2: ").arg(table, column.name) + e.message();
            }
        }
    }
    for (const QString &index : schema::creationIndexes())
        silent(db, index);
}

// The column names and key columns of a version-17 table, read from its creation statement (no
// database needed, so the check at each open costs nothing but its one query).
struct ExpectedTable {
    QString name;
    QStringList columns;
    QStringList keys;
};

QString plainName(const QString &token)
{
    QString name = token.trimmed();
    if (name.size() >= 2 && (name.startsWith(u'"') || name.startsWith(u'`')) && name.back() == name.front())
        name = name.mid(1, name.size() - 2);
    return name;
}

ExpectedTable expectedTable(const QString &name, const char *statement)
{
    ExpectedTable table{name, {}, {}};
    const QString text = QString::fromLatin1(statement);
    const QString body = text.mid(text.indexOf(u'(') + 1, text.lastIndexOf(u')') - text.indexOf(u'(') - 1);
    // The definitions, split at the commas outside parentheses.
    QStringList parts;
    int depth = 0;
    QString part;
    for (const QChar c : body) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            parts << part.trimmed();
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part.trimmed();
    for (const QString &definition : std::as_const(parts)) {
        const QString upper = definition.toUpper();
        if (upper.startsWith(QLatin1String("PRIMARY KEY"))) {
            const QString inside = definition.section(u'(', 1).section(u')', 0, 0);
            for (const QString &key : inside.split(u','))
                table.keys << plainName(key.trimmed().section(u' ', 0, 0));
        } else if (!upper.startsWith(QLatin1String("FOREIGN KEY")) && !upper.startsWith(QLatin1String("UNIQUE"))
            && !upper.startsWith(QLatin1String("CHECK")) && !upper.startsWith(QLatin1String("CONSTRAINT"))) {
            const QString column = plainName(definition.section(u' ', 0, 0));
            table.columns << column;
            if (upper.contains(QLatin1String("PRIMARY KEY")))
                table.keys << column;
        }
    }
    return table;
}

const QList<ExpectedTable> &expectedTables()
{
    static const QList<ExpectedTable> tables = [] {
        QList<ExpectedTable> out;
        for (const auto &[name, statement] : freshTables())
            out << expectedTable(name, statement);
        return out;
    }();
    return tables;
}

} // namespace

namespace {

struct SchemaGaps {
    QStringList missing; // "table" or "table.column"
    QStringList missingKeys;
};

// The tables of the file with their columns, every name folded to lower case as SQLite folds
// names when it looks them up (its lower() folds ASCII letters only, as that lookup does).
QHash<QString, QSet<QString>> presentTables(const QSqlDatabase &db)
{
    QHash<QString, QSet<QString>> present;
    for (const QVariantMap &row : sql::select(db,
             QStringLiteral("SELECT lower(m.name) AS tableName, lower(p.name) AS columnName FROM sqlite_master AS m "
                            "JOIN pragma_table_info(m.name) AS p WHERE m.type = 'table'")))
        present[row.value(QStringLiteral("tableName")).toString()].insert(row.value(QStringLiteral("columnName")).toString());
    return present;
}

// What the file lacks of the version-17 tables and columns: every column of every table, in one query.
SchemaGaps schemaGaps(const QSqlDatabase &db)
{
    const QHash<QString, QSet<QString>> present = presentTables(db);
    SchemaGaps gaps;
    for (const ExpectedTable &table : expectedTables()) {
        const auto found = present.constFind(table.name.toLower());
        if (found == present.cend()) {
            gaps.missing << table.name;
            continue;
        }
        for (const QString &column : table.columns) {
            if (found->contains(column.toLower()))
                continue;
            gaps.missing << table.name + QLatin1Char('.') + column;
            if (table.keys.contains(column))
                gaps.missingKeys << table.name + QLatin1Char('.') + column;
        }
    }
    return gaps;
}

} // namespace

void LocalDatabaseService::checkBeforeWriting(const QSqlDatabase &db)
{
    // Only the keys of the tables that are there: a table of a later version is made by the
    // upgrade, and so are the later columns. A name that is there as something else than a table
    // is never made into one.
    // The names are read apart from the columns: the columns of a view that names a missing
    // table cannot be read at all.
    // Names are compared as SQLite looks them up, in any case: a view "DIARY" is in the diary's place.
    QHash<QString, QString> notTables;
    for (const QVariantMap &row : sql::select(db,
             QStringLiteral("SELECT lower(name) AS name, type FROM sqlite_master WHERE type IN ('view', 'index')")))
        notTables.insert(row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("type")).toString());
    const QHash<QString, QSet<QString>> present = presentTables(db);
    QStringList missingKeys;
    QStringList misplaced;
    for (const ExpectedTable &table : expectedTables()) {
        if (const auto other = notTables.constFind(table.name.toLower()); other != notTables.cend())
            misplaced << table.name + QStringLiteral(" (") + *other + QLatin1Char(')');
        const auto found = present.constFind(table.name.toLower());
        if (found == present.cend())
            continue;
        for (const QString &key : table.keys) {
            if (!found->contains(key.toLower()))
                missingKeys << table.name + QLatin1Char('.') + key;
        }
    }
    if (!misplaced.isEmpty())
        throw DatabaseDamagedError(("not a table: " + misplaced.join(QStringLiteral(", "))).toStdString());
    if (!missingKeys.isEmpty())
        throw DatabaseDamagedError(("key columns missing: " + missingKeys.join(QStringLiteral(", "))).toStdString());
}

bool LocalDatabaseService::completeSchema(const QSqlDatabase &db)
{
    const SchemaGaps gaps = schemaGaps(db);
    if (gaps.missing.isEmpty())
        return false;
    // A table without its key cannot get it back without being rebuilt row by row, which could
    // lose rows: the file counts as damaged.
    if (!gaps.missingKeys.isEmpty())
        throw DatabaseDamagedError(("key columns missing: " + gaps.missingKeys.join(QStringLiteral(", "))).toStdString());
    // A missing table is made empty and a missing column added, as an upgrade does; the other
    // tables and their rows stay as they are.
    qCWarning(lcDb).noquote() << QStringLiteral("Schema incompleto, ricostruito: ") + gaps.missing.join(QStringLiteral(", "));
    Tx tx(db);
    reconcileWithFreshSchema(db);
    // What could not be made (a view in a table's place) leaves the file damaged.
    const SchemaGaps left = schemaGaps(db);
    if (!left.missing.isEmpty())
        throw DatabaseDamagedError(("cannot rebuild: " + left.missing.join(QStringLiteral(", "))).toStdString());
    createLookupIndexes(db);
    tx.commit();
    return true;
}

void LocalDatabaseService::onUpgrade(const QSqlDatabase &db, int oldVersion)
{
    const auto below = [oldVersion](int threshold) { return oldVersion < threshold; };

    if (below(2)) {
        onCreate(db);
        ensureTimetableHoursBaseColumns(db);
        insertDefaultSubjects(db);
    }
    if (below(3)) {
        logged(db, "Campo archived già esistente: ", QStringLiteral("ALTER TABLE scholastic_periods ADD COLUMN archived INTEGER DEFAULT 0"));
        logged(db, "Campo name già esistente: ", QStringLiteral("ALTER TABLE scholastic_periods ADD COLUMN name TEXT"));
        initializeDefaultScholasticPeriods(db);
    }
    if (below(4)) {
        logged(db, "Campo iconName già esistente: ", QStringLiteral("ALTER TABLE subjects ADD COLUMN iconName TEXT"));
        logged(db, "Campo createdAt già esistente: ", QStringLiteral("ALTER TABLE subjects ADD COLUMN createdAt INTEGER"));
        logged(db, "Campo updatedAt già esistente: ", QStringLiteral("ALTER TABLE subjects ADD COLUMN updatedAt INTEGER"));
        {
            const qint64 now = Clock::instance().nowMs();
            sql::exec(db, kSubjectsStamp, {now, now});
        }
    }
    if (below(13))
        silent(db, QStringLiteral("ALTER TABLE diary ADD COLUMN duration INTEGER"));
    if (below(11))
        silent(db, QStringLiteral("ALTER TABLE diary ADD COLUMN hasTutorAiDocuments INTEGER NOT NULL DEFAULT 0"));
    if (below(5)) {
        logged(db, "Campo grade_system già esistente: ", QStringLiteral("ALTER TABLE scholastic_periods ADD COLUMN grade_system TEXT"));
        sql::exec(db, QStringLiteral("UPDATE scholastic_periods SET grade_system = ? WHERE grade_system IS NULL"),
            {localeDefaultGradeSystemName()});
    }
    if (below(6)) {
        const qint64 now = Clock::instance().nowMs();
        for (const char *statement : {
                 "ALTER TABLE subjects ADD COLUMN remoteId TEXT",
                 "ALTER TABLE subjects ADD COLUMN deletedAt INTEGER",
                 "ALTER TABLE diary ADD COLUMN periodId INTEGER",
                 "ALTER TABLE diary ADD COLUMN remoteId TEXT",
                 "ALTER TABLE diary ADD COLUMN updatedAt INTEGER",
                 "ALTER TABLE diary ADD COLUMN deletedAt INTEGER",
                 "ALTER TABLE votes ADD COLUMN periodId INTEGER",
                 "ALTER TABLE votes ADD COLUMN remoteId TEXT",
                 "ALTER TABLE votes ADD COLUMN updatedAt INTEGER",
                 "ALTER TABLE votes ADD COLUMN deletedAt INTEGER",
                 "ALTER TABLE timetables ADD COLUMN remoteId TEXT",
                 "ALTER TABLE timetables ADD COLUMN updatedAt INTEGER",
                 "ALTER TABLE timetables ADD COLUMN deletedAt INTEGER",
                 "ALTER TABLE scholastic_periods ADD COLUMN remoteId TEXT",
                 "ALTER TABLE scholastic_periods ADD COLUMN updatedAt INTEGER",
                 "ALTER TABLE scholastic_periods ADD COLUMN deletedAt INTEGER",
             })
            silent(db, QString::fromLatin1(statement));
        silent(db, kSubjectsStamp, {now, now});
        for (const char *table : {"subjects", "timetables", "scholastic_periods", "diary", "votes"}) {
            const QString name = QString::fromLatin1(table);
            silent(db, QStringLiteral("UPDATE %1 SET updatedAt = ? WHERE updatedAt IS NULL").arg(sql::identifier(name)), {now});
            silent(db, QStringLiteral("UPDATE %1 SET remoteId = CAST(id AS TEXT) WHERE remoteId IS NULL").arg(name));
        }
        backfillPeriods(db);
        try {
            migrateLegacyEventsToDiaryIfNeeded(db);
        } catch (const std::exception &e) {
            qCDebug(lcDb).noquote() << QStringLiteral("Errore migrazione events->diary: ") + QString::fromUtf8(e.what());
        }
        try {
            migrateLegacyVoteCategories(db);
        } catch (const DatabaseError &e) {
            qCDebug(lcDb).noquote() << QStringLiteral("Errore migrazione categorie voti: ") + e.message();
        }
        silent(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_subjects_updatedAt ON subjects (updatedAt)"));
        silent(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_diary_updatedAt ON diary (updatedAt)"));
        silent(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_votes_updatedAt ON votes (updatedAt)"));
        silent(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_periods_updatedAt ON scholastic_periods (updatedAt)"));
    }
    if (below(7)) {
        logged(db, "Errore creazione outbox: ", QString::fromLatin1(schema::kCreateSyncOutbox));
        silent(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_outbox_createdAt ON sync_outbox (createdAt)"));
    }
    if (below(8)) {
        silent(db, QStringLiteral("ALTER TABLE timetable_hours ADD COLUMN remoteId TEXT"));
        silent(db, QStringLiteral("ALTER TABLE timetable_hours ADD COLUMN updatedAt INTEGER"));
        silent(db, QStringLiteral("ALTER TABLE timetable_hours ADD COLUMN deletedAt INTEGER"));
        silent(db, QStringLiteral("UPDATE timetable_hours SET updatedAt = ? WHERE updatedAt IS NULL"), {Clock::instance().nowMs()});
        silent(db, QStringLiteral("UPDATE timetable_hours SET remoteId = (CAST(timetableId AS TEXT) || '_' || "
                                  "CAST(day AS TEXT) || '_' || CAST(hour AS TEXT)) WHERE remoteId IS NULL"));
        silent(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_timetable_hours_updatedAt ON timetable_hours (updatedAt)"));
    }
    if (below(9))
        ensureTimetableHoursBaseColumns(db);
    if (below(10)) {
        silent(db, QStringLiteral("ALTER TABLE votes ADD COLUMN countsInAverage INTEGER NOT NULL DEFAULT 1"));
        silent(db, QStringLiteral("UPDATE votes SET countsInAverage = 1 WHERE countsInAverage IS NULL"));
    }
    if (below(11))
        silent(db, QStringLiteral("ALTER TABLE diary ADD COLUMN hasTutorAiDocuments INTEGER NOT NULL DEFAULT 0"));
    if (below(12)) {
        silent(db, QStringLiteral("ALTER TABLE diary ADD COLUMN linkedEventId TEXT"));
        silent(db, QStringLiteral("ALTER TABLE diary ADD COLUMN notificationTime TEXT"));
    }
    if (below(14)) {
        logged(db, "Errore creazione event_attachments: ", QString::fromLatin1(schema::kCreateEventAttachments));
        silent(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attachments_eventRemoteId ON event_attachments (eventRemoteId)"));
        silent(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attachments_updatedAt ON event_attachments (updatedAt)"));
        silent(db, QStringLiteral("ALTER TABLE diary ADD COLUMN hasAttachments INTEGER NOT NULL DEFAULT 0"));
    }
    if (below(15))
        silent(db, QStringLiteral("ALTER TABLE diary ADD COLUMN links TEXT"));

    if (below(16) && hasColumn(db, QStringLiteral("votes"), QStringLiteral("weight")))
        logged(db, "Errore normalizzazione weight voti: ", QStringLiteral("UPDATE votes SET weight = 10 WHERE weight IS NOT NULL AND weight <= 1"));

    // Last, complete what the steps could not add, so the file opens usable at version 17 (whose
    // only change, the remote-id lookup indexes, the caller makes once the tables are complete).
    reconcileWithFreshSchema(db);
}
