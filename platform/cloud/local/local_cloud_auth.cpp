/*
 * Signs users in and out, turns anonymous accounts into password accounts and issues ID tokens,
 * all against the shared store. A sign-in opens a session row under the hash of a random refresh
 * token, then places user and token in the client's context, saves them and announces the change.
 * ID tokens are short-lived, cached in the context and renewed as long as the session row exists.
 * The calls that reach the server first wait in passFaults, and password hashing runs on another
 * thread, so the object or its user may change at each co_await. Code after such a point therefore
 * works on local copies of the shared pointers and checks again what it relies on.
 */
#include "platform/cloud/local/document_values.h"
#include "platform/cloud/local/local_cloud_services.h"

#include <QCoro/QCoroFuture>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace quillora::platform::localcloud {

namespace {

// One hour in microseconds, the unit of the store's clock. The LL suffix matters: 3,600,000,000
// does not fit a 32-bit int.
constexpr qint64 idTokenLifetimeUs = 3600LL * 1'000'000;
// A cached ID token is renewed when it has less than this left.
constexpr qint64 idTokenRenewMarginUs = 300LL * 1'000'000;
// Checked when a password is set, not at sign-in. The "weak-password" message repeats the number,
// so the two must change together.
constexpr int minimumPasswordLength = 6;
// First field of each stored hash. verifyPassword refuses any other value, so changing it would
// lock out existing passwords.
const QString hashScheme = QStringLiteral("pbkdf2-sha256");

CloudAuthException authError(const QString &code)
{
    // Built once on first use. A code without an entry still gives an exception, with an empty
    // message.
    static const QHash<QString, QString> messages = {
        {QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted.")},
        {QStringLiteral("user-not-found"), QStringLiteral("There is no account with this email.")},
        {QStringLiteral("wrong-password"), QStringLiteral("The password is invalid.")},
        {QStringLiteral("weak-password"), QStringLiteral("Password should be at least 6 characters.")},
        {QStringLiteral("email-already-in-use"),
         QStringLiteral("The email address is already in use by another account.")},
        {QStringLiteral("no-current-user"), QStringLiteral("No user is signed in.")},
        {QStringLiteral("provider-already-linked"),
         QStringLiteral("The account already has an email and password.")},
        {QStringLiteral("user-token-expired"),
         QStringLiteral("The user's credential is no longer valid. The user must sign in again.")},
        {QStringLiteral("app-deleted"), QStringLiteral("The cloud app was deleted.")},
    };
    return CloudAuthException(code, messages.value(code));
}

bool isValidEmail(const QString &email)
{
    // The pattern is anchored, so the whole text must match: one "@", no white space, and a dot
    // after the "@" with something on both sides of it. Surrounding blanks are not trimmed and
    // make the address invalid.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")));
    return pattern.match(email).hasMatch();
}

// Depends on nothing but its arguments, so it can run on a pool thread. The 32 bytes asked for are
// the length of one SHA-256 digest.
QByteArray derive(const QByteArray &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, rounds,
                                              32);
}

// "pbkdf2-sha256$rounds$salt$key" with a fresh 16-byte salt; derived off the event loop.
QCoro::Task<QString> hashPassword(QString password, int rounds)
{
    QByteArray salt(16, Qt::Uninitialized);
    // Four 32-bit values fill exactly the 16 bytes of the salt, which start uninitialised; size
    // and count must change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    const QByteArray key =
        co_await QtConcurrent::run(derive, password.toUtf8(), salt, rounds);
    // Neither Base64 nor the number can contain "$", so the text splits back into exactly four
    // parts. Storing the rounds lets older hashes still verify after the setting changes.
    co_return QStringList{hashScheme, QString::number(rounds), QString::fromLatin1(salt.toBase64()),
                          QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

// Takes its arguments by value, since references could dangle while the coroutine is suspended. A
// stored text that is not well formed gives false, just like a wrong password.
QCoro::Task<bool> verifyPassword(QString password, QString stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool roundsOk = false;
    // The rounds come from the stored hash, not from the current setting, because the same count
    // is needed to get the same key.
    const int rounds = parts.size() == 4 ? parts.at(1).toInt(&roundsOk) : 0;
    if (parts.size() != 4 || parts.at(0) != hashScheme || !roundsOk || rounds <= 0)
        co_return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    const QByteArray key = co_await QtConcurrent::run(derive, password.toUtf8(), salt, rounds);
    // Compared in constant time.
    if (key.size() != expected.size())
        co_return false;
    // Differences are collected over all bytes: 0x41 against 0x43 leaves 0x02 in diff whatever
    // follows. Leaving the loop at the first mismatch would let the time taken show how many
    // leading bytes agree.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        diff |= static_cast<unsigned char>(key.at(i) ^ expected.at(i));
    co_return diff == 0;
}

} // namespace

LocalAuth::LocalAuth(std::shared_ptr<Store> store, std::shared_ptr<AppContext> context,
                     std::shared_ptr<ClientState> clientState)
    : m_store(std::move(store)), m_context(std::move(context)),
      m_clientState(std::move(clientState))
{
    // Restores the last sign-in from the device without asking the store. Whether the session
    // still exists comes out when idToken next needs a new token.
    const QJsonObject saved = m_clientState->section(QStringLiteral("auth"));
    const QString uid = saved.value(QStringLiteral("uid")).toString();
    if (!uid.isEmpty()) {
        m_context->user = CloudUser{uid, saved.value(QStringLiteral("email")).toString(),
                                    saved.value(QStringLiteral("isAnonymous")).toBool(true)};
        m_context->refreshToken = saved.value(QStringLiteral("refreshToken")).toString();
    }
}

void LocalAuth::persist()
{
    // With no user the section is written empty, which replaces the saved sign-in, so the next
    // start finds no uid. The ID token is not saved and is requested anew after a restart.
    QJsonObject saved;
    if (m_context->user) {
        saved.insert(QStringLiteral("uid"), m_context->user->uid);
        saved.insert(QStringLiteral("email"), m_context->user->email);
        saved.insert(QStringLiteral("isAnonymous"), m_context->user->isAnonymous);
        saved.insert(QStringLiteral("refreshToken"), m_context->refreshToken);
    }
    m_clientState->setSection(QStringLiteral("auth"), saved);
}

QString LocalAuth::openSession(const QString &uid)
{
    // The store gets the hash and the caller the token itself, which cannot be read back from the
    // store later. The caller hands it to setSession.
    const QString token = randomToken();
    m_store->write(CloudService::Auth, [&](const CloudTimestamp &now) {
        m_store->exec(CloudService::Auth,
                      QStringLiteral("INSERT INTO sessions (refresh_hash, uid, created_at) "
                                     "VALUES (?, ?, ?)"),
                      {tokenHash(token), uid, now.microsecondsSinceEpoch()});
    });
    return token;
}

void LocalAuth::setSession(const std::optional<CloudUser> &user, const QString &refreshToken)
{
    // Ends the session being replaced, unless the same token is being set again. An offline device
    // cannot reach the server, so the old row is left there in that case.
    const QString previous = m_context->refreshToken;
    if (!previous.isEmpty() && previous != refreshToken
        && !(m_context->faults.offline && (m_context->faults.services & CloudService::Auth))) {
        try {
            m_store->exec(CloudService::Auth,
                          QStringLiteral("DELETE FROM sessions WHERE refresh_hash = ?"),
                          {tokenHash(previous)});
        } catch (const CloudException &) {
            // The session row is only bookkeeping; the device forgets the token either way.
        }
    }
    // The cached ID token belongs to the previous user and must go, or idToken could return it for
    // the new one. All fields are set and saved before the signal, so its receivers see the
    // finished state.
    m_context->user = user;
    m_context->refreshToken = refreshToken;
    m_context->idToken.clear();
    m_context->idTokenExpiresUs = 0;
    persist();
    emit authStateChanged();
}

QCoro::Task<CloudUser> LocalAuth::signInAnonymously()
{
    // The object may be destroyed while the coroutine waits. The guarded pointer then turns null,
    // and the local shared pointers keep context and store alive.
    const QPointer<LocalAuth> self(this);
    const auto context = m_context;
    const auto store = m_store;
    co_await passFaults(context, CloudService::Auth);
    if (!self)
        throw authError(QStringLiteral("app-deleted"));
    // Each call makes a new account, even if a user is signed in already. The former account keeps
    // its row; setSession ends its session.
    const QString uid = randomId(28);
    store->write(CloudService::Auth, [&](const CloudTimestamp &now) {
        // The email is NULL, which no "email = ?" comparison matches, so lookups by address pass
        // over anonymous accounts.
        store->exec(CloudService::Auth,
                    QStringLiteral("INSERT INTO users (uid, email, password_hash, is_anonymous, "
                                   "created_at) VALUES (?, NULL, NULL, 1, ?)"),
                    {uid, now.microsecondsSinceEpoch()});
    });
    const CloudUser user{uid, QString(), true};
    // The session row is written first, as an argument, so a failing write leaves the current
    // sign-in untouched.
    self->setSession(user, self->openSession(uid));
    co_return user;
}

QCoro::Task<CloudUser> LocalAuth::signInWithEmailAndPassword(QString email, QString password)
{
    const QPointer<LocalAuth> self(this);
    const auto context = m_context;
    const auto store = m_store;
    co_await passFaults(context, CloudService::Auth);
    if (!isValidEmail(email))
        throw authError(QStringLiteral("invalid-email"));
    // Linking stores addresses in lower case, so the lookup has to use the same form for capitals
    // not to matter.
    const QString key = email.toLower();
    QString uid;
    QString stored;
    store->select(CloudService::Auth,
                  QStringLiteral("SELECT uid, password_hash FROM users WHERE email = ?"), {key},
                  [&](const QSqlQuery &q) {
                      uid = q.value(0).toString();
                      stored = q.value(1).toString();
                  });
    // An account without a password hash is reported like a missing one.
    if (uid.isEmpty() || stored.isEmpty())
        throw authError(QStringLiteral("user-not-found"));
    // The derivation suspends the coroutine again, so self is tested afterwards before the session
    // is set through it.
    const bool valid = co_await verifyPassword(password, stored);
    if (!self)
        throw authError(QStringLiteral("app-deleted"));
    if (!valid)
        throw authError(QStringLiteral("wrong-password"));
    const CloudUser user{uid, key, false};
    self->setSession(user, self->openSession(uid));
    co_return user;
}

QCoro::Task<CloudUser> LocalAuth::linkWithEmailAndPassword(QString email, QString password)
{
    const QPointer<LocalAuth> self(this);
    const auto context = m_context;
    const auto store = m_store;
    co_await passFaults(context, CloudService::Auth);
    if (!context->user)
        throw authError(QStringLiteral("no-current-user"));
    if (!context->user->isAnonymous)
        throw authError(QStringLiteral("provider-already-linked"));
    if (!isValidEmail(email))
        throw authError(QStringLiteral("invalid-email"));
    if (password.size() < minimumPasswordLength)
        throw authError(QStringLiteral("weak-password"));
    const QString key = email.toLower();
    // Taken before the slow hashing, so the checks below can tell whether the user or the session
    // changed meanwhile.
    const QString uid = context->user->uid;
    const QString refreshToken = context->refreshToken;
    // Used twice: here to fail before the costly hashing, and again inside the write, where the
    // answer counts.
    const auto emailTaken = [&] {
        return !store
                    ->scalar(CloudService::Auth,
                             QStringLiteral("SELECT uid FROM users WHERE email = ?"), {key})
                    .toString()
                    .isEmpty();
    };
    if (emailTaken())
        throw authError(QStringLiteral("email-already-in-use"));

    const QString hash = co_await hashPassword(password, store->passwordHashRounds());
    if (!self)
        throw authError(QStringLiteral("app-deleted"));
    // The user may have signed out or switched accounts during the hashing; the password must not
    // go to a different account.
    if (!context->user || context->user->uid != uid)
        throw authError(QStringLiteral("user-token-expired"));

    store->write(CloudService::Auth, [&](const CloudTimestamp &) {
        // Checked again under the write lock: another device may have taken the address.
        if (emailTaken())
            throw authError(QStringLiteral("email-already-in-use"));
        // The session must still exist under the token held at the start. A device whose session
        // was ended cannot attach a password to the account.
        const bool sessionValid =
            store
                ->scalar(CloudService::Auth,
                         QStringLiteral("SELECT COUNT(*) FROM sessions "
                                        "WHERE refresh_hash = ? AND uid = ?"),
                         {tokenHash(refreshToken), uid})
                .toLongLong()
            > 0;
        // The condition on is_anonymous makes the update hit no row if another device linked this
        // account first. Zero rows is then reported as an expired credential instead of
        // overwriting the other password.
        const int rows = sessionValid
            ? store->changedRows(CloudService::Auth,
                                 QStringLiteral("UPDATE users SET email = ?, password_hash = ?, "
                                                "is_anonymous = 0 WHERE uid = ? AND is_anonymous = 1"),
                                 {key, hash, uid})
            : 0;
        if (rows != 1)
            throw authError(QStringLiteral("user-token-expired"));
    });
    const CloudUser user{uid, key, false};
    // The uid and the session stay the same, so setSession is not used: it would drop the cached
    // ID token, which remains valid for this uid.
    context->user = user;
    self->persist();
    emit self->authStateChanged();
    co_return user;
}

QCoro::Task<> LocalAuth::sendPasswordResetEmail(QString email)
{
    // No guarded pointer is needed here, because after the wait the code uses these two local
    // copies and no member.
    const auto context = m_context;
    const auto store = m_store;
    co_await passFaults(context, CloudService::Auth);
    if (!isValidEmail(email))
        throw authError(QStringLiteral("invalid-email"));
    const QString key = email.toLower();
    const bool known = store
                           ->scalar(CloudService::Auth,
                                    QStringLiteral("SELECT COUNT(*) FROM users WHERE email = ?"),
                                    {key})
                           .toLongLong()
        > 0;
    if (!known)
        throw authError(QStringLiteral("user-not-found"));
    const QString language =
        context->languageCode.isEmpty() ? QStringLiteral("en") : context->languageCode;
    // The "mail" is a row in the mails table, which LocalCloud::sentMails lists; the language
    // falls back to "en" when the context names none.
    store->write(CloudService::Auth, [&](const CloudTimestamp &now) {
        store->exec(CloudService::Auth,
                    QStringLiteral("INSERT INTO mails (kind, email, language, sent_at) "
                                   "VALUES ('password_reset', ?, ?, ?)"),
                    {key, language, now.microsecondsSinceEpoch()});
    });
}

QCoro::Task<QString> LocalAuth::idToken(bool forceRefresh)
{
    const QPointer<LocalAuth> self(this);
    const auto context = m_context;
    const auto store = m_store;
    if (!context->user)
        throw authError(QStringLiteral("no-current-user"));
    // Comes before passFaults, so a fresh cached token is returned even while offline. A token
    // issued at second 0 expires at 3600 and is reused before second 3300; from then on it is
    // renewed.
    if (!forceRefresh && !context->idToken.isEmpty()
        && context->idTokenExpiresUs - idTokenRenewMarginUs > store->nowMicros())
        co_return context->idToken;
    co_await passFaults(context, CloudService::Auth);
    if (!self)
        throw authError(QStringLiteral("app-deleted"));
    // Checked a second time because the user may have signed out during the wait.
    if (!context->user)
        throw authError(QStringLiteral("no-current-user"));
    const QString uid = context->user->uid;
    // Both the session row and the account must still exist. On failure the context is left as it
    // is, so the user stays signed in locally until the caller acts.
    const bool sessionValid =
        store
            ->scalar(CloudService::Auth,
                     QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN users u ON u.uid = s.uid "
                                    "WHERE s.refresh_hash = ? AND s.uid = ?"),
                     {tokenHash(context->refreshToken), uid})
            .toLongLong()
        > 0;
    if (!sessionValid)
        throw authError(QStringLiteral("user-token-expired"));
    const QString token = randomToken();
    qint64 expires = 0;
    store->write(CloudService::Auth, [&](const CloudTimestamp &now) {
        // The expiry counts from the commit time of this write. Rows already past theirs are
        // removed on the way, after which verifyIdToken calls such a token invalid rather than
        // expired.
        expires = now.microsecondsSinceEpoch() + idTokenLifetimeUs;
        store->exec(CloudService::Auth, QStringLiteral("DELETE FROM id_tokens WHERE expires_at < ?"),
                    {now.microsecondsSinceEpoch()});
        store->exec(CloudService::Auth,
                    QStringLiteral("INSERT INTO id_tokens (token_hash, uid, expires_at) "
                                   "VALUES (?, ?, ?)"),
                    {tokenHash(token), uid, expires});
    });
    // Cached after the write has returned, so a write that throws leaves the former token and its
    // expiry in place.
    context->idToken = token;
    context->idTokenExpiresUs = expires;
    co_return token;
}

QCoro::Task<> LocalAuth::signOut()
{
    // Runs without passFaults, so signing out works offline too. With no user nothing is saved and
    // no signal is sent.
    if (m_context->user)
        setSession(std::nullopt, QString());
    // Makes the function a coroutine; without it a Task would have to be returned by hand.
    co_return;
}

} // namespace quillora::platform::localcloud
