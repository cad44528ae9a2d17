/*
 * Keeps an account switch recoverable across restarts through one preference: its presence marks
 * the replacement as pending, its value is the uid left behind.
 */
#include "services/profiles/account_replacement.h"

#include "platform/prefs/preferences.h"
#include "services/profiles/local_profiles_reset.h"
#include "services/sync/sync_state_reset.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReplacement, "quillora.profiles.replacement")

using quillora::platform::Preferences;

void AccountReplacement::markPending(const QString &fromUid)
{
    Preferences::instance().setString(kPendingKey, fromUid);
}

bool AccountReplacement::isPending()
{
    return Preferences::instance().contains(kPendingKey);
}

void AccountReplacement::cancel()
{
    Preferences::instance().remove(kPendingKey);
}

StudentProfile AccountReplacement::finish()
{
    const QString fromUid = Preferences::instance().getString(kPendingKey);
    const StudentProfile root = LocalProfilesReset::resetAll();
    SyncStateReset::clearAccount(fromUid);
    // Cleared last: if a step above throws or the process ends, the record survives and a later
    // finishIfPending() can run them again.
    cancel();
    return root;
}

bool AccountReplacement::finishIfPending(const std::optional<QString> &signedInUid)
{
    if (!isPending() || !signedInUid || signedInUid->isEmpty())
        return false;
    // A record of "" never matches here, since an empty signed-in uid has already returned, so it
    // leads to finish().
    if (*signedInUid == Preferences::instance().getString(kPendingKey)) {
        cancel();
        return false;
    }
    qCInfo(lcReplacement) << "Sostituzione dei dati locali in sospeso: completata ora";
    finish();
    return true;
}
