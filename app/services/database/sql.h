#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

// Small helpers over QtSql that take values only as bound parameters and turn every database
// failure into a DatabaseError carrying the driver's text.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromStdString(what()); }
};

// The file cannot be read as a database: not a SQLite file, or a damaged one.
class DatabaseDamagedError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The file was written by a newer version of the app (its schema version is above the one this
// version knows); it is not opened for use and nothing is written to it.
class DatabaseTooNewError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

namespace sql {

enum class Conflict { None, Replace, Ignore };

// Runs one statement with positional arguments; throws DatabaseError on failure.
QSqlQuery exec(const QSqlDatabase &db, const QString &statement, const QVariantList &args = {});

// Runs one statement whose result is not read (a write, a savepoint); throws DatabaseError.
void execute(const QSqlDatabase &db, const QString &statement, const QVariantList &args = {});

// Every row of a query as a map from column name to value (NULL as an invalid QVariant).
QList<QVariantMap> select(const QSqlDatabase &db, const QString &statement, const QVariantList &args = {});

// The first column of the first row, or nullopt without rows.
std::optional<QVariant> scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &args = {});

// INSERT of a row map; column names are checked as identifiers and quoted. Returns the row id.
qint64 insert(const QSqlDatabase &db, const QString &table, const QVariantMap &row, Conflict conflict = Conflict::None);

// UPDATE table SET <row> WHERE <where>; returns the number of changed rows.
int update(const QSqlDatabase &db, const QString &table, const QVariantMap &row, const QString &where,
    const QVariantList &whereArgs);

// DELETE FROM table WHERE <where>; returns the number of removed rows.
int remove(const QSqlDatabase &db, const QString &table, const QString &where, const QVariantList &whereArgs);

// A column or table name written in double quotes, after checking that it is a plain identifier
// (letters, digits, underscore); anything else throws, so outside text never reaches the SQL.
QString identifier(const QString &name);

// "?, ?, ?" for n arguments.
QString placeholders(int n);

// While one lives, every statement that the helpers above run on its connection is prepared once
// and reused with new arguments, instead of being parsed again on each call: a batch that runs
// the same few statements for thousands of records (a cloud snapshot applied to the database)
// pays the parse once. The helpers read what they need before they return and reset the
// statement, so it is free for the next call; exec(), whose query the caller keeps, always
// prepares its own. Scopes nest: an inner one on the same connection uses the outer cache.
// Belongs to the thread that made it, like the connection.
class StatementCache {
public:
    explicit StatementCache(const QSqlDatabase &db);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

private:
    QString m_connection;
    bool m_owner = false;
};

} // namespace sql
