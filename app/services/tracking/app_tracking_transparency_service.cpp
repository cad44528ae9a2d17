/*
 * Keeps two flags in the preference store, one for a tracking question still due and one for a
 * question dealt with, and puts the system's question when its status is open. The class holds no
 * state of its own, so each call reads or writes the store afresh. A standard exception ends in a
 * debug log line, and the readers then answer false.
 */
#include "services/tracking/app_tracking_transparency_service.h"

#include "platform/prefs/preferences.h"
#include "platform/tracking/tracking_authorization.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTracking, "quillora.tracking")

using quillora::platform::Preferences;
using quillora::platform::TrackingAuthorization;

void AppTrackingTransparencyService::setRequestPending() const
{
    try {
        Preferences::instance().setBool(kPendingKey, true);
    } catch (const std::exception &e) {
        qCDebug(lcTracking) << "Tracking flag not saved:" << e.what();
    }
}

bool AppTrackingTransparencyService::consumeRequestPending() const
{
    try {
        if (!Preferences::instance().getBool(kPendingKey))
            return false;
        // Cleared before answering true, so a second call finds nothing due. When clearing throws,
        // the answer is false.
        Preferences::instance().setBool(kPendingKey, false);
        return true;
    } catch (const std::exception &e) {
        qCDebug(lcTracking) << "Tracking flag not read:" << e.what();
        return false;
    }
}

bool AppTrackingTransparencyService::isRequestHandled() const
{
    try {
        return Preferences::instance().getBool(kHandledKey);
    } catch (const std::exception &e) {
        qCDebug(lcTracking) << "Tracking flag not read:" << e.what();
        return false;
    }
}

void AppTrackingTransparencyService::markRequestHandled() const
{
    try {
        Preferences::instance().setBool(kHandledKey, true);
    } catch (const std::exception &e) {
        qCDebug(lcTracking) << "Tracking flag not saved:" << e.what();
    }
}

QCoro::Task<void> AppTrackingTransparencyService::requestIfNeeded() const
{
    // Completes normally even when the question throws, so an awaiting caller goes on to its next
    // step.
    try {
        TrackingAuthorization &tracking = TrackingAuthorization::instance();
        if (tracking.status() == TrackingAuthorization::Status::NotDetermined)
            co_await tracking.request();
    } catch (const std::exception &e) {
        qCDebug(lcTracking) << "Tracking question failed:" << e.what();
    }
}
