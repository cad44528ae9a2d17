// Reads of the active profile's records: events by day, range and study plan, attachments, grades
// with their weighted and general averages, subjects and timetables. Nothing is cached; every read
// goes to the database and database errors reach the caller.
#include "services/database/local_database_service.h"

#include "models/subject_catalog.h"
#include "services/database/record_store_support.h"
#include "utils/value_readers.h"

#include <QSqlError>

#include <atomic>

namespace {

// The columns EventDiary::fromMap reads. Lists of events select only these: a month holds
// hundreds of rows, and every other column would be fetched and mapped for nothing.
const QString kEventColumns = QStringLiteral("id, category, title, notes, hasTutorAiDocuments, hasAttachments, date, "
                                             "done, scheduled, important, subjectId, localNotification, linkedEventId, "
                                             "notificationTime, duration, links");

// Builds one Record per row through Record::fromMap, in the order of the query; no rows give an
// empty list, so callers need no separate check.
template <typename Record>
QList<Record> readAll(const QList<QVariantMap> &rows)
{
    QList<Record> out;
    out.reserve(rows.size());
    for (const QVariantMap &row : rows)
        out << Record::fromMap(row);
    return out;
}

// The single-row counterpart of readAll: an empty result becomes nullopt, and rows after the first
// are ignored, which is why the callers' statements end in LIMIT 1.
template <typename Record>
std::optional<Record> readFirst(const QList<QVariantMap> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return Record::fromMap(rows.first());
}

// The stored range of a period in ms; none for an unknown period.
std::optional<std::pair<qint64, qint64>> periodRange(const QSqlDatabase &db, qint64 periodId)
{
    // "from" and "to" are SQL keywords, so they stay in double quotes wherever a statement names
    // these columns.
    const auto rows = sql::select(db,
        QStringLiteral("SELECT \"from\", \"to\" FROM scholastic_periods WHERE id = ? LIMIT 1"), {periodId});
    if (rows.isEmpty())
        return std::nullopt;
    // A NULL bound would read as 0 here, because toLongLong turns a null value into 0.
    return std::pair{rows.first().value(QStringLiteral("from")).toLongLong(),
        rows.first().value(QStringLiteral("to")).toLongLong()};
}

// Weight in tenths; none and anything of 1 or less count as the normal weight 10.
double effectiveWeight(const std::optional<qint64> &weight)
{
    // Only the ratio between weights matters to an average: 20 counts twice as much as a normal
    // grade and 5 half as much, while 0, 1 and NULL all become 10. The result is therefore at
    // least 2, so a sum of weights is never zero once a grade is in it.
    return (!weight || *weight <= 1) ? 10.0 : double(*weight);
}

// Copies the row, then overwrites "color" with its normalized form and adds "stableId", the id as
// text. A colour that cannot be normalized stays as stored, and an id without a text form gives an
// empty stableId, so that key is present either way.
QVariantMap subjectRowMap(const QVariantMap &row)
{
    QVariantMap out = row;
    if (const auto color = LocalDatabaseService::normalizeOpaqueColor(row.value(QStringLiteral("color"))))
        out.insert(QStringLiteral("color"), *color);
    out.insert(QStringLiteral("stableId"),
        SubjectCatalog::idToString(row.value(QStringLiteral("id"))).value_or(QString()));
    return out;
}

} // namespace

// ---- events ------------------------------------------------------------------------------------

std::optional<EventDiary> LocalDatabaseService::getEvent(const QString &eventId)
{
    // Text that is no integer cannot name a local row, so it ends here without a query.
    const auto id = record_values::tryParseInt(eventId);
    if (!id)
        return std::nullopt;
    return readFirst<EventDiary>(sql::select(database(), QStringLiteral("SELECT * FROM diary WHERE id = ? LIMIT 1"), {*id}));
}

// Looks an event up by its cloud id, but a numeric text may also be the local id: "42" matches a
// row whose remoteId is "42" or whose id is 42. Any other text is compared with remoteId alone.
std::optional<EventDiary> LocalDatabaseService::getEventByRemoteId(const QString &remoteId)
{
    const QString text = remoteId.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QSqlDatabase db = database();
    if (const auto number = record_values::tryParseInt(text))
        return readFirst<EventDiary>(
            sql::select(db, QStringLiteral("SELECT * FROM diary WHERE remoteId = ? OR id = ? LIMIT 1"), {text, *number}));
    return readFirst<EventDiary>(sql::select(db, QStringLiteral("SELECT * FROM diary WHERE remoteId = ? LIMIT 1"), {text}));
}

// Turns a local id into the remote id stored for that event. The argument comes back unchanged
// when it is no integer or when no stored remote id is found, so the caller gets a usable text in
// either case.
QString LocalDatabaseService::resolveEventRemoteId(const QString &eventId)
{
    const auto id = record_values::tryParseInt(eventId);
    if (!id)
        return eventId;
    const auto stored = record_store::storedRemoteId(database(), QStringLiteral("diary"), *id);
    return stored.value_or(eventId);
}

QList<EventDiary> LocalDatabaseService::getEventsByDate(const QDateTime &day)
{
    // A local calendar day: 23 or 25 hours on the days the clock changes.
    const QDate date = day.toLocalTime().date();
    // The end is exclusive: an event at exactly midnight belongs to the day that starts then and
    // is not listed under both days.
    return readAll<EventDiary>(sql::select(database(),
        QStringLiteral("SELECT %1 FROM diary WHERE date >= ? AND date < ? ORDER BY date ASC").arg(kEventColumns),
        {date.startOfDay().toMSecsSinceEpoch(), date.addDays(1).startOfDay().toMSecsSinceEpoch()}));
}

// Both ends are inclusive, unlike getEventsByDate. Two ranges that share a bound both return an
// event at that exact millisecond.
QList<EventDiary> LocalDatabaseService::getEventsByDateRange(const QDateTime &from, const QDateTime &to)
{
    return getEventsByDateRange(database(), from, to);
}

// Takes the connection as an argument so that the same statement serves both the service's own
// connection and the short-lived one of readEventsByDateRange.
QList<EventDiary> LocalDatabaseService::getEventsByDateRange(const QSqlDatabase &db, const QDateTime &from, const QDateTime &to)
{
    return readAll<EventDiary>(sql::select(db,
        QStringLiteral("SELECT %1 FROM diary WHERE date >= ? AND date <= ? ORDER BY date ASC").arg(kEventColumns),
        {from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()}));
}

// Reads from the file at `path` over a connection that is opened, used and removed within this one
// call. Qt allows a connection to be used only in the thread that created it, so the read does not
// depend on the thread that owns the service's connection.
QList<EventDiary> LocalDatabaseService::readEventsByDateRange(const QString &path, const QDateTime &from, const QDateTime &to)
{
    // Connection names are global to the process, and adding one under a name in use replaces the
    // earlier connection. The atomic counter gives concurrent calls different names:
    // quillora_reader_1, quillora_reader_2 and so on.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("quillora_reader_%1").arg(++serial);
    QList<EventDiary> events;
    QString error;
    {
        // The handle lives in its own block because removeDatabase must run after the last
        // QSqlDatabase object and query on that connection are gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only: a file removed meanwhile (a deleted profile) is not made again.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            // A failed read is kept as text instead of leaving the block at once, so the
            // connection is closed and removed before the error goes to the caller.
            try {
                events = getEventsByDateRange(db, from, to);
            } catch (const DatabaseError &e) {
                error = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // A null text, not an empty one, means success. Both a failed open and a failed read arrive
    // here and leave as one DatabaseError.
    if (!error.isNull())
        throw DatabaseError(("cannot read events: " + error).toStdString());
    return events;
}

// Groups the study sessions by the event they are linked to. Rows arrive sorted by date within
// each linked event and are appended as they come, so every group is in date order.
QMap<QString, QList<EventDiary>> LocalDatabaseService::getAllStudyPlanGroups()
{
    const auto rows = sql::select(database(),
        QStringLiteral("SELECT * FROM diary WHERE category = ? ORDER BY linkedEventId ASC, date ASC"),
        {QStringLiteral("study_plan")});
    QMap<QString, QList<EventDiary>> groups;
    for (const QVariantMap &row : rows) {
        EventDiary session = EventDiary::fromMap(row);
        // The key is a copy taken before the session is moved into its group; a session without a
        // linked event belongs to no group and is skipped.
        const QString key = session.linkedEventId.value_or(QString());
        if (key.isEmpty())
            continue;
        groups[key] << std::move(session);
    }
    return groups;
}

// Counts the diary rows of the current local month by their done flag alone, whatever their
// category. "total" is the sum of the two counts, so a row whose flag is neither 0 nor 1 appears
// in none of the three.
QMap<QString, qint64> LocalDatabaseService::getHomeworkStatsForMonth()
{
    const QDate today = record_values::localFromMs(record_store::nowMs()).date();
    const QDate first(today.year(), today.month(), 1);
    const qint64 from = first.startOfDay().toMSecsSinceEpoch();
    // The exclusive end is the first moment of the next month; in December, addMonths moves on to
    // January 1 of the following year.
    const qint64 to = first.addMonths(1).startOfDay().toMSecsSinceEpoch();
    const QSqlDatabase db = database();
    const auto countDone = [&](int done) {
        return sql::scalar(db,
            QStringLiteral("SELECT COUNT(*) FROM diary\n        WHERE done = ? AND date >= ? AND date < ?"),
            {done, from, to})
            .value_or(QVariant(0))
            .toLongLong();
    };
    const qint64 pending = countDone(0);
    const qint64 completed = countDone(1);
    return {{QStringLiteral("pending"), pending}, {QStringLiteral("completed"), completed},
        {QStringLiteral("total"), pending + completed}};
}

// ---- attachments -------------------------------------------------------------------------------

QList<EventAttachment> LocalDatabaseService::getAttachmentsForEvent(const QString &eventRemoteId)
{
    // Rows marked as deleted stay in the table and are filtered out here. The id settles the order
    // of attachments created in the same millisecond.
    return readAll<EventAttachment>(sql::select(database(),
        QStringLiteral("SELECT * FROM event_attachments WHERE eventRemoteId = ? AND deletedAt IS NULL "
                       "ORDER BY createdAt ASC, id ASC"),
        {eventRemoteId}));
}

// Pages through the live attachments that have no storage path yet, oldest first. A row that gains
// a path between two calls drops out of the result, so the offset of the next call then counts
// over a shorter list.
QList<EventAttachment> LocalDatabaseService::getPendingUploadAttachments(int limit, int offset)
{
    return readAll<EventAttachment>(sql::select(database(),
        QStringLiteral("SELECT * FROM event_attachments WHERE deletedAt IS NULL AND (storagePath IS NULL OR storagePath = ?) "
                       "ORDER BY createdAt ASC, id ASC LIMIT ? OFFSET ?"),
        {QStringLiteral(""), std::max(limit, 0), std::max(offset, 0)}));
}

// ---- grades ------------------------------------------------------------------------------------

namespace {

// Lets a caller that only adds up rows leave out the sort.
enum class VoteOrder { NewestFirst, Any };

// The statement that reads the grade rows of a period (all grades without one) with the given
// columns, and its arguments. Grades without a period count for every period whose range holds
// their moment; an unknown period has none to read.
std::optional<std::pair<QString, QVariantList>> voteStatement(const QSqlDatabase &db, const QString &columns,
    std::optional<qint64> periodId, VoteOrder order)
{
    // `columns` goes into the SQL text itself, not into a bound value, so it must be a fixed
    // column list from the code.
    const QString orderBy = order == VoteOrder::NewestFirst ? QStringLiteral(" ORDER BY date DESC") : QString();
    if (!periodId)
        return std::pair{QStringLiteral("SELECT %1 FROM votes").arg(columns) + orderBy, QVariantList{}};
    const auto range = periodRange(db, *periodId);
    if (!range)
        return std::nullopt;
    // A grade's own periodId wins over its date: when period 3 is read, a grade assigned to period
    // 4 is left out even if its date lies within period 3. Both ends of the range are inclusive.
    return std::pair{
        QStringLiteral("SELECT %1 FROM votes WHERE (periodId = ?) OR (periodId IS NULL AND date >= ? AND date <= ?)")
                .arg(columns)
            + orderBy,
        QVariantList{*periodId, range->first, range->second}};
}

// The grade rows, newest first.
QList<QVariantMap> voteRows(const QSqlDatabase &db, const QString &columns, std::optional<qint64> periodId)
{
    const auto statement = voteStatement(db, columns, periodId, VoteOrder::NewestFirst);
    return statement ? sql::select(db, statement->first, statement->second) : QList<QVariantMap>{};
}

} // namespace

std::optional<Vote> LocalDatabaseService::getVote(qint64 id)
{
    return readFirst<Vote>(sql::select(database(), QStringLiteral("SELECT * FROM votes WHERE id = ? LIMIT 1"), {id}));
}

QList<Vote> LocalDatabaseService::getAllVotes(std::optional<qint64> periodId)
{
    return readAll<Vote>(voteRows(database(), QStringLiteral("*"), periodId));
}

// Applies the same period rule as voteStatement with a subject filter added; a change to that rule
// has to be made in both places, or the lists and the averages will disagree.
QList<Vote> LocalDatabaseService::getVotesBySubject(qint64 subjectId, std::optional<qint64> periodId)
{
    const QSqlDatabase db = database();
    if (!periodId)
        return readAll<Vote>(
            sql::select(db, QStringLiteral("SELECT * FROM votes WHERE subjectId = ? ORDER BY date DESC"), {subjectId}));
    const auto range = periodRange(db, *periodId);
    if (!range)
        return {};
    // The outer parentheses around the OR are needed: AND binds more tightly, and without them
    // undated-by-period grades of other subjects would match too.
    return readAll<Vote>(sql::select(db,
        QStringLiteral("SELECT * FROM votes WHERE subjectId = ? AND ((periodId = ?) OR "
                       "(periodId IS NULL AND date >= ? AND date <= ?)) ORDER BY date DESC"),
        {subjectId, *periodId, range->first, range->second}));
}

// Gives each subject the sum of vote × weight divided by the sum of weights. An 8 of weight 10 and
// a 6 of weight 5 give (80 + 30) / 15, about 7.33.
QMap<qint64, double> LocalDatabaseService::getAveragesBySubject(std::optional<qint64> periodId)
{
    // Reads only the four columns the average needs: the same grades getAllVotes gives.
    struct Sums {
        double weighted = 0;
        double weights = 0;
    };
    QMap<qint64, Sums> sums;
    const QSqlDatabase db = database();
    // Sums need no order, and sorting every grade would cost more than adding them up. A grade
    // whose subject is not here (deleted elsewhere, or not arrived yet) is shown nowhere and
    // counts in no average.
    const auto statement = voteStatement(db,
        QStringLiteral("subjectId, vote, weight, countsInAverage, "
                       "EXISTS (SELECT 1 FROM subjects s WHERE s.id = votes.subjectId AND s.deletedAt IS NULL)"),
        periodId, VoteOrder::Any);
    if (!statement)
        return {};
    // The rows are read by column straight from the query: a grade list can be long, and a map per
    // row would cost more than the sums.
    QSqlQuery query = sql::exec(db, statement->first, statement->second);
    // The positions 0 to 4 follow the column list passed to voteStatement above, so the two must
    // change together.
    while (query.next()) {
        // Skipped grades are passed over before sums[] can create an entry. A subject with no
        // counting grade is thus missing from the result, and no entry is left with a zero
        // divisor.
        if (!record_values::lenientFlag(query.value(3)) || query.value(4).toLongLong() == 0)
            continue;
        const QVariant weight = query.value(2);
        const double w = effectiveWeight(weight.isNull() ? std::nullopt : std::optional<qint64>(weight.toLongLong()));
        Sums &s = sums[query.value(0).toLongLong()];
        s.weighted += query.value(1).toDouble() * w;
        s.weights += w;
    }
    QMap<qint64, double> averages;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        averages.insert(it.key(), it->weighted / it->weights);
    return averages;
}

// The plain mean of the subject averages: each subject counts once, however many grades it has.
// One subject with a single 6 and another with ten grades averaging 8 give 7.
std::optional<double> LocalDatabaseService::calculateGeneralAverage(std::optional<qint64> periodId)
{
    const QMap<qint64, double> averages = getAveragesBySubject(periodId);
    // With no subject average there is nothing to divide by, so the result is none rather than 0.
    if (averages.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (const double average : averages)
        sum += average;
    return sum / double(averages.size());
}

// ---- subjects and timetables -------------------------------------------------------------------

QList<QVariantMap> LocalDatabaseService::getSubjects()
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : sql::select(database(), QStringLiteral("SELECT * FROM subjects ORDER BY subject ASC")))
        out << subjectRowMap(row);
    return out;
}

std::optional<QVariantMap> LocalDatabaseService::getSubject(qint64 id)
{
    const auto rows = sql::select(database(), QStringLiteral("SELECT * FROM subjects WHERE id = ? LIMIT 1"), {id});
    if (rows.isEmpty())
        return std::nullopt;
    // Uses the same mapping as getSubjects, so a subject has the same keys whether it is read
    // alone or in the list.
    return subjectRowMap(rows.first());
}

// The statement sets no order, so a definite answer relies on at most one timetable being marked
// active.
std::optional<Timetable> LocalDatabaseService::getActiveTimetable()
{
    return readFirst<Timetable>(
        sql::select(database(), QStringLiteral("SELECT * FROM timetables WHERE active = ? LIMIT 1"), {1}));
}

std::optional<Timetable> LocalDatabaseService::getTimetable(qint64 id)
{
    return readFirst<Timetable>(
        sql::select(database(), QStringLiteral("SELECT * FROM timetables WHERE id = ? LIMIT 1"), {id}));
}

QList<TimetableHour> LocalDatabaseService::getTimetableHours(qint64 timetableId)
{
    return readAll<TimetableHour>(sql::select(database(),
        QStringLiteral("SELECT * FROM timetable_hours WHERE timetableId = ? ORDER BY day ASC, hour ASC"), {timetableId}));
}

QList<TimetableHour> LocalDatabaseService::getTimetableHoursByDay(qint64 timetableId, int day)
{
    return readAll<TimetableHour>(sql::select(database(),
        QStringLiteral("SELECT * FROM timetable_hours WHERE timetableId = ? AND day = ? ORDER BY hour ASC"),
        {timetableId, day}));
}

// Returns the waiting changes as raw rows, oldest first, with the id deciding between equal times.
// SQLite takes a negative LIMIT as no limit at all, so the clamp makes a negative argument return
// nothing instead of the whole outbox.
QList<QVariantMap> LocalDatabaseService::getOutboxEntries(int limit)
{
    return sql::select(database(),
        QStringLiteral("SELECT * FROM sync_outbox ORDER BY createdAt ASC, id ASC LIMIT ?"), {std::max(limit, 0)});
}
