#pragma once

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace quillora::platform {

// The account a cloud app runs under. Every operation that fails throws CloudAuthException with
// a code such as "invalid-email", "user-not-found", "wrong-password", "invalid-credential",
// "email-already-in-use", "credential-already-in-use", "weak-password", "too-many-requests",
// "network-request-failed", "requires-recent-login", "user-token-expired", "no-current-user" or
// "provider-already-linked". E-mail addresses are compared without regard to case; callers trim
// them.
class CloudAuth : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The signed-in account, kept across restarts for the app's default instance.
    virtual std::optional<CloudUser> currentUser() const = 0;

    // Signs in as a new anonymous account.
    virtual QCoro::Task<CloudUser> signInAnonymously() = 0;
    virtual QCoro::Task<CloudUser> signInWithEmailAndPassword(QString email, QString password) = 0;
    // Gives the signed-in anonymous account an e-mail and password; the uid stays.
    virtual QCoro::Task<CloudUser> linkWithEmailAndPassword(QString email, QString password) = 0;
    // Sends a password-reset mail in languageCode() (the default language when empty).
    virtual QCoro::Task<> sendPasswordResetEmail(QString email) = 0;
    virtual void setLanguageCode(const QString &code) = 0;
    virtual QString languageCode() const = 0;
    // A short-lived token that proves the signed-in account to a server. A cached token is given
    // until it is about to expire, unless forceRefresh asks the server for a new one (which fails
    // when the server no longer accepts the session).
    virtual QCoro::Task<QString> idToken(bool forceRefresh) = 0;
    // Forgets the signed-in account on this device; never fails.
    virtual QCoro::Task<> signOut() = 0;

signals:
    // The signed-in account changed (sign-in, sign-out, another account); currentUser() has the
    // new state.
    void authStateChanged();
};

} // namespace quillora::platform
