#pragma once

#include "models/student_profile.h"

#include <QString>

#include <optional>

// Signing in with replacement in steps that survive the end of the process. The device records
// that its data is to be replaced before the session changes and clears the record once its data
// is replaced; a start that finds the record finishes the replacement before anything syncs, so
// the data of the account left behind never goes up into the new one.
class AccountReplacement {
public:
    AccountReplacement() = delete;

    // The uid of the account the device leaves ("" for none), while a replacement is pending.
    static inline const QString kPendingKey = QStringLiteral("account_replacement_pending_from");

    // Records that the device leaves the account fromUid for one whose data replaces its own.
    static void markPending(const QString &fromUid);
    static bool isPending();
    // The sign-in did not happen: nothing is to be replaced.
    static void cancel();
    // Replaces the device's data by an empty root profile (every profile, file and attachment of
    // the device goes, see LocalProfilesReset), forgets the sync state of the account left and
    // clears the record; answers the root profile, now active. Throws when the data cannot be
    // replaced: the record stays, and so does the session.
    static StudentProfile finish();
    // At start. Without a record: nothing. With a record and nobody signed in: nothing yet (it
    // stays for a start that knows the account). With the account left still signed in: the
    // sign-in never happened and the record goes. Otherwise finish(). Answers whether the data
    // was replaced; throws as finish() does.
    static bool finishIfPending(const std::optional<QString> &signedInUid);
};
