// The app's sign-in: anonymous sessions and their repair, linking that keeps the uid, checking a
// password in a separate app, reset mails and sign-out, against the local cloud in memory.
#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "services/auth/auth_service.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// This has no outer blanks, because tests wrap it in spaces or a tab and expect exactly this text
// back after trimming.
const QString kEmail = QStringLiteral("ana@example.com");
const QString kPassword = QStringLiteral("s3cret-pass");

LocalCloudOptions memoryCloud()
{
    LocalCloudOptions options;
    // The cost of hashing a password grows with this number, and linking an account or checking
    // its password pays it again in these tests.
    options.passwordHashRounds = 1000;
    return options;
}

// Acts on the app that Cloud::app() gives at this moment, so init() must have set the backend
// first. Passing {} takes earlier faults away again.
void setFaults(const CloudFaults &faults)
{
    LocalCloudApp::from(Cloud::app())->setFaults(faults);
}

// Makes the next count calls of the auth service fail with code, after which calls work again.
// With a refusal code, 1 fails only the check of the old session and lets the new sign-in through,
// while 2 fails both.
CloudFaults failingAuth(const QString &code, int count)
{
    CloudFaults faults;
    faults.failCode = code;
    faults.failCount = count;
    faults.services = CloudService::Auth;
    return faults;
}

} // namespace

class TestAuthService : public QObject {
    Q_OBJECT

    std::shared_ptr<LocalCloud> m_cloud;
    // One instance serves all the tests. Its session comes from the backend that init() swaps in,
    // so each test starts with nobody signed in.
    AuthService &auth = AuthService::instance();

    // An e-mail account made on another device, so that this device can sign in to it.
    QString makeEmailAccount()
    {
        // A second app has a session of its own, so this device's session is untouched while the
        // account itself lands in the shared m_cloud.
        auto elsewhere = m_cloud->createApp("elsewhere");
        const QString uid = await(elsewhere->auth().signInAnonymously()).uid;
        await(elsewhere->auth().linkWithEmailAndPassword(kEmail, kPassword));
        return uid;
    }

private slots:
    void init()
    {
        // A new cloud for each test keeps accounts, sessions and sent mails from carrying over,
        // which the exact count of mails below relies on.
        m_cloud = LocalCloud::open(memoryCloud());
        Cloud::setBackend(m_cloud);
    }

    void cleanup()
    {
        // The backend is taken out before the test lets go of its own pointer, so nothing reaches
        // the old cloud through Cloud::app() between tests.
        Cloud::setBackend(nullptr);
        m_cloud.reset();
    }

    void withoutACloudNobodyIsSignedIn()
    {
        // Takes away the backend init() has just set. The queries then answer none, and the two
        // calls without a result must finish without throwing, since an exception here would fail
        // the test.
        Cloud::setBackend(nullptr);
        QVERIFY(!auth.currentUser());
        QVERIFY(!await(auth.signInAnonymously()));
        await(auth.ensureValidSession());
        await(auth.signOut());
    }

    void ensureValidSessionSignsInAndKeepsAGoodSession()
    {
        // The spy has to exist before the first sign-in, or the one change counted below would be
        // missed.
        QSignalSpy changes(&auth, &AuthService::authStateChanges);
        QVERIFY(!auth.currentUser());
        await(auth.ensureValidSession());
        const std::optional<CloudUser> first = auth.currentUser();
        QVERIFY(first && first->isAnonymous);
        QCOMPARE(changes.size(), 1);
        // The first first() picks the emission and the second its only checked argument, the user
        // now signed in.
        QCOMPARE(changes.first().first().value<std::optional<CloudUser>>(), first);

        // The session is good this time, so the same user stays and no second signal is sent: the
        // count remains 1.
        await(auth.ensureValidSession());
        QCOMPARE(auth.currentUser(), first);
        QCOMPARE(changes.size(), 1);
    }

    void ensureValidSessionReplacesARejectedSession_data()
    {
        QTest::addColumn<QString>("code");
        // How many auth calls in a row fail, counted from the start of ensureValidSession().
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("signedInAfter");
        QTest::addColumn<bool>("sameAccount");
        QTest::newRow("token refused: new anonymous account") << "user-token-expired" << 1 << true << false;
        QTest::newRow("account gone: new anonymous account") << "user-not-found" << 1 << true << false;
        QTest::newRow("credential refused: new anonymous account") << "invalid-credential" << 1 << true << false;
        QTest::newRow("refused, and the new sign-in too: nobody") << "user-disabled" << 2 << false << false;
        // Nothing was refused: an anonymous account signed out could never be signed into again,
        // and its cloud data would be out of reach. "unavailable" is also what the local cloud
        // answers while another device holds the shared store past the busy timeout.
        QTest::newRow("no connection: the account stays") << "network-request-failed" << 2 << true << true;
        QTest::newRow("store busy: the account stays") << "unavailable" << 1 << true << true;
        QTest::newRow("service failing: the account stays") << "internal" << 1 << true << true;
        QTest::newRow("throttled: the account stays") << "too-many-requests" << 1 << true << true;
    }

    void ensureValidSessionReplacesARejectedSession()
    {
        QFETCH(QString, code);
        QFETCH(int, failures);
        QFETCH(bool, signedInAfter);
        QFETCH(bool, sameAccount);
        // Signs in before the faults are set, because this call would otherwise use up one of the
        // failures meant for the check.
        const QString old = await(Cloud::app().auth().signInAnonymously()).uid;
        setFaults(failingAuth(code, failures));
        await(auth.ensureValidSession()); // never fails
        const std::optional<CloudUser> now = auth.currentUser();
        QCOMPARE(bool(now), signedInAfter);
        // With nobody signed in there is no uid to compare, so sameAccount has no effect in the
        // row that ends without a user.
        if (now)
            QCOMPARE(now->uid == old, sameAccount);
    }

    void signInAnonymouslyAnswersNoneOffline()
    {
        CloudFaults offline;
        offline.offline = true;
        setFaults(offline);
        // Being offline comes back as an empty optional and not as an exception, so the caller has
        // only one thing to test.
        QVERIFY(!await(auth.signInAnonymously()));
        setFaults({});
        const std::optional<CloudUser> user = await(auth.signInAnonymously());
        QVERIFY(user && user->isAnonymous);
    }

    void linkingKeepsTheUidAndOnlyLinksAnonymousAccounts()
    {
        // Linking never signs in by itself: without a session it fails, and the account must come
        // from the sign-in on the next line.
        QCOMPARE(failureOf(auth.linkAnonymousWithEmailPassword(kEmail, kPassword)), QStringLiteral("no-current-user"));
        const QString uid = (*await(auth.signInAnonymously())).uid;
        const CloudUser linked = await(auth.linkAnonymousWithEmailPassword("  " + kEmail + " ", kPassword));
        QCOMPARE(linked.uid, uid);
        QCOMPARE(linked.email, kEmail);
        QVERIFY(!linked.isAnonymous);

        // Written out in place of failureOf() because the message is compared as well as the code.
        try {
            await(auth.linkAnonymousWithEmailPassword("other@example.com", kPassword));
            QFAIL("linking an e-mail account succeeded");
        } catch (const CloudAuthException &e) {
            QCOMPARE(e.code(), QStringLiteral("user-not-anonymous"));
            QCOMPARE(e.message(), QStringLiteral("Current user is not anonymous."));
        }
        // The refused second link must leave the account as the first link made it, with its
        // e-mail address unchanged.
        QCOMPARE(auth.currentUser(), std::optional<CloudUser>(linked));
    }

    void verifyingAPasswordLeavesTheSessionAlone()
    {
        const QString accountUid = makeEmailAccount();
        const std::optional<CloudUser> anonymous = await(auth.signInAnonymously());
        // Made after the anonymous sign-in, so that both password checks, the wrong and the right
        // one, must leave the count at 0.
        QSignalSpy changes(&auth, &AuthService::authStateChanges);

        QCOMPARE(failureOf(auth.verifyEmailPassword(kEmail, "wrong")), QStringLiteral("wrong-password"));
        QCOMPARE(auth.currentUser(), anonymous);
        // The temporary app has to go on the failing path too, not only after a correct password.
        QVERIFY(!Cloud::app(AuthService::kVerifyAppName));

        // A second check works: the temporary app was deleted. The address is trimmed.
        await(auth.verifyEmailPassword(" " + kEmail + "\t", kPassword));
        QVERIFY(!Cloud::app(AuthService::kVerifyAppName));
        QCOMPARE(auth.currentUser(), anonymous);
        QCOMPARE(changes.size(), 0);

        // Signing in for real switches the account.
        const CloudUser signedIn = await(auth.signInWithEmailPassword(" " + kEmail, kPassword));
        // The uid is the one given to the anonymous account elsewhere, which linking kept.
        QCOMPARE(signedIn.uid, accountUid);
        QCOMPARE(auth.currentUser()->uid, accountUid);
        QCOMPARE(changes.size(), 1);
        // Only the address is trimmed. A blank in front of the password makes it a different
        // password, so it is refused.
        QCOMPARE(failureOf(auth.signInWithEmailPassword(kEmail, " " + kPassword)), QStringLiteral("wrong-password"));
    }

    void resetMailsAreSentToTheTrimmedAddressInTheGivenLanguage()
    {
        makeEmailAccount();
        await(auth.sendPasswordResetEmail(" " + kEmail + " ", ""));
        // The language is trimmed like the address: " it " is recorded as "it", while the empty
        // text above falls back to the default.
        await(auth.sendPasswordResetEmail(kEmail, " it "));
        const QList<LocalCloud::Mail> mails = m_cloud->sentMails();
        QCOMPARE(mails.size(), 2);
        QCOMPARE(mails.at(0).email, kEmail);
        QCOMPARE(mails.at(0).language, QStringLiteral("en")); // the service's default
        QCOMPARE(mails.at(1).language, QStringLiteral("it"));
        QCOMPARE(failureOf(auth.sendPasswordResetEmail("nobody@example.com", "it")), QStringLiteral("user-not-found"));
    }

    void signOutDoesNotSignInAgain()
    {
        await(auth.signInAnonymously());
        // Starts counting after the sign-in, so the single change expected below is the sign-out.
        // A new anonymous session made behind it would add a second one.
        QSignalSpy changes(&auth, &AuthService::authStateChanges);
        await(auth.signOut());
        QVERIFY(!auth.currentUser());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().value<std::optional<CloudUser>>(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
