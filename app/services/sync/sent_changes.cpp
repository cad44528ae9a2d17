/*
 * Keeps the local record of which outbox rows may already have reached the cloud: markSending
 * stores row ids ahead of a push, unmark takes one back, and holdsChange compares a row id with
 * the value a document carries under markField's name.
 */
#include "services/sync/sent_changes.h"

#include "services/database/sql.h"
#include "services/database/tx.h"
#include "utils/value_readers.h"

#include <QUuid>

namespace sent_changes {

QString markField(const QSqlDatabase &db)
{
    const auto stored = sql::scalar(db, QStringLiteral("SELECT name FROM sync_sender LIMIT 1"));
    // An empty or non-text name counts as none and is replaced below, which changes the field name
    // too.
    if (stored && record_values::isText(*stored) && !stored->toString().isEmpty())
        return QStringLiteral("sentRow_") + stored->toString();
    const QString name = QUuid::createUuid().toString(QUuid::Id128).left(16);
    // Delete and insert commit together, so the table is not left without a name between them.
    Tx tx(db);
    sql::exec(db, QStringLiteral("DELETE FROM sync_sender"));
    sql::exec(db, QStringLiteral("INSERT INTO sync_sender (name) VALUES (?)"), {name});
    tx.commit();
    return QStringLiteral("sentRow_") + name;
}

QSet<qint64> markSending(const QSqlDatabase &db, const QList<QVariantMap> &rows)
{
    QSet<qint64> before;
    if (rows.isEmpty())
        return before;
    Tx tx(db);
    sql::exec(db, QStringLiteral("DELETE FROM sync_sending WHERE outboxId NOT IN (SELECT id FROM sync_outbox)"));
    for (const QVariantMap &row : rows) {
        const QVariant id = row.value(QStringLiteral("id"));
        const QString action = row.value(QStringLiteral("action")).toString();
        // Rows with other actions, such as create, are neither marked nor reported.
        if (!record_values::isInteger(id) || (action != QLatin1String("upsert") && action != QLatin1String("update")))
            continue;
        // outboxId is the primary key, so a marked row is reported instead of inserted twice.
        if (sql::scalar(db, QStringLiteral("SELECT 1 FROM sync_sending WHERE outboxId = ?"), {id}))
            before.insert(id.toLongLong());
        else
            sql::exec(db, QStringLiteral("INSERT INTO sync_sending (outboxId) VALUES (?)"), {id});
    }
    tx.commit();
    return before;
}

void unmark(const QSqlDatabase &db, qint64 outboxId)
{
    sql::exec(db, QStringLiteral("DELETE FROM sync_sending WHERE outboxId = ?"), {outboxId});
}

bool holdsChange(const QVariantMap &data, const QString &field, qint64 outboxId)
{
    const std::optional<qint64> landed = record_values::wholeNumber(data.value(field));
    // For row 12, a field holding 12 or 15 gives true; 11 or no whole number gives false.
    return landed && *landed >= outboxId;
}

} // namespace sent_changes
