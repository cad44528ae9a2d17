/*
 * Removes sync preferences by matching their key names, for the whole device, a departing account
 * or one scope. Matching keys are gathered first and removed in a second loop.
 */
#include "services/sync/sync_state_reset.h"

#include "platform/prefs/preferences.h"
#include "services/sync/sync_engine.h"

#include <QStringList>

void SyncStateReset::clearAll()
{
    using quillora::platform::Preferences;
    Preferences &prefs = Preferences::instance();
    QStringList doomed;
    for (const QString &key : prefs.keys()) {
        if (key.startsWith(QLatin1String("sync_last_")) || key.startsWith(QLatin1String("sync_bootstrap_done_")))
            doomed.append(key);
    }
    for (const QString &key : doomed)
        prefs.remove(key);
}

void SyncStateReset::clearAccount(const QString &uid)
{
    clearAll();
    using quillora::platform::Preferences;
    Preferences &prefs = Preferences::instance();
    // An empty uid skips only this mark; the positions' owner is still forgotten.
    if (!uid.isEmpty())
        prefs.remove(SyncEngine::profilesPushedKey(uid));
    prefs.remove(SyncEngine::kPositionsUidKey);
}

void SyncStateReset::clearScope(const QString &scopeKey, quillora::platform::Preferences &prefs)
{
    const QString positions = SyncEngine::positionKey(scopeKey, QString());
    // The account's uid is not compared, so marks of every account match. The underscore keeps
    // scopes apart: scope 12 matches a key ending in _12, not one ending in _112.
    const QString bootstrapEnd = QLatin1Char('_') + scopeKey;
    QStringList doomed;
    for (const QString &key : prefs.keys()) {
        if (key.startsWith(positions)
            || (key.startsWith(QLatin1String("sync_bootstrap_done_")) && key.endsWith(bootstrapEnd)))
            doomed.append(key);
    }
    for (const QString &key : doomed)
        prefs.remove(key);
}
