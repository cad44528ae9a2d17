#pragma once

#include <QSqlDatabase>
#include <QString>

// A transaction on SAVEPOINTs, so that writes nest: a write that opens a Tx inside another's Tx
// becomes part of it and commits or rolls back with the outermost one. A Tx that is destroyed
// without commit() rolls back everything done since it opened (also when an exception leaves
// the scope).
class Tx {
public:
    explicit Tx(const QSqlDatabase &db);
    ~Tx();
    Tx(const Tx &) = delete;
    Tx &operator=(const Tx &) = delete;

    void commit();
    const QSqlDatabase &db() const { return m_db; }

    // Nesting depth of the connection (0 outside any transaction).
    static int depth(const QSqlDatabase &db);

private:
    QSqlDatabase m_db;
    QString m_name;
    bool m_open = true;
};
