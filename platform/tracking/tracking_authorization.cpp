#include "platform/tracking/tracking_authorization.h"

namespace quillora::platform {

namespace {
std::unique_ptr<TrackingAuthorization> &slot()
{
    static std::unique_ptr<TrackingAuthorization> tracking = std::make_unique<DesktopTrackingAuthorization>();
    return tracking;
}
} // namespace

TrackingAuthorization &TrackingAuthorization::instance()
{
    return *slot();
}

void TrackingAuthorization::setInstance(std::unique_ptr<TrackingAuthorization> tracking)
{
    slot() = tracking ? std::move(tracking) : std::make_unique<DesktopTrackingAuthorization>();
}

} // namespace quillora::platform
