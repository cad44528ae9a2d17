#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

// Where the app's store page is: the store id and the hosts of the review link and of the web page.
struct StoreListing {
    QString appStoreId;
    QString reviewHost;
    QString webHost;

    // "itms-apps://<reviewHost>/app/id<id>?action=write-review"; none unless the id is digits and
    // the host is set.
    std::optional<QUrl> writeReviewUrl() const;
    // "https://<webHost>/app/id<id>"; none unless the id is digits and the host is set.
    std::optional<QUrl> webPageUrl() const;
};

// Decides when to ask the user whether they like the app and, on a yes, opens the app's store page.
// All its state lives in the preferences. A no is final; a dismissal counts against a limit of
// three; an unforced question needs 7 days since the last one.
class AppReviewService {
public:
    static inline const QString kHasReviewed = QStringLiteral("has_reviewed_app");
    static inline const QString kPermanentlyDeclined = QStringLiteral("review_permanently_declined");
    static inline const QString kDeclineCount = QStringLiteral("review_decline_count");
    static inline const QString kRequestCount = QStringLiteral("review_request_count");
    static inline const QString kLastRequestDate = QStringLiteral("last_review_request_date");
    static inline const QString kLastOpenDate = QStringLiteral("last_app_open_date");
    static inline const QString kConsecutiveDays = QStringLiteral("consecutive_days_count");
    static inline const QString kInsertedEvents = QStringLiteral("inserted_events_count");
    static inline const QString kInsertedGrades = QStringLiteral("inserted_grades_count");
    static inline const QString kInsertedLessons = QStringLiteral("inserted_lessons_count");

    static AppReviewService &instance();

    // The store page of this app; setStoreListing replaces it (settings, tests).
    static const StoreListing &storeListing();
    static void setStoreListing(const StoreListing &listing);

    bool canRequestReview() const;
    // The question when eligible and the page (context) is still there.
    QCoro::Task<void> checkSatisfaction(QPointer<QObject> context);
    // The question flow; a forced one skips the eligibility test and does not count as a request.
    // A question that never reached the student (its window went before they answered) counts
    // neither as a request nor as a dismissal.
    QCoro::Task<void> showFeedbackDialog(QPointer<QObject> context, bool force = false);
    // Counts consecutive calendar days of use and asks on the seventh.
    QCoro::Task<void> trackDailyUsageAndCheck(QPointer<QObject> context);

    void incrementInsertedEventsCount();
    qint64 getInsertedEventsCount() const;
    QCoro::Task<void> checkEventSatisfaction(QPointer<QObject> context);
    void incrementInsertedGradesCount();
    qint64 getInsertedGradesCount() const;
    QCoro::Task<void> checkGradeSatisfaction(QPointer<QObject> context);
    void incrementInsertedLessonsCount();
    qint64 getInsertedLessonsCount() const;
    QCoro::Task<void> checkLessonSatisfaction(QPointer<QObject> context);

    qint64 getReviewRequestCount() const;
    void incrementReviewRequestCount();
    bool hasUserReviewed() const;
    void markAsReviewed();

    // Opens the review form, else the web page; on success logs and remembers the review.
    QCoro::Task<void> openStoreListing(QString source);
    QCoro::Task<void> requestReview();

private:
    AppReviewService() = default;
};
