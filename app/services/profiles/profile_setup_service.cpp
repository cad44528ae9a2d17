#include "services/profiles/profile_setup_service.h"

#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"
#include "services/database/local_database_service.h"
#include "services/auth/auth_service.h"
#include "services/database/sql.h"
#include "services/profiles/account_replacement.h"
#include "services/profiles/profile_registry_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfileSetup, "quillora.profiles.setup")

using quillora::platform::Clock;
using quillora::platform::Preferences;

namespace {

// True when the profile's database file opens; the database service is left on that file.
// *untold becomes true when it does not open for a reason no notice of the database service
// tells the student (a file of a newer version has a notice of its own).
bool opens(const StudentProfile &profile, bool *untold)
{
    if (!ProfileRegistryService::isValidProfileId(profile.id)) {
        *untold = true;
        return false;
    }
    try {
        LocalDatabaseService &database = LocalDatabaseService::instance();
        database.setActiveDbFile(profile.dbFileName());
        database.database();
        return true;
    } catch (const DatabaseTooNewError &) {
        return false;
    } catch (const DatabaseError &) {
        *untold = true;
        return false;
    }
}

} // namespace

ProfileSetupService &ProfileSetupService::instance()
{
    static ProfileSetupService service;
    return service;
}

StudentProfile ProfileSetupService::ensureRootProfile()
{
    // A sign-in with replacement that the end of the process interrupted is finished first.
    const std::optional<quillora::platform::CloudUser> user = AuthService::instance().currentUser();
    AccountReplacement::finishIfPending(user ? std::optional<QString>(user->uid) : std::nullopt);

    ProfileRegistryService &registry = ProfileRegistryService::instance();
    if (registry.countActiveProfiles() > 0) {
        m_refusedAtStart.reset();
        m_noneOpened = false;
        std::optional<StudentProfile> active = registry.getActiveProfile();
        if (!active)
            active = registry.getRootProfile();
        if (!active) {
            const QList<StudentProfile> all = registry.listProfiles();
            if (!all.isEmpty())
                active = all.first();
        }
        if (!active)
            throw DatabaseError("no active profile");
        // As a switch does: a profile whose file cannot be opened is not used. The start goes on
        // with the main profile, else the first other one that opens, and that one becomes the
        // registry's active profile again; the refused one is told to the student.
        bool untold = false;
        if (!opens(*active, &untold)) {
            QList<StudentProfile> candidates;
            if (const std::optional<StudentProfile> root = registry.getRootProfile())
                candidates.append(*root);
            candidates.append(registry.listProfiles());
            bool opened = false;
            for (const StudentProfile &candidate : std::as_const(candidates)) {
                if (candidate.id == active->id || !opens(candidate, &untold))
                    continue;
                qCWarning(lcProfileSetup).noquote() << QStringLiteral("Profilo attivo non apribile, avvio con un altro profilo");
                m_refusedAtStart = *active;
                active = candidate;
                opened = true;
                break;
            }
            // Nothing the student has can be shown: the start says so rather than showing an
            // empty diary as if it were theirs, unless the database service's own notices
            // already tell why (files of a newer version).
            if (!opened) {
                qCWarning(lcProfileSetup).noquote() << QStringLiteral("Nessun profilo apribile all'avvio");
                m_noneOpened = untold;
            }
        }
        LocalDatabaseService::instance().setActiveDbFile(active->dbFileName());
        registry.setActiveProfileId(active->id);
        return *active;
    }

    const Preferences &prefs = Preferences::instance();
    const qint64 now = Clock::instance().nowMs();
    StudentProfile root;
    root.id = QStringLiteral("root");
    root.name = prefs.getString(QStringLiteral("user_name")).trimmed();
    // No name saved (an installation from before the onboarding): an empty name, not a NULL the
    // registry's column refuses.
    if (root.name.isNull())
        root.name = QStringLiteral("");
    if (prefs.contains(QStringLiteral("school_level")))
        root.schoolLevel = prefs.getString(QStringLiteral("school_level"));
    root.colorValue = StudentProfile::kDefaultColor;
    root.isLegacyRoot = true;
    root.setupComplete = true;
    root.createdAt = now;
    root.updatedAt = now;
    root.remoteId = QStringLiteral("root");

    registry.upsertProfile(root);
    registry.setActiveProfileId(root.id);
    // An installation from before profiles keeps its data in the main profile's file; when that
    // file cannot be opened the start says so, as it does once the registry names the file.
    m_refusedAtStart.reset();
    bool untold = false;
    m_noneOpened = !opens(root, &untold) && untold;
    if (m_noneOpened)
        qCWarning(lcProfileSetup).noquote() << QStringLiteral("Nessun profilo apribile all'avvio");
    LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
    Preferences::instance().setBool(kProfilesInitializedKey, true);
    return root;
}
