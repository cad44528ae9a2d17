#include "pages/profile/profile_setup_gate.h"

#include "classes/subject.h"
#include "pages/profile/profile_switcher.h"
#include "platform/clock/clock.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_switch_controller.h"
#include "utils/ui/ui_texts.h"

#include <QLoggingCategory>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcSetupGate, "quillora.profiles.setup")

using quillora::platform::Clock;

namespace {

// A count over one table, or -1 when it cannot be read.
qint64 gateCount(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

QCoro::Task<void> markConfigured(QPointer<QObject> context, StudentProfile active, bool reloadPages)
{
    const StudentProfile edited = active.copyWith({.setupComplete = true, .updatedAt = Clock::instance().nowMs()});
    const StudentProfile copy = co_await profile_flows::storeProfileChanges(active, edited);
    if (context)
        profile_flows::publishProfiles(copy);
    if (reloadPages)
        ProfileSwitchController::reloadVisiblePages();
}

} // namespace

QCoro::Task<bool> ProfileSetupGate::setUpInTheAccount(StudentProfile profile)
{
    const std::optional<quillora::platform::CloudUser> user = AuthService::instance().currentUser();
    if (!user || profile.isLegacyRoot)
        co_return false;
    try {
        const QString uid = user->uid;
        const QString id = profile.remoteId.value_or(profile.id);
        co_return co_await FirestoreService::instance().profileSetupComplete(uid, id);
    } catch (const std::exception &e) {
        // Not reachable: the set-up runs, and its choice only adds to what the account holds.
        qCInfo(lcSetupGate).noquote() << QStringLiteral("Stato del profilo nel cloud non letto: ") + QString::fromUtf8(e.what());
        co_return false;
    }
}

bool ProfileSetupGate::alreadyConfigured(const QSqlDatabase &db)
{
    try {
        // What a student entered counts, not what the app makes by itself: the timetable tab
        // creates an empty default timetable when it loads, so lessons count, not timetables.
        for (const char *table : {"scholastic_periods", "diary", "votes", "timetable_hours"}) {
            const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE deletedAt IS NULL").arg(QLatin1String(table));
            if (gateCount(db, sql) > 0)
                return true;
        }
        const qint64 subjects = gateCount(db, QStringLiteral("SELECT COUNT(*) FROM subjects WHERE deletedAt IS NULL"));
        return subjects > 0 && subjects != Subject::getAllSubjectsForOnboarding(ui_texts::texts()).size();
    } catch (const std::exception &) {
        return false;
    }
}

QCoro::Task<bool> ProfileSetupGate::ensure(QPointer<QObject> context)
{
    std::optional<StudentProfile> active;
    bool configured = false;
    try {
        active = ProfileRegistryService::instance().getActiveProfile();
        if (!active || active->setupComplete)
            co_return true;
        configured = alreadyConfigured(LocalDatabaseService::instance().database());
    } catch (const std::exception &e) {
        qCWarning(lcSetupGate).noquote() << QStringLiteral("Errore controllo profilo: ") + QString::fromUtf8(e.what());
        if (!active)
            co_return true;
    }
    try {
        if (configured) {
            co_await markConfigured(context, *active, false);
            co_return true;
        }
        // A profile that another device has set up (this device's copy of the flag not updated
        // yet) is not set up again: its records come down with the sync.
        const StudentProfile profile = *active;
        if (co_await setUpInTheAccount(profile)) {
            co_await markConfigured(context, profile, true);
            co_return true;
        }
        const QString stored = active->schoolLevel.value_or(QString()).trimmed();
        // A named local: GCC 12 destroys a temporary passed to a coroutine twice.
        const QString level = stored.isEmpty() ? QStringLiteral("high_school") : stored;
        co_await runProfileConfigWizard(context, level);
        co_await markConfigured(context, *active, true);
    } catch (const std::exception &e) {
        qCWarning(lcSetupGate).noquote() << QStringLiteral("Errore configurazione profilo: ") + QString::fromUtf8(e.what());
    }
    co_return true;
}
