/*
 * Replaces the app's process-wide services with fakes and a local cloud, so that screen code runs
 * without touching the device. Each fake is handed to the service that owns it, while the test
 * keeps only a plain pointer for looking at what was recorded.
 */
#include "screen_fixture.h"

#include "platform/cloud/cloud.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"

namespace quillora::test {

using namespace quillora::platform;

RecordingDevice::RecordingDevice()
{
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    auto fakeNotifications = std::make_unique<FakeLocalNotifications>();
    // Taken before the move, which leaves fakeNotifications empty.
    notifications = fakeNotifications.get();
    LocalNotifications::setInstance(std::move(fakeNotifications));
    auto fakeAnalytics = std::make_unique<FakeAnalyticsClient>();
    analytics = fakeAnalytics.get();
    AnalyticsService::instance().setClient(std::move(fakeAnalytics));
}

std::shared_ptr<LocalCloud> installLocalCloud(LocalCloudOptions options)
{
    // The tests check the password scheme, not its cost.
    options.passwordHashRounds = 1000;
    std::shared_ptr<LocalCloud> cloud = LocalCloud::open(options);
    Cloud::setBackend(cloud);
    return cloud;
}

std::shared_ptr<LocalCloud> installSignedInCloud(QString *uid)
{
    // Installed first, because Cloud::app() on the next line works on the installed backend.
    std::shared_ptr<LocalCloud> cloud = installLocalCloud();
    *uid = await(Cloud::app().auth().signInAnonymously()).uid;
    return cloud;
}

} // namespace quillora::test
