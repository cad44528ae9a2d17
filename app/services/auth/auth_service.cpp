/*
 * Passes sign-in, linking, password reset and sign-out on to the default cloud app's
 * authentication, and decides which failures reach the caller and which are only logged. Methods
 * that work on the signed-in account get the authentication from auth(), which also subscribes to
 * its state changes; until one of them has run, authStateChanges is not emitted.
 * ensureValidSession sorts a failure by whether the cloud refused the session before it gives an
 * account up. verifyEmailPassword stays apart from all this and works in a temporary second app.
 */
#include "services/auth/auth_service.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcAuth, "quillora.auth")

using namespace quillora::platform;

namespace {

// An exception_ptr can only be examined by rethrowing it, hence the throw and catch within one
// function.
bool isAuthError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudException &e) {
        return e.isAuthError();
    } catch (...) {
        return false;
    }
}

// The cloud answered that it no longer accepts the session: the token was revoked or has
// expired, or the account is gone or disabled. Every other failure (no connection, a busy or
// failing service, throttling) says nothing about the session.
bool isSessionRefused(const std::exception_ptr &error)
{
    static const QStringList refusals = {
        QStringLiteral("user-token-expired"), QStringLiteral("invalid-user-token"),
        QStringLiteral("user-not-found"), QStringLiteral("user-disabled"),
        QStringLiteral("invalid-credential"),
    };
    try {
        std::rethrow_exception(error);
    } catch (const CloudException &e) {
        return e.isAuthError() && refusals.contains(e.code());
    } catch (...) {
        return false;
    }
}

CloudAuthException noCurrentUser()
{
    return CloudAuthException(QStringLiteral("no-current-user"), QStringLiteral("No authenticated user."));
}

CloudAuthException notAnonymous()
{
    return CloudAuthException(QStringLiteral("user-not-anonymous"), QStringLiteral("Current user is not anonymous."));
}

} // namespace

AuthService &AuthService::instance()
{
    // Allocated once and not deleted, so no destructor runs during the teardown of static objects
    // at exit.
    static AuthService *service = new AuthService();
    return *service;
}

CloudAuth &AuthService::auth()
{
    CloudAuth &current = Cloud::app().auth();
    // The subscription is made once per authentication object. When the default app has a new one,
    // the old connections are dropped first, so a change is not reported twice. m_followed turns
    // null by itself when its object is destroyed, which makes the next call subscribe again.
    if (m_followed != &current) {
        if (m_followed)
            disconnect(m_followed, nullptr, this, nullptr);
        m_followed = &current;
        connect(&current, &CloudAuth::authStateChanged, this, [this] {
            if (m_followed)
                emit authStateChanges(m_followed->currentUser());
        });
    }
    return current;
}

std::optional<CloudUser> AuthService::currentUser()
{
    try {
        return auth().currentUser();
    } catch (const std::exception &) {
        // auth() throws when the cloud has not been initialized; callers see that as nobody signed
        // in.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<CloudUser>> AuthService::signInAnonymously()
{
    std::exception_ptr error;
    try {
        co_return co_await auth().signInAnonymously();
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcAuth).noquote() << "Error during anonymous login: " + CloudException::describe(error);
    co_return std::nullopt;
}

QCoro::Task<> AuthService::ensureValidSession()
{
    // The error is carried out of the catch block because co_await is not allowed inside a
    // handler, and the recovery below has to await.
    std::exception_ptr error;
    bool hadUser = false;
    try {
        CloudAuth &a = auth();
        hadUser = a.currentUser().has_value();
        if (!hadUser)
            co_await a.signInAnonymously();
        else
            co_await a.idToken(true);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    // Signing out an anonymous account loses it for good: a session is replaced only when the
    // cloud refused it. On any other failure it is kept and checked again at the next start.
    if (hadUser && !isSessionRefused(error)) {
        qCWarning(lcAuth).noquote() << "Auth session not checked, keeping it: " + CloudException::describe(error);
        co_return;
    }
    // Reached with a refused session, or with no user at all when the first anonymous sign-in
    // failed, which then gets one more try below. This test only picks the log text; the recovery
    // is the same.
    if (isAuthError(error))
        qCWarning(lcAuth).noquote() << "Auth session not valid, re-authenticating anonymously: " + CloudException::describe(error);
    else
        qCWarning(lcAuth).noquote() << "Unexpected auth error, trying to recover: " + CloudException::describe(error);

    // A failed sign-out is ignored so that the new anonymous sign-in is still tried.
    try {
        co_await auth().signOut();
    } catch (...) {
    }
    std::exception_ptr reauthError;
    try {
        co_await auth().signInAnonymously();
    } catch (...) {
        reauthError = std::current_exception();
    }
    if (reauthError)
        qCWarning(lcAuth).noquote() << "Error during forced re-auth (anonymous): " + CloudException::describe(reauthError);
}

QCoro::Task<CloudUser> AuthService::signInWithEmailPassword(QString email, QString password)
{
    co_return co_await auth().signInWithEmailAndPassword(email.trimmed(), password);
}

QCoro::Task<> AuthService::verifyEmailPassword(QString email, QString password)
{
    // Deletion errors are swallowed below, so an app of this name may remain from an earlier
    // check; it is then reused.
    CloudApp *existing = Cloud::app(kVerifyAppName);
    CloudApp &verifier = existing ? *existing : Cloud::initializeApp(kVerifyAppName);
    std::exception_ptr error;
    try {
        co_await verifier.auth().signInWithEmailAndPassword(email.trimmed(), password);
    } catch (...) {
        error = std::current_exception();
    }
    // The verifier never outlives the check, whatever its outcome.
    try {
        // Looked up again by name, because an overlapping check may have deleted the shared app
        // during the await, leaving the reference above dangling.
        if (CloudApp *app = Cloud::app(kVerifyAppName))
            co_await app->auth().signOut();
    } catch (...) {
    }
    try {
        Cloud::deleteApp(kVerifyAppName);
    } catch (...) {
    }
    // Rethrown only after the clean-up, so a wrong password also leaves through the sign-out and
    // deletion above.
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<CloudUser> AuthService::linkAnonymousWithEmailPassword(QString email, QString password)
{
    CloudAuth &a = auth();
    const std::optional<CloudUser> user = a.currentUser();
    if (!user)
        throw noCurrentUser();
    if (!user->isAnonymous)
        throw notAnonymous();
    co_return co_await a.linkWithEmailAndPassword(email.trimmed(), password);
}

QCoro::Task<> AuthService::sendPasswordResetEmail(QString email, QString languageCode)
{
    CloudAuth &a = auth();
    // A blank code leaves the language already set on the authentication unchanged.
    const QString language = languageCode.trimmed();
    if (!language.isEmpty())
        a.setLanguageCode(language);
    co_await a.sendPasswordResetEmail(email.trimmed());
}

QCoro::Task<> AuthService::signOut()
{
    std::exception_ptr error;
    try {
        co_await auth().signOut();
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    // The task completes the same way after success and failure; a caller that must know the
    // outcome has to ask currentUser.
    qCWarning(lcAuth).noquote() << "Error during logout: " + CloudException::describe(error);
}
