#include "services/profiles/profile_switch_controller.h"

#include "redux/app_flags.h"
#include "redux/app_store.h"
#include "services/database/local_database_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/sync/sync_service.h"
#include "services/widgets/events_widget_sync_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfileSwitch, "quillora.profiles.switch")

ProfileSwitchController &ProfileSwitchController::instance()
{
    static ProfileSwitchController controller;
    return controller;
}

QCoro::Task<void> ProfileSwitchController::switchTo(StudentProfile target, AppStore &store)
{
    const std::optional<StudentProfile> current = store.state().activeProfile;
    if (current && current->id == target.id)
        co_return;

    // The target's file opens before anything moves, so a profile whose file cannot be opened
    // leaves the previous one active and shown (the screens never read from a file that is not
    // there, nor save into one).
    LocalDatabaseService &database = LocalDatabaseService::instance();
    const QString previousFile = database.activeDbFileName();
    const QString targetFile = target.dbFileName();
    try {
        if (!ProfileRegistryService::isValidProfileId(target.id))
            throw DatabaseError("not a profile id");
        database.setActiveDbFile(targetFile);
        database.database();
    } catch (const DatabaseError &e) {
        // The previous file becomes the active one again; it reopens on its next use.
        database.setActiveDbFile(previousFile);
        qCWarning(lcProfileSwitch).noquote() << QStringLiteral("Cambio profilo rifiutato: ") + targetFile.left(64)
                + QStringLiteral(" non apribile");
        throw ProfileOpenError(e.what());
    }

    // The engine's run keeps its own handle on the old profile's file and cloud scope; stopping
    // it ends that run, so work still under way stops at its next step without writing into
    // either profile.
    SyncService::instance().stop();
    ProfileRegistryService::instance().setActiveProfileId(target.id);
    store.dispatch(SetActiveProfile(target));
    reloadVisiblePages();
    if (!AppFlags::restrictedMode)
        co_await SyncService::instance().start();

    try {
        EventsWidgetSyncService::instance().sync();
    } catch (const std::exception &e) {
        qCWarning(lcProfileSwitch).noquote() << QStringLiteral("Errore aggiornamento widget: ") + QString::fromUtf8(e.what());
    }
}

namespace {
std::function<void()> &reloadSlot()
{
    static std::function<void()> reload;
    return reload;
}
} // namespace

void ProfileSwitchController::setVisiblePagesReload(std::function<void()> reload)
{
    reloadSlot() = std::move(reload);
}

void ProfileSwitchController::reloadVisiblePages()
{
    if (reloadSlot())
        reloadSlot()();
}
