/*
 * Keeps the local cloud in one SQLite database per Store and runs its documents, sessions and live
 * queries. Statements go through a cache of prepared queries, and changes that need a commit time
 * go through write(), which takes the write lock and hands out rising times. A document commit
 * also adds rows to a change log, whose sequence numbers tell poll() what to look at. poll() runs
 * from one timer for this store's own commits and another for those of other processes, updates
 * the Listener objects inside one read transaction and calls their callbacks after it. The fault
 * functions and the saved client state serve the services built on top.
 */
#include "platform/cloud/local/local_cloud_store.h"

#include "platform/cloud/local/document_values.h"

#include <algorithm>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlError>
#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcCloud, "quillora.cloud")

namespace quillora::platform::localcloud {

namespace {

// Change-log rows kept for live queries of other processes; one that falls further behind
// reloads its collections.
constexpr qint64 keptChanges = 100000;
// Counted by each Store for its own commits, so the log may grow past keptChanges between two
// prunings.
constexpr int pruneEveryCommits = 1000;

// Raised before the document is looked up, so the refusal does not tell whether it exists.
CloudException permissionDenied(CloudService service)
{
    return CloudException(service, QStringLiteral("permission-denied"),
                          QStringLiteral("Missing or insufficient permissions."));
}

// The detail of the error goes to the log and the caller gets a general message. "unavailable"
// marks a lock that may clear by itself, "internal" the rest.
[[noreturn]] void throwDatabaseError(CloudService service, const QSqlError &error)
{
    const QString native = error.nativeErrorCode();
    // SQLITE_BUSY and SQLITE_LOCKED: another process held the database past the busy timeout.
    const bool busy = native == QLatin1String("5") || native == QLatin1String("6");
    qCWarning(lcCloud) << "local cloud database error:" << error.text();
    const QString code = busy ? QStringLiteral("unavailable") : QStringLiteral("internal");
    const QString message =
        busy ? QStringLiteral("The cloud store is busy.") : QStringLiteral("The cloud store failed.");
    // Auth calls report failures as CloudAuthException, so database errors must take that type
    // too.
    if (service == CloudService::Auth)
        throw CloudAuthException(code, message);
    throw CloudException(service, code, message);
}

// Cuts at the last '/': "users/u1/chats/c7" gives "users/u1/chats".
QString collectionOf(const QString &documentPath)
{
    return documentPath.left(documentPath.lastIndexOf(QLatin1Char('/')));
}

// The data of a stored document, or nothing with a line when its bytes do not decode: such a
// document is left out of every read, and no query or live query stops at it.
std::optional<QVariantMap> readable(const QString &path, const QByteArray &bytes)
{
    std::optional<QVariantMap> data = decodeDocument(bytes);
    if (!data)
        qCWarning(lcCloud).noquote() << "local cloud: document " + path.left(200) + " cannot be read, left out";
    return data;
}

// Marks the document as existing. Removed changes use it too, with the data last held.
CloudDocumentSnapshot snapshotOf(const QString &path, const QString &id, const QVariantMap &data,
                                 const CloudTimestamp &updateTime)
{
    return {id, path, true, data, updateTime};
}

// The stored update time of a document (microseconds) as a timestamp. A document kept from before
// update times were stored, whose change no longer is in the change log, has 0: the epoch, before
// every write, so that a precondition taken from it fails after any later write.
CloudTimestamp updateTimeOf(const QVariant &micros)
{
    return CloudTimestamp::fromMicrosecondsSinceEpoch(micros.toLongLong());
}

CloudException failedPrecondition(const QString &path)
{
    return CloudException(CloudService::Documents, QStringLiteral("failed-precondition"),
                          QStringLiteral("The document changed since it was read: %1").arg(path));
}

// Filters, sorts and then cuts to the limit. The result points into all, so that list must stay
// alive and unchanged while the pointers are in use.
std::vector<const StoredDocument *> sortedMatches(const CloudQuery &query,
                                                  const QList<StoredDocument> &all)
{
    // Each match's order value is read once, not once per comparison: a first snapshot of a whole
    // collection compares thousands of documents many times over.
    struct Match {
        const StoredDocument *doc;
        QVariant order;
    };
    const QString &field = query.orderField();
    std::vector<Match> matches;
    for (const StoredDocument &doc : all) {
        if (matchesQuery(query, doc.data))
            matches.push_back({&doc, doc.data.value(field)});
    }
    // The id is part of the comparison, so documents with equal order values still get a fixed
    // order.
    std::sort(matches.begin(), matches.end(), [&](const Match &a, const Match &b) {
        return comesBefore(query, a.order, a.doc->id, b.order, b.doc->id);
    });
    // Cut after sorting, so a limit of 3 over 5 matches keeps the first 3 in query order. A limit
    // of 0 or less means no limit.
    if (query.limitCount() > 0 && matches.size() > size_t(query.limitCount()))
        matches.resize(size_t(query.limitCount()));
    std::vector<const StoredDocument *> out;
    out.reserve(matches.size());
    for (const Match &match : matches)
        out.push_back(match.doc);
    return out;
}

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder also needs the execute bit, without which its owner could not reach the files inside.
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The store holds every account's documents, password hashes and files: its folder is the
// owner's alone, and the database starts as an empty file only the owner can read, so SQLite
// creates its journal files the same way. A store made before keeps its files and is narrowed.
void keepPrivate(const QString &folder, const QString &databaseFile)
{
    // A failure here is logged and the store still opens.
    if (!QFile::setPermissions(folder, ownerOnlyFolder))
        qCWarning(lcCloud) << "cannot make the cloud folder private";
    QFile database(databaseFile);
    // NewOnly makes the open fail when another process creates the file first; that file is then
    // kept and narrowed below.
    if (!database.exists() && database.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnlyFile))
        database.close();
    // The empty suffix is the database itself; the others are SQLite's side files, which may be
    // left from an earlier run with wider permissions.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                  QStringLiteral("-journal")}) {
        const QString path = databaseFile + suffix;
        if (QFile::exists(path) && !QFile::setPermissions(path, ownerOnlyFile))
            qCWarning(lcCloud) << "cannot make a cloud file private";
    }
}

} // namespace

// One live query: the documents it currently holds, in query order, and its callbacks.
class Listener {
public:
    // Place of a document in query order. The id keeps keys distinct when order values are equal.
    struct Key {
        QVariant order;
        QString id;
    };
    // Points to the query of the Listener that owns the map, so a Listener must stay at its
    // address; listen() makes it with make_shared and passes it on by pointer.
    struct KeyLess {
        const CloudQuery *query;
        bool operator()(const Key &a, const Key &b) const
        {
            return comesBefore(*query, a.order, a.id, b.order, b.id);
        }
    };
    // seq is the change number of the version held; comparing it with a stored one tells whether
    // the document was written since.
    struct Entry {
        QString path;
        qint64 seq = 0;
        QVariantMap data;
        CloudTimestamp updateTime;
    };

    // this->query names the member. The parameter of the same name is gone after the constructor,
    // and the map would be left with a dangling pointer.
    Listener(std::weak_ptr<AppContext> context, CloudQuery query, CloudSnapshotCallback onSnapshot,
             CloudErrorCallback onError)
        : context(std::move(context)), query(std::move(query)), onSnapshot(std::move(onSnapshot)),
          onError(std::move(onError)), docs(KeyLess{&this->query})
    {
    }

    Key keyOf(const StoredDocument &doc) const
    {
        // Without an order field the value is an invalid QVariant for every document, which leaves
        // the ids to decide the order.
        return {query.orderField().isEmpty() ? QVariant() : doc.data.value(query.orderField()),
                doc.id};
    }

    // Replaces the held documents with the matches among all documents of the collection.
    QList<CloudDocumentChange> reload(const QList<StoredDocument> &all)
    {
        // Compares by id and change number. With c1 at 5 and c2 at 6 held, and c2 at 9 and c3 at 8
        // found, the result is c1 removed, c2 modified and c3 added. On the first look nothing is
        // held, so each match is added.
        QList<CloudDocumentChange> changes;
        const auto target = sortedMatches(query, all);
        QSet<QString> targetIds;
        for (const StoredDocument *doc : target)
            targetIds.insert(doc->id);
        // Removed documents come first and carry their last held data. A document pushed out by
        // the limit counts as removed as well.
        for (const auto &[key, entry] : docs) {
            if (!targetIds.contains(key.id))
                changes.append({CloudChangeType::Removed,
                                snapshotOf(entry.path, key.id, entry.data, entry.updateTime)});
        }
        // Built beside docs, because the loop still needs the old entries to compare change
        // numbers.
        std::map<Key, Entry, KeyLess> next(KeyLess{&query});
        QHash<QString, Key> nextKeys;
        for (const StoredDocument *doc : target) {
            const auto old = keys.constFind(doc->id);
            if (old == keys.cend())
                changes.append({CloudChangeType::Added,
                                snapshotOf(doc->path, doc->id, doc->data, doc->updateTime)});
            else if (docs.at(old.value()).seq != doc->seq)
                changes.append({CloudChangeType::Modified,
                                snapshotOf(doc->path, doc->id, doc->data, doc->updateTime)});
            const Key key = keyOf(*doc);
            // The matches come in the map's own order: each goes in at its end.
            next.emplace_hint(next.end(), key, Entry{doc->path, doc->seq, doc->data, doc->updateTime});
            nextKeys.insert(doc->id, key);
        }
        docs = std::move(next);
        keys = std::move(nextKeys);
        return changes;
    }

    // Applies the documents of the collection written since the last look: changed holds the
    // paths written, current their present state (a path missing there was deleted).
    QList<CloudDocumentChange> apply(const QSet<QString> &changed,
                                     const QHash<QString, StoredDocument> &current)
    {
        // Touches just the written paths, which is enough without a limit. With a limit, a
        // document that leaves would make room for one not held here, so poll() uses reload()
        // instead.
        QList<CloudDocumentChange> removed;
        QList<QPair<CloudChangeType, QString>> upserted;
        for (const QString &path : changed) {
            // The id is the last part of the path; all held documents are of one collection, so it
            // identifies them.
            const QString id = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            // Also missing here when the stored bytes could not be read, so such a document leaves
            // the query like a deleted one.
            const auto now = current.constFind(path);
            const bool matches = now != current.cend() && matchesQuery(query, now->data);
            const auto oldKey = keys.constFind(id);
            if (oldKey != keys.cend()) {
                const auto oldEntry = docs.find(oldKey.value());
                // The held version is the current one, so there is nothing to report. now may be
                // read because matches is true.
                if (matches && oldEntry->second.seq == now->seq)
                    continue;
                // The snapshot is taken from the held entry, so this must come before the erase
                // below.
                if (!matches)
                    removed.append({CloudChangeType::Removed,
                                    snapshotOf(oldEntry->second.path, id, oldEntry->second.data,
                                               oldEntry->second.updateTime)});
                // Erased even when the document still matches: the write may have changed its
                // order value, and a map key cannot be changed in place.
                docs.erase(oldEntry);
                keys.remove(id);
                if (!matches)
                    continue;
                upserted.append({CloudChangeType::Modified, id});
            } else if (matches) {
                upserted.append({CloudChangeType::Added, id});
            } else {
                continue;
            }
            const Key key = keyOf(*now);
            docs.emplace(key, Entry{now->path, now->seq, now->data, now->updateTime});
            keys.insert(id, key);
        }
        // changed is a set without an order, so added and modified documents are sorted by their
        // new keys to be reported in query order.
        std::sort(upserted.begin(), upserted.end(), [&](const auto &a, const auto &b) {
            return KeyLess{&query}(keys.value(a.second), keys.value(b.second));
        });
        QList<CloudDocumentChange> changes = removed;
        for (const auto &[type, id] : upserted) {
            // Read from docs, which by now holds the new version of each of these documents.
            const Entry &entry = docs.at(keys.value(id));
            changes.append({type, snapshotOf(entry.path, id, entry.data, entry.updateTime)});
        }
        return changes;
    }

    // The map is kept in query order, so walking it gives the result list without sorting.
    QList<CloudDocumentSnapshot> documents() const
    {
        QList<CloudDocumentSnapshot> out;
        out.reserve(qsizetype(docs.size()));
        for (const auto &[key, entry] : docs)
            out.append(snapshotOf(entry.path, key.id, entry.data, entry.updateTime));
        return out;
    }

    // Weak, so a live query does not keep its app alive; poll() drops the query once the app is
    // gone.
    std::weak_ptr<AppContext> context;
    // The map's comparison reads this, so it must not change while docs holds entries. listen()
    // replaces it while docs is still empty.
    CloudQuery query;
    // The collection path in parts, for the access check that poll() makes at each look.
    QStringList segments;
    // A mistake in the query found by listen(); poll() hands it to onError.
    std::optional<CloudException> setupError;
    CloudSnapshotCallback onSnapshot;
    CloudErrorCallback onError;
    // Cleared on cancel or when an error ends the query; poll() then removes the listener.
    bool active = true;
    // The next look reloads the whole collection: the first snapshot, or catching up after a pause.
    bool needsReload = true;
    // Makes sure that a first snapshot is sent even when the query matches nothing.
    bool delivered = false;
    std::map<Key, Entry, KeyLess> docs;
    // From document id to its key in docs, since a change names the document but not its old order
    // value. Both containers must be changed together.
    QHash<QString, Key> keys;
};

// Works in a fixed order: hook, offline, delay, failure. The settings are read again at each step,
// because the hook or other code running during the delay may change them.
QCoro::Task<> passFaults(std::shared_ptr<AppContext> context, CloudService service, QStringList paths)
{
    if ((context->faults.services & service) && context->faults.beforeCall) {
        // A copy: the call may change the faults.
        const std::function<void(const QStringList &)> hook = context->faults.beforeCall;
        hook(paths);
    }
    // Tested before the delay, so an offline call fails without waiting.
    if ((context->faults.services & service) && context->faults.offline)
        throwOffline(service);
    if ((context->faults.services & service) && context->faults.delay.count() > 0) {
        // A precise timer: a coarse one may end a few percent early.
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(context->faults.delay);
        // The timer lives in the coroutine frame, so it stays valid until the coroutine resumes.
        co_await timer;
    }
    CloudFaults &faults = context->faults;
    if (!(faults.services & service) || faults.failCode.isEmpty())
        co_return;
    // An empty pathContains hits every call of the service. Otherwise one matching path is enough
    // to fail the whole call.
    if (!faults.pathContains.isEmpty()
        && std::none_of(paths.cbegin(), paths.cend(),
                        [&](const QString &path) { return path.contains(faults.pathContains); }))
        co_return;
    // Copied before the countdown below may clear both texts.
    const QString code = faults.failCode;
    const QString message =
        faults.failMessage.isEmpty() ? QStringLiteral("Injected failure.") : faults.failMessage;
    // With failCount 2 the first call leaves 1 and fails, the second reaches 0, clears the fault
    // and still fails, and the third passes. A count of 0 is not counted down and stands until it
    // is changed.
    if (faults.failCount > 0 && --faults.failCount == 0) {
        faults.failCode.clear();
        faults.failMessage.clear();
    }
    if (service == CloudService::Auth)
        throw CloudAuthException(code, message);
    throw CloudException(service, code, message);
}

// The failure that applies to live queries. One with a countdown is left to single calls, and the
// fault is returned, not thrown, so poll() can pass it to one listener and go on with the others.
std::optional<CloudException> standingFailure(const AppContext &context, CloudService service)
{
    const CloudFaults &faults = context.faults;
    if (!(faults.services & service) || faults.failCode.isEmpty() || faults.failCount > 0)
        return std::nullopt;
    return CloudException(service, faults.failCode,
                          faults.failMessage.isEmpty() ? QStringLiteral("Injected failure.")
                                                       : faults.failMessage);
}

// Auth has its own error type and code for a lost network.
void throwOffline(CloudService service)
{
    if (service == CloudService::Auth)
        throw CloudAuthException(QStringLiteral("network-request-failed"),
                                 QStringLiteral("A network error has occurred."));
    throw CloudException(service, QStringLiteral("unavailable"),
                         QStringLiteral("The service is currently unavailable."));
}

bool ownsPath(const Principal &principal, const QStringList &segments)
{
    if (principal.admin)
        return true;
    // Whole segments are compared, so "u1" does not reach "users/u10". The test for an empty uid
    // shuts out signed-out callers. "users/u1" itself belongs to u1, as does everything below it.
    return !principal.uid.isEmpty() && segments.size() >= 2
        && segments.at(0) == QLatin1String("users") && segments.at(1) == principal.uid;
}

// An empty file name keeps the state in memory. A missing file or one that is not a JSON object
// gives an empty state, not an error.
ClientState::ClientState(QString file) : m_file(std::move(file))
{
    if (m_file.isEmpty())
        return;
    QFile f(m_file);
    if (f.open(QIODevice::ReadOnly))
        m_root = QJsonDocument::fromJson(f.readAll()).object();
}

// Replaces the section as a whole and saves at once. If saving fails, the new value still holds
// for this run.
void ClientState::setSection(const QString &name, const QJsonObject &value)
{
    m_root.insert(name, value);
    save();
}

// Failures are logged and not reported to the caller; the old file then stays in place.
void ClientState::save() const
{
    if (m_file.isEmpty())
        return;
    const QFileInfo target(m_file);
    QDir().mkpath(target.absolutePath());
    // The state holds the refresh token: it is written to a temporary file that is private from
    // the moment it is created (QTemporaryFile makes it 0600), then renamed over the old one.
    QTemporaryFile f(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    const QByteArray content = QJsonDocument(m_root).toJson(QJsonDocument::Compact);
    // flush() hands Qt's buffer to the system; without it the sync below would miss the bytes
    // still buffered. On return the temporary file removes itself.
    if (!f.open() || f.write(content) != content.size() || !f.flush()) {
        qCWarning(lcCloud) << "cannot write the cloud client state:" << f.errorString();
        return;
    }
#ifdef Q_OS_UNIX
    ::fsync(f.handle());
#endif
    std::error_code error;
    // Replaces an existing target, which QFile::rename refuses to do. The temporary file is in the
    // same folder, so the rename stays within one file system, and the error_code form reports
    // failure without throwing.
    std::filesystem::rename(QFile::encodeName(f.fileName()).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
    if (error) {
        qCWarning(lcCloud) << "cannot write the cloud client state:"
                           << QString::fromStdString(error.message());
        return;
    }
    // The file now bears its final name, so the destructor must not try to remove the temporary
    // one.
    f.setAutoRemove(false);
}

// Opens the connection, brings the schema up to date and sets up the timers. Throws "unavailable"
// when the folder or the database cannot be opened.
Store::Store(const LocalCloudOptions &options)
    : m_passwordHashRounds(options.passwordHashRounds), m_clock(options.clock)
{
    // Each store needs its own connection name: adding a second connection under the same name
    // would replace the first.
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("quillora_cloud_%1").arg(++counter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // Without a folder the database lives in memory, belongs to this connection alone and is gone
    // when it closes.
    if (options.folder.isEmpty()) {
        m_db.setDatabaseName(QStringLiteral(":memory:"));
    } else if (!QDir().mkpath(options.folder)) {
        throw CloudException(CloudService::Documents, QStringLiteral("unavailable"),
                             QStringLiteral("The cloud folder cannot be created."));
    } else {
        const QString file = QDir(options.folder).filePath(QStringLiteral("cloud.sqlite"));
        // Runs before the open, so SQLite finds a file that is already private.
        keepPrivate(options.folder, file);
        m_db.setDatabaseName(file);
    }
    // Waits up to 5000 ms for a lock of another process before a statement fails as busy. It takes
    // effect on opening, so it is set before.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        qCWarning(lcCloud) << "cannot open the local cloud:" << m_db.lastError().text();
        throw CloudException(CloudService::Documents, QStringLiteral("unavailable"),
                             QStringLiteral("The cloud store cannot be opened."));
    }
    if (!options.folder.isEmpty()) {
        // WAL lets readers go on while another process writes. The mode cannot be switched to WAL
        // inside a transaction, so this comes before createSchema().
        exec(CloudService::Documents, QStringLiteral("PRAGMA journal_mode=WAL"));
        // Other devices act on what a commit acknowledges: in WAL mode only FULL keeps the last
        // commits through a power loss.
        exec(CloudService::Documents, QStringLiteral("PRAGMA synchronous=FULL"));
    }
    exec(CloudService::Documents, QStringLiteral("PRAGMA foreign_keys=OFF"));
    createSchema();
    // Starts at the end of the change log: older changes need no replay, since a live query loads
    // its whole collection first.
    m_seenSeq = scalar(CloudService::Documents,
                       QStringLiteral("SELECT IFNULL(MAX(seq), 0) FROM changes"))
                    .toLongLong();

    // Finds commits of other processes, which cannot wake this one. listen() starts this timer.
    m_pollTimer.setInterval(options.pollInterval);
    QObject::connect(&m_pollTimer, &QTimer::timeout, [this] { poll(); });
    // With an interval of 0 it fires on the next turn of the event loop, so several commits in a
    // row lead to one look.
    m_wakeTimer.setSingleShot(true);
    m_wakeTimer.setInterval(0);
    QObject::connect(&m_wakeTimer, &QTimer::timeout, [this] { poll(); });
}

// The order matters: the statements and the m_db handle refer to the connection and must be gone
// before Qt is asked to remove it.
Store::~Store()
{
    m_pollTimer.stop();
    m_wakeTimer.stop();
    m_listeners.clear();
    m_statements.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void Store::createSchema()
{
    // Several processes may open a new folder at once: the schema is made under the write lock.
    static const char *const statements[] = {
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
        "INSERT OR IGNORE INTO meta (key, value) VALUES ('schema_version', 1)",
        "INSERT OR IGNORE INTO meta (key, value) VALUES ('last_commit_us', 0)",
        "CREATE TABLE IF NOT EXISTS documents (path TEXT PRIMARY KEY, collection TEXT NOT NULL, "
        "id TEXT NOT NULL, data BLOB NOT NULL, change_seq INTEGER NOT NULL, "
        "update_us INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX IF NOT EXISTS documents_by_collection ON documents (collection, change_seq)",
        "CREATE TABLE IF NOT EXISTS changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
        "collection TEXT NOT NULL, path TEXT NOT NULL, commit_time INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS users (uid TEXT PRIMARY KEY, email TEXT UNIQUE, "
        "password_hash TEXT, is_anonymous INTEGER NOT NULL, created_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS sessions (refresh_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, "
        "created_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS id_tokens (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, "
        "expires_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mails (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, "
        "email TEXT NOT NULL, language TEXT NOT NULL, sent_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS storage_objects (path TEXT PRIMARY KEY, data BLOB NOT NULL, "
        "content_type TEXT NOT NULL, updated_at INTEGER NOT NULL, owner_uid TEXT)",
        "CREATE TABLE IF NOT EXISTS storage_tokens (token_hash TEXT PRIMARY KEY, path TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS storage_tokens_by_path ON storage_tokens (path)",
        "CREATE TABLE IF NOT EXISTS remote_config (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS analytics (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "logged_at INTEGER NOT NULL, app TEXT NOT NULL, user_id TEXT NOT NULL, kind TEXT NOT NULL, "
        "name TEXT NOT NULL, value TEXT)",
    };
    // Takes the write lock at once, so a second process waits here and then finds the tables made.
    exec(CloudService::Documents, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const char *sql : statements)
            exec(CloudService::Documents, QString::fromLatin1(sql));
        // In the same transaction as the tables, so a failed upgrade leaves the database as it
        // was. A new database starts at version 1 and goes through the upgrades as well.
        upgradeSchema();
        exec(CloudService::Documents, QStringLiteral("COMMIT"));
    } catch (...) {
        // A separate query whose result is ignored, so that the first error is the one that
        // reaches the caller.
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Must run inside the transaction of createSchema(). The version is read once, so a store at 1
// takes both steps in order and a store at 2 takes the second alone.
void Store::upgradeSchema()
{
    const qint64 version =
        scalar(CloudService::Documents,
               QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'"))
            .toLongLong();
    if (version < 2) {
        // Version 2: storage objects record the account that wrote them first.
        bool hasOwner = false;
        // Column 1 of table_info is the column's name. In a new database the table already has
        // owner_uid, and adding it twice would fail.
        select(CloudService::Documents, QStringLiteral("PRAGMA table_info(storage_objects)"), {},
               [&](const QSqlQuery &q) {
                   hasOwner = hasOwner || q.value(1).toString() == QLatin1String("owner_uid");
               });
        if (!hasOwner)
            exec(CloudService::Documents,
                 QStringLiteral("ALTER TABLE storage_objects ADD COLUMN owner_uid TEXT"));
        // A chat image kept from before goes to the account holding that chat when exactly one
        // does; otherwise it stays without an owner and only the server reaches it.
        const QString chatId = QStringLiteral(
            "substr(storage_objects.path, 10, instr(substr(storage_objects.path, 10), '/') - 1)");
        // The chat id is cut out of the path: "ai_chats/" has 9 characters, so from position 10 of
        // "ai_chats/c7/a.png" comes "c7/a.png", whose '/' at 3 leaves 2 characters, "c7".
        const QString holders =
            QStringLiteral("FROM documents d WHERE d.id = %1 AND d.collection GLOB 'users/*/chats'")
                .arg(chatId);
        // The uid is cut out of the collection: "users/" and "/chats" take 6 characters each, so
        // "users/u1/chats" with 14 gives 14 - 12 = 2 characters from position 7, "u1". MIN merely
        // picks the single row, as COUNT must be 1.
        exec(CloudService::Documents,
             QStringLiteral("UPDATE storage_objects SET owner_uid = (SELECT "
                            "substr(MIN(d.collection), 7, length(MIN(d.collection)) - 12) %1) "
                            "WHERE owner_uid IS NULL AND substr(path, 1, 9) = 'ai_chats/' "
                            "AND (SELECT COUNT(*) %1) = 1")
                 .arg(holders));
        exec(CloudService::Documents,
             QStringLiteral("UPDATE meta SET value = 2 WHERE key = 'schema_version'"));
    }
    if (version < 3) {
        // Version 3: documents record the commit time of their last write (preconditions of
        // writes compare it). A document kept from before takes it from the change log where
        // its change is still there, else 0.
        bool hasUpdateTime = false;
        // As for owner_uid above: a database made by the present schema has the column already.
        select(CloudService::Documents, QStringLiteral("PRAGMA table_info(documents)"), {},
               [&](const QSqlQuery &q) {
                   hasUpdateTime = hasUpdateTime || q.value(1).toString() == QLatin1String("update_us");
               });
        if (!hasUpdateTime) {
            exec(CloudService::Documents,
                 QStringLiteral("ALTER TABLE documents ADD COLUMN update_us INTEGER NOT NULL DEFAULT 0"));
            // Runs just when the column was added, so update times recorded since are not
            // overwritten. change_seq points to the log row of the document's last write.
            exec(CloudService::Documents,
                 QStringLiteral("UPDATE documents SET update_us = IFNULL((SELECT c.commit_time FROM "
                                "changes c WHERE c.seq = documents.change_seq), 0)"));
        }
        exec(CloudService::Documents,
             QStringLiteral("UPDATE meta SET value = 3 WHERE key = 'schema_version'"));
    }
}

// Uses the clock given in the options when there is one. The system clock may step back, which
// write() and readTime() make up for.
qint64 Store::nowMicros() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Statements are cached by their SQL text, so values belong in the ? marks and not in the text. A
// text has one statement: a row callback must not run the same SQL again, as that would restart
// the query it is reading from.
QSqlQuery &Store::prepared(CloudService service, const QString &sql, const QVariantList &values)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery query(m_db);
        // Rows are read once from first to last, so Qt need not keep earlier ones in memory.
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throwDatabaseError(service, query.lastError());
        it = m_statements.insert(sql, query);
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        it->bindValue(int(i), values.at(i));
    return *it;
}

void Store::run(CloudService service, QSqlQuery &query)
{
    if (!query.exec()) {
        // The error is copied before finish() resets the statement.
        const QSqlError error = query.lastError();
        query.finish();
        throwDatabaseError(service, error);
    }
}

// finish() resets the cached statement; left active, it could keep a lock or stand in the way of a
// commit.
void Store::exec(CloudService service, const QString &sql, const QVariantList &values)
{
    QSqlQuery &query = prepared(service, sql, values);
    run(service, query);
    query.finish();
}

// Gives the number SQLite assigned to the new row, read before the statement is reset. commit()
// uses it as the change number.
qint64 Store::insert(CloudService service, const QString &sql, const QVariantList &values)
{
    QSqlQuery &query = prepared(service, sql, values);
    run(service, query);
    const qint64 id = query.lastInsertId().toLongLong();
    query.finish();
    return id;
}

int Store::changedRows(CloudService service, const QString &sql, const QVariantList &values)
{
    QSqlQuery &query = prepared(service, sql, values);
    run(service, query);
    const int rows = query.numRowsAffected();
    query.finish();
    return rows;
}

// Runs the callback for each row. The QSqlQuery it receives is the cached statement, so values
// must be taken out during the call.
void Store::select(CloudService service, const QString &sql, const QVariantList &values,
                   const std::function<void(const QSqlQuery &)> &row)
{
    QSqlQuery &query = prepared(service, sql, values);
    run(service, query);
    try {
        while (query.next())
            row(query);
    } catch (...) {
        // A callback may throw, as the one in getDocument() does; the statement must be reset then
        // too.
        query.finish();
        throw;
    }
    query.finish();
}

// Without a row the result is an invalid QVariant, which toLongLong() turns into 0.
QVariant Store::scalar(CloudService service, const QString &sql, const QVariantList &values)
{
    QVariant value;
    select(service, sql, values, [&](const QSqlQuery &q) { value = q.value(0); });
    return value;
}

// Runs fn in a transaction that holds the write lock from the start, so what fn reads cannot be
// changed by others before the commit. An exception from fn undoes everything, including the new
// commit time. fn must not call write() again, as SQLite does not nest BEGIN.
void Store::write(CloudService service, const std::function<void(const CloudTimestamp &)> &fn)
{
    exec(service, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        const qint64 last =
            scalar(service, QStringLiteral("SELECT value FROM meta WHERE key = 'last_commit_us'"))
                .toLongLong();
        // Commit times rise strictly even when the clock stands still or steps back: with a last
        // commit at 1000 and a clock at 990 the new time is 1001.
        const qint64 now = std::max(nowMicros(), last + 1);
        exec(service, QStringLiteral("UPDATE meta SET value = ? WHERE key = 'last_commit_us'"),
             {now});
        fn(CloudTimestamp::fromMicrosecondsSinceEpoch(now));
        exec(service, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Not earlier than the last commit, whose time may be ahead of the clock.
CloudTimestamp Store::readTime()
{
    const qint64 lastCommit =
        scalar(CloudService::Documents, QStringLiteral("SELECT value FROM meta WHERE key = 'last_commit_us'"))
            .toLongLong();
    return CloudTimestamp::fromMicrosecondsSinceEpoch(std::max(nowMicros(), lastCommit));
}

// Works out who is calling at this moment. An empty principal stands for a signed-out caller and
// owns no path.
Principal Store::principalOf(const AppContext &context, CloudService service)
{
    if (context.admin)
        return {true, QString()};
    if (!context.user || context.refreshToken.isEmpty())
        return {};
    const QString uid = context.user->uid;
    // The join asks for both a session and its account, so ending the session or deleting the user
    // takes effect at the next call, even while the app still holds its user. The table stores
    // hashes, so the token is hashed for the lookup.
    const bool live =
        scalar(service,
               QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN users u ON u.uid = s.uid "
                              "WHERE s.refresh_hash = ? AND s.uid = ?"),
               {tokenHash(context.refreshToken), uid})
            .toLongLong()
        > 0;
    return live ? Principal{false, uid} : Principal{};
}

CloudDocumentSnapshot Store::getDocument(const Principal &principal, const QString &path)
{
    const QStringList segments = documentSegments(path);
    if (!ownsPath(principal, segments))
        throw permissionDenied(CloudService::Documents);
    // The id and path are filled in first, so they are present for a missing document as well.
    CloudDocumentSnapshot snapshot;
    snapshot.id = segments.last();
    snapshot.path = path;
    select(CloudService::Documents,
           QStringLiteral("SELECT data, update_us FROM documents WHERE path = ?"), {path},
           [&](const QSqlQuery &q) {
               // A single read reports unreadable bytes as "data-loss", while queries leave such a
               // document out.
               std::optional<QVariantMap> data = readable(path, q.value(0).toByteArray());
               if (!data)
                   throw CloudException(CloudService::Documents, QStringLiteral("data-loss"),
                                        QStringLiteral("The document cannot be read."));
               snapshot.exists = true;
               snapshot.data = std::move(*data);
               snapshot.updateTime = updateTimeOf(q.value(1));
           });
    return snapshot;
}

// Makes no access check of its own, and does not decode, so a document with unreadable bytes
// counts as existing.
bool Store::documentExists(const QString &path)
{
    return scalar(CloudService::Documents,
                  QStringLiteral("SELECT COUNT(*) FROM documents WHERE path = ?"), {path})
               .toLongLong()
        > 0;
}

// Applies a batch as a whole or not at all. The writes are first played through in memory, and
// then the final state of each document is stored once. A Set followed by an Update of the same
// path thus gives one row and one log entry.
void Store::commit(const Principal &principal, const QList<CloudWriteBatch::Write> &writes)
{
    if (writes.size() > CloudWriteBatch::maxWrites)
        throw CloudException(CloudService::Documents, QStringLiteral("invalid-argument"),
                             QStringLiteral("A batch holds at most %1 writes; this one has %2.")
                                 .arg(CloudWriteBatch::maxWrites)
                                 .arg(writes.size()));
    // Checked for the whole batch before the transaction starts, so one foreign path stops the
    // batch without taking the write lock.
    for (const auto &w : writes) {
        if (!ownsPath(principal, documentSegments(w.path)))
            throw permissionDenied(CloudService::Documents);
    }
    if (writes.isEmpty())
        return;

    write(CloudService::Documents, [&](const CloudTimestamp &now) {
        // The documents as the batch has left them so far; a later write to the same path builds
        // on this, not on the stored row.
        QHash<QString, std::optional<QVariantMap>> state;
        // Whether a row is stored, which differs from state when its bytes cannot be read: a
        // delete must still remove that row.
        QHash<QString, bool> existed;
        // Each document's update time as the batch has it: the stored one, then this commit's.
        QHash<QString, CloudTimestamp> updated;
        // Paths in the order of their first write, as the hashes have none.
        QStringList order;
        for (const auto &w : writes) {
            if (!state.contains(w.path)) {
                std::optional<QVariantMap> current;
                bool found = false;
                select(CloudService::Documents,
                       QStringLiteral("SELECT data, update_us FROM documents WHERE path = ?"), {w.path},
                       [&](const QSqlQuery &q) {
                           // Stored bytes that cannot be read count as no document: a write
                           // replaces them, a delete removes them.
                           found = true;
                           current = readable(w.path, q.value(0).toByteArray());
                           updated.insert(w.path, updateTimeOf(q.value(1)));
                       });
                existed.insert(w.path, found);
                state.insert(w.path, current);
                order.append(w.path);
            }
            std::optional<QVariantMap> &doc = state[w.path];
            const CloudPrecondition &pre = w.precondition;
            // Compared with the state inside the batch: after an earlier write to the same path
            // the update time is already that of this commit, so an older expected time fails.
            if ((pre.exists && *pre.exists != doc.has_value())
                || (pre.updateTime && (!doc || updated.value(w.path) != *pre.updateTime)))
                throw failedPrecondition(w.path);
            if (w.kind != CloudWriteBatch::Write::Kind::Delete)
                updated.insert(w.path, now);
            switch (w.kind) {
            case CloudWriteBatch::Write::Kind::Set:
                doc = applySet(w.data, now);
                break;
            case CloudWriteBatch::Write::Kind::SetMerge:
                // A missing document merges into an empty map.
                doc = applyMerge(doc.value_or(QVariantMap()), w.data, now);
                break;
            case CloudWriteBatch::Write::Kind::Update:
                if (!doc)
                    throw CloudException(CloudService::Documents, QStringLiteral("not-found"),
                                         QStringLiteral("No document to update: %1").arg(w.path));
                doc = applyUpdate(*doc, w.data, now);
                break;
            case CloudWriteBatch::Write::Kind::Delete:
                doc.reset();
                break;
            case CloudWriteBatch::Write::Kind::Create:
                if (doc)
                    throw CloudException(CloudService::Documents, QStringLiteral("already-exists"),
                                         QStringLiteral("Document already exists: %1").arg(w.path));
                doc = applySet(w.data, now);
                break;
            }
        }
        for (const QString &path : order) {
            const std::optional<QVariantMap> &doc = state[path];
            // Deleted without ever being stored, or created and deleted within this batch: there
            // is nothing to store or to tell live queries.
            if (!doc && !existed.value(path))
                continue;
            const QString collection = collectionOf(path);
            // The log row comes first, because its number is stored with the document as
            // change_seq.
            const qint64 seq = insert(
                CloudService::Documents,
                QStringLiteral("INSERT INTO changes (collection, path, commit_time) VALUES (?, ?, ?)"),
                {collection, path, now.microsecondsSinceEpoch()});
            if (doc) {
                // The id is what follows the collection and its '/': the collection
                // "users/u1/chats" has 14 characters, so the id of "users/u1/chats/c7" starts at
                // 15.
                exec(CloudService::Documents,
                     QStringLiteral("INSERT INTO documents (path, collection, id, data, change_seq, "
                                    "update_us) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (path) DO UPDATE "
                                    "SET data = excluded.data, change_seq = excluded.change_seq, "
                                    "update_us = excluded.update_us"),
                     {path, collection, path.mid(collection.size() + 1), encodeDocument(*doc), seq,
                      now.microsecondsSinceEpoch()});
            } else {
                // The log row stays, and through it live queries learn that the document is gone.
                exec(CloudService::Documents, QStringLiteral("DELETE FROM documents WHERE path = ?"),
                     {path});
            }
        }
    });
    // After the transaction has ended, so pruning does not prolong the write lock of the commit.
    if (++m_commitsSincePrune >= pruneEveryCommits)
        pruneChangeLog();
    wake();
}

void Store::pruneChangeLog()
{
    // Reset before trying, so after a failure the next attempt waits for another round of commits.
    m_commitsSincePrune = 0;
    try {
        const qint64 maxSeq = scalar(CloudService::Documents,
                                     QStringLiteral("SELECT IFNULL(MAX(seq), 0) FROM changes"))
                                  .toLongLong();
        // With a highest number of 250000, rows up to 150000 go and 100000 stay. Below 100000 the
        // bound is negative and nothing is deleted.
        exec(CloudService::Documents, QStringLiteral("DELETE FROM changes WHERE seq <= ?"),
             {maxSeq - keptChanges});
    } catch (const CloudException &) {
        // Tried again after the next commits.
    }
}

// Loads documents whose last change lies after afterSeq and up to upToSeq; -1 includes the whole
// collection. Deleted documents have no row, so the caller must learn of them from the change log.
QList<StoredDocument> Store::loadCollection(const QString &collection, qint64 afterSeq,
                                            qint64 upToSeq)
{
    QList<StoredDocument> out;
    select(CloudService::Documents,
           QStringLiteral("SELECT path, id, data, change_seq, update_us FROM documents "
                          "WHERE collection = ? AND change_seq > ? AND change_seq <= ?"),
           {collection, afterSeq, upToSeq}, [&](const QSqlQuery &q) {
               const QString path = q.value(0).toString();
               if (std::optional<QVariantMap> data = readable(path, q.value(2).toByteArray()))
                   out.append({path, q.value(1).toString(), q.value(3).toLongLong(), std::move(*data),
                               updateTimeOf(q.value(4))});
           });
    return out;
}

// Reads the whole collection and filters it in memory, so the cost follows the size of the
// collection and not of the result.
CloudQuerySnapshot Store::runQuery(const Principal &principal, const CloudQuery &query)
{
    const CloudQuery q = normalizedQuery(query);
    if (!ownsPath(principal, collectionSegments(q.collectionPath())))
        throw permissionDenied(CloudService::Documents);
    const QList<StoredDocument> all =
        loadCollection(q.collectionPath(), -1, std::numeric_limits<qint64>::max());
    CloudQuerySnapshot snapshot;
    snapshot.readTime = readTime();
    // The pointers lead into all, which lives until the function returns.
    for (const StoredDocument *doc : sortedMatches(q, all)) {
        const CloudDocumentSnapshot s = snapshotOf(doc->path, doc->id, doc->data, doc->updateTime);
        snapshot.documents.append(s);
        // A single query has no earlier result to compare with, so each document is reported as
        // added.
        snapshot.changes.append({CloudChangeType::Added, s});
    }
    return snapshot;
}

// Registers the query and returns; the first snapshot or error comes from poll() in the event
// loop. The caller's registration cancels the query.
CloudListenerRegistration Store::listen(const std::shared_ptr<AppContext> &context,
                                        const CloudQuery &query, CloudSnapshotCallback onSnapshot,
                                        CloudErrorCallback onError)
{
    auto listener = std::make_shared<Listener>(context, query, std::move(onSnapshot),
                                               std::move(onError));
    try {
        listener->query = normalizedQuery(query);
        listener->segments = collectionSegments(query.collectionPath());
    } catch (const CloudException &e) {
        // Kept for poll() to deliver through onError, so a malformed query does not throw here.
        listener->setupError = e;
    }
    m_listeners.push_back(listener);
    if (!m_pollTimer.isActive())
        m_pollTimer.start();
    wake();
    std::weak_ptr<Listener> weak = listener;
    // Holds the listener weakly: cancelling after it is gone does nothing. It just sets a flag, so
    // it may be called from within a callback while poll() goes through its deliveries.
    return CloudListenerRegistration([weak] {
        if (auto l = weak.lock())
            l->active = false;
    });
}

void Store::wake()
{
    // Without live queries there is nothing to look for, and a look already due covers this commit
    // too.
    if (!m_listeners.empty() && !m_wakeTimer.isActive())
        m_wakeTimer.start();
}

// One look at the change log for the live queries. What each query has to be told is collected
// inside the transaction, and the callbacks run after it.
void Store::poll()
{
    // A callback may release the last other reference to this store; this one keeps it alive until
    // the loop ends.
    const auto keepAlive = shared_from_this();
    std::erase_if(m_listeners, [](const std::shared_ptr<Listener> &l) {
        return !l->active || l->context.expired();
    });
    if (m_listeners.empty()) {
        m_pollTimer.stop();
        return;
    }

    // Collected first because a callback may commit, which needs its own transaction, or call
    // listen(), which would change m_listeners during the loop over it.
    struct Delivery {
        std::shared_ptr<Listener> listener;
        std::optional<CloudQuerySnapshot> snapshot;
        std::optional<CloudException> error;
    };
    std::vector<Delivery> deliveries;
    qint64 maxSeq = m_seenSeq;

    try {
        // One read transaction: the change log and the documents are seen at one moment.
        exec(CloudService::Documents, QStringLiteral("BEGIN"));
        // The lowest number still in the log. With m_seenSeq at 100, a lowest of 101 means nothing
        // was missed, while 150 means that 101 to 149 were pruned unseen.
        qint64 minSeq = 0;
        select(CloudService::Documents,
               QStringLiteral("SELECT IFNULL(MAX(seq), 0), IFNULL(MIN(seq), 0) FROM changes"), {},
               [&](const QSqlQuery &q) {
                   maxSeq = q.value(0).toLongLong();
                   minSeq = q.value(1).toLongLong();
               });
        // Rows this process never saw were pruned: every live query reloads.
        const bool gap = maxSeq > m_seenSeq && minSeq > m_seenSeq + 1;
        // If all live queries will reload, the rows of the log need not be read.
        const bool anyIncremental =
            std::any_of(m_listeners.cbegin(), m_listeners.cend(),
                        [](const auto &l) { return !l->needsReload; });
        // Changed paths by collection; a path written several times appears once.
        QHash<QString, QSet<QString>> changed;
        if (!gap && anyIncremental && maxSeq > m_seenSeq) {
            select(CloudService::Documents,
                   QStringLiteral("SELECT collection, path FROM changes WHERE seq > ? AND seq <= ?"),
                   {m_seenSeq, maxSeq},
                   [&](const QSqlQuery &q) { changed[q.value(0).toString()].insert(q.value(1).toString()); });
        }
        const CloudTimestamp readAt = readTime();
        // Shared within this look, so several live queries on one collection load and decode it
        // once.
        QHash<QString, QList<StoredDocument>> whole;
        QHash<QString, QHash<QString, StoredDocument>> written;
        // Each app's session is looked up once per look.
        QHash<const AppContext *, Principal> principals;

        for (const auto &listener : m_listeners) {
            const auto context = listener->context.lock();
            if (!context) {
                listener->active = false;
                continue;
            }
            if (listener->setupError) {
                deliveries.push_back({listener, std::nullopt, listener->setupError});
                continue;
            }
            // An offline app gets no error, just silence. As m_seenSeq moves on without this
            // query, it must reload when the app is back.
            if ((context->faults.services & CloudService::Documents) && context->faults.offline) {
                listener->needsReload = true;
                continue;
            }
            if (auto failure = standingFailure(*context, CloudService::Documents)) {
                deliveries.push_back({listener, std::nullopt, failure});
                continue;
            }
            auto principal = principals.find(context.get());
            if (principal == principals.end())
                principal = principals.insert(context.get(),
                                              principalOf(*context, CloudService::Documents));
            // Checked at each look, so a sign-out ends the live query with an error, even if
            // nothing was written.
            if (!ownsPath(*principal, listener->segments)) {
                deliveries.push_back({listener, std::nullopt, permissionDenied(CloudService::Documents)});
                continue;
            }
            const QString &collection = listener->query.collectionPath();
            const bool collectionChanged = changed.contains(collection);
            QList<CloudDocumentChange> changes;
            const bool first = !listener->delivered;
            // With a limit, a document that leaves lets another move up, and that one may not be
            // among the changed paths, so the whole collection is needed.
            if (listener->needsReload || gap
                || (listener->query.limitCount() > 0 && collectionChanged)) {
                auto it = whole.find(collection);
                if (it == whole.end())
                    it = whole.insert(collection, loadCollection(collection, -1, maxSeq));
                changes = listener->reload(*it);
                listener->needsReload = false;
            } else if (collectionChanged) {
                auto it = written.find(collection);
                if (it == written.end()) {
                    QHash<QString, StoredDocument> byPath;
                    // Only documents written since the last look are loaded; changed paths that
                    // are absent here tell apply() of a removal.
                    for (StoredDocument &doc : loadCollection(collection, m_seenSeq, maxSeq))
                        byPath.insert(doc.path, std::move(doc));
                    it = written.insert(collection, byPath);
                }
                changes = listener->apply(changed.value(collection), *it);
            }
            // The first snapshot goes out even when empty, later ones only when something changed.
            if (first || !changes.isEmpty()) {
                listener->delivered = true;
                deliveries.push_back({listener, CloudQuerySnapshot{listener->documents(), changes, readAt},
                                      std::nullopt});
            }
        }
        exec(CloudService::Documents, QStringLiteral("COMMIT"));
    } catch (const CloudException &e) {
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        qCWarning(lcCloud) << "live queries could not read the store:" << e.code();
        return;
    }
    // Moved on before the callbacks, so a look started while one of them runs begins after the
    // changes handled here.
    m_seenSeq = maxSeq;

    for (const Delivery &d : deliveries) {
        Listener &l = *d.listener;
        // An earlier callback may have cancelled this query or deleted its app.
        if (!l.active || l.context.expired())
            continue;
        // An exception from one callback must not keep the others from getting theirs.
        try {
            if (d.error) {
                // An error ends the query. The flag is cleared before the callback, and the next
                // look removes the listener.
                l.active = false;
                if (l.onError)
                    l.onError(*d.error);
            } else if (l.onSnapshot) {
                l.onSnapshot(*d.snapshot);
            }
        } catch (const std::exception &e) {
            qCWarning(lcCloud) << "a live query callback failed:" << e.what();
        }
    }
}

} // namespace quillora::platform::localcloud
