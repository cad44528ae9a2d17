/*
 * Runs the flows that list, add, switch, edit and delete student profiles, and the pages that
 * choose a new profile's subjects. The state objects keep copies of the registry's rows, refill
 * them in load() and start coroutines that wait on sheets and dialogs. A change is written to the
 * registry first and then dispatched to the app store from a fresh reading of the registry. Set-up
 * works on whichever profile database is open, so a flow must switch to a profile before it runs
 * the wizard. Since a sheet can close during any wait, the coroutines hold guarded pointers and
 * test them after resuming.
 */
#include "pages/profile/profile_switcher.h"

#include "classes/subject.h"
#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/sheet_host.h"
#include "pages/grades/scholastic_config_gate_page.h"
#include "pages/home_page/home_page_state.h"
#include "pages/profile/profile_page.h"
#include "pages/profile/profile_setup_gate.h"
#include "platform/clock/clock.h"
#include "redux/app_store.h"
#include "services/database/local_database_service.h"
#include "services/profiles/profile_files.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_switch_controller.h"
#include "utils/ui/ui_texts.h"
#include "utils/qml_values.h"
#include "utils/row_merge.h"
#include "utils/value_readers.h"

#include <QJSValue>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfileScreens, "quillora.profiles.screens")

using quillora::platform::Clock;
using ui_texts::texts;

namespace {

QString profilesErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The toast of a failed switch: a profile that cannot be opened says so in the student's words
// (the previous profile is still the active one); any other failure shows its error.
QString switchErrorText(const std::exception &e)
{
    // The pointer form of the cast gives null for other exception types instead of throwing. It
    // works because the handlers catch by reference, which keeps the exception's real type.
    if (dynamic_cast<const ProfileOpenError *>(&e))
        return texts().profileOpenError();
    return texts().managePeriodsGenericError(profilesErrorText(e));
}


} // namespace

// ---------------------------------------------------------------------------------------------

namespace profile_flows {

// The order matters: the first colour is what a new profile's form opens with, and also what
// fromAnswer falls back to. The list is built on the first call and lives until the program ends,
// so the returned reference stays valid.
const QList<qint64> &colors()
{
    static const QList<qint64> list = {0xFF7E8B9A, 0xFFE57373, 0xFF64B5F6, 0xFF81C784, 0xFFFFB74D, 0xFFBA68C8, 0xFF4DB6AC, 0xFFF06292};
    return list;
}

QVariantList colorValues()
{
    QVariantList list;
    // These values do not fit a signed 32-bit int: 0xFF7E8B9A is 4286483354, above 2147483647. A
    // double holds them exactly and is the number type QML's JavaScript uses.
    for (qint64 color : colors())
        list << double(color);
    return list;
}

QString displayName(const StudentProfile &profile)
{
    const QString name = profile.name.trimmed();
    return name.isEmpty() ? texts().profileDefaultName() : name;
}

// With the default empty activeId, no profile that has an id is marked active.
QVariantList rows(const QList<StudentProfile> &profiles, const QString &activeId)
{
    QVariantList list;
    for (const StudentProfile &profile : profiles) {
        // The initial is taken from the shown name, not the stored one: " anna " gives the name
        // "anna" and the initial "A", and a blank name takes its initial from the default name.
        const QString name = displayName(profile);
        list << QVariantMap{
            {QStringLiteral("id"), profile.id},
            {QStringLiteral("name"), name},
            {QStringLiteral("initial"), name.left(1).toUpper()},
            {QStringLiteral("color"), double(profile.colorValue & 0xFFFFFFFFLL)},
            {QStringLiteral("root"), profile.isLegacyRoot},
            {QStringLiteral("active"), profile.id == activeId},
        };
    }
    return list;
}

// An empty id matches nothing, not even a profile whose own id is empty. The result is a copy, so
// a coroutine can keep it while the list it came from is reloaded.
std::optional<StudentProfile> listed(const QList<StudentProfile> &profiles, const QString &id)
{
    for (const StudentProfile &profile : profiles)
        if (!id.isEmpty() && profile.id == id)
            return profile;
    return std::nullopt;
}

QCoro::Task<void> storeProfile(StudentProfile profile)
{
    // A blank name is kept as an empty text (the registry's name column takes no null).
    if (profile.name.isNull())
        profile.name = QString::fromLatin1("");
    // The registry keeps the change in its outbox until the sync engine has sent it to the cloud.
    ProfileRegistryService::instance().upsertProfile(profile);
    co_return;
}

// Three versions meet here: the profile as the form opened it, as the form left it, and as the
// registry holds it now. If the form changed only the colour while another device changed the name
// from "Anna" to "Anna B", the stored row gets the new colour and keeps "Anna B". When the
// registry has no such row, the edited profile is stored whole.
QCoro::Task<StudentProfile> storeProfileChanges(StudentProfile opened, StudentProfile edited)
{
    StudentProfile profile = edited;
    if (const std::optional<StudentProfile> stored = ProfileRegistryService::instance().getProfile(opened.id))
        profile = StudentProfile::fromMap(row_merge::editedOnto(opened.toMap(), edited.toMap(), stored->toMap()));
    co_await storeProfile(profile);
    co_return profile;
}

// The list is read from the registry at this moment, so call this after the registry write; called
// earlier, it would announce the old rows. The list is dispatched before the active profile.
// Without an argument, this function leaves the store's active profile alone.
void publishProfiles(const std::optional<StudentProfile> &active)
{
    AppStore &store = AppStore::instance();
    store.dispatch(SetProfiles(ProfileRegistryService::instance().listProfiles()));
    if (active)
        store.dispatch(SetActiveProfile(*active));
}

} // namespace profile_flows

// ---------------------------------------------------------------------------------------------

QCoro::Task<std::optional<ProfileForm>> ProfileForm::ask(QString title, QString name, qint64 color, bool withLevel)
{
    // The level is preset to "high_school" whichever profile is being edited. That does no harm to
    // an edit, because editProfile takes only the name and the colour from the answer.
    QVariantMap properties{
        {QStringLiteral("title"), title},
        {QStringLiteral("name"), name},
        {QStringLiteral("color"), double(color & 0xFFFFFFFFLL)},
        {QStringLiteral("colors"), profile_flows::colorValues()},
        {QStringLiteral("withLevel"), withLevel},
        {QStringLiteral("levels"), school_levels::rows()},
        {QStringLiteral("level"), QStringLiteral("high_school")},
    };
    // A small form: a card as high as its content, 12 from the window's sides and bottom.
    const SheetOptions options = SheetOptions::fitted(12);
    const QVariant answer = co_await SheetHost::instance()->open(QUrl(kUrl), properties, options);
    co_return fromAnswer(answer);
}

std::optional<ProfileForm> ProfileForm::fromAnswer(const QVariant &raw)
{
    // The answer comes through QML: its numbers (the colour) as doubles.
    const QVariant answer = qml_values::plain(raw);
    // A sheet closed without saving gives no map, and an empty map is treated the same way below;
    // callers see both as a cancel.
    if (answer.metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    const QVariantMap map = answer.toMap();
    if (map.isEmpty())
        return std::nullopt;
    ProfileForm form;
    form.name = map.value(QStringLiteral("name")).toString();
    const std::optional<qint64> color = record_values::wholeNumber(map.value(QStringLiteral("color")));
    // A missing or unreadable colour does not reject the form: the first palette colour is used,
    // and the name and level are still taken.
    form.color = color ? (*color & 0xFFFFFFFFLL) : profile_flows::colors().first();
    form.schoolLevel = school_levels::normalized(map.value(QStringLiteral("level")).toString());
    return form;
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<bool> ProfileSwitcherSheet::show(QPointer<QObject>)
{
    const QVariant answer = co_await SheetHost::instance()->open(QUrl(kUrl));
    // The type is tested before the value because QVariant converts freely: the text "true" would
    // also read as true. A sheet dismissed without an answer counts as no change.
    co_return answer.metaType() == QMetaType::fromType<bool>() && answer.toBool();
}

// Cancelling the form returns before anything is stored. After that the order is fixed: the row is
// registered, its database is opened, the wizard fills that database, and only then is the profile
// marked as set up. Errors are not caught here but reach the caller, and addNewProfile turns them
// into a toast.
QCoro::Task<bool> showAddProfileFlow(QPointer<QObject> context)
{
    const std::optional<ProfileForm> form = co_await ProfileForm::ask(texts().profileAddTitle(), QString(),
        profile_flows::colors().first(), true);
    if (!form)
        co_return false;
    const qint64 now = Clock::instance().nowMs();
    StudentProfile profile;
    profile.id = QStringLiteral("p_") + QString::number(now);
    profile.name = form->name.trimmed();
    profile.colorValue = form->color;
    profile.schoolLevel = form->schoolLevel;
    profile.isLegacyRoot = false;
    // Stored as false until the wizard has finished. If the app stops in between, the row still
    // says that set-up is due, and selectProfile sends such a profile through ProfileSetupGate
    // when it is chosen again.
    profile.setupComplete = false;
    profile.createdAt = now;
    profile.updatedAt = now;
    // The cloud id equals the local one. ProfileSetupGate asks the account under remoteId and
    // falls back to id only when there is none.
    profile.remoteId = profile.id;
    co_await profile_flows::storeProfile(profile);
    // The new profile's empty database file is created on first use.
    co_await ProfileSwitchController::instance().switchTo(profile, AppStore::instance());
    co_await runProfileConfigWizard(context, form->schoolLevel);
    const StudentProfile ready = profile.copyWith({.setupComplete = true, .updatedAt = Clock::instance().nowMs()});
    co_await profile_flows::storeProfile(ready);
    profile_flows::publishProfiles(ready);
    // The switch opened the database while it was still empty and the wizard filled it afterwards,
    // so pages that loaded in between have to read it again.
    ProfileSwitchController::reloadVisiblePages();
    HomePage::goToTab(0);
    co_return true;
}

// Writes into the database that is open when it runs, so the intended profile must already be
// active. The context is tested again before the second page because it may have been destroyed
// while the first was open. With a null context from the start, both pages are skipped and only
// the default periods are ensured.
QCoro::Task<void> runProfileConfigWizard(QPointer<QObject> context, QString schoolLevel)
{
    LocalDatabaseService &db = LocalDatabaseService::instance();
    if (context) {
        const auto chosen = co_await SelectSubjectsPageState::show(context);
        if (chosen) {
            try {
                // Reached only with at least one subject, since show answers none for an empty
                // choice; leaving the page therefore keeps the subjects the database already has.
                // A failed save is logged and the wizard goes on to the periods.
                db.overrideSubjects(*chosen);
            } catch (const std::exception &e) {
                qCWarning(lcProfileScreens).noquote() << QStringLiteral("Errore salvataggio materie: ") + profilesErrorText(e);
            }
        }
    }
    if (context) {
        const bool configured = co_await ScholasticConfigGatePage::show(context, schoolLevel);
        if (configured)
            co_return;
    }
    // Closed (or the screen went): the profile gets the default periods in any case.
    db.initializeDefaultScholasticPeriodsIfNeeded();
}

// ---------------------------------------------------------------------------------------------

ProfileSwitcherSheetState::ProfileSwitcherSheetState(QObject *parent)
    : QObject(parent)
{
    // Profiles added, renamed or deleted here or on another device show at once.
    ProfileRegistryService::followProfiles(this, [this] { load(); });
}

QVariantList ProfileSwitcherSheetState::profiles() const
{
    return profile_flows::rows(m_profiles, m_activeId);
}

// Runs on request and whenever the registry reports a change. When reading the list fails, the
// previous rows stay on screen, and loading still ends so that the sheet does not wait for ever.
void ProfileSwitcherSheetState::load()
{
    try {
        ProfileRegistryService &registry = ProfileRegistryService::instance();
        m_profiles = registry.listProfiles();
        const auto active = registry.getActiveProfile();
        // With no active profile the id is empty, so no listed profile with an id is marked active
        // and selectProfile treats any of them as a real switch.
        m_activeId = active ? active->id : QString();
    } catch (const std::exception &e) {
        qCWarning(lcProfileScreens).noquote() << QStringLiteral("Errore caricamento profili: ") + profilesErrorText(e);
    }
    m_loading = false;
    // Each profile keeps its row, so a finger on one keeps its tap while the list reloads.
    m_profileModel.setRows(profiles());
    emit changed();
}

// The task object is dropped on purpose: a QCoro task starts when it is called and goes on without
// its handle, so the tap returns at the first wait.
void ProfileSwitcherSheetState::select(const QString &id)
{
    if (const std::optional<StudentProfile> profile = profile_flows::listed(m_profiles, id))
        auto selecting = selectProfile(*profile);
}

QCoro::Task<void> ProfileSwitcherSheetState::selectProfile(StudentProfile profile)
{
    // The coroutine can outlive the sheet. Once it has waited, members may be used only after this
    // pointer has been tested.
    QPointer<ProfileSwitcherSheetState> self(this);
    if (m_switching || profile.id == m_activeId) {
        // Choosing the profile that is already active closes the sheet without a switch. The
        // answer is then m_changed, which tells whether the management page changed something
        // earlier.
        emit finished(m_changed);
        co_return;
    }
    // Only a failed switch clears this flag. Until the sheet closes it keeps addProfile and manage
    // from starting another flow on top of this one.
    m_switching = true;
    emit changed();
    try {
        co_await ProfileSwitchController::instance().switchTo(profile, AppStore::instance());
    } catch (const std::exception &e) {
        // The switch did not happen: say so and let the student choose again.
        qCWarning(lcProfileScreens).noquote() << QStringLiteral("Errore cambio profilo: ") + profilesErrorText(e);
        if (!self)
            co_return;
        AppToast::error(this, switchErrorText(e));
        // Cleared before load(), whose changed signal then lets QML read the flag as false
        // together with the fresh rows.
        m_switching = false;
        load();
        co_return;
    }
    // The flag comes from the copy in the list and may be out of date; ensure reads the active
    // profile from the registry again and returns at once if it is set up. If the sheet has gone,
    // the context is null and a wizard run falls back to the default periods without showing
    // pages.
    if (!profile.setupComplete)
        co_await ProfileSetupGate::ensure(self.data());
    // Done even when the sheet has gone, since it uses no member and the rest of the app still
    // needs the new list.
    profile_flows::publishProfiles();
    if (self)
        emit finished(true);
}

void ProfileSwitcherSheetState::addProfile()
{
    if (!m_switching)
        auto adding = addNewProfile();
}

// A cancelled form and a failure both leave created false, so the sheet stays open; only a
// finished profile closes it with the answer true.
QCoro::Task<void> ProfileSwitcherSheetState::addNewProfile()
{
    QPointer<ProfileSwitcherSheetState> self(this);
    bool created = false;
    try {
        created = co_await showAddProfileFlow(self.data());
    } catch (const std::exception &e) {
        qCWarning(lcProfileScreens).noquote() << QStringLiteral("Errore creazione profilo: ") + profilesErrorText(e);
        if (self)
            AppToast::error(self, switchErrorText(e));
    }
    if (self && created)
        emit finished(true);
}

void ProfileSwitcherSheetState::manage()
{
    if (!m_switching)
        auto opening = openManagement();
}

QCoro::Task<void> ProfileSwitcherSheetState::openManagement()
{
    QPointer<ProfileSwitcherSheetState> self(this);
    const bool changedThere = co_await ManageProfilesPageState::show(this);
    if (!self || !changedThere)
        co_return;
    // Remembered for later: if the student then closes the sheet by choosing the active profile,
    // it still answers that something changed.
    m_changed = true;
    load();
}

// ---------------------------------------------------------------------------------------------

ManageProfilesPageState::ManageProfilesPageState(QObject *parent)
    : QObject(parent)
{
    // Profiles added, renamed or deleted here or on another device show at once.
    ProfileRegistryService::followProfiles(this, [this] { load(); });
}

QCoro::Task<bool> ManageProfilesPageState::show(QPointer<QObject>)
{
    const QVariant answer = co_await SheetHost::instance()->open(QUrl(kUrl), QVariantMap(), SheetOptions::fullScreenPage());
    co_return answer.metaType() == QMetaType::fromType<bool>() && answer.toBool();
}

QVariantList ManageProfilesPageState::profiles() const
{
    return profile_flows::rows(m_profiles);
}

void ManageProfilesPageState::load()
{
    try {
        m_profiles = ProfileRegistryService::instance().listProfiles();
    } catch (const std::exception &e) {
        qCWarning(lcProfileScreens).noquote() << QStringLiteral("Errore caricamento profili: ") + profilesErrorText(e);
    }
    m_loading = false;
    m_profileModel.setRows(profiles());
    emit changed();
}

void ManageProfilesPageState::edit(const QString &id)
{
    if (const std::optional<StudentProfile> profile = profile_flows::listed(m_profiles, id))
        auto editing = editProfile(*profile);
}

void ManageProfilesPageState::remove(const QString &id)
{
    if (const std::optional<StudentProfile> profile = profile_flows::listed(m_profiles, id))
        auto deleting = deleteProfile(*profile);
}

// The profile passed in is the copy from the moment of the tap. It fills the form and later serves
// as the base of the merge, so it must not be refreshed in between; otherwise a change from
// another device would look like the student's own.
QCoro::Task<void> ManageProfilesPageState::editProfile(StudentProfile profile)
{
    QPointer<ManageProfilesPageState> self(this);
    const auto form = co_await ProfileForm::ask(texts().profileEditTitle(), profile.name, profile.colorValue);
    if (!self || !form)
        co_return;
    const StudentProfile edited = profile.copyWith({
        .colorValue = form->color,
        .name = form->name.trimmed(),
        .updatedAt = Clock::instance().nowMs(),
    });
    // Declared outside the try block because the stored result, not the edited copy, decides below
    // what the store is told.
    StudentProfile copy;
    try {
        copy = co_await profile_flows::storeProfileChanges(profile, edited);
    } catch (const std::exception &e) {
        qCWarning(lcProfileScreens).noquote() << QStringLiteral("Errore modifica profilo: ") + profilesErrorText(e);
        co_return;
    }
    if (!self)
        co_return;
    m_changed = true;
    // The store follows when the edited profile is the active one.
    const auto active = AppStore::instance().state().activeProfile;
    profile_flows::publishProfiles(active && active->id == copy.id ? std::optional<StudentProfile>(copy) : std::nullopt);
    load();
}

// The steps go from harmless to final: refuse the root profile, ask, leave the profile if it is
// active, mark its row deleted, and last remove its file. An error in the switch or in the marking
// ends the flow before the file is touched.
QCoro::Task<void> ManageProfilesPageState::deleteProfile(StudentProfile profile)
{
    QPointer<ManageProfilesPageState> self(this);
    if (profile.isLegacyRoot) {
        AppToast::warning(this, texts().profileCannotDeleteRoot());
        co_return;
    }
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(texts().profileDeleteTitle(),
        texts().profileDeleteMessage(), texts().delete_(), texts().cancel());
    // A dialog closed without an answer gives an empty optional, which also differs from true, so
    // only an explicit yes goes on.
    if (!self || confirmed != true)
        co_return;
    ProfileRegistryService &registry = ProfileRegistryService::instance();
    try {
        const auto active = registry.getActiveProfile();
        if (active && active->id == profile.id) {
            const auto root = registry.getRootProfile();
            // Without a root profile there is nothing to switch to. The throw lands in the handler
            // below, so the active profile is neither marked deleted nor loses its file.
            if (!root)
                throw std::runtime_error("no root profile");
            co_await ProfileSwitchController::instance().switchTo(*root, AppStore::instance());
        }
        registry.softDeleteProfile(profile.id, Clock::instance().nowMs());
    } catch (const std::exception &e) {
        // The profile stays as it was: its file is never removed while it may still be in use.
        qCWarning(lcProfileScreens).noquote() << QStringLiteral("Errore eliminazione profilo: ") + profilesErrorText(e);
        if (self)
            AppToast::error(self, switchErrorText(e));
        co_return;
    }
    // The database service has moved to the root profile's file, so the deleted profile's
    // connection is closed before its file goes.
    // The deletion reaches the cloud, and the other devices, through the registry's outbox.
    ProfileFiles::remove(profile);
    m_changed = true;
    profile_flows::publishProfiles();
    if (self)
        load();
}

// ---------------------------------------------------------------------------------------------

SelectSubjectsPageState::SelectSubjectsPageState(QObject *parent)
    : QObject(parent)
{
    // The page opens with the usual subjects already chosen, so confirming at once gives a usable
    // list.
    setSelectedIds(preselectedIds());
}

const QStringList &SelectSubjectsPageState::preselectedIds()
{
    static const QStringList ids = {QStringLiteral("science"), QStringLiteral("chemistry"), QStringLiteral("philosophy"),
        QStringLiteral("physics"), QStringLiteral("english"), QStringLiteral("latin"), QStringLiteral("math"),
        QStringLiteral("history")};
    return ids;
}

// Tells a choice from a page that was left: no list and an empty list both answer none, so a
// caller that gets rows has at least one.
QCoro::Task<std::optional<QList<QVariantMap>>> SelectSubjectsPageState::show(QPointer<QObject>)
{
    const QVariant raw = co_await SheetHost::instance()->open(QUrl(kUrl), QVariantMap(), SheetOptions::fullScreenPage());
    // The subject rows come through QML: their numbers (colour, weight) as doubles.
    const QVariant answer = qml_values::plain(raw);
    if (answer.metaType() != QMetaType::fromType<QVariantList>())
        co_return std::nullopt;
    QList<QVariantMap> rows;
    for (const QVariant &row : answer.toList())
        rows << row.toMap();
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows;
}

QVariantList SelectSubjectsPageState::catalogue() const
{
    QVariantList list;
    for (const Subject &subject : Subject::getAllSubjectsForOnboarding(texts()))
        list << subject.toJson();
    return list;
}

void SelectSubjectsPageState::setSelectedSubjects(const QVariantList &subjects)
{
    // The selection comes from the subject selector through QML.
    m_selected = qml_values::plain(subjects).toList();
    emit changed();
}

// Goes through the catalogue rather than the ids, so an id the catalogue lacks is ignored and a
// repeated id selects its subject once.
void SelectSubjectsPageState::setSelectedIds(const QStringList &ids)
{
    QVariantList selected;
    for (const Subject &subject : Subject::getAllSubjectsForOnboarding(texts())) {
        if (ids.contains(subject.id))
            selected << subject.toJson();
    }
    setSelectedSubjects(selected);
}

// Turns the picker's JSON form into database rows. With "math" from the catalogue and two custom
// subjects chosen, the first row keeps "math" and the other two both carry "temp", so ids in the
// result are not unique.
QVariantList SelectSubjectsPageState::selectedRows() const
{
    QStringList catalogueIds;
    for (const Subject &subject : Subject::getAllSubjectsForOnboarding(texts()))
        catalogueIds << subject.id;
    QVariantList rows;
    for (const QVariant &json : m_selected) {
        Subject subject = Subject::fromJson(json.toMap());
        // A subject made on the spot is a new row of the profile.
        if (!catalogueIds.contains(subject.id))
            subject.id = QStringLiteral("temp");
        rows << subject.toMap();
    }
    return rows;
}
