/*
 * Joins three sources into what the profile tab shows: the registry's active profile, the device's
 * preferences and the cloud user record. refresh() runs loadProfile() and then loadStats(), and
 * runs again when the registry reports a change. A child profile is edited through ProfileForm;
 * the root one through the sheet, whose saveProfile() writes the preferences that
 * editRootProfile() then reads back into the profile. Coroutines that use their object after a
 * wait first check a QPointer to it, because the page or sheet may be gone by then.
 */
#include "pages/profile/profile_page.h"

#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/sheet_host.h"
#include "redux/app_flags.h"
#include "pages/profile/profile_switcher.h"
#include "pages/settings/settings_page.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "services/firestore/firestore_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/review/app_review_service.h"
#include "services/sync/sync_service.h"
#include "utils/ui/ui_texts.h"

#include <QColor>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfilePage, "quillora.profile")

using quillora::platform::Clock;
using quillora::platform::Preferences;
using ui_texts::texts;

namespace {

// A QPointer turns null by itself when the page is destroyed, so current() can't return a dangling
// page.
QPointer<ProfilePageState> &currentProfilePageSlot()
{
    static QPointer<ProfilePageState> page;
    return page;
}

// Empty until setAccountSyncPage() has been called, so showSyncDialog() tests it before calling.
HomePageState::PageOpener &profileAccountPageSlot()
{
    static HomePageState::PageOpener opener;
    return opener;
}

QString profileErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

namespace school_levels {

const QStringList &ids()
{
    static const QStringList list = {QStringLiteral("elementary"), QStringLiteral("middle"), QStringLiteral("high_school"),
        QStringLiteral("technical"), QStringLiteral("university"), QStringLiteral("other")};
    return list;
}

QString label(const QString &id)
{
    const AppLocalizations &t = texts();
    if (id == QLatin1String("elementary")) return t.schoolLevelElementary();
    if (id == QLatin1String("middle")) return t.schoolLevelMiddle();
    if (id == QLatin1String("technical")) return t.schoolLevelTechnical();
    if (id == QLatin1String("university")) return t.schoolLevelUniversity();
    if (id == QLatin1String("other")) return t.schoolLevelOther();
    // "high_school" has no test of its own above; it lands here together with empty and unknown
    // ids.
    return t.schoolLevelHighSchool();
}

QString normalized(const QString &id)
{
    // The match is exact apart from outer spaces: " middle " gives "middle", while "Middle" and an
    // empty id give "high_school".
    const QString trimmed = id.trimmed();
    return ids().contains(trimmed) ? trimmed : QStringLiteral("high_school");
}

QVariantList rows()
{
    QVariantList list;
    for (const QString &id : ids())
        list << QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("label"), label(id)}};
    return list;
}

} // namespace school_levels

ProfilePageState::ProfilePageState(QObject *parent)
    : QObject(parent)
{
    // The page created last takes the slot, even while an earlier one still exists.
    currentProfilePageSlot() = this;
    // The profile's name and colour, and the month's homework counts, follow the store.
    ProfileRegistryService::followProfiles(this, [this] { refresh(); });
    StoreChanges::followActive(this, {"diary"}, [this] { loadStats(); });
}

ProfilePageState::~ProfilePageState()
{
    // A newer page may have taken the slot already; clearing it without this test would make
    // current() forget that page.
    if (currentProfilePageSlot() == this)
        currentProfilePageSlot() = nullptr;
}

ProfilePageState *ProfilePageState::current()
{
    return currentProfilePageSlot();
}

void ProfilePageState::setAccountSyncPage(HomePageState::PageOpener opener)
{
    profileAccountPageSlot() = std::move(opener);
}

bool ProfilePageState::isRootActive() const
{
    return m_active && m_active->isLegacyRoot;
}

QString ProfilePageState::displayName() const
{
    const QString profileName = m_active ? m_active->name.trimmed() : QString();
    if (!profileName.isEmpty())
        return profileName;
    const QString userName = m_userName.trimmed();
    return userName.isEmpty() ? texts().defaultStudentName() : userName;
}

QString ProfilePageState::initial() const
{
    return displayName().left(1).toUpper();
}

QColor ProfilePageState::avatarColor() const
{
    // The mask keeps the low 32 bits, read as alpha, red, green and blue: 0xFF6B5BCC is opaque
    // with red 0x6B, green 0x5B and blue 0xCC.
    return m_active ? QColor::fromRgba(QRgb(m_active->colorValue & 0xFFFFFFFFLL)) : QColor::fromRgba(0xFF6B5BCC);
}

QString ProfilePageState::levelLine() const
{
    // The first level that isn't empty wins: the profile's own, then the cloud's, then the
    // device's. The last two were already trimmed by loadProfile(). If all are empty, label()
    // still answers with the high school text.
    QString level = m_active ? m_active->schoolLevel.value_or(QString()).trimmed() : QString();
    if (level.isEmpty())
        level = m_cloudLevel;
    if (level.isEmpty())
        level = m_prefsLevel;
    QString line = school_levels::label(level);
    const QString schoolClass = m_schoolClass.trimmed();
    // The class comes from one preference key and not from the profile record, so it is left out
    // while a child profile is active.
    if ((!m_active || isRootActive()) && !schoolClass.isEmpty())
        line += QStringLiteral("  ·  ") + schoolClass;
    return line;
}

void ProfilePageState::start()
{
    refresh();
    AnalyticsService::instance().logEvent(QStringLiteral("profile_viewed"), {{QStringLiteral("screen_name"), QStringLiteral("profile")}});
}

void ProfilePageState::refresh()
{
    QPointer<ProfilePageState> self(this);
    // The page is passed as a parameter because a coroutine keeps its parameters in its own frame.
    // A capture would live in the lambda object, which is destroyed at the end of this statement,
    // while the coroutine may still be waiting.
    auto loading = [](QPointer<ProfilePageState> page) -> QCoro::Task<void> {
        co_await page->loadProfile();
        if (page)
            page->loadStats();
    }(self);
}

void ProfilePageState::showProfile(const StudentProfile &profile)
{
    m_active = profile;
    emit profileChanged();
}

QCoro::Task<void> ProfilePageState::loadProfile()
{
    QPointer<ProfilePageState> self(this);
    // Each call takes a new number, and a call that finds another number after its wait gives up.
    // With two quick refreshes numbered 1 and 2, the first resumes, sees 2 and leaves without
    // publishing, so a slow old answer can't replace a newer one.
    const int serial = ++m_profileSerial;
    try {
        // Shown before the cloud request, so the page has the local name and colour while the
        // answer is on its way.
        if (const auto active = ProfileRegistryService::instance().getActiveProfile())
            showProfile(*active);
    } catch (const std::exception &e) {
        qCWarning(lcProfilePage).noquote() << QStringLiteral("Errore lettura profilo attivo: ") + profileErrorText(e);
    }
    const Preferences &prefs = Preferences::instance();
    const QString prefsName = prefs.getString(kUserNameKey);
    // These two members change before the wait, while m_userName and m_cloudLevel change only at
    // the end, once the cloud has answered or failed.
    m_prefsLevel = prefs.getString(kSchoolLevelKey).trimmed();
    m_schoolClass = prefs.getString(kSchoolClassKey);
    QString userName = prefsName;
    QString cloudLevel;
    if (!AppFlags::restrictedMode) {
        try {
            const auto user = AuthService::instance().currentUser();
            if (user && !user->uid.isEmpty()) {
                const auto record = co_await FirestoreService::instance().getUser(user->uid);
                if (!self || serial != m_profileSerial)
                    co_return;
                if (record) {
                    const QString cloudName = record->userName.value_or(QString()).trimmed();
                    // A blank cloud name doesn't count: the name from the preferences stays.
                    if (!cloudName.isEmpty())
                        userName = cloudName;
                    cloudLevel = record->schoolLevel.value_or(QString()).trimmed();
                }
            }
        } catch (const std::exception &e) {
            qCWarning(lcProfilePage).noquote() << QStringLiteral("Errore caricamento profilo da Firestore: ") + profileErrorText(e);
            // Drops whatever was taken from the record before the failure, so the name is the
            // device's and no cloud level is left over.
            userName = prefsName;
            cloudLevel.clear();
        }
    }
    // Checked again because a request that fails after a wait arrives here through the catch, past
    // the check inside the try.
    if (!self || serial != m_profileSerial)
        co_return;
    m_userName = userName;
    m_cloudLevel = cloudLevel;
    emit profileChanged();
}

void ProfilePageState::loadStats()
{
    // Runs without waiting, so both signals go out within this one call. A missing count reads as
    // 0; when the query throws, the previous counts stay.
    m_loadingStats = true;
    emit statsChanged();
    try {
        const QMap<QString, qint64> stats = LocalDatabaseService::instance().getHomeworkStatsForMonth();
        m_pending = int(stats.value(QStringLiteral("pending")));
        m_completed = int(stats.value(QStringLiteral("completed")));
    } catch (const std::exception &e) {
        qCWarning(lcProfilePage).noquote() << QStringLiteral("Errore caricamento statistiche: ") + profileErrorText(e);
    }
    m_loadingStats = false;
    emit statsChanged();
}

void ProfilePageState::openSwitcher()
{
    // The task is held only by this local variable. The coroutine isn't cancelled when that goes
    // away; it carries on after this method returns.
    auto showing = showSwitcher();
}

QCoro::Task<void> ProfilePageState::showSwitcher()
{
    QPointer<ProfilePageState> self(this);
    const bool changed = co_await ProfileSwitcherSheet::show(this);
    if (self && changed)
        refresh();
}

void ProfilePageState::editPressed()
{
    // With no profile known yet, the root form opens; only a known child profile gets the name and
    // colour form.
    if (m_active && !m_active->isLegacyRoot)
        auto renaming = renameActiveChild();
    else
        auto editing = editRootProfile();
}

QCoro::Task<void> ProfilePageState::editRootProfile()
{
    QPointer<ProfilePageState> self(this);
    // The profile as the sheet opens on it: what differs from it afterwards is the student's
    // change. A value another device sets while the sheet is open is not the student's.
    const std::optional<StudentProfile> openedProfile = m_active;
    QVariantMap properties{
        {QStringLiteral("initialName"), m_userName},
        {QStringLiteral("initialLevel"), m_cloudLevel.isEmpty() ? m_prefsLevel : m_cloudLevel},
        {QStringLiteral("initialClass"), m_schoolClass},
    };
    // As high as the form (scrolling on a phone too small for it).
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kEditSheetUrl), properties, SheetOptions::fitted());
    // Only a real bool true means the form was stored. A sheet closed in another way may give an
    // empty or different value, which must not count as a save.
    if (!self || result.metaType() != QMetaType::fromType<bool>() || !result.toBool())
        co_return;
    // Must come before the level is chosen below: it re-reads m_prefsLevel, which the sheet has
    // just changed, and the active profile. If another profile became active while the sheet was
    // open, the id test that follows keeps the edit from landing on it.
    co_await loadProfile();
    if (!self || !m_active || !m_active->isLegacyRoot || !openedProfile || openedProfile->id != m_active->id)
        co_return;
    // The name and level the sheet has just stored on the device are the student's choice; the
    // cloud record may not have them (restricted mode, no user, a failed write) and would bring
    // back the old ones.
    const QString chosenLevel = !m_prefsLevel.isEmpty() ? m_prefsLevel
        : !m_cloudLevel.isEmpty()                        ? m_cloudLevel
                                                         : m_active->schoolLevel.value_or(QString());
    const QString storedName = Preferences::instance().getString(kUserNameKey).trimmed();
    const StudentProfile opened = *openedProfile;
    // Built on the profile as it was opened, not on the freshly loaded m_active, so that values
    // which arrived meanwhile don't look like edits when the two copies are handed over.
    const StudentProfile edited = opened.copyWith({
        .name = storedName.isEmpty() ? m_userName.trimmed() : storedName,
        .schoolLevel = chosenLevel,
        .updatedAt = Clock::instance().nowMs(),
    });
    const StudentProfile copy = co_await profile_flows::storeProfileChanges(opened, edited);
    if (!self)
        co_return;
    showProfile(copy);
    profile_flows::publishProfiles(copy);
}

QCoro::Task<void> ProfilePageState::renameActiveChild()
{
    QPointer<ProfilePageState> self(this);
    if (!m_active)
        co_return;
    // A copy, because a refresh during the form can replace m_active. The form's start values and
    // the later edit then share the same base.
    const StudentProfile profile = *m_active;
    const std::optional<ProfileForm> form = co_await ProfileForm::ask(texts().profileEditTitle(), profile.name, profile.colorValue);
    if (!self || !form)
        co_return;
    const StudentProfile edited = profile.copyWith({
        .colorValue = form->color,
        .name = form->name.trimmed(),
        .updatedAt = Clock::instance().nowMs(),
    });
    const StudentProfile copy = co_await profile_flows::storeProfileChanges(profile, edited);
    if (!self)
        co_return;
    profile_flows::publishProfiles(copy);
    showProfile(copy);
    co_await loadProfile();
}

void ProfilePageState::openSettings()
{
    auto showing = showSettings();
}

QCoro::Task<void> ProfilePageState::showSettings()
{
    QPointer<ProfilePageState> self(this);
    // The counts are read again however the settings were left, as this wait gives no result to
    // tell whether something changed.
    co_await SettingsPageState::show(this);
    if (self)
        loadStats();
}

void ProfilePageState::openSync()
{
    auto showing = showSyncDialog();
}

QCoro::Task<void> ProfilePageState::showSyncDialog()
{
    QPointer<ProfilePageState> self(this);
    const QColor accent(QRgb(0xFF2196F3));
    if (AppFlags::restrictedMode) {
        // No second button is passed and the answer is ignored, so restricted mode reaches neither
        // the sync nor the account page.
        co_await CustomDialog::showMascotDialog(texts().profileSyncDialogTitle(), texts().profileSyncUnavailableMessage(),
            texts().cancel(), kSyncPicture, std::nullopt, accent, false);
        co_return;
    }
    const auto user = AuthService::instance().currentUser();
    // An anonymous user is treated like no user at all: the button offers to link an account.
    const QString other = user && !user->isAnonymous ? texts().accountLabel() : texts().profileLinkAccount();
    const std::optional<bool> answer = co_await CustomDialog::showMascotDialog(texts().profileSyncDialogTitle(),
        texts().profileSyncStartMessage(), texts().profileSyncNow(), kSyncPicture, other, accent);
    // The answer has three cases: true starts the sync, false (the other button) goes on to the
    // account page, and no value means the dialog was dismissed and nothing happens.
    if (!self || !answer)
        co_return;
    if (*answer) {
        try {
            // The page is needed only for the toasts. If it closes during this wait, the result is
            // simply not shown, though a failure is still logged.
            co_await SyncService::instance().start();
            if (self)
                AppToast::success(self, texts().profileSyncToastStarted(), texts().profileSyncToastTitle());
        } catch (const std::exception &e) {
            qCWarning(lcProfilePage).noquote() << QStringLiteral("Errore avvio sync: ") + profileErrorText(e);
            if (self)
                AppToast::error(self, texts().profileSyncToastError());
        }
        co_return;
    }
    if (profileAccountPageSlot())
        co_await profileAccountPageSlot()(this);
    else
        qCInfo(lcProfilePage) << "Pagina account non disponibile";
}

void ProfilePageState::rate()
{
    auto showing = AppReviewService::instance().showFeedbackDialog(this, true);
}

// ---------------------------------------------------------------------------------------------

EditProfileSheetState::EditProfileSheetState(QObject *parent)
    : QObject(parent)
{
}

void EditProfileSheetState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Only a name with visible text clears the error; typing spaces into an empty field leaves it
    // on.
    if (!name.trimmed().isEmpty())
        m_nameError = false;
    emit formChanged();
}

void EditProfileSheetState::setLevel(const QString &level)
{
    // Normalized before the comparison, so an unknown value set while "high_school" is selected
    // changes nothing and sends no signal.
    const QString id = school_levels::normalized(level);
    if (id == m_level)
        return;
    m_level = id;
    emit formChanged();
}

void EditProfileSheetState::setSchoolClass(const QString &schoolClass)
{
    if (schoolClass == m_class)
        return;
    m_class = schoolClass;
    emit formChanged();
}

void EditProfileSheetState::open(const QString &name, const QString &level, const QString &schoolClass)
{
    setName(name);
    setLevel(level);
    setSchoolClass(schoolClass);
    // Taken after the setters, so later comparisons see the values in the same form as
    // saveProfile() does. A profile stored without a level opens as "high_school", and saving it
    // untouched doesn't count as a level change; neither does a space added after the name.
    m_openedName = m_name.trimmed();
    m_openedLevel = m_level;
}

void EditProfileSheetState::save()
{
    auto saving = saveProfile();
}

QCoro::Task<bool> EditProfileSheetState::saveProfile()
{
    QPointer<EditProfileSheetState> self(this);
    // The cloud writes below can take a while, and a second press during them must not start
    // another save.
    if (m_saving)
        co_return false;
    const QString name = m_name.trimmed();
    if (name.isEmpty()) {
        m_nameError = true;
        emit formChanged();
        co_return false;
    }
    m_saving = true;
    emit formChanged();
    // Level and change flags are fixed before the first wait. The code after it then doesn't touch
    // the members, which may have been edited or destroyed with the sheet.
    const QString level = m_level;
    const bool nameChanged = name != m_openedName;
    const bool levelChanged = level != m_openedLevel;
    try {
        Preferences &prefs = Preferences::instance();
        // Written before the first wait, so the values are on the device even if the sheet goes
        // away during the cloud part. If writing throws, the cloud is not tried, the button is
        // released and saved() isn't sent. The class is stored only here, with no cloud write of
        // its own.
        prefs.setString(ProfilePageState::kUserNameKey, name);
        prefs.setString(ProfilePageState::kSchoolLevelKey, level);
        prefs.setString(ProfilePageState::kSchoolClassKey, m_class.trimmed());
    } catch (const std::exception &e) {
        qCWarning(lcProfilePage).noquote() << QStringLiteral("Errore salvataggio profilo: ") + profileErrorText(e);
        AppToast::error(this, texts().profileEditSaveError());
        m_saving = false;
        emit formChanged();
        co_return false;
    }
    if (!AppFlags::restrictedMode) {
        // The cloud user record follows best effort; the device already holds the change.
        try {
            const auto user = AuthService::instance().currentUser();
            // Only what the student changed here: a value another device set meanwhile stays.
            if (user && !user->uid.isEmpty()) {
                const QString uid = user->uid;
                if (nameChanged)
                    co_await FirestoreService::instance().updateUserName(uid, name);
                if (levelChanged)
                    co_await FirestoreService::instance().updateSchoolLevel(uid, level);
            }
        } catch (const std::exception &e) {
            // Only logged: the student sees no error, and the save still ends as a success.
            qCDebug(lcProfilePage).noquote() << QStringLiteral("Profilo non aggiornato nel cloud: ") + profileErrorText(e);
        }
    }
    // Still true when the sheet is gone, because the preferences were stored before the wait.
    if (!self)
        co_return true;
    m_saving = false;
    emit formChanged();
    emit saved();
    co_return true;
}
