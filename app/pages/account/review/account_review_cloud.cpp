/*
 * Builds the in-memory cloud for the account page's review screens and puts this device into one
 * of two sign-in states. open() runs prepareReviewCloud to its end in a nested event loop, so the
 * account is in place when it returns. A failure is logged and ends the wait just as success does.
 */
#include "pages/account/review/account_review_cloud.h"

#include "platform/cloud/local/local_cloud.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QJSEngine>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccountReview, "quillora.review")

using namespace quillora::platform;

namespace {

const QString kReviewEmail = QStringLiteral("giulia.rossi@example.com");
// Only for the review cloud in memory, which exists for one screenshot.
const QString kReviewPassword = QStringLiteral("review-only-pass");

// Makes the account by linking an anonymous user through a second app, so the default app's
// session is first set by the last step.
QCoro::Task<void> prepareReviewCloud(bool signedInWithEmail)
{
    auto cloud = LocalCloud::open([] {
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        return options;
    }());
    Cloud::setBackend(cloud);
    // The account exists already: it was made on another device.
    CloudApp &elsewhere = Cloud::initializeApp(QStringLiteral("review_elsewhere"));
    co_await elsewhere.auth().signInAnonymously();
    co_await elsewhere.auth().linkWithEmailAndPassword(kReviewEmail, kReviewPassword);
    Cloud::deleteApp(QStringLiteral("review_elsewhere"));
    if (signedInWithEmail)
        co_await Cloud::app().auth().signInWithEmailAndPassword(kReviewEmail, kReviewPassword);
    else
        co_await Cloud::app().auth().signInAnonymously();
}

} // namespace

AccountReviewCloud *AccountReviewCloud::instance()
{
    static AccountReviewCloud *single = new AccountReviewCloud();
    return single;
}

AccountReviewCloud *AccountReviewCloud::create(QQmlEngine *, QJSEngine *)
{
    // The engine would otherwise own and delete an object that instance() goes on handing out.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QString AccountReviewCloud::email() const
{
    return kReviewEmail;
}

void AccountReviewCloud::open(bool signedInWithEmail)
{
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await prepareReviewCloud(signedInWithEmail);
        } catch (const std::exception &e) {
            qCWarning(lcAccountReview).noquote() << "Review cloud not ready: " + QString::fromUtf8(e.what());
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    // If run() never suspended, quit() came before exec(), which would not see it and would block.
    if (!done)
        loop.exec();
}
