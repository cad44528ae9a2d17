#include "services/profiles/local_profiles_reset.h"

#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/database/database_files.h"
#include "services/database/database_notices.h"
#include "services/database/local_database_reset.h"
#include "services/database/local_database_service.h"
#include "services/profiles/profile_files.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_setup_service.h"

#include <QDir>
#include <QFileInfo>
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

// Runs a step of the replacement; a file of a newer version that the step cannot open is kept
// aside for that version (the replacement never writes it) and the step runs again on a new file.
template<typename Step, typename Close>
auto setAsideIfNewer(const QString &path, Close close, Step step)
{
    try {
        return step();
    } catch (const DatabaseTooNewError &) {
        close();
        if (!database_files::moveAside(path, QStringLiteral("newer")))
            throw;
        DatabaseNotices::instance().dismiss(path);
        qCWarning(lcProfilesReset).noquote() << "File di una versione più recente messo da parte: " + QFileInfo(path).fileName();
        return step();
    }
}

} // namespace

StudentProfile LocalProfilesReset::resetAll()
{
    ProfileRegistryService &registry = ProfileRegistryService::instance();
    LocalDatabaseService &store = LocalDatabaseService::instance();
    const QList<StudentProfile> profiles = setAsideIfNewer(
        QDir(Paths::databasesDir()).filePath(ProfileRegistryService::kFileName), [&registry] { registry.close(); },
        [&registry] { return registry.listProfiles(); });
    const StudentProfile root = resetRoot(registry);

    // The root's file becomes the active one first: the switch closes and removes the connection
    // of the profile that was active, so that its file can be deleted below.
    const QString previousFile = store.activeDbFileName();
    store.setActiveDbFile(root.dbFileName());
    try {
        setAsideIfNewer(store.activeDbPath(), [&store] { store.close(); }, [] { LocalDatabaseReset::resetAll(); });
    } catch (...) {
        if (!previousFile.isEmpty())
            store.setActiveDbFile(previousFile);
        throw;
    }

    for (const StudentProfile &profile : profiles) {
        if (profile.dbFileName() != root.dbFileName())
            ProfileFiles::remove(profile);
    }
    registry.resetToRoot(root);
    Preferences::instance().setBool(ProfileSetupService::kProfilesInitializedKey, true);
    return root;
}
