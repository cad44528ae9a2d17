/*
 * Builds the clients of a local cloud and offers the server-side calls that work on the same data.
 * One Store is shared by all clients, while each client gets a context of its own holding its
 * name, user, tokens and faults. The five services of a client are handed that same context, so a
 * sign-in made through authentication or a fault set on the app is in reach of the others. Token
 * checks, download reads, publishing and the logs go straight to the store with SQL and pass
 * through no client's context, so a client's faults do not touch them.
 */
#include "platform/cloud/local/local_cloud.h"

#include "platform/cloud/local/document_values.h"
#include "platform/cloud/local/local_cloud_services.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"

#include <QDir>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

namespace quillora::platform {

using namespace localcloud;

// Kept out of the header, which then needs no service class definitions. The pointer to it is why
// the destructor is defined in this file, where the type is complete.
struct LocalCloudApp::Services {
    std::unique_ptr<LocalAuth> auth;
    std::unique_ptr<LocalDocuments> documents;
    std::unique_ptr<LocalStorage> storage;
    std::unique_ptr<LocalRemoteConfig> remoteConfig;
    std::unique_ptr<LocalAnalytics> analytics;
};

LocalCloudApp::LocalCloudApp(std::shared_ptr<Store> store, std::shared_ptr<AppContext> context,
                             std::shared_ptr<ClientState> clientState)
    : m_store(std::move(store)), m_context(std::move(context)),
      m_services(std::make_unique<Services>())
{
    // Authentication comes first because its constructor may put a saved user into the context, so
    // the later services are built with the restored sign-in in place. The client state goes just
    // to the two services that keep something on the device.
    m_services->auth = std::make_unique<LocalAuth>(m_store, m_context, clientState);
    m_services->documents = std::make_unique<LocalDocuments>(m_store, m_context);
    m_services->storage = std::make_unique<LocalStorage>(m_store, m_context);
    m_services->remoteConfig = std::make_unique<LocalRemoteConfig>(m_store, m_context, clientState);
    m_services->analytics = std::make_unique<LocalAnalytics>(m_store, m_context);
}

LocalCloudApp::~LocalCloudApp() = default;

QString LocalCloudApp::name() const
{
    return m_context->name;
}

CloudAuth &LocalCloudApp::auth()
{
    return *m_services->auth;
}

CloudDocuments &LocalCloudApp::documents()
{
    return *m_services->documents;
}

CloudStorage &LocalCloudApp::storage()
{
    return *m_services->storage;
}

CloudRemoteConfig &LocalCloudApp::remoteConfig()
{
    return *m_services->remoteConfig;
}

CloudAnalytics &LocalCloudApp::analytics()
{
    return *m_services->analytics;
}

void LocalCloudApp::setFaults(const CloudFaults &faults)
{
    // Replaces the whole set, so a field left at its default ends an earlier fault. The context is
    // changed before the store is woken, so whatever reacts to the wake finds the new faults.
    m_context->faults = faults;
    m_store->wake();
}

CloudFaults LocalCloudApp::faults() const
{
    // Returns a copy; a change to it takes effect when it is passed back to setFaults.
    return m_context->faults;
}

LocalCloudApp *LocalCloudApp::from(CloudApp &app)
{
    // The pointer form of the cast gives null on a mismatch, where the reference form would throw.
    return dynamic_cast<LocalCloudApp *>(&app);
}

std::shared_ptr<LocalCloud> LocalCloud::open(LocalCloudOptions options)
{
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<LocalCloud>(new LocalCloud(std::move(options)));
}

// Members are initialised in the order the class declares them, so m_options is filled before the
// store and the client state read it. The parameter has been moved from by then and must not be
// used here.
LocalCloud::LocalCloud(LocalCloudOptions options)
    : m_options(std::move(options)), m_store(std::make_shared<Store>(m_options)),
      m_clientState(std::make_shared<ClientState>(m_options.clientStateFile))
{
    qCDebug(lcCloud) << "local cloud opened:"
                    << (m_options.folder.isEmpty() ? QStringLiteral("in memory") : m_options.folder);
}

LocalCloud::~LocalCloud() = default;

QString LocalCloud::configuredFolder()
{
    // A preference of nothing but blanks counts as unset after trimming and gives the default
    // folder.
    const QString configured = Preferences::instance().getString(Cloud::folderPreferenceKey).trimmed();
    return configured.isEmpty() ? QDir(Paths::dataDir()).filePath(QStringLiteral("local_cloud"))
                                : configured;
}

QString LocalCloud::folder() const
{
    return m_options.folder;
}

std::unique_ptr<CloudApp> LocalCloud::createApp(const QString &name)
{
    // A new context on each call keeps sign-ins and faults apart in memory, even between apps of
    // the same name. Two default apps do share one saved client state.
    auto context = std::make_shared<AppContext>();
    context->name = name;
    // Only the default app outlasts the process; a named app signs in for a moment.
    auto clientState = name == Cloud::defaultAppName ? m_clientState
                                                     : std::make_shared<ClientState>(QString());
    return std::unique_ptr<CloudApp>(new LocalCloudApp(m_store, context, clientState));
}

std::unique_ptr<CloudDocuments> LocalCloud::createAdminDocuments()
{
    auto context = std::make_shared<AppContext>();
    context->name = QStringLiteral("admin");
    // The flag sits on a context made for this one object, so full access does not spread to the
    // apps sharing the store.
    context->admin = true;
    return std::make_unique<LocalDocuments>(m_store, context);
}

QString LocalCloud::verifyIdToken(const QString &token)
{
    QString uid;
    qint64 expires = 0;
    // The store knows tokens by their hash, so the given token is hashed for the lookup. The join
    // makes a token invalid once its account is gone.
    m_store->select(CloudService::Auth,
                    QStringLiteral("SELECT t.uid, t.expires_at FROM id_tokens t "
                                   "JOIN users u ON u.uid = t.uid WHERE t.token_hash = ?"),
                    {tokenHash(token)}, [&](const QSqlQuery &q) {
                        uid = q.value(0).toString();
                        expires = q.value(1).toLongLong();
                    });
    // This test must precede the expiry test: without a row expires is still 0, and an unknown
    // token would be reported as expired. A token whose expiry equals the current time is already
    // refused.
    if (uid.isEmpty())
        throw CloudAuthException(QStringLiteral("invalid-id-token"),
                                 QStringLiteral("The ID token is not valid."));
    if (expires <= m_store->nowMicros())
        throw CloudAuthException(QStringLiteral("id-token-expired"),
                                 QStringLiteral("The ID token has expired."));
    return uid;
}

QStringList LocalCloud::storedObjects(const QString &prefix) const
{
    // For the prefix "users/" the first six characters of each path are compared, so "users/1" is
    // listed and "old/users/1" is not.
    QStringList paths;
    // substr rather than LIKE: a prefix may hold '%' or '_'.
    m_store->select(CloudService::Storage,
                    QStringLiteral("SELECT path FROM storage_objects WHERE substr(path, 1, ?) = ? ORDER BY path"),
                    {prefix.size(), prefix}, [&](const QSqlQuery &q) { paths << q.value(0).toString(); });
    return paths;
}

QByteArray LocalCloud::readDownloadUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // Stored paths have no leading slash, so it is cut off after decoding: "/notes/a%20b" becomes
    // "notes/a b".
    const QString path = parsed.path(QUrl::FullyDecoded).mid(1);
    const QString token = QUrlQuery(parsed).queryItemValue(QStringLiteral("token"),
                                                          QUrl::FullyDecoded);
    if (parsed.scheme() != QLatin1String("quillora-cloud")
        || parsed.host() != QLatin1String("storage") || path.isEmpty() || token.isEmpty())
        throw CloudException(CloudService::Storage, QStringLiteral("invalid-argument"),
                             QStringLiteral("Not a download URL."));
    // An optional tells a stored object of zero bytes from a missing row. Token and path must
    // match the same row, so a token made for one object does not open another.
    std::optional<QByteArray> data;
    m_store->select(CloudService::Storage,
                    QStringLiteral("SELECT o.data FROM storage_tokens t JOIN storage_objects o "
                                   "ON o.path = t.path WHERE t.token_hash = ? AND t.path = ?"),
                    {tokenHash(token), path},
                    [&](const QSqlQuery &q) { data = q.value(0).toByteArray(); });
    if (data)
        return *data;
    // This second lookup just picks the error: a token mismatch on an existing object, or no
    // object at all.
    const bool exists = m_store
                            ->scalar(CloudService::Storage,
                                     QStringLiteral("SELECT COUNT(*) FROM storage_objects WHERE path = ?"),
                                     {path})
                            .toLongLong()
        > 0;
    throw CloudException(CloudService::Storage,
                         exists ? QStringLiteral("permission-denied") : QStringLiteral("object-not-found"),
                         exists ? QStringLiteral("The download token is not valid.")
                                : QStringLiteral("No object exists at \"%1\".").arg(path));
}

void LocalCloud::publishRemoteConfig(const QVariantMap &values)
{
    // Clearing and filling happen in one write, so a key absent from values is gone afterwards and
    // an empty map leaves nothing to serve. Values are kept as text, for example true as "true".
    m_store->write(CloudService::RemoteConfig, [&](const CloudTimestamp &) {
        m_store->exec(CloudService::RemoteConfig, QStringLiteral("DELETE FROM remote_config"));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m_store->exec(CloudService::RemoteConfig,
                          QStringLiteral("INSERT INTO remote_config (key, value) VALUES (?, ?)"),
                          {it.key(), it.value().toString()});
    });
}

QList<LocalCloud::Mail> LocalCloud::sentMails() const
{
    QList<Mail> mails;
    m_store->select(CloudService::Auth,
                    QStringLiteral("SELECT kind, email, language, sent_at FROM mails ORDER BY id"), {},
                    [&](const QSqlQuery &q) {
                        // The store keeps microseconds and Qt takes milliseconds, so 1,500,999
                        // becomes 1,500 and the rest is dropped.
                        mails.append({q.value(0).toString(), q.value(1).toString(),
                                      q.value(2).toString(),
                                      QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong() / 1000)});
                    });
    return mails;
}

QList<LocalCloud::AnalyticsRecord> LocalCloud::analyticsLog() const
{
    QList<AnalyticsRecord> records;
    m_store->select(CloudService::Analytics,
                    QStringLiteral("SELECT app, user_id, kind, name, value FROM analytics ORDER BY id"),
                    {}, [&](const QSqlQuery &q) {
                        const QString kind = q.value(2).toString();
                        const QString value = q.value(4).toString();
                        // An event's value is JSON text and is returned as a map, which is empty
                        // when the text holds no JSON object. The other kinds return their text as
                        // it is.
                        records.append({q.value(0).toString(), q.value(1).toString(), kind,
                                        q.value(3).toString(),
                                        kind == QLatin1String("event")
                                            ? QVariant(QJsonDocument::fromJson(value.toUtf8())
                                                           .object()
                                                           .toVariantMap())
                                            : QVariant(value)});
                    });
    return records;
}

} // namespace quillora::platform
