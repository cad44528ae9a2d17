#include "pages/account/account_sync_page.h"

#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/sheet_host.h"
#include "pages/home_page/home_page_state.h"
#include "redux/app_state.h"
#include "redux/app_store.h"
#include "services/auth/auth_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/profiles/account_replacement.h"
#include "services/sync/sync_service.h"
#include "services/sync/sync_state_reset.h"
#include "utils/ui/ui_texts.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>

#include <chrono>
#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcAccountPage, "quillora.account")

using quillora::platform::CloudException;
using quillora::platform::CloudUser;
using ui_texts::texts;

namespace {

// The text of a failure for a toast: an authentication error through the error table, any other
// error the fallback text.
QString accountFailureText(const std::exception_ptr &error, const QString &fallback,
    QString (*authMessage)(const CloudException &))
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudException &e) {
        return e.isAuthError() ? authMessage(e) : fallback;
    } catch (...) {
        return fallback;
    }
}

// Only the kind of failure goes to the log: auth errors carry no password, but the e-mail stays
// out as well.
QString accountFailureLogText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudException &e) {
        return e.code();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Built outside the coroutine that uses it: GCC 12 cannot compile a braced list of Qt values
// inside a coroutine.
QVariantMap pageProperties(AccountSyncInitialMode mode)
{
    return {{QStringLiteral("initialMode"), int(mode)}};
}

QString currentUid()
{
    const std::optional<CloudUser> user = AuthService::instance().currentUser();
    return user ? user->uid : QString();
}

// Starts the engine after a sign-in; a start that leaves it not running is tried again after a
// pause, up to the given number of starts.
QCoro::Task<void> startSyncAfterSignIn(int attempts, int pauseMs)
{
    SyncService &sync = SyncService::instance();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        co_await sync.start();
        if (sync.progress().running())
            co_return;
        if (attempt < attempts)
            co_await QCoro::sleepFor(std::chrono::milliseconds(pauseMs));
    }
}

} // namespace

AccountSyncPageState::AccountSyncPageState(QObject *parent)
    : QObject(parent)
    , m_user(AuthService::instance().currentUser())
{
    connect(&AuthService::instance(), &AuthService::authStateChanges, this,
        [this](const std::optional<CloudUser> &user) { setUser(user); });
}

QCoro::Task<void> AccountSyncPageState::show(AccountSyncInitialMode mode)
{
    co_await SheetHost::instance()->open(QUrl(kPageUrl), pageProperties(mode), SheetOptions::fullScreenPage());
}

void AccountSyncPageState::setInitialMode(int mode)
{
    const AccountSyncInitialMode next = mode == int(AccountSyncInitialMode::login)
        ? AccountSyncInitialMode::login
        : AccountSyncInitialMode::link;
    if (next == m_mode)
        return;
    m_mode = next;
    emit modeChanged();
}

QString AccountSyncPageState::actionText() const
{
    return loginMode() ? texts().accountSyncButtonLoginAndSync() : texts().accountSyncButtonLinkAccount();
}

QString AccountSyncPageState::hint() const
{
    return loginMode() ? texts().accountSyncHintLogin() : texts().accountSyncHintCreateAccount();
}

void AccountSyncPageState::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
}

void AccountSyncPageState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

QString AccountSyncPageState::uidLine() const
{
    return texts().accountSyncUidLine(m_user ? m_user->uid : QStringLiteral("-"));
}

QString AccountSyncPageState::typeLine() const
{
    return texts().accountSyncTypeLine(anonymous() ? texts().accountSyncTypeAnonymous() : texts().accountSyncEmailLabel());
}

QString AccountSyncPageState::emailLine() const
{
    if (anonymous())
        return QString();
    return texts().accountSyncEmailLine(m_user->email.isEmpty() ? QStringLiteral("-") : m_user->email);
}

void AccountSyncPageState::selectMode(int mode)
{
    if (m_busy)
        return;
    setInitialMode(mode);
}

void AccountSyncPageState::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit passwordHiddenChanged();
}

void AccountSyncPageState::submit()
{
    if (m_busy)
        return;
    if (loginMode())
        auto signingIn = signInExistingAccountRemoteWins();
    else
        auto linking = linkAnonymousAccount();
}

void AccountSyncPageState::forgotPassword()
{
    if (m_busy)
        return;
    auto sending = sendPasswordReset();
}

void AccountSyncPageState::signOutTapped()
{
    if (m_busy)
        return;
    auto signingOut = signOut();
}

void AccountSyncPageState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void AccountSyncPageState::setUser(const std::optional<CloudUser> &user)
{
    if (user == m_user)
        return;
    m_user = user;
    emit userChanged();
}

QString AccountSyncPageState::firebaseAuthErrorToMessage(const CloudException &error)
{
    const QString &code = error.code();
    if (code == QLatin1String("user-not-found"))
        return texts().accountSyncAuthUserNotFound();
    if (code == QLatin1String("wrong-password") || code == QLatin1String("invalid-credential"))
        return texts().accountSyncAuthWrongPassword();
    if (code == QLatin1String("too-many-requests"))
        return texts().accountSyncAuthTooManyRequests();
    if (code == QLatin1String("network-request-failed"))
        return texts().accountSyncAuthNetworkFailed();
    if (code == QLatin1String("email-already-in-use") || code == QLatin1String("credential-already-in-use"))
        return texts().accountSyncAuthEmailAlreadyInUse();
    if (code == QLatin1String("invalid-email"))
        return texts().accountSyncAuthInvalidEmail();
    if (code == QLatin1String("weak-password"))
        return texts().accountSyncAuthWeakPassword();
    if (code == QLatin1String("requires-recent-login"))
        return texts().accountSyncAuthRequiresRecentLogin();
    if (!error.message().isEmpty())
        return error.message();
    return texts().accountSyncAuthGeneric(code);
}

QCoro::Task<void> AccountSyncPageState::linkAnonymousAccount()
{
    if (m_busy)
        co_return;
    const QString email = m_email.trimmed();
    const QString password = m_password;
    if (email.isEmpty() || password.isEmpty()) {
        AppToast::warning(this, texts().accountSyncEnterEmailPassword());
        co_return;
    }
    QPointer<AccountSyncPageState> self(this);
    setBusy(true);
    std::exception_ptr error;
    try {
        co_await AuthService::instance().linkAnonymousWithEmailPassword(email, password);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCWarning(lcAccountPage).noquote() << "Collegamento account fallito: " + accountFailureLogText(error);
        AppToast::error(self, accountFailureText(error, texts().accountSyncGenericFailure(), firebaseAuthErrorToMessage));
        if (self)
            setBusy(false);
        co_return;
    }
    // The account is linked whatever sync does next: a start that fails is retried by the next
    // start (the foreground, the profile page) and does not turn the link into a failure.
    if (self) {
        std::exception_ptr syncError;
        try {
            co_await SyncService::instance().start();
        } catch (...) {
            syncError = std::current_exception();
        }
        if (syncError)
            qCWarning(lcAccountPage).noquote() << "Avvio sincronizzazione fallito: " + accountFailureLogText(syncError);
    }
    AppToast::success(self, texts().accountSyncLinkedMessage(), texts().accountSyncLinkedTitle());
    if (self)
        setBusy(false);
}

QCoro::Task<void> AccountSyncPageState::signInExistingAccountRemoteWins()
{
    if (m_busy)
        co_return;
    const QString email = m_email.trimmed();
    const QString password = m_password;
    if (email.isEmpty() || password.isEmpty()) {
        AppToast::warning(this, texts().accountSyncEnterEmailPassword());
        co_return;
    }
    QPointer<AccountSyncPageState> self(this);
    AuthService &auth = AuthService::instance();
    SyncService &sync = SyncService::instance();

    // 1. The pair is checked on a separate app: a typing error never touches anything.
    setBusy(true);
    std::exception_ptr verifyError;
    try {
        co_await auth.verifyEmailPassword(email, password);
    } catch (...) {
        verifyError = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (verifyError) {
        AppToast::error(this, accountFailureText(verifyError, texts().accountSyncInvalidCredentials(), firebaseAuthErrorToMessage));
        co_return;
    }

    // 2. The student confirms that the device's data will be replaced.
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(texts().accountSyncRemoteWinsDialogTitle(),
        texts().accountSyncRemoteWinsDialogMessage(), texts().accountSyncRemoteWinsDialogConfirm(), texts().cancel());
    if (!self || confirmed != true)
        co_return;

    // 3. Sign in first: the session changes only when the sign-in succeeds, and the data is
    // replaced only after that.
    setBusy(true);
    sync.stop();
    // Recorded before the session changes: when the process ends between the sign-in and the
    // replacement, the next start finishes the replacement before anything of this device can go
    // up into the account (and sync does not start while it waits).
    AccountReplacement::markPending(currentUid());
    enum class Stage { signIn, replace, start };
    Stage stage = Stage::signIn;
    std::exception_ptr error;
    try {
        co_await auth.signInWithEmailPassword(email, password);
        if (!auth.currentUser())
            throw std::runtime_error(texts().accountSyncUserUnavailableAfterLogin().toStdString());
        stage = Stage::replace;
        // A start from elsewhere (a return to the foreground) may have begun during the sign-in:
        // nothing may run while the data goes.
        sync.stop();
        const StudentProfile root = AccountReplacement::finish();
        AppStore &store = AppStore::instance();
        store.dispatch(SetProfiles(QList<StudentProfile>(1, root)));
        store.dispatch(SetActiveProfile(root));
        HomePage::reloadAfterProfileSwitch();
        stage = Stage::start;
        co_await startSyncAfterSignIn(kStartAttempts, kStartRetryMs);
    } catch (...) {
        error = std::current_exception();
    }

    if (!error) {
        AppToast::success(self, texts().accountSyncLoginCompletedMessage(), texts().accountSyncLoginCompletedTitle());
    } else {
        qCWarning(lcAccountPage).noquote() << "Accesso con sostituzione dati fallito: " + accountFailureLogText(error);
        // The session did not change: nothing is to be replaced. After the sign-in, a replacement
        // that failed stays recorded: the account stays signed in, nothing of the device goes up
        // while it waits, and the next start finishes it.
        if (stage == Stage::signIn)
            AccountReplacement::cancel();
        if (!auth.currentUser()) {
            co_await auth.signInAnonymously();
        } else if (stage == Stage::signIn) {
            // Session and data are those of before: their sync goes on.
            try {
                co_await sync.start();
            } catch (...) {
            }
        }
        AppToast::error(self, accountFailureText(error, texts().accountSyncGenericFailure(), firebaseAuthErrorToMessage));
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> AccountSyncPageState::sendPasswordReset()
{
    if (m_busy)
        co_return;
    const QString email = m_email.trimmed();
    if (email.isEmpty()) {
        AppToast::warning(this, texts().accountSyncEnterEmailFirst());
        co_return;
    }
    // The interface language, without a region.
    const QString language = texts().localeCode().section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    QPointer<AccountSyncPageState> self(this);
    setBusy(true);
    std::exception_ptr error;
    try {
        co_await AuthService::instance().sendPasswordResetEmail(email, language);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        AppToast::error(self, accountFailureText(error, texts().accountSyncResetEmailError(), firebaseAuthErrorToMessage));
    else
        AppToast::success(self, texts().accountSyncResetEmailSentMessage(), texts().accountSyncResetEmailSentTitle());
    if (self)
        setBusy(false);
}

QCoro::Task<void> AccountSyncPageState::signOut()
{
    if (m_busy)
        co_return;
    QPointer<AccountSyncPageState> self(this);
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(texts().accountSyncSignOutTitle(),
        texts().accountSyncSignOutDialogMessage(), texts().accountSyncSignOutConfirm(), texts().cancel());
    if (!self || confirmed != true)
        co_return;
    setBusy(true);
    AuthService &auth = AuthService::instance();
    std::exception_ptr error;
    try {
        SyncService::instance().stop();
        // The engine's positions and marks belong to the account that leaves.
        SyncStateReset::clearAccount(currentUid());
        co_await auth.signOut();
        co_await auth.signInAnonymously();
        co_await OnboardingService::instance().markOnboardingCompletedLocally();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCWarning(lcAccountPage).noquote() << "Uscita dall'account fallita: " + accountFailureLogText(error);
        AppToast::error(self, texts().accountSyncSignOutError());
    } else {
        AppToast::success(self, texts().accountSyncSignedOutToast());
    }
    if (self)
        setBusy(false);
}
