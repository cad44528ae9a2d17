#include "app_localizations.h"
#include "models/subject_catalog.h"
#include "services/database/subject_catalog_matcher.h"
#include "platform/clock/clock.h"
#include "services/database/local_database_service.h"
#include "utils/value_readers.h"

#include <QLoggingCategory>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

using quillora::platform::Clock;

namespace {

void normalizeColor(QVariantMap &row)
{
    if (const auto color = LocalDatabaseService::normalizeOpaqueColor(row.value(QStringLiteral("color"))))
        row.insert(QStringLiteral("color"), *color);
}

// The columns of subject `id` that a change the student made here, still waiting to go up, sets
// (a set-up's own create is none of them).
QSet<QString> fieldsTheStudentChanged(const QSqlDatabase &db, qint64 id)
{
    QSet<QString> fields;
    for (const QVariantMap &change : sql::select(db,
             QStringLiteral("SELECT o.payload FROM sync_outbox o JOIN subjects s ON s.id = ? "
                            "WHERE o.entityType = 'subjects' AND o.action IN ('update', 'upsert') "
                            "AND o.remoteId = COALESCE(NULLIF(s.remoteId, ''), CAST(s.id AS TEXT))"),
             {id})) {
        const QJsonObject payload =
            QJsonDocument::fromJson(change.value(QStringLiteral("payload")).toString().toUtf8()).object();
        for (auto it = payload.constBegin(); it != payload.constEnd(); ++it)
            fields.insert(it.key());
    }
    for (const char *bookkeeping : {"id", "remoteId", "updatedAt"})
        fields.remove(QString::fromLatin1(bookkeeping));
    return fields;
}

} // namespace

void LocalDatabaseService::insertDefaultSubjects(const QSqlDatabase &db)
{
    const AppLocalizations &cat = l10n();
    for (const SubjectCatalogEntry &entry : SubjectCatalog::entries()) {
        const QString name = (cat.*entry.message)();
        try {
            sql::insert(db, QStringLiteral("subjects"),
                {{QStringLiteral("id"), entry.seedId},
                 {QStringLiteral("subject"), name},
                 {QStringLiteral("color"), entry.seedColor},
                 {QStringLiteral("weight"), 1},
                 {QStringLiteral("iconName"), entry.iconName}});
        } catch (const DatabaseError &) {
            qCDebug(lcDb).noquote() << "Materia già esistente: " + name;
        }
    }
}

void LocalDatabaseService::initializeDefaultSubjectsIfNeeded()
{
    const QSqlDatabase db = database();
    if (sql::scalar(db, QStringLiteral("SELECT id FROM subjects LIMIT 1")))
        return;
    insertDefaultSubjects(db);
    qCDebug(lcDb) << "Materie di default inizializzate";
}

QString LocalDatabaseService::startingListCondition(const QSqlDatabase &db)
{
    const QString remoteIdOfRow = QStringLiteral("COALESCE(NULLIF(s.remoteId, ''), CAST(s.id AS TEXT))");
    QString held = QStringLiteral(
        "EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entityType = 'subjects' AND o.remoteId = %1) "
        "OR EXISTS (SELECT 1 FROM votes v WHERE v.subjectId = s.id) "
        "OR EXISTS (SELECT 1 FROM timetable_hours h WHERE h.subjectId = s.id) "
        "OR EXISTS (SELECT 1 FROM diary d WHERE d.subjectId = s.id) "
        "OR EXISTS (SELECT 1 FROM annotations a WHERE a.subjectId = s.id) OR %2")
                       .arg(remoteIdOfRow, subjectKnownToAccountCondition(db, remoteIdOfRow));
    return QStringLiteral("NOT (%1)").arg(held);
}

QString LocalDatabaseService::subjectKnownToAccountCondition(const QSqlDatabase &db, const QString &remoteId)
{
    // The tables exist once the sync engine has opened the file, and once it wrote a subject.
    QStringList known;
    if (tableExists(db, QStringLiteral("sync_versions")))
        known << QStringLiteral("EXISTS (SELECT 1 FROM sync_versions sv WHERE sv.entityType = 'subjects' AND sv.remoteId = %1)")
                     .arg(remoteId);
    if (tableExists(db, QStringLiteral("sync_sent")))
        known << QStringLiteral("EXISTS (SELECT 1 FROM sync_sent ss WHERE ss.entityType = 'subjects' AND ss.remoteId = %1)")
                     .arg(remoteId);
    return known.isEmpty() ? QStringLiteral("0") : QStringLiteral("(%1)").arg(known.join(QStringLiteral(" OR ")));
}

void LocalDatabaseService::noteSentToAccount(const QSqlDatabase &db, const QString &uid, const QString &entityType,
    const QString &remoteId)
{
    // The subjects' starting list is what needs it: a row of it this device sent up must not
    // read as one the account cannot hold (whose delete stays here) in the moment before the
    // account's copy comes down.
    if (entityType != QLatin1String("subjects"))
        return;
    sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sync_sent (uid TEXT NOT NULL, entityType TEXT NOT NULL, "
                                 "remoteId TEXT NOT NULL, PRIMARY KEY (uid, entityType, remoteId)) WITHOUT ROWID"));
    sql::exec(db, QStringLiteral("INSERT OR IGNORE INTO sync_sent (uid, entityType, remoteId) VALUES (?, ?, ?)"),
        {uid, entityType, remoteId});
}

namespace {

// Whether a subjects row (its id and name) sits under a catalogue seed id with a name of that
// catalogue subject.
bool seededByCatalogue(const QVariantMap &row)
{
    const SubjectCatalogEntry *entry = SubjectCatalog::bySeedId(row.value(QStringLiteral("id")).toLongLong());
    return entry && SubjectCatalogMatcher::idForName(row.value(QStringLiteral("subject")).toString()) == entry->key;
}

} // namespace

bool LocalDatabaseService::isSeededStartingListRow(const QSqlDatabase &db, qint64 id)
{
    const QList<QVariantMap> rows = sql::select(db,
        QStringLiteral("SELECT s.id, s.subject FROM subjects s WHERE s.id = ? AND s.deletedAt IS NULL AND %1")
            .arg(startingListCondition(db)),
        {id});
    return !rows.isEmpty() && seededByCatalogue(rows.first());
}

int LocalDatabaseService::dropSeededSubjectsTheAccountLacks(const QSqlDatabase &db, const QString &uid)
{
    if (!sql::scalar(db, QStringLiteral("SELECT 1 FROM sync_versions WHERE uid = ? AND entityType = 'subjects' LIMIT 1"), {uid}))
        return 0;
    Tx tx(db);
    int dropped = 0;
    for (const QVariantMap &row : sql::select(db,
             QStringLiteral("SELECT s.id, s.subject FROM subjects s WHERE %1").arg(startingListCondition(db)))) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        if (!seededByCatalogue(row))
            continue;
        sql::remove(db, QStringLiteral("subjects"), QStringLiteral("id = ?"), {id});
        ++dropped;
    }
    tx.commit();
    if (dropped > 0)
        qCDebug(lcDb).noquote() << QStringLiteral("Materie iniziali non dell'account rimosse: %1").arg(dropped);
    return dropped;
}

std::optional<QString> LocalDatabaseService::subjectIdToString(const QVariant &id)
{
    return SubjectCatalog::idToString(id);
}

QList<qint64> LocalDatabaseService::overrideSubjects(const QList<QVariantMap> &subjects)
{
    const QSqlDatabase db = database();
    Tx tx(db);

    // Existing rows by lower-cased name (a later row wins) and by the catalog subject their name
    // means. The catalog match lets a seeded "Matematica" be taken over by a "Math" chosen in
    // another app language, so the subject keeps its id 1-25 and what refers to it.
    QHash<QString, qint64> idByName;
    QHash<QString, qint64> idByCatalogKey;
    for (const QVariantMap &row : sql::select(db, QStringLiteral("SELECT id, subject FROM subjects"))) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const QString name = row.value(QStringLiteral("subject")).toString();
        idByName.insert(name.toLower(), id);
        if (const auto key = SubjectCatalogMatcher::idForName(name)) {
            // The seeded row of the key is preferred over a user's row of the same subject.
            const SubjectCatalogEntry *entry = SubjectCatalog::byKey(*key);
            if (!idByCatalogKey.contains(*key) || (entry && entry->seedId == id))
                idByCatalogKey.insert(*key, id);
        }
    }

    // The subjects this device took from the account (a document or its deletion came down) or
    // wrote there.
    QSet<qint64> takenFromAccount;
    for (const QVariantMap &row : sql::select(db,
             QStringLiteral("SELECT s.id FROM subjects s WHERE %1")
                 .arg(subjectKnownToAccountCondition(db, QStringLiteral("COALESCE(NULLIF(s.remoteId, ''), CAST(s.id AS TEXT))")))))
        takenFromAccount.insert(row.value(QStringLiteral("id")).toLongLong());

    QList<qint64> kept;
    for (const QVariantMap &given : subjects) {
        const QVariant subject = given.value(QStringLiteral("subject"));
        if (!record_values::isText(subject))
            throw DatabaseError("subject name is not text");
        const QString name = subject.toString();

        std::optional<qint64> existing;
        if (const auto found = idByName.constFind(name.toLower()); found != idByName.cend()) {
            existing = *found;
        } else if (const auto key = SubjectCatalogMatcher::idForName(name)) {
            const auto byKey = idByCatalogKey.constFind(*key);
            if (byKey != idByCatalogKey.cend() && !kept.contains(*byKey))
                existing = *byKey;
        }

        if (existing && takenFromAccount.contains(*existing)) {
            // The account's subject (as this device took it from the cloud) stays as the account
            // has it: a set-up's catalogue values are no edit of the student's.
            kept << *existing;
        } else if (existing) {
            const qint64 id = *existing;
            kept << id;
            QVariantMap row = given;
            row.remove(QStringLiteral("id"));
            // What the student changed of the row here (a rename, a new colour, a subject of
            // their own) and has not sent yet stays theirs: the set-up's catalogue values only
            // fill the rest.
            for (const QString &column : fieldsTheStudentChanged(db, id))
                row.remove(column);
            normalizeColor(row);
            row.insert(QStringLiteral("updatedAt"), Clock::instance().nowMs());
            if (record_values::isNull(row.value(QStringLiteral("remoteId"))))
                row.insert(QStringLiteral("remoteId"), QString::number(id));
            sql::update(db, QStringLiteral("subjects"), row, QStringLiteral("id = ?"), {id});
            // A row this device seeded or made: it goes up only where the account has never had
            // it; the account's copy or deletion, when there is one, wins and comes down.
            const QVariantMap stored = sql::select(db, QStringLiteral("SELECT * FROM subjects WHERE id = ?"), {id}).value(0);
            enqueueOutbox(db, QStringLiteral("subjects"), QStringLiteral("create"),
                record_values::toText(stored.value(QStringLiteral("remoteId"))), stored);
        } else {
            QVariantMap row = given;
            // A subject without a whole-number id gets a new local id (unique across devices, so
            // its cloud copy cannot meet another device's subject of the same number).
            if (!record_values::isInteger(row.value(QStringLiteral("id"))))
                row.insert(QStringLiteral("id"), newLocalId(db, QStringLiteral("subjects")));
            normalizeColor(row);
            const qint64 now = Clock::instance().nowMs();
            if (record_values::isNull(row.value(QStringLiteral("createdAt"))))
                row.insert(QStringLiteral("createdAt"), now);
            row.insert(QStringLiteral("updatedAt"), now);
            row.remove(QStringLiteral("remoteId"));
            const qint64 id = sql::insert(db, QStringLiteral("subjects"), row);
            const QString remoteId = QString::number(id);
            sql::update(db, QStringLiteral("subjects"), {{QStringLiteral("remoteId"), remoteId}},
                QStringLiteral("id = ?"), {id});
            kept << id;
            row.insert(QStringLiteral("id"), id);
            row.insert(QStringLiteral("remoteId"), remoteId);
            enqueueOutbox(db, QStringLiteral("subjects"), QStringLiteral("create"), remoteId, row);
        }
    }

    // The rest is this device's starting list, not the student's deletions: it goes only where
    // the account cannot hold it, and never from the cloud (no outbox row). A row stays when this
    // device took it from the cloud, when a change of it waits to go up, or when anything refers
    // to it (grades, lessons, events, notes): another device's subject of the same id, or one
    // that arrives later by pull, is never removed by a set-up.
    QString unchosen = QStringLiteral("1 = 1");
    QVariantList args;
    if (!kept.isEmpty()) {
        for (const qint64 id : kept)
            args << id;
        unchosen = QStringLiteral("s.id NOT IN (%1)").arg(sql::placeholders(int(args.size())));
    }
    const QList<QVariantMap> removable = sql::select(db,
        QStringLiteral("SELECT s.id FROM subjects s WHERE %1 AND %2").arg(unchosen, startingListCondition(db)), args);
    for (const QVariantMap &row : removable)
        sql::remove(db, QStringLiteral("subjects"), QStringLiteral("id = ?"), {row.value(QStringLiteral("id"))});
    tx.commit();
    return kept;
}
