#pragma once

#include "platform/cloud/cloud.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

// The application's one way to the cloud sign-in. It keeps no state of its own: the signed-in
// account is the default cloud app's. Every install works under an account, anonymous at first;
// it can be linked to an e-mail and password (the uid stays) or replaced by signing in to another
// account. E-mail addresses are trimmed before use; passwords are used exactly as typed.
class AuthService : public QObject {
    Q_OBJECT

public:
    // Name of the temporary app that checks a password without touching the signed-in account.
    static inline const QString kVerifyAppName = QStringLiteral("auth_verify");

    static AuthService &instance();

    // The signed-in account, or none (also when the cloud is not usable).
    std::optional<quillora::platform::CloudUser> currentUser();

    // Answers the new account, or none on failure (logged). Never fails.
    QCoro::Task<std::optional<quillora::platform::CloudUser>> signInAnonymously();
    // Makes sure a session the cloud accepts exists: signs in anonymously when nobody is signed
    // in, else forces a token refresh; a session the cloud refused (token expired or revoked,
    // account gone or disabled, credential invalid) is replaced by a new anonymous one. Any other
    // failure of the refresh (offline, busy, throttled) keeps the session. Never fails.
    QCoro::Task<> ensureValidSession();
    // Errors reach the caller (CloudAuthException with the service's code).
    QCoro::Task<quillora::platform::CloudUser> signInWithEmailPassword(QString email, QString password);
    // Completes when the pair is valid, in a separate app: the signed-in account is not touched.
    // Errors reach the caller.
    QCoro::Task<> verifyEmailPassword(QString email, QString password);
    // Gives the signed-in anonymous account an e-mail and password, keeping its uid. Fails with
    // "no-current-user" or "user-not-anonymous" before asking the cloud.
    QCoro::Task<quillora::platform::CloudUser> linkAnonymousWithEmailPassword(QString email, QString password);
    // The mail goes out in languageCode when it is not blank. Errors reach the caller.
    QCoro::Task<> sendPasswordResetEmail(QString email, QString languageCode);
    // Never fails; does not sign in again.
    QCoro::Task<> signOut();

signals:
    // Every sign-in and sign-out of the default app: the new account, or none.
    void authStateChanges(const std::optional<quillora::platform::CloudUser> &user);

private:
    AuthService() = default;

    // The default app's authentication, followed for its state changes. Throws CloudException
    // "no-app" when the cloud has not been initialized.
    quillora::platform::CloudAuth &auth();

    QPointer<quillora::platform::CloudAuth> m_followed;
};

Q_DECLARE_METATYPE(std::optional<quillora::platform::CloudUser>)
