#pragma once

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The mode the account page opens in: turn the anonymous account into an e-mail account, or sign
// in to an account that already exists.
enum class AccountSyncInitialMode { link, login };

// The account and sync page: which cloud account the install runs under, and the ways to change
// it. An anonymous account is linked to an e-mail and password (the uid and the data stay), or
// replaced by signing in to an existing account (the device's data is replaced by the account's);
// an e-mail account can be signed out (the device goes on under a new anonymous account with its
// data). AccountSyncPage.qml lays it out; every decision is made here.
//
// Every operation sets busy for its length and ends in one toast. Passwords are never logged.
class AccountSyncPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int initialMode READ initialMode WRITE setInitialMode NOTIFY modeChanged)
    Q_PROPERTY(bool loginMode READ loginMode NOTIFY modeChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY modeChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY modeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool anonymous READ anonymous NOTIFY userChanged)
    Q_PROPERTY(QString uidLine READ uidLine NOTIFY userChanged)
    Q_PROPERTY(QString typeLine READ typeLine NOTIFY userChanged)
    Q_PROPERTY(QString emailLine READ emailLine NOTIFY userChanged)

public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/account/AccountSyncPage.qml");
    // Tries of the engine start after a sign-in, and the pause between them.
    static constexpr int kStartAttempts = 3;
    static constexpr int kStartRetryMs = 600;

    explicit AccountSyncPageState(QObject *parent = nullptr);

    // Shows the page over the whole window in `mode` and completes when it is closed. The home
    // page's import banner and the profile page open it this way.
    static QCoro::Task<void> show(AccountSyncInitialMode mode = AccountSyncInitialMode::link);

    // 0 = link, 1 = login; set once by the page before it is shown.
    int initialMode() const { return int(m_mode); }
    void setInitialMode(int mode);
    AccountSyncInitialMode mode() const { return m_mode; }
    bool loginMode() const { return m_mode == AccountSyncInitialMode::login; }
    QString actionText() const;
    QString hint() const;
    bool busy() const { return m_busy; }
    bool passwordHidden() const { return m_passwordHidden; }
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);

    // The account shown: the last one the sign-in reported, else the current one.
    bool anonymous() const { return !m_user || m_user->isAnonymous; }
    QString uidLine() const;
    QString typeLine() const;
    // Empty for an anonymous account.
    QString emailLine() const;

    // Taps. Each does nothing while an operation runs.
    Q_INVOKABLE void selectMode(int mode);
    Q_INVOKABLE void togglePasswordHidden();
    // The full-width button: links in link mode, signs in with replacement in login mode.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void signOutTapped();

    QCoro::Task<void> linkAnonymousAccount();
    // Verify the pair, confirm, then stop sync and sign in; only a successful sign-in replaces the
    // device's profiles and sync state with the new account's, and starts sync again. A failed
    // sign-in leaves the data and the session as they were.
    QCoro::Task<void> signInExistingAccountRemoteWins();
    QCoro::Task<void> sendPasswordReset();
    QCoro::Task<void> signOut();

signals:
    void modeChanged();
    void busyChanged();
    void passwordHiddenChanged();
    void emailChanged();
    void passwordChanged();
    void userChanged();

private:
    void setBusy(bool busy);
    void setUser(const std::optional<quillora::platform::CloudUser> &user);
    // The message of an authentication error for a toast.
    static QString firebaseAuthErrorToMessage(const quillora::platform::CloudException &error);

    AccountSyncInitialMode m_mode = AccountSyncInitialMode::link;
    bool m_busy = false;
    bool m_passwordHidden = true;
    QString m_email;
    QString m_password;
    std::optional<quillora::platform::CloudUser> m_user;
};
