#pragma once

#include <QString>

namespace quillora::platform {
class Preferences;
}

// Forgets the sync engine's saved positions ("sync_last_...") and full-upload marks
// ("sync_bootstrap_done_..."), so that the next start uploads and downloads its scope from the
// beginning. Used when the device moves to another cloud account; the caller stops the engine
// before and starts it afterwards. Every other preference stays, the profiles-pushed marks too.
class SyncStateReset {
public:
    static void clearAll();
    // clearAll, and besides the marks that belong to the account `uid` that this device leaves
    // (its profiles-pushed mark) and the owner of the stored positions, so that nothing of that
    // account's sync state stays behind.
    static void clearAccount(const QString &uid);
    // Forgets the positions and full-upload marks of one scope ("root" or a profile id) in every
    // account, so that the next start takes the scope's records from the account before it
    // uploads its own: used when the scope's database was replaced by a new, empty one.
    static void clearScope(const QString &scopeKey, quillora::platform::Preferences &prefs);
};
