/*
 * Counts the open savepoints per connection name and names each new one after its depth: a Tx
 * inside another gets "tx_2".
 */
#include "services/database/tx.h"

#include "services/database/sql.h"

#include <QHash>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace {
QHash<QString, int> &depths()
{
    static QHash<QString, int> map;
    return map;
}
} // namespace

int Tx::depth(const QSqlDatabase &db)
{
    return depths().value(db.connectionName());
}

Tx::Tx(const QSqlDatabase &db) : m_db(db)
{
    int &d = depths()[db.connectionName()];
    m_name = QStringLiteral("tx_%1").arg(d + 1);
    sql::execute(m_db, QStringLiteral("SAVEPOINT ") + m_name);
    // Counted only once the savepoint exists, so a failing SAVEPOINT leaves the depth unchanged.
    ++d;
}

Tx::~Tx()
{
    if (!m_open)
        return;
    try {
        // ROLLBACK TO undoes the writes but keeps the savepoint; RELEASE then removes it.
        sql::execute(m_db, QStringLiteral("ROLLBACK TO ") + m_name);
        sql::execute(m_db, QStringLiteral("RELEASE ") + m_name);
    } catch (const DatabaseError &e) {
        qCWarning(lcDb) << "Rollback failed:" << e.what();
    }
    --depths()[m_db.connectionName()];
}

void Tx::commit()
{
    if (!m_open)
        return;
    // If this throws, m_open is still true and the destructor rolls back.
    sql::execute(m_db, QStringLiteral("RELEASE ") + m_name);
    m_open = false;
    --depths()[m_db.connectionName()];
}
