#pragma once

#include <QString>

// Which student profile's records a cloud call works on: the root profile's live directly under
// the account document ("users/{uid}"), every other profile's under
// "users/{uid}/profiles/{profileId}". Passed to every scoped call, so that work for one profile
// can never be redirected by work for another running at the same time.
struct CloudScope {
    bool isRoot = true;
    QString profileId; // used only when isRoot is false

    static CloudScope root() { return CloudScope(); }
    static CloudScope profile(const QString &profileId) { return CloudScope{false, profileId}; }
    // The scope of a registry profile: root when isLegacyRoot is true or the id is empty.
    static CloudScope of(bool isLegacyRoot, const QString &profileId)
    {
        return isLegacyRoot || profileId.isEmpty() ? root() : profile(profileId);
    }

    bool usesRoot() const { return isRoot || profileId.isEmpty(); }

    friend bool operator==(const CloudScope &a, const CloudScope &b)
    {
        return a.usesRoot() == b.usesRoot() && (a.usesRoot() || a.profileId == b.profileId);
    }
};
