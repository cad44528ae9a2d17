#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// Remembers that the system's tracking question is due after onboarding and asks it once, from the
// home page: isRequestHandled, then consumeRequestPending, then requestIfNeeded and
// markRequestHandled. Every error of the preference store and of the system question is swallowed.
class AppTrackingTransparencyService {
public:
    static inline const QString kPendingKey = QStringLiteral("att_request_pending");
    static inline const QString kHandledKey = QStringLiteral("att_request_handled");

    void setRequestPending() const;
    // True (and the flag cleared) when the question was pending; false on any error.
    bool consumeRequestPending() const;
    bool isRequestHandled() const;
    void markRequestHandled() const;
    // Asks the system question only while its status is not determined.
    QCoro::Task<void> requestIfNeeded() const;
};
