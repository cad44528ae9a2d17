#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// Whether a change of the outbox has landed in the cloud. Every write of a record's waiting change
// carries, in a field named after this database (`markField`), the id of its outbox row; a
// database's rows have increasing ids and a record's rows go up in order, so a document whose field
// holds the row's id or a later one holds that change. Writes of other devices leave the field as
// it is (they send only the fields they changed).
//
// A row is marked before its write goes up, in one commit for a whole flush. A row found marked by
// a later flush may have landed: the app may have stopped or been killed after the cloud took it,
// or the answer may have been lost. It is then looked at before it goes again.
namespace sent_changes {

// The tables of the marks and of this database's name; made with the engine's other tables.
inline constexpr const char *kCreateSending = "CREATE TABLE IF NOT EXISTS sync_sending (outboxId INTEGER PRIMARY KEY)";
inline constexpr const char *kCreateSender = "CREATE TABLE IF NOT EXISTS sync_sender (name TEXT NOT NULL)";

// The field of the documents that this database's writes fill in; its name is made once per
// database.
QString markField(const QSqlDatabase &db);

// Marks the upserts and updates of `rows` as sent and forgets the marks of rows no longer waiting,
// in one transaction. Answers the rows an earlier flush had marked already.
QSet<qint64> markSending(const QSqlDatabase &db, const QList<QVariantMap> &rows);

// Forgets a row's mark after a failure that tells the cloud did not take the write.
void unmark(const QSqlDatabase &db, qint64 outboxId);

// Whether a document's fields (or a deleted document's last copy) hold the change of outbox row
// `outboxId` of the database whose field is `field`.
bool holdsChange(const QVariantMap &data, const QString &field, qint64 outboxId);

} // namespace sent_changes
