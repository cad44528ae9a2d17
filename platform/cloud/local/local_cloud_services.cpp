/*
 * Answers an app's document, storage, remote configuration and analytics calls from one shared
 * Store. The coroutines go through passFaults, where a test can delay or fail them, before they
 * touch the tables. Document and storage calls ask for the caller's Principal after that wait, so
 * a session that ended meanwhile is noticed. Document writes become CloudWriteBatch entries for
 * Store::commit, while storage calls run their own SQL with checkObjectAccess in front of the
 * result. Remote configuration keeps fetched and active values in a State that a waiting fetch
 * holds on to.
 */
#include "platform/cloud/local/document_values.h"
#include "platform/cloud/local/local_cloud_services.h"
#include "platform/files/paths.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

namespace quillora::platform::localcloud {

namespace {

CloudException storageError(const QString &code, const QString &message)
{
    return CloudException(CloudService::Storage, code, message);
}

// Raised after the access check has passed, so a refused caller gets "permission-denied" whether
// or not the object exists.
CloudException objectNotFound(const QString &path)
{
    return storageError(QStringLiteral("object-not-found"),
                        QStringLiteral("No object exists at \"%1\".").arg(path));
}

// Takes its arguments by value, so the coroutine frame owns them during the wait: set, setMerge,
// update, remove and commit return this task directly and have no frame of their own to keep them
// in.
QCoro::Task<> commitWrites(std::shared_ptr<Store> store, std::shared_ptr<AppContext> context,
                           QList<CloudWriteBatch::Write> writes)
{
    // The paths let passFaults limit an injected failure to calls that touch a certain path.
    QStringList paths;
    for (const CloudWriteBatch::Write &write : writes)
        paths << write.path;
    co_await passFaults(context, CloudService::Documents, paths);
    // The principal is worked out after the wait, not before it: a sign-out during an injected
    // delay makes the commit fail.
    store->commit(store->principalOf(*context, CloudService::Documents), writes);
}

// The account an object belongs to: nullopt when there is no object at path, "" for an object
// written by the server (or kept from before owners were recorded) that no account owns.
std::optional<QString> objectOwner(Store &store, const QString &path)
{
    // Stays nullopt when the query gives no row. IFNULL turns a NULL owner into '', so an object
    // without an owner stays distinct from no object.
    std::optional<QString> owner;
    store.select(CloudService::Storage,
                 QStringLiteral("SELECT IFNULL(owner_uid, '') FROM storage_objects WHERE path = ?"),
                 {path}, [&](const QSqlQuery &q) { owner = q.value(0).toString(); });
    return owner;
}

// Reads an object after checking access with the owner read in the same statement.
QByteArray readObject(Store &store, const Principal &principal, const QString &path)
{
    // Both values stay nullopt when there is no row, which checkObjectAccess takes as "no object
    // here".
    std::optional<QByteArray> data;
    std::optional<QString> owner;
    store.select(CloudService::Storage,
                 QStringLiteral("SELECT data, IFNULL(owner_uid, '') FROM storage_objects "
                                "WHERE path = ?"),
                 {path}, [&](const QSqlQuery &q) {
                     data = q.value(0).toByteArray();
                     owner = q.value(1).toString();
                 });
    // The check comes before the test for a missing object, and the bytes already read leave this
    // function only when it passes.
    checkObjectAccess(store, principal, path, owner);
    if (!data)
        throw objectNotFound(path);
    return *data;
}

// Checks access and writes under one write lock, so that no other account can take the path
// between the check and the write. A new object belongs to the account that writes it.
void writeObject(Store &store, const Principal &principal, const QString &path,
                 const QByteArray &data, const QString &contentType)
{
    // A refusal thrown inside the callback makes Store::write roll back, so nothing of the call
    // remains.
    store.write(CloudService::Storage, [&](const CloudTimestamp &now) {
        checkObjectAccess(store, principal, path, objectOwner(store, path));
        // A null string variant is bound as SQL NULL, so an object first written by the server has
        // no owner.
        const QVariant owner = principal.admin ? QVariant(QMetaType::fromType<QString>())
                                               : QVariant(principal.uid);
        // An overwrite keeps the first owner: with "u1" stored, a server write gives IFNULL('u1',
        // NULL), still 'u1'. An object without an owner takes the uid of the account that
        // overwrites it. Rows in storage_tokens are not touched, so tokens handed out earlier stay
        // with the path.
        store.exec(CloudService::Storage,
                   QStringLiteral("INSERT INTO storage_objects "
                                  "(path, data, content_type, updated_at, owner_uid) "
                                  "VALUES (?, ?, ?, ?, ?) ON CONFLICT (path) DO UPDATE SET "
                                  "data = excluded.data, content_type = excluded.content_type, "
                                  "updated_at = excluded.updated_at, "
                                  "owner_uid = IFNULL(storage_objects.owner_uid, excluded.owner_uid)"),
                   {path, data, contentType, now.microsecondsSinceEpoch(), owner});
    });
}

} // namespace

// Decides from the path first and from the owner second. For uid "u1" and "ai_chats/c7/a.png", an
// owner "u1" passes, an owner "u2" or "" is refused, and nullopt passes when the document
// "users/u1/chats/c7" exists. The owner must come from the same transaction or statement as the
// access it guards, or it may be out of date.
void checkObjectAccess(Store &store, const Principal &principal, const QString &path,
                       const std::optional<QString> &owner)
{
    const QStringList segments = objectSegments(path);
    if (principal.admin || ownsPath(principal, segments))
        return;
    // The uid must not be empty: the owner of an unowned object is "", which would equal the uid
    // of a signed-out caller. A path of two segments, such as "ai_chats/c7", falls through to the
    // refusal.
    if (!principal.uid.isEmpty() && segments.size() >= 3
        && segments.at(0) == QLatin1String("ai_chats")) {
        // A chat id is no secret (it is part of every image URL): an existing image answers only
        // to the account that wrote it; a new one may be written for a chat of the caller's own.
        const bool allowed = owner
            ? *owner == principal.uid
            : store.documentExists(
                QStringLiteral("users/%1/chats/%2").arg(principal.uid, segments.at(1)));
        if (allowed)
            return;
    }
    throw storageError(QStringLiteral("permission-denied"),
                       QStringLiteral("Not allowed to access \"%1\".").arg(path));
}

// Documents

QString LocalDocuments::newDocumentId() const
{
    // The id is made without asking the store whether it is taken; add() makes its ids by the same
    // call.
    return randomId(20);
}

// A missing document is no error here: Store::getDocument returns a snapshot that still carries
// the id and path.
QCoro::Task<CloudDocumentSnapshot> LocalDocuments::get(QString documentPath)
{
    const auto context = m_context;
    const auto store = m_store;
    const QStringList paths{documentPath};
    co_await passFaults(context, CloudService::Documents, paths);
    co_return store->getDocument(store->principalOf(*context, CloudService::Documents),
                                       documentPath);
}

// Replaces the whole document and does not depend on whether one exists.
QCoro::Task<> LocalDocuments::set(QString documentPath, QVariantMap data)
{
    return commitWrites(m_store, m_context,
                        {{CloudWriteBatch::Write::Kind::Set, documentPath, data}});
}

// Merges into the stored document, or into an empty map when there is none, so it can also create
// one.
QCoro::Task<> LocalDocuments::setMerge(QString documentPath, QVariantMap data)
{
    return commitWrites(m_store, m_context,
                        {{CloudWriteBatch::Write::Kind::SetMerge, documentPath, data}});
}

// Needs an existing document: Store::commit throws "not-found" otherwise.
QCoro::Task<> LocalDocuments::update(QString documentPath, QVariantMap fields)
{
    return commitWrites(m_store, m_context,
                        {{CloudWriteBatch::Write::Kind::Update, documentPath, fields}});
}

// Deleting a document that does not exist succeeds and leaves no entry in the change log.
QCoro::Task<> LocalDocuments::remove(QString documentPath)
{
    return commitWrites(m_store, m_context,
                        {{CloudWriteBatch::Write::Kind::Delete, documentPath, {}}});
}

QCoro::Task<QString> LocalDocuments::add(QString collectionPath, QVariantMap data)
{
    const auto context = m_context;
    const auto store = m_store;
    // Called for its check of the path; the segments it returns are not used.
    collectionSegments(collectionPath);
    const QString id = randomId(20);
    CloudWriteBatch batch;
    batch.set(collectionPath + u'/' + id, data);
    // The id is handed out after the commit, so a caller that receives it has a stored document.
    co_await commitWrites(store, context, batch.writes());
    co_return id;
}

// The writes of the batch share one transaction and one commit time: if one is refused, none is
// stored.
QCoro::Task<> LocalDocuments::commit(CloudWriteBatch batch)
{
    return commitWrites(m_store, m_context, batch.writes());
}

QCoro::Task<CloudQuerySnapshot> LocalDocuments::query(CloudQuery query)
{
    const auto context = m_context;
    const auto store = m_store;
    // Injected failures are matched against the collection path here, not against the documents
    // found in it.
    const QStringList paths{query.collectionPath()};
    co_await passFaults(context, CloudService::Documents, paths);
    co_return store->runQuery(store->principalOf(*context, CloudService::Documents), query);
}

// Returns at once without passing the faults; Store::poll applies offline and standing failures to
// live queries. The first snapshot or error comes later from the event loop, not during this call.
CloudListenerRegistration LocalDocuments::listen(CloudQuery query, CloudSnapshotCallback onSnapshot,
                                                 CloudErrorCallback onError)
{
    return m_store->listen(m_context, query, std::move(onSnapshot), std::move(onError));
}

// Storage

namespace {

// The app's faults for one storage call, then the test's hook for it, if any.
QCoro::Task<> passStorageFaults(std::shared_ptr<AppContext> context, QString call, QString path)
{
    // No path is given here; a test that cares about the path gets it through the hook below.
    co_await passFaults(context, CloudService::Storage);
    if (!(context->faults.services & CloudService::Storage) || !context->faults.storageCall)
        co_return;
    // A copy: the hook may change the faults while its task runs.
    const std::function<QCoro::Task<>(const QString &, const QString &)> hook = context->faults.storageCall;
    // The hook takes references; call and path are parameters of this coroutine, so they stay
    // valid while its task waits.
    co_await hook(call, path);
}

} // namespace

// The access check and the write happen together in writeObject, after the wait.
QCoro::Task<> LocalStorage::putData(QString path, QByteArray data, QString contentType)
{
    const auto context = m_context;
    const auto store = m_store;
    const QString call = QStringLiteral("put");
    co_await passStorageFaults(context, call, path);
    writeObject(*store, store->principalOf(*context, CloudService::Storage), path, data,
                contentType);
}

QCoro::Task<> LocalStorage::putFile(QString path, QString localFile, QString contentType)
{
    const auto context = m_context;
    const auto store = m_store;
    const QString call = QStringLiteral("put");
    co_await passStorageFaults(context, call, path);
    // One principal serves both the early check and the write; no suspension lies between them.
    const Principal principal = store->principalOf(*context, CloudService::Storage);
    // A refused path is reported before a missing file; the write checks again under its lock.
    checkObjectAccess(*store, principal, path, objectOwner(*store, path));
    // The file is opened after the wait, so what is uploaded is its content at that moment.
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw storageError(QStringLiteral("invalid-argument"),
                           QStringLiteral("The file to upload cannot be read."));
    // The whole file is held in memory and stored as one blob.
    writeObject(*store, principal, path, file.readAll(), contentType);
}

QCoro::Task<QByteArray> LocalStorage::getData(QString path)
{
    const auto context = m_context;
    const auto store = m_store;
    const QString call = QStringLiteral("get");
    co_await passStorageFaults(context, call, path);
    co_return readObject(*store, store->principalOf(*context, CloudService::Storage), path);
}

// Follows the order of readObject, access check before "object-not-found", but fetches the size
// instead of the bytes.
QCoro::Task<CloudObjectMetadata> LocalStorage::getMetadata(QString path)
{
    const auto context = m_context;
    const auto store = m_store;
    const QString call = QStringLiteral("metadata");
    co_await passStorageFaults(context, call, path);
    const Principal principal = store->principalOf(*context, CloudService::Storage);
    std::optional<CloudObjectMetadata> metadata;
    std::optional<QString> owner;
    // length() of a blob does not read its content.
    store->select(CloudService::Storage,
                  QStringLiteral("SELECT length(data), content_type, IFNULL(owner_uid, '') FROM storage_objects "
                                 "WHERE path = ?"),
                  {path}, [&](const QSqlQuery &q) {
                      metadata = CloudObjectMetadata{q.value(0).toLongLong(), q.value(1).toString()};
                      owner = q.value(2).toString();
                  });
    checkObjectAccess(*store, principal, path, owner);
    if (!metadata)
        throw objectNotFound(path);
    co_return *metadata;
}

QCoro::Task<> LocalStorage::writeToFile(QString path, QString localFile)
{
    const auto context = m_context;
    const auto store = m_store;
    const QString call = QStringLiteral("download");
    co_await passStorageFaults(context, call, path);
    // Read and checked before the local file is touched: a refused or missing object leaves an
    // existing file as it was.
    const QByteArray data =
        readObject(*store, store->principalOf(*context, CloudService::Storage), path);
    // QSaveFile writes beside the target and replaces it in commit(). If a step before that fails,
    // the old file stays whole.
    QSaveFile file(localFile);
    // The steps run left to right and stop at the first failure, so a short write does not reach
    // commit().
    if (!quillora::platform::Paths::openOwnerOnly(file) || file.write(data) != data.size() || !file.commit())
        throw storageError(QStringLiteral("unknown"), QStringLiteral("The local file cannot be written."));
}

// Each successful call adds a new token and leaves earlier ones in place. The URL is built after
// the transaction has committed, so it does not carry a token that was rolled back.
QCoro::Task<QString> LocalStorage::downloadUrl(QString path)
{
    const auto context = m_context;
    const auto store = m_store;
    const QString call = QStringLiteral("url");
    co_await passStorageFaults(context, call, path);
    const Principal principal = store->principalOf(*context, CloudService::Storage);
    const QString token = randomToken();
    // Under the write lock the object cannot be removed between the check and the insert, which
    // would leave a token for a path without an object.
    store->write(CloudService::Storage, [&](const CloudTimestamp &) {
        const std::optional<QString> owner = objectOwner(*store, path);
        checkObjectAccess(*store, principal, path, owner);
        // The access check alone is not enough: it also passes for a path that the caller may
        // write but where nothing is stored yet.
        if (!owner)
            throw objectNotFound(path);
        // The table holds the hash; the token itself is given out in the URL alone.
        store->exec(CloudService::Storage,
                    QStringLiteral("INSERT INTO storage_tokens (token_hash, path) VALUES (?, ?)"),
                    {tokenHash(token), path});
    });
    QUrl url;
    url.setScheme(QStringLiteral("quillora-cloud"));
    url.setHost(QStringLiteral("storage"));
    // DecodedMode takes the path literally, so a '%' in an object name is a plain character:
    // "a%20b" becomes "a%2520b" in the encoded URL and decodes back to the same name.
    url.setPath(u'/' + path, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    url.setQuery(query);
    co_return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<> LocalStorage::remove(QString path)
{
    const auto context = m_context;
    const auto store = m_store;
    const QString call = QStringLiteral("remove");
    co_await passStorageFaults(context, call, path);
    const Principal principal = store->principalOf(*context, CloudService::Storage);
    // Check, object and tokens share one transaction, so the throw for a missing object undoes the
    // whole step.
    store->write(CloudService::Storage, [&](const CloudTimestamp &) {
        checkObjectAccess(*store, principal, path, objectOwner(*store, path));
        // The count of deleted rows tells whether the object existed, without a second query.
        if (store->changedRows(CloudService::Storage,
                               QStringLiteral("DELETE FROM storage_objects WHERE path = ?"), {path})
            == 0)
            throw objectNotFound(path);
        // Tokens name a path, not an object. Left behind, they would stand for whatever is stored
        // at this path later.
        store->exec(CloudService::Storage,
                    QStringLiteral("DELETE FROM storage_tokens WHERE path = ?"), {path});
    });
}

// Remote configuration

struct LocalRemoteConfig::State {
    // Held here so that a fetch which outlives the LocalRemoteConfig can still save its result.
    std::shared_ptr<ClientState> clientState;
    std::chrono::milliseconds fetchTimeout{60000};
    // In milliseconds: 12 * 3600 * 1000 = 43,200,000, which is 12 hours.
    std::chrono::milliseconds minimumFetchInterval{12 * 3600 * 1000};
    // Set by the app on each run and not saved; getString falls back to them.
    QVariantMap defaults;
    // The values of the last successful fetch; they take effect when fetchAndActivate copies them
    // to active.
    QVariantMap fetched;
    QVariantMap active;
    // Time of the last successful fetch in microseconds; 0 means there was none. A failed fetch
    // does not change it.
    qint64 lastFetchUs = 0;
    FetchStatus status = FetchStatus::NoFetchYet;

    // Saves what a later run needs. Defaults and the two durations are left out, as the app sets
    // them itself.
    void persist() const
    {
        QJsonObject saved;
        saved.insert(QStringLiteral("fetched"), QJsonObject::fromVariantMap(fetched));
        saved.insert(QStringLiteral("active"), QJsonObject::fromVariantMap(active));
        // Written as decimal text, and the constructor reads it back through toString(); both
        // sides must keep this form.
        saved.insert(QStringLiteral("lastFetchUs"), QString::number(lastFetchUs));
        saved.insert(QStringLiteral("status"), int(status));
        clientState->setSection(QStringLiteral("remoteConfig"), saved);
    }
};

LocalRemoteConfig::LocalRemoteConfig(std::shared_ptr<Store> store,
                                     std::shared_ptr<AppContext> context,
                                     std::shared_ptr<ClientState> clientState)
    : m_store(std::move(store)), m_context(std::move(context)), m_state(std::make_shared<State>())
{
    m_state->clientState = std::move(clientState);
    // On a first run the keys are missing, which gives empty maps, a fetch time of 0 and the
    // status NoFetchYet.
    const QJsonObject saved = m_state->clientState->section(QStringLiteral("remoteConfig"));
    m_state->fetched = saved.value(QStringLiteral("fetched")).toObject().toVariantMap();
    m_state->active = saved.value(QStringLiteral("active")).toObject().toVariantMap();
    m_state->lastFetchUs = saved.value(QStringLiteral("lastFetchUs")).toString().toLongLong();
    const int status = saved.value(QStringLiteral("status")).toInt();
    // The saved number is cast to the enum when it lies in its range; otherwise the initial status
    // stays.
    if (status >= int(FetchStatus::NoFetchYet) && status <= int(FetchStatus::Throttled))
        m_state->status = FetchStatus(status);
}

void LocalRemoteConfig::setSettings(std::chrono::milliseconds fetchTimeout,
                                    std::chrono::milliseconds minimumFetchInterval)
{
    m_state->fetchTimeout = fetchTimeout;
    m_state->minimumFetchInterval = minimumFetchInterval;
}

void LocalRemoteConfig::setDefaults(const QVariantMap &defaults)
{
    m_state->defaults = defaults;
}

QCoro::Task<> LocalRemoteConfig::ensureInitialized()
{
    // The values of earlier runs were read when the app was made.
    co_return;
}

// Fetches when the last success is too old, then activates in either case. Returns true when
// activation changed the active values. On failure the exception goes to the caller and the active
// values stay as they were.
QCoro::Task<bool> LocalRemoteConfig::fetchAndActivate()
{
    const auto context = m_context;
    const auto store = m_store;
    const auto state = m_state;
    const qint64 intervalUs =
        std::chrono::duration_cast<std::chrono::microseconds>(state->minimumFetchInterval).count();
    // With the default interval of 43,200,000,000 microseconds, a fetch one hour old
    // (3,600,000,000) is fresh. The test for 0 forces the first fetch.
    const bool fresh = state->lastFetchUs > 0 && store->nowMicros() - state->lastFetchUs < intervalUs;
    if (!fresh) {
        try {
            const CloudFaults &faults = context->faults;
            // A delay that reaches the timeout ends as a timeout: with a delay of 90 s and a
            // timeout of 60 s the call waits 60 s and throws. A delay of 5 s is left to
            // passFaults. Offline is left to it too, since it fails without waiting.
            if ((faults.services & CloudService::RemoteConfig) && !faults.offline
                && faults.delay >= state->fetchTimeout) {
                co_await QCoro::sleepFor(state->fetchTimeout);
                throw CloudException(CloudService::RemoteConfig, QStringLiteral("deadline-exceeded"),
                                     QStringLiteral("The fetch timed out."));
            }
            co_await passFaults(context, CloudService::RemoteConfig);
            // Collected aside and assigned as a whole, so keys no longer published disappear and a
            // failing read leaves the old values in place.
            QVariantMap published;
            store->select(CloudService::RemoteConfig,
                          QStringLiteral("SELECT key, value FROM remote_config"), {},
                          [&](const QSqlQuery &q) {
                              published.insert(q.value(0).toString(), q.value(1).toString());
                          });
            state->fetched = published;
            state->lastFetchUs = store->nowMicros();
            state->status = FetchStatus::Success;
        } catch (const CloudException &) {
            // The fetch time stays as it was, so a failure does not count as fresh and the next
            // call may try again.
            state->status = FetchStatus::Failure;
            state->persist();
            throw;
        }
    }
    // Compared before the assignment below, after which the two would be equal.
    const bool changed = state->active != state->fetched;
    state->active = state->fetched;
    state->persist();
    co_return changed;
}

// Tests for the key, not for an empty value: a published empty string wins over the default. A key
// known to neither map gives an empty string.
QString LocalRemoteConfig::getString(const QString &key) const
{
    if (m_state->active.contains(key))
        return m_state->active.value(key).toString();
    return m_state->defaults.value(key).toString();
}

CloudRemoteConfig::FetchStatus LocalRemoteConfig::lastFetchStatus() const
{
    return m_state->status;
}

QDateTime LocalRemoteConfig::lastFetchTime() const
{
    // Microseconds are cut to milliseconds; without a successful fetch the result is a null
    // QDateTime.
    return m_state->lastFetchUs > 0 ? QDateTime::fromMSecsSinceEpoch(m_state->lastFetchUs / 1000)
                                    : QDateTime();
}

// Analytics

QCoro::Task<> LocalAnalytics::logEvent(QString name, QVariantMap parameters)
{
    // One letter and up to 39 more characters, so 1 to 40 in all; anchoring makes the whole name
    // count, and "1st_open" or "a-b" is refused.
    static const QRegularExpression validName(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_]{0,39}")));
    const auto context = m_context;
    const auto store = m_store;
    // Runs before the name is checked, so an injected failure wins over "invalid-argument".
    co_await passFaults(context, CloudService::Analytics);
    if (!validName.match(name).hasMatch())
        throw CloudException(CloudService::Analytics, QStringLiteral("invalid-argument"),
                             QStringLiteral("Invalid event name \"%1\".").arg(name));
    const QString value = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact));
    // A single statement outside Store::write: SQLite gives it its own transaction, and the last
    // commit time is not advanced.
    store->exec(CloudService::Analytics,
                QStringLiteral("INSERT INTO analytics (logged_at, app, user_id, kind, name, value) "
                               "VALUES (?, ?, ?, 'event', ?, ?)"),
                {store->nowMicros(), context->name, context->analyticsUserId, name, value});
}

QCoro::Task<> LocalAnalytics::setUserId(QString id)
{
    const auto context = m_context;
    const auto store = m_store;
    co_await passFaults(context, CloudService::Analytics);
    // Kept in the app's context, where logEvent and setUserProperty read it for later rows; rows
    // already logged keep their id.
    context->analyticsUserId = id;
    store->exec(CloudService::Analytics,
                QStringLiteral("INSERT INTO analytics (logged_at, app, user_id, kind, name, value) "
                               "VALUES (?, ?, ?, 'user_id', '', ?)"),
                {store->nowMicros(), context->name, id, id});
}

QCoro::Task<> LocalAnalytics::setUserProperty(QString name, QString value)
{
    const auto context = m_context;
    const auto store = m_store;
    co_await passFaults(context, CloudService::Analytics);
    store->exec(CloudService::Analytics,
                QStringLiteral("INSERT INTO analytics (logged_at, app, user_id, kind, name, value) "
                               "VALUES (?, ?, ?, 'user_property', ?, ?)"),
                {store->nowMicros(), context->name, context->analyticsUserId, name, value});
}

} // namespace quillora::platform::localcloud
