#pragma once

#include "models/student_profile.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The registry of the device's student profiles: "profiles.db" in the databases folder, shared
// by all profiles and kept open for the life of the process. Rows are never removed: a deleted
// profile keeps its row with "deletedAt" set and is hidden from the lists. Database errors reach
// the caller as DatabaseError.
class ProfileRegistryService {
public:
    static constexpr int kSchemaVersion = 2;
    static inline const QString kFileName = QStringLiteral("profiles.db");
    static inline const QString kActiveProfileKey = QStringLiteral("active_profile_id");

    static ProfileRegistryService &instance();

    // "root", or "p_" followed by digits: the only ids the registry takes from the cloud, since
    // an id becomes part of a database file name and of cloud paths.
    static bool isValidProfileId(const QString &id);

    // Profiles not deleted: the root profile first, then by creation time.
    QList<StudentProfile> listProfiles();
    // The row with that id, deleted or not.
    std::optional<StudentProfile> getProfile(const QString &id);
    // The first root profile that is not deleted.
    std::optional<StudentProfile> getRootProfile();
    std::optional<QString> getActiveProfileId() const;
    void setActiveProfileId(const QString &id);
    // The stored active profile when it exists and is not deleted, else the root profile.
    std::optional<StudentProfile> getActiveProfile();
    int countActiveProfiles();
    // Inserts the row, replacing one with the same id.
    void upsertProfile(const StudentProfile &profile);
    // Sets "deletedAt" and "updatedAt" to nowMs; the row stays.
    void softDeleteProfile(const QString &id, qint64 nowMs);
    // Takes the cloud's profiles that are newer than the local rows (or unknown here); the local
    // root flag is kept. Profiles with an id that is not a profile id are skipped. Answers whether
    // any row was written.
    bool mergeRemoteProfiles(const QList<StudentProfile> &profiles);
    // Deletes every row, deleted ones too, and stores `root` alone, in one transaction; root
    // becomes the active profile.
    void resetToRoot(const StudentProfile &root);

    // The open registry; opens (creating or upgrading) it on first use.
    QSqlDatabase database();
    // Closes the registry; the next use opens it again (the data folder may have changed).
    void close();

private:
    ProfileRegistryService() = default;
    QSqlDatabase open();

    QString m_connectionName;
};
