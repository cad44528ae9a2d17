#pragma once

// Forgets the sync engine's saved positions ("sync_last_...") and full-upload marks
// ("sync_bootstrap_done_..."), so that the next start uploads and downloads its scope from the
// beginning. Used when the device moves to another cloud account; the caller stops the engine
// before and starts it afterwards. Every other preference stays, the profiles-pushed marks too.
class SyncStateReset {
public:
    static void clearAll();
};
