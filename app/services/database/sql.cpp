#include "services/database/sql.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>

namespace sql {

namespace {
[[noreturn]] void raise(const QSqlQuery &query, const QString &statement)
{
    throw DatabaseError((query.lastError().text() + QStringLiteral(" (") + statement.simplified().left(120)
                         + QStringLiteral(")")).toStdString());
}
} // namespace

QString identifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw DatabaseError(("not a column or table name: " + name.left(40)).toStdString());
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString placeholders(int n)
{
    QStringList marks;
    marks.reserve(n);
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

QSqlQuery exec(const QSqlDatabase &db, const QString &statement, const QVariantList &args)
{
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

QList<QVariantMap> select(const QSqlDatabase &db, const QString &statement, const QVariantList &args)
{
    QSqlQuery query = exec(db, statement, args);
    // The column names are read once and put in key order (a repeated name keeps its last column,
    // as with inserting them one by one): each row's map is then built by appending, without a
    // search and without copying the query's record for every row.
    const QSqlRecord record = query.record();
    QList<std::pair<QString, int>> columns;
    columns.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        columns.append({record.fieldName(i), i});
    std::stable_sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QVariantMap> rows;
    while (query.next()) {
        QVariantMap row;
        for (const auto &[name, i] : std::as_const(columns)) {
            const QVariant v = query.value(i);
            row.insert(row.cend(), name, v.isNull() ? QVariant() : v);
        }
        rows << row;
    }
    return rows;
}

std::optional<QVariant> scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &args)
{
    QSqlQuery query = exec(db, statement, args);
    if (!query.next())
        return std::nullopt;
    const QVariant v = query.value(0);
    return v.isNull() ? QVariant() : v;
}

qint64 insert(const QSqlDatabase &db, const QString &table, const QVariantMap &row, Conflict conflict)
{
    QStringList columns;
    QVariantList values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        columns << identifier(it.key());
        values << it.value();
    }
    const QString verb = conflict == Conflict::Replace ? QStringLiteral("INSERT OR REPLACE")
        : conflict == Conflict::Ignore                 ? QStringLiteral("INSERT OR IGNORE")
                                                       : QStringLiteral("INSERT");
    const QString statement = columns.isEmpty()
        ? QStringLiteral("%1 INTO %2 DEFAULT VALUES").arg(verb, identifier(table))
        : QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
              .arg(verb, identifier(table), columns.join(QStringLiteral(", ")), placeholders(int(values.size())));
    QSqlQuery query = exec(db, statement, values);
    return query.lastInsertId().toLongLong();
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
    QSqlQuery query = exec(db,
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(identifier(table), sets.join(QStringLiteral(", ")), where), values);
    return query.numRowsAffected();
}

int remove(const QSqlDatabase &db, const QString &table, const QString &where, const QVariantList &whereArgs)
{
    QSqlQuery query = exec(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(identifier(table), where), whereArgs);
    return query.numRowsAffected();
}

} // namespace sql
