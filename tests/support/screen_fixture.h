#pragma once

// What the screen tests start from, built in one place: the device's outside world recorded instead
// of used, and a local cloud in memory as the app's backend.

#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"

#include <memory>

namespace quillora::platform {
class FakeLocalNotifications;
}
class FakeAnalyticsClient;

namespace quillora::test {

// Installs preferences in memory and fake notifications and analytics (owned by the app's
// services; the pointers stay valid until the next install).
struct RecordingDevice {
    RecordingDevice();
    platform::FakeLocalNotifications *notifications = nullptr;
    FakeAnalyticsClient *analytics = nullptr;
};

// A local cloud in memory with few hashing rounds, installed as the app's backend.
std::shared_ptr<platform::LocalCloud> installLocalCloud(platform::LocalCloudOptions options = {});

// The same, with an anonymous user signed in; `uid` receives the user's id.
std::shared_ptr<platform::LocalCloud> installSignedInCloud(QString *uid);

} // namespace quillora::test
