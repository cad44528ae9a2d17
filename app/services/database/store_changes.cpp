/*
 * SQLite's hooks turn row writes into change notices for the rest of the app. Each row change adds
 * its table name to the connection's own set; a commit hands that set to the shared pending map,
 * while a rollback drops it. The first commit after a flush queues the next flush, which emits one
 * signal per file with its tables sorted. One mutex guards the sets and the pending map, and it is
 * released before other code is called that may need it again.
 */
#include "services/database/store_changes.h"

#include "services/database/local_database_service.h"

#include <QFileInfo>
#include <QMutex>
#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

// What one watched connection has written since its transaction began.
struct Watched {
    QString path;
    QSet<QString> tables;
};

QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

// Watched connections by SQLite handle. A handle freed by a closed connection and taken again
// by a new one is watched anew with the new file.
QHash<sqlite3 *, std::shared_ptr<Watched>> &watchedConnections()
{
    static QHash<sqlite3 *, std::shared_ptr<Watched>> map;
    return map;
}

void onRowChanged(void *context, int, const char *, const char *table, sqlite3_int64)
{
    auto *watched = static_cast<Watched *>(context);
    const QMutexLocker locker(&lock());
    watched->tables.insert(QString::fromUtf8(table));
}

// Called by SQLite inside the commit: it only records, never touches the connection.
int onCommit(void *context)
{
    auto *watched = static_cast<Watched *>(context);
    QSet<QString> tables;
    {
        const QMutexLocker locker(&lock());
        // Emptying the set here starts the next transaction with no tables. The lock must end with
        // this block, because committed() takes the same non-recursive mutex and would deadlock.
        tables = std::exchange(watched->tables, {});
    }
    if (!tables.isEmpty())
        StoreChanges::instance().committed(watched->path, tables);
    // Zero lets the commit go on; any other value would make SQLite turn it into a rollback.
    return 0;
}

void onRollback(void *context)
{
    auto *watched = static_cast<Watched *>(context);
    const QMutexLocker locker(&lock());
    watched->tables.clear();
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Without a driver the QVariant is invalid and its type name null, which qstrcmp counts as
    // different, so this case also gives nullptr.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString absolutePath(const QString &path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

bool namesAny(const QStringList &written, const QStringList &wanted)
{
    return std::any_of(wanted.begin(), wanted.end(), [&written](const QString &t) { return written.contains(t); });
}

QStringList toList(std::initializer_list<const char *> tables)
{
    QStringList out;
    for (const char *table : tables)
        out << QString::fromLatin1(table);
    return out;
}

} // namespace

StoreChanges &StoreChanges::instance()
{
    static StoreChanges *changes = new StoreChanges();
    return *changes;
}

void StoreChanges::watch(const QSqlDatabase &db)
{
    // Made here, on the thread that opens the app's connections, so its notices go out there.
    instance();
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return;
    auto watched = std::make_shared<Watched>();
    watched->path = absolutePath(db.databaseName());
    {
        const QMutexLocker locker(&lock());
        // SQLite keeps only the raw pointer passed to the hooks below, so this map entry is what
        // keeps the Watched alive.
        watchedConnections().insert(handle, watched);
    }
    sqlite3_update_hook(handle, &onRowChanged, watched.get());
    sqlite3_commit_hook(handle, &onCommit, watched.get());
    sqlite3_rollback_hook(handle, &onRollback, watched.get());
}

void StoreChanges::committed(const QString &path, const QSet<QString> &tables)
{
    bool queue = false;
    {
        const QMutexLocker locker(&lock());
        m_pending[path].unite(tables);
        // Three commits before a flush, writing A, B and A, queue one call: the first finds false
        // and sets it, the others find true. The notice then lists A and B.
        queue = !std::exchange(m_flushQueued, true);
    }
    if (queue)
        QMetaObject::invokeMethod(this, &StoreChanges::flush, Qt::QueuedConnection);
}

void StoreChanges::flush()
{
    QHash<QString, QSet<QString>> pending;
    {
        const QMutexLocker locker(&lock());
        // Taking the map and clearing the flag under one lock means a commit arriving during the
        // emits queues another flush. Receivers run unlocked, so they may write to a watched
        // connection themselves.
        pending = std::exchange(m_pending, {});
        m_flushQueued = false;
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        QStringList tables(it.value().cbegin(), it.value().cend());
        tables.sort();
        emit changed(it.key(), tables);
    }
}

QMetaObject::Connection StoreChanges::follow(QObject *receiver, std::function<bool(const QString &)> accepts,
    std::initializer_list<const char *> tables, std::function<void()> reload)
{
    return connect(&instance(), &StoreChanges::changed, receiver,
        [accepts = std::move(accepts), wanted = toList(tables), reload = std::move(reload)](
            const QString &path, const QStringList &written) {
            // The table test comes first, so accepts runs only for notices that name a wanted
            // table.
            if (namesAny(written, wanted) && accepts(path))
                reload();
        });
}

QMetaObject::Connection StoreChanges::followActive(
    QObject *receiver, std::initializer_list<const char *> tables, std::function<void()> reload)
{
    return follow(
        receiver,
        [](const QString &path) {
            try {
                return path == absolutePath(LocalDatabaseService::instance().activeDbPath());
            } catch (const std::exception &) {
                // A failed lookup of the active path counts as no match, which keeps the exception
                // from escaping through the signal's emit.
                return false;
            }
        },
        tables, std::move(reload));
}
