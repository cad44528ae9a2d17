#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

// Pieces shared by the record writes, queries and remote applies of LocalDatabaseService.
namespace record_store {

// Now in whole milliseconds since the epoch, from the injected clock.
qint64 nowMs();

// Local midnight that starts the calendar day of `dateMs`, and the next one (calendar days, so a
// day with a clock change is 23 or 25 hours long).
qint64 dayStartMs(qint64 dateMs);
qint64 nextDayStartMs(qint64 dateMs);

// The active period covering the day of `dateMs` (the one starting last when several do).
std::optional<qint64> coveringPeriodId(const QSqlDatabase &db, qint64 dateMs);
// The covering period, else the active period nearest to the date; none without active periods.
std::optional<qint64> resolveEventPeriodId(const QSqlDatabase &db, qint64 dateMs);

// The row's stored remote id when it is set and not empty.
std::optional<QString> storedRemoteId(const QSqlDatabase &db, const QString &table, qint64 id);

// Sets diary.hasAttachments of the event named by `eventRemoteId` from its live attachments.
void updateEventAttachmentsFlag(const QSqlDatabase &db, const QString &eventRemoteId);
// 1 when the event has a live attachment, else 0.
int hasLiveAttachments(const QSqlDatabase &db, const QString &eventRemoteId);

// The stored row of a record by its local id, every column; empty when there is none.
QVariantMap storedRow(const QSqlDatabase &db, const QString &table, qint64 id);

// Records the local change of one record in the outbox, inside the caller's transaction and after
// its write. A record that had no row before (`before` empty) goes up whole as `wholeRow`
// ("upsert"). A stored record goes up as the columns whose stored value this write changed, with
// its id and remote id ("update"): a write built from an older copy of the row then sends only
// what it changed and never brings back the values another device has put there meanwhile.
void enqueueChange(const QSqlDatabase &db, const QString &entityType, const QString &table, qint64 id,
    const QString &remoteId, const QVariantMap &before, const QVariantMap &wholeRow);

// Runs the events-changed hook; its failures are logged and dropped.
void notifyEventsChanged();

// The remote id of a timetable cell: "{timetableId}_{day}_{hour}".
QString timetableCellRemoteId(const QVariant &timetableId, const QVariant &day, const QVariant &hour);

} // namespace record_store
