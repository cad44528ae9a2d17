#pragma once

// Internals of the local cloud: the SQLite store shared by the apps of one LocalCloud, the state
// of each app and the live queries.

#include "platform/cloud/local/local_cloud.h"

#include <QHash>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <map>
#include <vector>

namespace quillora::platform::localcloud {

// Who a call acts for: an account, nobody (no uid), or the server itself.
struct Principal {
    bool admin = false;
    QString uid;
};

// The state one app (one device's client) keeps in memory.
struct AppContext {
    QString name;
    bool admin = false;
    CloudFaults faults;
    std::optional<CloudUser> user;
    QString refreshToken;
    QString idToken;
    qint64 idTokenExpiresUs = 0;
    QString languageCode;
    QString analyticsUserId;
};

// Applies the app's faults to one call: fails at once when offline, waits the delay, then fails
// when the app is set to fail. Throws CloudAuthException for authentication calls.
// Applies the app's injected faults to one call; paths are the documents or collection it touches.
QCoro::Task<> passFaults(std::shared_ptr<AppContext> context, CloudService service, QStringList paths = {});
// The failure a live query reports while the app keeps failing, if any.
std::optional<CloudException> standingFailure(const AppContext &context, CloudService service);
// Throws the error of a call made while offline.
[[noreturn]] void throwOffline(CloudService service);

// "users/{uid}/..." belongs to uid; the server may touch everything.
bool ownsPath(const Principal &principal, const QStringList &segments);

// The device-side store of the default app: a JSON object in a file readable only by its owner.
class ClientState {
public:
    explicit ClientState(QString file);
    QJsonObject section(const QString &name) const { return m_root.value(name).toObject(); }
    void setSection(const QString &name, const QJsonObject &value);

private:
    void save() const;

    QString m_file;
    QJsonObject m_root;
};

struct StoredDocument {
    QString path;
    QString id;
    qint64 seq = 0;
    QVariantMap data;
    CloudTimestamp updateTime;
};

class Listener;

class Store : public std::enable_shared_from_this<Store> {
public:
    explicit Store(const LocalCloudOptions &options);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    qint64 nowMicros() const;
    int passwordHashRounds() const { return m_passwordHashRounds; }

    // SQL with bound values only; errors throw CloudException of the service ("unavailable" when
    // the database stays busy, "internal" otherwise).
    void exec(CloudService service, const QString &sql, const QVariantList &values = {});
    qint64 insert(CloudService service, const QString &sql, const QVariantList &values);
    int changedRows(CloudService service, const QString &sql, const QVariantList &values);
    // Calls row for every result row; the statement is finished before it returns.
    void select(CloudService service, const QString &sql, const QVariantList &values,
                const std::function<void(const QSqlQuery &)> &row);
    QVariant scalar(CloudService service, const QString &sql, const QVariantList &values = {});

    // Runs fn in one write transaction with its commit time (strictly greater than every commit
    // time before, also those of other processes). An exception rolls everything back.
    void write(CloudService service, const std::function<void(const CloudTimestamp &)> &fn);
    // The store's time now: not before any commit made so far.
    CloudTimestamp readTime();

    // Who a call of the app acts for, decided here on the server side: the server itself for the
    // admin context, the signed-in account only while the store still holds the session the app
    // presents (its refresh token, for a live account), else nobody. The uid the client keeps is
    // a claim, not a proof.
    Principal principalOf(const AppContext &context, CloudService service);

    // Documents, with the access rules of principal.
    CloudDocumentSnapshot getDocument(const Principal &principal, const QString &path);
    bool documentExists(const QString &path);
    void commit(const Principal &principal, const QList<CloudWriteBatch::Write> &writes);
    CloudQuerySnapshot runQuery(const Principal &principal, const CloudQuery &query);
    CloudListenerRegistration listen(const std::shared_ptr<AppContext> &context,
                                     const CloudQuery &query, CloudSnapshotCallback onSnapshot,
                                     CloudErrorCallback onError);
    // Makes live queries look at the store soon (a write, faults changed).
    void wake();

private:
    QSqlQuery &prepared(CloudService service, const QString &sql, const QVariantList &values);
    void run(CloudService service, QSqlQuery &query);
    void createSchema();
    // Brings a store made by an earlier version up to date; runs inside createSchema's lock.
    void upgradeSchema();
    void poll();
    void pruneChangeLog();
    QList<StoredDocument> loadCollection(const QString &collection, qint64 afterSeq,
                                         qint64 upToSeq);

    QString m_connectionName;
    QSqlDatabase m_db;
    QHash<QString, QSqlQuery> m_statements;
    int m_passwordHashRounds;
    std::function<qint64()> m_clock;
    std::vector<std::shared_ptr<Listener>> m_listeners;
    qint64 m_seenSeq = 0;
    int m_commitsSincePrune = 0;
    QTimer m_pollTimer;
    QTimer m_wakeTimer;
};

} // namespace quillora::platform::localcloud
