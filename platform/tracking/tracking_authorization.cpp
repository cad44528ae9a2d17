/*
 * Keeps one process-wide tracking object, the desktop one until setInstance replaces and destroys
 * it, so a reference from instance() must not be held across a setInstance call.
 */
#include "platform/tracking/tracking_authorization.h"

namespace quillora::platform {

namespace {
std::unique_ptr<TrackingAuthorization> &trackingSlot()
{
    static std::unique_ptr<TrackingAuthorization> tracking = std::make_unique<DesktopTrackingAuthorization>();
    return tracking;
}
} // namespace

TrackingAuthorization &TrackingAuthorization::instance()
{
    return *trackingSlot();
}

void TrackingAuthorization::setInstance(std::unique_ptr<TrackingAuthorization> tracking)
{
    trackingSlot() = tracking ? std::move(tracking) : std::make_unique<DesktopTrackingAuthorization>();
}

} // namespace quillora::platform
