/*
 * Turns signs of use into a question about the app and the answer into a store visit or a stored
 * refusal. The daily and per-item checks compare a stored count with a fixed milestone, then go
 * through checkSatisfaction to showFeedbackDialog, where the answer is handled. The per-item
 * checks only read their count, so the matching increment has to run first. Counters, dates and
 * final answers are shared through the preferences, while the store listing is held in memory for
 * the process.
 */
#include "services/review/app_review_service.h"

#include "app_localizations.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "platform/launcher/url_launcher.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_service.h"
#include "services/prompts/student_prompts.h"
#include "utils/ui/frame_wait.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QRegularExpression>
#include <chrono>

Q_LOGGING_CATEGORY(lcReview, "quillora.review")

using quillora::platform::Clock;
using quillora::platform::Preferences;
using quillora::platform::UrlLauncher;

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr qint64 kDaysBetweenRequests = 7;
// Reached, not exceeded: with three dismissals stored, canRequestReview already says no.
constexpr qint64 kMaxDismissals = 3;
constexpr qint64 kDaysOfUseToAsk = 7;

// One listing for the whole process; a replacement set through setStoreListing is not stored and
// lasts until the process ends.
StoreListing &listingSlot()
{
    // The app's App Store entry.
    static StoreListing listing{QStringLiteral("6740283910"), QStringLiteral("apps.apple.com"),
        QStringLiteral("apps.apple.com")};
    return listing;
}

// The whole text must be ASCII digits, so an empty id fails too and no link is built from it.
bool isDigits(const QString &text)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return digits.match(text).hasMatch();
}

// The date-time text of the preferences: local time with milliseconds, no zone.
QString isoLocal(const QDateTime &moment)
{
    // Without a zone the text is read back as local time, so both directions agree as long as the
    // device's zone stays the same.
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// A stored moment; text that is no date-time counts as absent.
std::optional<QDateTime> readMoment(const QString &key)
{
    const QString text = Preferences::instance().getString(key);
    if (text.isEmpty())
        return std::nullopt;
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        qCDebug(lcReview) << "Unreadable date in" << key << "- taken as absent";
        return std::nullopt;
    }
    return moment;
}

// A stored day ("2025-03-14", or a longer ISO text of which the day counts); absent when unreadable.
std::optional<QDate> readDay(const QString &key)
{
    const QString text = Preferences::instance().getString(key);
    if (text.isEmpty())
        return std::nullopt;
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    if (!day.isValid()) {
        qCDebug(lcReview) << "Unreadable date in" << key << "- taken as absent";
        return std::nullopt;
    }
    return day;
}

void increment(const QString &key)
{
    Preferences &prefs = Preferences::instance();
    prefs.setInt(key, prefs.getInt(key) + 1);
}

QVariantMap dialogParams(const QString &result = QString())
{
    QVariantMap params{{QStringLiteral("screen_name"), QStringLiteral("review")},
        {QStringLiteral("review_surface"), QStringLiteral("mascot_dialog")}};
    // The result is left out when there is none yet, as when the question is first shown.
    if (!result.isEmpty())
        params.insert(QStringLiteral("review_result"), result);
    return params;
}

QVariantMap storeParams(const QString &source)
{
    QVariantMap params{{QStringLiteral("screen_name"), QStringLiteral("review")},
        {QStringLiteral("review_surface"), QStringLiteral("store_listing")}};
    if (!source.trimmed().isEmpty())
        params.insert(QStringLiteral("review_result"), source.trimmed());
    return params;
}

// One address: an external application first, then the platform's default way.
bool tryLaunch(const std::optional<QUrl> &url)
{
    // A listing that yields no link counts as a failed launch, which lets the caller move on to
    // its next address.
    if (!url)
        return false;
    try {
        UrlLauncher &launcher = UrlLauncher::instance();
        if (launcher.launch(*url, UrlLauncher::Mode::ExternalApplication))
            return true;
        return launcher.launch(*url, UrlLauncher::Mode::PlatformDefault);
    } catch (const std::exception &e) {
        qCDebug(lcReview).noquote() << QStringLiteral("Errore launchUrl(") + url->toString() + QStringLiteral("): ")
                + QString::fromUtf8(e.what());
        return false;
    }
}

QQuickWindow *visibleWindow()
{
    // The window list belongs to a GUI application; with a plain core application, or none at all,
    // there is no window to look for.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Exposed rather than merely visible: a window the platform is not showing may render no
        // frame to wait for.
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isExposed())
            return quick;
    }
    return nullptr;
}

// Lets the closing dialog finish: the end of the current frame when a window renders (at most
// 100 ms, and no longer than the window lasts), then 150 ms.
QCoro::Task<void> settle()
{
    QQuickWindow *const window = visibleWindow();
    const std::chrono::milliseconds frameBudget(100);
    co_await waitForNextFrame(window, frameBudget);
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
}

} // namespace

std::optional<QUrl> StoreListing::writeReviewUrl() const
{
    if (!isDigits(appStoreId) || reviewHost.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("itms-apps"));
    url.setHost(reviewHost);
    url.setPath(QStringLiteral("/app/id") + appStoreId);
    url.setQuery(QStringLiteral("action=write-review"));
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

std::optional<QUrl> StoreListing::webPageUrl() const
{
    if (!isDigits(appStoreId) || webHost.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(webHost);
    url.setPath(QStringLiteral("/app/id") + appStoreId);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

AppReviewService &AppReviewService::instance()
{
    static AppReviewService service;
    return service;
}

const StoreListing &AppReviewService::storeListing()
{
    return listingSlot();
}

void AppReviewService::setStoreListing(const StoreListing &listing)
{
    listingSlot() = listing;
}

bool AppReviewService::canRequestReview() const
{
    const Preferences &prefs = Preferences::instance();
    // Either flag ends unforced questions for good; nothing here sets them back to false.
    if (prefs.getBool(kHasReviewed) || prefs.getBool(kPermanentlyDeclined))
        return false;
    if (prefs.getInt(kDeclineCount) >= kMaxDismissals)
        return false;
    // Example: asked on a Monday at 10:00, the next Monday at 09:59 is 604,740,000 ms later, which
    // divides to 6 days and is refused; at 10:00 it is 7 and allowed. A clock set back before the
    // last request gives a negative span or zero, so the answer is no until time catches up.
    const std::optional<QDateTime> last = readMoment(kLastRequestDate);
    if (!last)
        return true;
    // Whole days, truncated.
    return last->msecsTo(Clock::instance().now()) / kDayMs >= kDaysBetweenRequests;
}

QCoro::Task<void> AppReviewService::checkSatisfaction(QPointer<QObject> context)
{
    // The page is tested here because showFeedbackDialog records the request before it looks at
    // the page; a page already gone must not use up the week.
    if (canRequestReview() && context)
        co_await showFeedbackDialog(context);
}

QCoro::Task<void> AppReviewService::showFeedbackDialog(QPointer<QObject> context, bool force)
{
    Preferences &prefs = Preferences::instance();
    // Taken before the request is recorded, so that an unseen question can put both values back.
    const qint64 requestsBefore = prefs.getInt(kRequestCount);
    const QString lastRequestBefore = prefs.getString(kLastRequestDate);
    if (!force) {
        if (!canRequestReview())
            co_return;
        // Recorded before the dialog opens: another trigger arriving while the question is still
        // on screen finds today's date and is turned down.
        incrementReviewRequestCount();
    }
    if (!context)
        co_return;
    AnalyticsService &analytics = AnalyticsService::instance();
    analytics.logEvent(QString::fromLatin1("review_prompt_shown"), dialogParams());

    const AppLocalizations &texts = L10n::instance()->catalog();
    const QString title = texts.reviewLikeTitle();
    const QString message = texts.reviewLikeMessage();
    const QString confirm = texts.reviewLikeConfirm();
    const QString cancel = texts.reviewLikeCancel();
    StudentPrompts::MascotQuestion question;
    question.title = title;
    question.message = message;
    question.confirmText = confirm;
    question.mascotAsset = QString::fromLatin1("happy.png");
    question.cancelText = cancel;
    const StudentPrompts::Answer reply = co_await StudentPrompts::askForAnswer(question);
    if (reply.unseen) {
        // It never reached the student (its window went first): not asked, not dismissed; it
        // comes again when it is next due.
        qCDebug(lcReview) << "Review question not seen; not counted";
        // A forced question recorded no request, so it has nothing to undo. Otherwise a count that
        // went from 2 to 3 returns to 2, and the earlier date comes back, or its key is removed if
        // there was none.
        if (!force) {
            Preferences &after = Preferences::instance();
            after.setInt(kRequestCount, requestsBefore);
            if (lastRequestBefore.isEmpty())
                after.remove(kLastRequestDate);
            else
                after.setString(kLastRequestDate, lastRequestBefore);
        }
        co_return;
    }
    const std::optional<bool> answer = reply.choice;

    // An empty optional equals neither true nor false, so a dismissal falls through to the last
    // branch.
    if (answer == true) {
        analytics.logEvent(QString::fromLatin1("review_prompt_accepted"), dialogParams(QString::fromLatin1("accepted")));
        co_await openStoreListing(QString::fromLatin1("positive_feedback"));
    } else if (answer == false) {
        analytics.logEvent(QString::fromLatin1("review_prompt_declined"), dialogParams(QString::fromLatin1("declined")));
        // Stored before the closing message, so the refusal holds even if the page is gone or the
        // message is never seen.
        Preferences::instance().setBool(kPermanentlyDeclined, true);
        // The page may have been destroyed while the question was awaited; the QPointer is null in
        // that case.
        if (context) {
            const AppLocalizations &replyTexts = L10n::instance()->catalog();
            StudentPrompts::MascotQuestion sorry;
            sorry.title = replyTexts.reviewSorryTitle();
            sorry.message = replyTexts.reviewSorryMessage();
            sorry.confirmText = replyTexts.closeKeyboard();
            sorry.mascotAsset = QString::fromLatin1("sad.png");
            sorry.showCancelButton = false;
            co_await StudentPrompts::ask(sorry);
        }
    } else {
        // Dismissing a forced question counts here as well.
        increment(kDeclineCount);
    }
}

QCoro::Task<void> AppReviewService::trackDailyUsageAndCheck(QPointer<QObject> context)
{
    // Local date, so the day changes at the user's midnight.
    const QDate today = Clock::instance().now().toLocalTime().date();
    const QString todayText = today.toString(Qt::ISODate);
    Preferences &prefs = Preferences::instance();
    if (prefs.getString(kLastOpenDate) == todayText)
        co_return;
    // Example: with 2025-03-14 stored and a run of 4, opening on 2025-03-15 gives 5, while opening
    // on 2025-03-17 gives 1. A missing or unreadable day, or one later than today, also restarts
    // at 1.
    const std::optional<QDate> last = readDay(kLastOpenDate);
    // Consecutive calendar days continue the run; anything else starts a new one.
    const qint64 count = last && last->addDays(1) == today ? prefs.getInt(kConsecutiveDays) + 1 : 1;
    // Saved before the question, so later opens on the same day return early and neither count nor
    // ask again.
    prefs.setString(kLastOpenDate, todayText);
    prefs.setInt(kConsecutiveDays, count);
    // Equality, not a minimum: day 8 of a run does not ask. If the question is not allowed on day
    // 7, this trigger waits for a new run to reach seven.
    if (count == kDaysOfUseToAsk && context)
        co_await checkSatisfaction(context);
}

void AppReviewService::incrementInsertedEventsCount()
{
    increment(kInsertedEvents);
}

qint64 AppReviewService::getInsertedEventsCount() const
{
    return Preferences::instance().getInt(kInsertedEvents);
}

QCoro::Task<void> AppReviewService::checkEventSatisfaction(QPointer<QObject> context)
{
    const qint64 count = getInsertedEventsCount();
    // Asks at the first event only. A repeated check at the same count is held back by the request
    // date, not by this test.
    if (context && count == 1)
        co_await checkSatisfaction(context);
}

void AppReviewService::incrementInsertedGradesCount()
{
    increment(kInsertedGrades);
}

qint64 AppReviewService::getInsertedGradesCount() const
{
    return Preferences::instance().getInt(kInsertedGrades);
}

QCoro::Task<void> AppReviewService::checkGradeSatisfaction(QPointer<QObject> context)
{
    const qint64 count = getInsertedGradesCount();
    // Only the fifth grade asks; if the question is refused at that point, the sixth does not try
    // again.
    if (context && count == 5)
        co_await checkSatisfaction(context);
}

void AppReviewService::incrementInsertedLessonsCount()
{
    increment(kInsertedLessons);
}

qint64 AppReviewService::getInsertedLessonsCount() const
{
    return Preferences::instance().getInt(kInsertedLessons);
}

QCoro::Task<void> AppReviewService::checkLessonSatisfaction(QPointer<QObject> context)
{
    const qint64 count = getInsertedLessonsCount();
    // Lessons ask at the second one, under the same exact match.
    if (context && count == 2)
        co_await checkSatisfaction(context);
}

qint64 AppReviewService::getReviewRequestCount() const
{
    return Preferences::instance().getInt(kRequestCount);
}

void AppReviewService::incrementReviewRequestCount()
{
    // Count and date are written together, but eligibility reads only the date; the count is there
    // to be reported and restored.
    increment(kRequestCount);
    Preferences::instance().setString(kLastRequestDate, isoLocal(Clock::instance().now()));
}

bool AppReviewService::hasUserReviewed() const
{
    return Preferences::instance().getBool(kHasReviewed);
}

void AppReviewService::markAsReviewed()
{
    Preferences::instance().setBool(kHasReviewed, true);
}

QCoro::Task<void> AppReviewService::openStoreListing(QString source)
{
    // Built before the first suspension, although the event is logged only once a page has opened.
    const QVariantMap params = storeParams(source);
    co_await settle();
    const StoreListing listing = storeListing();
    // Stops at the first success. The order is the review form in an external application, the
    // form the default way, then the web page in the same two ways.
    const bool opened = tryLaunch(listing.writeReviewUrl()) || tryLaunch(listing.webPageUrl());
    if (!opened) {
        qCDebug(lcReview) << "Impossibile aprire lo store (no URL launch).";
        co_return;
    }
    AnalyticsService::instance().logEvent(QString::fromLatin1("review_store_listing_opened"), params);
    // Opening the page is what counts, since the app is not told whether a review was written.
    // After a failure the flag stays unset and the question can return when due.
    markAsReviewed();
}

QCoro::Task<void> AppReviewService::requestReview()
{
    // Goes straight to the store, with no eligibility test and no question, yet a successful
    // opening still ends later unforced questions.
    co_await openStoreListing(QString::fromLatin1("request_review"));
}
