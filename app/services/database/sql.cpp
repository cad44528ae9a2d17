#include "services/database/sql.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace sql {

namespace {
[[noreturn]] void raise(const QString &error, const QString &statement)
{
    throw DatabaseError((error + QStringLiteral(" (") + statement.simplified().left(120) + QStringLiteral(")")).toStdString());
}

[[noreturn]] void raise(const QSqlQuery &query, const QString &statement)
{
    raise(query.lastError().text(), statement);
}

// Letters, digits and underscores, not starting with a digit.
bool isIdentifier(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
        if (!letter && (i == 0 || u < u'0' || u > u'9'))
            return false;
    }
    return true;
}

void appendIdentifier(QString &out, const QString &name)
{
    if (!isIdentifier(name))
        throw DatabaseError(("not a column or table name: " + name.left(40)).toStdString());
    out += QLatin1Char('"');
    out += name;
    out += QLatin1Char('"');
}

// A statement prepared once on the connection's SQLite handle and reset after every use. The
// values it binds and gives back are those Qt's SQLite driver would bind and give back, so a
// helper's result does not depend on whether a cache is open.
class Prepared {
public:
    Prepared(sqlite3 *handle, sqlite3_stmt *statement) : m_handle(handle), m_statement(statement) {}
    ~Prepared() { sqlite3_finalize(m_statement); }
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;

    // The prepared form of `text`; none when the text holds more than one statement or the
    // connection is not SQLite's (the helper then goes through Qt, which reports the error).
    static std::unique_ptr<Prepared> make(const QSqlDatabase &db, const QString &text)
    {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return nullptr;
        sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
        if (!connection)
            return nullptr;
        sqlite3_stmt *statement = nullptr;
        const void *tail = nullptr;
        const int rc = sqlite3_prepare16_v3(connection, text.utf16(), int(text.size() * sizeof(QChar)),
            SQLITE_PREPARE_PERSISTENT, &statement, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(statement);
            raise(QString::fromUtf8(sqlite3_errmsg(connection)), text);
        }
        const QStringView rest(static_cast<const QChar *>(tail),
            text.constData() + text.size() - static_cast<const QChar *>(tail));
        if (!statement || !rest.trimmed().isEmpty()) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        return std::make_unique<Prepared>(connection, statement);
    }

    void run(const QString &text, const QVariantList &args)
    {
        sqlite3_reset(m_statement);
        if (args.size() != sqlite3_bind_parameter_count(m_statement))
            raise(QStringLiteral("Parameter count mismatch"), text);
        for (int i = 0; i < args.size(); ++i) {
            if (bind(i + 1, args.at(i)) != SQLITE_OK)
                raise(QString::fromUtf8(sqlite3_errmsg(m_handle)), text);
        }
        step(text);
    }

    // Moves to the next row; false at the end.
    bool next(const QString &text)
    {
        if (m_state == State::Row && !m_fresh)
            step(text);
        m_fresh = false;
        return m_state == State::Row;
    }

    int columnCount() const { return sqlite3_column_count(m_statement); }

    QString columnName(int column) const
    {
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_name16(m_statement, column))).remove(u'"');
    }

    QVariant value(int column) const
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                sqlite3_column_bytes(m_statement, column));
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(m_statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_statement, column);
        case SQLITE_NULL:
            return QVariant();
        default:
            return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(m_statement, column)),
                sqlite3_column_bytes16(m_statement, column) / qsizetype(sizeof(QChar)));
        }
    }

    qint64 lastInsertId() const { return sqlite3_last_insert_rowid(m_handle); }
    int rowsAffected() const { return sqlite3_changes(m_handle); }

    // Frees what the statement holds (read locks, bound text) until its next run.
    void reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        m_state = State::Done;
    }

private:
    enum class State { Done, Row };

    void step(const QString &text)
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) {
            m_state = State::Row;
            m_fresh = true;
            return;
        }
        m_state = State::Done;
        if (rc != SQLITE_DONE) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(m_handle));
            sqlite3_reset(m_statement);
            raise(error, text);
        }
    }

    int bind(int index, const QVariant &value)
    {
        // As Qt's driver binds: a null value (also a null text or byte array) as NULL.
        const auto text = [&](const QString &s) {
            return sqlite3_bind_text16(m_statement, index, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_TRANSIENT);
        };
        if (value.isNull())
            return sqlite3_bind_null(m_statement, index);
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QString &s = *static_cast<const QString *>(value.constData());
            return s.isNull() ? sqlite3_bind_null(m_statement, index) : text(s);
        }
        case QMetaType::QByteArray: {
            const QByteArray &b = *static_cast<const QByteArray *>(value.constData());
            return b.isNull() ? sqlite3_bind_null(m_statement, index)
                              : sqlite3_bind_blob(m_statement, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            return sqlite3_bind_int(m_statement, index, value.toInt());
        case QMetaType::Double:
            return sqlite3_bind_double(m_statement, index, value.toDouble());
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return sqlite3_bind_int64(m_statement, index, value.toLongLong());
        case QMetaType::QDateTime:
            return value.toDateTime().isNull() ? sqlite3_bind_null(m_statement, index)
                                               : text(value.toDateTime().toString(Qt::ISODateWithMs));
        case QMetaType::QTime:
            return value.toTime().isNull() ? sqlite3_bind_null(m_statement, index)
                                           : text(value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        default:
            return text(value.toString());
        }
    }

    sqlite3 *m_handle;
    sqlite3_stmt *m_statement;
    State m_state = State::Done;
    bool m_fresh = false;
};

// The prepared statements of the connections that have a StatementCache open on this thread, by
// connection name and statement text.
using Statements = QHash<QString, std::shared_ptr<Prepared>>;
QHash<QString, Statements> &openCaches()
{
    thread_local QHash<QString, Statements> caches;
    return caches;
}

// A batch runs a handful of statements; a cache that keeps growing is fed texts that differ by
// more than their arguments, and preparing those afresh costs no more than it did before.
constexpr qsizetype kMaxCachedStatements = 64;

// One run of a statement: the cached prepared one when a cache is open on the connection, else a
// new Qt query. A cached statement is reset when the run ends, so it holds nothing until its next
// use.
class Run {
public:
    Run(const QSqlDatabase &db, const QString &statement, const QVariantList &args) : m_text(statement)
    {
        if (Statements *statements = cacheOf(db)) {
            m_prepared = statements->value(statement);
            if (!m_prepared) {
                m_prepared = Prepared::make(db, statement);
                if (m_prepared && statements->size() < kMaxCachedStatements)
                    statements->insert(statement, m_prepared);
            }
        }
        if (m_prepared) {
            m_prepared->run(statement, args);
            return;
        }
        m_query.emplace(db);
        m_query->setForwardOnly(true);
        if (!m_query->prepare(statement))
            raise(*m_query, statement);
        for (const QVariant &arg : args)
            m_query->addBindValue(arg);
        if (!m_query->exec())
            raise(*m_query, statement);
    }
    ~Run()
    {
        if (m_prepared)
            m_prepared->reset();
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    bool next() { return m_prepared ? m_prepared->next(m_text) : m_query->next(); }

    // A column of the current row; NULL as an invalid QVariant.
    QVariant value(int column) const
    {
        if (m_prepared)
            return m_prepared->value(column);
        const QVariant v = m_query->value(column);
        return v.isNull() ? QVariant() : v;
    }

    QStringList columnNames() const
    {
        QStringList names;
        if (m_prepared) {
            for (int i = 0; i < m_prepared->columnCount(); ++i)
                names.append(m_prepared->columnName(i));
        } else {
            const QSqlRecord record = m_query->record();
            for (int i = 0; i < record.count(); ++i)
                names.append(record.fieldName(i));
        }
        return names;
    }

    qint64 lastInsertId() const
    {
        return m_prepared ? m_prepared->lastInsertId() : m_query->lastInsertId().toLongLong();
    }
    int rowsAffected() const { return m_prepared ? m_prepared->rowsAffected() : m_query->numRowsAffected(); }

private:
    static Statements *cacheOf(const QSqlDatabase &db)
    {
        QHash<QString, Statements> &caches = openCaches();
        if (caches.isEmpty())
            return nullptr;
        const auto it = caches.find(db.connectionName());
        return it == caches.end() ? nullptr : &it.value();
    }

    QString m_text;
    std::shared_ptr<Prepared> m_prepared;
    std::optional<QSqlQuery> m_query;
};
} // namespace

StatementCache::StatementCache(const QSqlDatabase &db) : m_connection(db.connectionName())
{
    QHash<QString, Statements> &caches = openCaches();
    if (!caches.contains(m_connection)) {
        caches.insert(m_connection, {});
        m_owner = true;
    }
}

StatementCache::~StatementCache()
{
    if (m_owner)
        openCaches().remove(m_connection);
}

QString identifier(const QString &name)
{
    QString quoted;
    appendIdentifier(quoted, name);
    return quoted;
}

QString placeholders(int n)
{
    QString marks;
    marks.reserve(qsizetype(std::max(n, 0)) * 3);
    for (int i = 0; i < n; ++i)
        marks += i == 0 ? QLatin1String("?") : QLatin1String(", ?");
    return marks;
}

QSqlQuery exec(const QSqlDatabase &db, const QString &statement, const QVariantList &args)
{
    // The caller reads the query as long as it likes: it gets a statement of its own.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        raise(query, statement);
    for (const QVariant &arg : args)
        query.addBindValue(arg);
    if (!query.exec())
        raise(query, statement);
    return query;
}

void execute(const QSqlDatabase &db, const QString &statement, const QVariantList &args)
{
    Run run(db, statement, args);
}

QList<QVariantMap> select(const QSqlDatabase &db, const QString &statement, const QVariantList &args)
{
    Run run(db, statement, args);
    // The column names are read once and put in key order (a repeated name keeps its last column,
    // as with inserting them one by one): each row's map is then built by appending, without a
    // search and without copying the query's record for every row.
    const QStringList names = run.columnNames();
    QList<std::pair<QString, int>> columns;
    columns.reserve(names.size());
    for (int i = 0; i < names.size(); ++i)
        columns.append({names.at(i), i});
    std::stable_sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QVariantMap> rows;
    while (run.next()) {
        QVariantMap row;
        for (const auto &[name, i] : std::as_const(columns))
            row.insert(row.cend(), name, run.value(i));
        rows << row;
    }
    return rows;
}

std::optional<QVariant> scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &args)
{
    Run run(db, statement, args);
    if (!run.next())
        return std::nullopt;
    return run.value(0);
}

qint64 insert(const QSqlDatabase &db, const QString &table, const QVariantMap &row, Conflict conflict)
{
    QString statement;
    statement.reserve(64 + row.size() * 24);
    statement += conflict == Conflict::Replace ? QLatin1String("INSERT OR REPLACE INTO ")
        : conflict == Conflict::Ignore         ? QLatin1String("INSERT OR IGNORE INTO ")
                                               : QLatin1String("INSERT INTO ");
    appendIdentifier(statement, table);
    QVariantList values;
    values.reserve(row.size());
    if (row.isEmpty()) {
        statement += QLatin1String(" DEFAULT VALUES");
    } else {
        statement += QLatin1String(" (");
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it != row.begin())
                statement += QLatin1String(", ");
            appendIdentifier(statement, it.key());
            values << it.value();
        }
        statement += QLatin1String(") VALUES (");
        statement += placeholders(int(values.size()));
        statement += QLatin1Char(')');
    }
    Run run(db, statement, values);
    return run.lastInsertId();
}

int update(const QSqlDatabase &db, const QString &table, const QVariantMap &row, const QString &where,
    const QVariantList &whereArgs)
{
    if (row.isEmpty())
        return 0;
    QStringList sets;
    QVariantList values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        sets << identifier(it.key()) + QStringLiteral(" = ?");
        values << it.value();
    }
    values << whereArgs;
    Run run(db,
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(identifier(table), sets.join(QStringLiteral(", ")), where), values);
    return run.rowsAffected();
}

int remove(const QSqlDatabase &db, const QString &table, const QString &where, const QVariantList &whereArgs)
{
    Run run(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(identifier(table), where), whereArgs);
    return run.rowsAffected();
}

} // namespace sql
