#include "platform/notifications/local_notifications.h"

#include "platform/files/paths.h"
#include "platform/notifications/desktop_notifications.h"

namespace quillora::platform {

namespace {
// Never deleted at exit: the client may hold a bus connection and timers that must not outlive
// the application object. Only setInstance() deletes the one it replaces.
LocalNotifications *&notificationsSlot()
{
    static LocalNotifications *client = nullptr;
    return client;
}
} // namespace

LocalNotifications &LocalNotifications::instance()
{
    LocalNotifications *&client = notificationsSlot();
    if (!client)
        client = new DesktopLocalNotifications(Paths::dataDir() + QStringLiteral("/notifications.json"),
            std::make_unique<DbusNotificationPresenter>());
    return *client;
}

void LocalNotifications::setInstance(std::unique_ptr<LocalNotifications> client)
{
    delete notificationsSlot();
    notificationsSlot() = client.release();
}

} // namespace quillora::platform
