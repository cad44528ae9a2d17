#include "services/profiles/local_profiles_reset.h"

#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/database/local_database_reset.h"
#include "services/database/local_database_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_setup_service.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfilesReset, "quillora.profiles.reset")

using quillora::platform::Paths;
using quillora::platform::Preferences;

namespace {

// The root profile as the reset leaves it: the registry's root when there is one, else one made
// from the onboarding's answers, like the first start makes it.
StudentProfile resetRoot(ProfileRegistryService &registry)
{
    std::optional<StudentProfile> existing = registry.getRootProfile();
    if (!existing)
        existing = registry.getProfile(QStringLiteral("root"));
    StudentProfile root;
    if (existing) {
        root = *existing;
    } else {
        const Preferences &prefs = Preferences::instance();
        root.name = prefs.getString(QStringLiteral("user_name")).trimmed();
        if (root.name.isNull())
            root.name = QStringLiteral("");
        if (prefs.contains(QStringLiteral("school_level")))
            root.schoolLevel = prefs.getString(QStringLiteral("school_level"));
        root.colorValue = StudentProfile::kDefaultColor;
    }
    root.id = QStringLiteral("root");
    root.isLegacyRoot = true;
    root.setupComplete = true;
    root.createdAt = 0;
    root.updatedAt = 0;
    root.deletedAt.reset();
    root.remoteId = QStringLiteral("root");
    return root;
}

// Removes a profile's database file with the journal files SQLite keeps beside it.
void deleteDatabaseFile(const QString &fileName)
{
    const std::optional<QString> path = Paths::childPath(Paths::databasesDir(), fileName);
    if (!path) {
        qCWarning(lcProfilesReset).noquote() << "File del profilo rifiutato: " + fileName.left(64);
        return;
    }
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        QFile file(*path + suffix);
        if (file.exists() && !file.remove())
            qCWarning(lcProfilesReset).noquote() << "File del profilo non eliminato: " + fileName + suffix;
    }
}

} // namespace

StudentProfile LocalProfilesReset::resetAll()
{
    ProfileRegistryService &registry = ProfileRegistryService::instance();
    LocalDatabaseService &store = LocalDatabaseService::instance();
    const QList<StudentProfile> profiles = registry.listProfiles();
    const StudentProfile root = resetRoot(registry);

    // The root's file becomes the active one first: the switch closes and removes the connection
    // of the profile that was active, so that its file can be deleted below.
    const QString previousFile = store.activeDbFileName();
    store.setActiveDbFile(root.dbFileName());
    try {
        LocalDatabaseReset::resetAll();
    } catch (...) {
        if (!previousFile.isEmpty())
            store.setActiveDbFile(previousFile);
        throw;
    }

    AttachmentStorageService &attachments = AttachmentStorageService::instance();
    for (const StudentProfile &profile : profiles) {
        const QString fileName = profile.dbFileName();
        if (fileName == root.dbFileName())
            continue;
        deleteDatabaseFile(fileName);
        attachments.deleteProfileDir(AttachmentStorageService::profileSegmentForDbFile(fileName));
    }
    registry.resetToRoot(root);
    Preferences::instance().setBool(ProfileSetupService::kProfilesInitializedKey, true);
    return root;
}
