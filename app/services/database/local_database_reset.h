#pragma once

#include <functional>

// Empties the active profile's store so that a cloud copy can replace it.
class LocalDatabaseReset {
public:
    LocalDatabaseReset() = delete;

    // Deletes every row of the nine tables in one transaction (no outbox rows, no new seed), then
    // deletes the profile's attachment folder and cancels every event notification through the
    // hooks. A failure of the wipe rolls it back and passes as DatabaseError (the hooks do not run
    // then); failures of the hooks are swallowed one by one.
    static void resetAll();

    // What the wipe asks of the attachment storage and the notifications; unset hooks are skipped.
    static void setHooks(std::function<void()> deleteActiveProfileAttachmentDir,
        std::function<void()> cancelAllEventNotifications);
};
