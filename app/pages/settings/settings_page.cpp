/*
 * Turns actions on the settings page into sheets, dialogs and writes to preferences, the local
 * database, the app store and the cloud user record. The invokable methods that start asynchronous
 * work launch a coroutine, which waits for an answer and then applies it. The page can be
 * destroyed during such a wait, so coroutines that touch it afterwards check a QPointer first.
 * Subtitles are not stored but read afresh when the changed signal makes QML ask again. The
 * grading-scale sheet has its own object that holds a selection; the page applies it once the
 * sheet has closed.
 */
#include "pages/settings/settings_page.h"

#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/grades/scholastic_config_content.h"
#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "redux/app_flags.h"
#include "pages/home_page/home_page_state.h"
#include "pages/settings/manage_periods_page.h"
#include "pages/settings/manage_subjects_page.h"
#include "pages/schedule/schedule_page_state.h"
#include "platform/notifications/local_notifications.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "services/language/app_language_service.h"
#include "services/notification/notification_service.h"
#include "services/widgets/events_widget_sync_service.h"
#include "models/grade_system_defaults.h"
#include "utils/ui/ui_texts.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "quillora.settings")

using quillora::platform::LocalNotifications;
using quillora::platform::Preferences;
using ui_texts::texts;

namespace {

QString settingsErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Gives nullopt both when there is no current period and when the read throws, so callers handle a
// failed read exactly like a missing period.
std::optional<GradeSystem> currentPeriodSystem()
{
    try {
        if (const auto period = LocalDatabaseService::instance().getCurrentScholasticPeriod())
            return period->gradeSystem;
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote() << QStringLiteral("Errore lettura periodo corrente: ") + settingsErrorText(e);
    }
    return std::nullopt;
}

// A failed read gives an empty string, which recommendedSystems takes as no school level known.
QString savedSchoolLevel()
{
    try {
        return Preferences::instance().getString(SettingsPageState::kSchoolLevelKey);
    } catch (const std::exception &) {
        return QString();
    }
}

} // namespace

SettingsPageState::SettingsPageState(QObject *parent)
    : QObject(parent)
{
    // Back in the foreground: a permission granted in the system settings shows at once.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Passing this as the context object ends the connection with the page, so the lambda
        // never runs on a destroyed one.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                reload();
        });
    }
}

QCoro::Task<void> SettingsPageState::show(QPointer<QObject>)
{
    // The returned task finishes when the sheet does, which is what lets a caller wait for the
    // page to be closed.
    co_await SheetHost::instance()->open(QUrl(kPageUrl), QVariantMap(), SheetOptions::fullScreenPage());
}

const QStringList &SettingsPageState::languageCodes()
{
    // Built once on first use and kept for the life of the process, so the returned reference
    // stays valid.
    static const QStringList codes = {
        QStringLiteral("it"), QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"),
        QStringLiteral("pt"), QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("nl"),
        QStringLiteral("ru"), QStringLiteral("ar"), QStringLiteral("hi"), QStringLiteral("id"),
        QStringLiteral("zh"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("ro"),
    };
    return codes;
}

QString SettingsPageState::languageName(const QString &code)
{
    const AppLocalizations &t = texts();
    // Spaces and case are ignored for the lookup, so " EN " finds English, but a code without a
    // match is returned exactly as it was given.
    const QString key = code.trimmed().toLower();
    if (key == QLatin1String("en")) return t.languageEnglish();
    if (key == QLatin1String("it")) return t.languageItalian();
    if (key == QLatin1String("es")) return t.languageSpanish();
    if (key == QLatin1String("fr")) return t.languageFrench();
    if (key == QLatin1String("pt")) return t.languagePortuguese();
    if (key == QLatin1String("de")) return t.languageGerman();
    if (key == QLatin1String("tr")) return t.languageTurkish();
    if (key == QLatin1String("nl")) return t.languageDutch();
    if (key == QLatin1String("ru")) return t.languageRussian();
    if (key == QLatin1String("ar")) return t.languageArabic();
    if (key == QLatin1String("hi")) return t.languageHindi();
    if (key == QLatin1String("id")) return t.languageIndonesian();
    if (key == QLatin1String("zh")) return t.languageChineseSimplified();
    if (key == QLatin1String("ja")) return t.languageJapanese();
    if (key == QLatin1String("ko")) return t.languageKorean();
    if (key == QLatin1String("ro")) return t.languageRomanian();
    return code;
}

// The current code is compared as it stands, without the trimming and lower-casing of
// languageName, so it has to be written as in languageCodes for its row to be marked.
QVariantList SettingsPageState::languageRows(const QString &currentCode)
{
    QList<QPair<QString, QString>> named;
    for (const QString &code : languageCodes())
        named.append({languageName(code), code});
    // The names depend on the shown language, so the order is worked out on each call. The stable
    // sort keeps names that differ only in case in the order of languageCodes.
    std::stable_sort(named.begin(), named.end(),
        [](const auto &a, const auto &b) { return a.first.toLower() < b.first.toLower(); });
    QVariantList rows;
    for (const auto &[name, code] : named) {
        rows << QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("name"), name},
            {QStringLiteral("selected"), code == currentCode}};
    }
    return rows;
}

QString SettingsPageState::languageSubtitle() const
{
    return languageName(AppStore::instance().state().appLang);
}

// Reads the database on each call, so the text follows a changed period as soon as the changed
// signal is emitted.
QString SettingsPageState::gradeSystemSubtitle() const
{
    if (const auto system = currentPeriodSystem())
        return texts().settingsGradeSystemSubtitle(system->displayNameLocalized(texts()));
    return texts().settingsGradeSystemSubtitleNoPeriods();
}

void SettingsPageState::reload()
{
    // QCoro starts the coroutine at once and lets it run on after this task object is destroyed,
    // so nothing has to keep it. The other methods here that start a task this way rely on the
    // same.
    auto loading = loadData();
}

// Loads the permission and the reminder switch, with the latest call winning. Each call takes a
// new serial: if a second reload starts while the first waits, the first resumes with 1 against 2
// and returns without touching the fields or the loading flag, and the second one clears the flag.
QCoro::Task<void> SettingsPageState::loadData()
{
    QPointer<SettingsPageState> self(this);
    const int serial = ++m_loadSerial;
    m_loading = true;
    emit changed();
    try {
        const bool allowed = co_await NotificationService::instance().areNotificationsEnabled();
        // The null check has to come first, because reading m_loadSerial goes through this.
        if (!self || serial != m_loadSerial)
            co_return;
        const Preferences &prefs = Preferences::instance();
        m_notificationsAllowed = allowed;
        // A preference that was never written counts as on, matching the field's initial value; a
        // stored false is kept.
        m_dailyHomeworkCheck = prefs.contains(kDailyHomeworkCheckKey) ? prefs.getBool(kDailyHomeworkCheckKey) : true;
    } catch (const std::exception &e) {
        // If the permission query throws, the values of the last load stay in place and the page
        // still leaves its loading state below.
        qCDebug(lcSettings).noquote() << QStringLiteral("Errore caricamento dati: ") + settingsErrorText(e);
        if (!self)
            co_return;
    }
    // Needed for the path through the catch, where the serial has not been compared yet; an
    // outdated call that failed must not end the loading state of a newer one.
    if (serial != m_loadSerial)
        co_return;
    m_loading = false;
    emit changed();
}

void SettingsPageState::openLanguageSheet()
{
    auto showing = showLanguageSheet();
}

QCoro::Task<void> SettingsPageState::showLanguageSheet()
{
    QPointer<SettingsPageState> self(this);
    QVariantMap properties;
    properties.insert(QStringLiteral("rows"), languageRows(AppStore::instance().state().appLang));
    SheetOptions options;
    options.fullHeight = true;
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kLanguageSheetUrl), properties, options);
    // A result that is not a string means no language was picked, and nothing changes.
    if (!self || result.metaType() != QMetaType::fromType<QString>())
        co_return;
    co_await chooseLanguage(result.toString());
}

// Stores the language on the device first, then changes the store, and updates the cloud record
// last, so a failing network call cannot undo the choice.
QCoro::Task<void> SettingsPageState::chooseLanguage(std::optional<QString> code)
{
    QPointer<SettingsPageState> self(this);
    if (!code)
        co_return;
    const QString current = AppStore::instance().state().appLang;
    const std::optional<QString> normalized = AppLanguageService::normalizeLanguageCode(code);
    // A code that cannot be normalized falls back to the current language, which makes the next
    // check return without saving or rebuilding.
    const QString chosen = normalized && !normalized->isEmpty() ? *normalized : current;
    if (chosen == current)
        co_return;
    AppLanguageService().setSavedLanguageCode(chosen);
    if (!self)
        co_return;
    // The whole window is built again in the new language; the student stays on this page.
    HomePage::returnToSettingsAfterRebuild();
    // This comes after the call above so that the return to the settings is already requested when
    // the new language reaches the window.
    AppStore::instance().dispatch(SetAppLang(chosen));
    emit changed();
    if (AppFlags::restrictedMode)
        co_return;
    // Best effort: the language is already stored on the device and in the store.
    try {
        const auto user = AuthService::instance().currentUser();
        // Without a signed-in user, or with an empty uid, there is no record to update and the
        // choice stays local.
        if (user && !user->uid.isEmpty())
            co_await FirestoreService::instance().updateUserAppLang(user->uid, chosen);
    } catch (const std::exception &e) {
        qCDebug(lcSettings).noquote() << QStringLiteral("Lingua non salvata nel cloud: ") + settingsErrorText(e);
    }
}

void SettingsPageState::openPeriods()
{
    auto pushing = pushThenReload(true);
}

void SettingsPageState::openSubjects()
{
    auto pushing = pushThenReload(false);
}

// Waits until the opened page is closed, then loads again. The changed signal sent by loadData
// also refreshes the grading-scale subtitle, since the current period may be a different one by
// then.
QCoro::Task<void> SettingsPageState::pushThenReload(bool periods)
{
    QPointer<SettingsPageState> self(this);
    if (periods)
        co_await ManagePeriodsPageState::show(this);
    else
        co_await ManageSubjectsPageState::show(this);
    if (self)
        co_await loadData();
}

void SettingsPageState::openGradeSystemSheet()
{
    auto showing = showGradeSystemSheet();
}

QCoro::Task<void> SettingsPageState::showGradeSystemSheet()
{
    QPointer<SettingsPageState> self(this);
    const std::optional<GradeSystem> current = currentPeriodSystem();
    // Without a current period the sheet opens with the default scale of the locale marked. This
    // is just a preselection and writes nothing.
    const GradeSystem selected = current.value_or(
        GradeSystemDefaults::defaultForLocale(GradeSystemDefaults::effectiveLocale(texts().localeCode())));
    QVariantMap properties;
    // The keys match the property names of GradeSystemSheetState, and the scale travels as its
    // name in both directions, because the sheet also closes with a string.
    properties.insert(QStringLiteral("selected"), selected.name());
    properties.insert(QStringLiteral("schoolLevel"), savedSchoolLevel());
    // A card as high as its content, 12 from the window's sides and bottom.
    const SheetOptions options = SheetOptions::fitted(12);
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kGradeSystemSheetUrl), properties, options);
    if (!self)
        co_return;
    if (result.metaType() != QMetaType::fromType<QString>())
        co_return;
    co_await applyGradeSystem(GradeSystem::fromString(result.toString()));
}

// Works in two stages: it first tries to change the scale of the current period in place, and if
// that does not happen it asks whether to archive the period and create a new one with the chosen
// scale. Choosing the scale already in use ends before either stage.
QCoro::Task<void> SettingsPageState::applyGradeSystem(std::optional<GradeSystem> chosen)
{
    QPointer<SettingsPageState> self(this);
    if (!chosen)
        co_return;
    // Read again here instead of being passed in, because the period may have changed while the
    // sheet was open.
    const std::optional<GradeSystem> current = currentPeriodSystem();
    if (current && *current == *chosen)
        co_return;
    // Without a current period there is nothing to change or archive: say so instead of the
    // archive question and the "grades exist" warning, which would both be untrue.
    if (!current) {
        AppToast::warning(this, texts().settingsGradeSystemSubtitleNoPeriods());
        co_return;
    }
    LocalDatabaseService &db = LocalDatabaseService::instance();
    // Stays false when the update throws as well as when it is refused, so both cases lead to the
    // archive question.
    bool updated = false;
    try {
        updated = db.tryUpdateGradeSystemFromCurrentPeriod(*chosen);
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote() << QStringLiteral("Errore cambio sistema di voto: ") + settingsErrorText(e);
    }
    if (updated) {
        AppToast::success(this, texts().settingsGradeSystemUpdatedToast());
        emit changed();
        co_return;
    }
    const std::optional<bool> proceed = co_await CustomDialog::showConfirmDialog(texts().settingsGradeSystemArchiveFlowTitle(),
        texts().settingsGradeSystemArchiveFlowMessage(), texts().settingsGradeSystemArchiveFlowConfirm(), texts().cancel());
    // Comparing the optional with true covers two answers at once: an explicit no and a dialog
    // closed without an answer both leave the period as it is.
    if (!self || proceed != true)
        co_return;
    // As above, an exception leaves this false, and the user then gets the same warning as for a
    // refused archive.
    bool archived = false;
    try {
        archived = db.archiveCurrentPeriodAndCreateNewForGradeSystem(*chosen);
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote() << QStringLiteral("Errore archiviazione periodo: ") + settingsErrorText(e);
    }
    if (archived) {
        AppToast::success(this, texts().settingsGradeSystemUpdatedToast());
        emit changed();
    } else {
        AppToast::warning(this, texts().settingsGradeSystemBlockedToast());
    }
}

void SettingsPageState::deleteAllTimetables()
{
    auto deleting = confirmAndDeleteAllTimetables();
}

QCoro::Task<void> SettingsPageState::confirmAndDeleteAllTimetables()
{
    QPointer<SettingsPageState> self(this);
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(texts().settingsDeleteAllTimetablesDialogTitle(),
        texts().settingsDeleteAllTimetablesDialogMessage(), texts().settingsDeleteAllTimetablesConfirm(), texts().cancel());
    // Deletion goes ahead on an explicit yes; an empty answer counts as no.
    if (!self || confirmed != true)
        co_return;
    m_loading = true;
    emit changed();
    try {
        LocalDatabaseService::instance().deleteAllTimetables();
        // Has to follow the deletion so that the schedule reloads from the emptied tables. If the
        // deletion throws, this and the success message are skipped.
        SchedulePageState::reloadAfterTimetablesDeleted();
        AppToast::success(this, texts().settingsDeleteAllTimetablesSuccess());
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote() << QStringLiteral("Errore cancellazione orari: ") + settingsErrorText(e);
        AppToast::error(this, texts().settingsDeleteAllTimetablesError());
    }
    // Reached after success and after a caught error alike, so a failed deletion does not leave
    // the page in its loading state.
    m_loading = false;
    emit changed();
}

void SettingsPageState::openNotificationSettings()
{
    try {
        // A false result and an exception are both just logged; the page shows no message for
        // either.
        if (!LocalNotifications::instance().openSystemSettings())
            qCInfo(lcSettings) << "Impostazioni di sistema delle notifiche non disponibili";
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote() << QStringLiteral("Errore apertura impostazioni: ") + settingsErrorText(e);
    }
}

void SettingsPageState::setDailyHomeworkCheck(bool enabled)
{
    auto toggling = toggleDailyHomeworkCheck(enabled);
}

// The field changes and is announced first, so the switch follows the tap without waiting for the
// notifications. The preference is written before the refresh, which is not handed the new value.
// No member is used after the wait, so no QPointer is needed here.
QCoro::Task<void> SettingsPageState::toggleDailyHomeworkCheck(bool enabled)
{
    m_dailyHomeworkCheck = enabled;
    emit changed();
    Preferences::instance().setBool(kDailyHomeworkCheckKey, enabled);
    co_await NotificationService::instance().refreshDailyHomeworkCheckNotifications();
}

void SettingsPageState::addWidget()
{
    auto prompting = WidgetSetupService::promptAddWidget(this);
}

// ---------------------------------------------------------------------------------------------

GradeSystemSheetState::GradeSystemSheetState(QObject *parent)
    : QObject(parent)
{
}

void GradeSystemSheetState::setSelected(const QString &code)
{
    // Going through GradeSystem brings the code to the scale's own name. The comparisons with
    // m_selected that mark the chosen row rely on this form.
    const QString name = GradeSystem::fromString(code).name();
    // Setting the same scale again sends no signal, which keeps a QML binding from triggering
    // itself in a loop.
    if (name == m_selected)
        return;
    m_selected = name;
    emit changed();
}

void GradeSystemSheetState::setSchoolLevel(const QString &level)
{
    if (level == m_schoolLevel)
        return;
    // Kept as given; recommendedSystems trims and lower-cases it when it compares.
    m_schoolLevel = level;
    emit changed();
}

// Collects the scales in order of preference, adds the selected one last and cuts the list to
// four. For an Italian university student the fixed scales already fill it: 30, 10, percentage and
// letters, so another selected scale would be fifth and is dropped. Elsewhere, if the locale's
// default is percentage, the list is percentage, letters and the selected scale, three in all.
QList<GradeSystem> GradeSystemSheetState::recommendedSystems(const QString &localeName, const QString &schoolLevel, GradeSystem selected)
{
    const Locale locale = Locale::fromString(localeName);
    QList<GradeSystem> list;
    // Skips a scale that is already listed, so it keeps its earlier, higher place and no pick
    // appears twice.
    auto add = [&list](GradeSystem system) {
        if (!list.contains(system))
            list.append(system);
    };
    // Either the country or the language is enough: English with country IT and Italian with
    // country CH both count as Italian.
    const bool italian = locale.countryCode().trimmed().toUpper() == QLatin1String("IT")
        || locale.languageCode().toLower() == QLatin1String("it");
    if (italian) {
        const QString level = schoolLevel.trimmed().toLower();
        // The Italian word is accepted with and without its accent, and the accented form is
        // decoded from UTF-8 to compare correctly.
        if (level == QLatin1String("university") || level == QString::fromUtf8("università") || level == QLatin1String("universita"))
            add(GradeSystem::decimal30);
        add(GradeSystem::decimal10);
        add(GradeSystem::percentage);
        add(GradeSystem::letters);
    } else {
        // An empty level is passed on as nullopt, so the default is then chosen without a school
        // level.
        add(GradeSystemDefaults::defaultForLocale(locale, schoolLevel.isEmpty() ? std::nullopt : std::optional<QString>(schoolLevel)));
        add(GradeSystem::percentage);
        add(GradeSystem::letters);
    }
    add(selected);
    return list.mid(0, 4);
}

// Rebuilt on each read from the selection and the school level. Both setters emit changed, so the
// list and its selected mark follow either of them.
QVariantList GradeSystemSheetState::quickPicks() const
{
    const Locale locale = GradeSystemDefaults::effectiveLocale(texts().localeCode());
    const GradeSystem selected = GradeSystem::fromString(m_selected);
    QVariantList picks;
    for (const GradeSystem &system : recommendedSystems(locale.toString(), m_schoolLevel, selected)) {
        picks << QVariantMap{
            {QStringLiteral("system"), system.name()},
            {QStringLiteral("name"), system.displayNameLocalized(texts())},
            {QStringLiteral("range"), texts().gradeSystemRange(system.minLabel(), system.maxLabel())},
            {QStringLiteral("passing"), texts().gradeSystemPassing(system.passingLabel())},
            {QStringLiteral("selected"), system.name() == m_selected},
        };
    }
    return picks;
}

void GradeSystemSheetState::showAllSystems()
{
    auto picking = pickFromAllSystems();
}

// Offers the complete list in a further sheet. A pick changes just the selection held by this
// object; the period is not touched until the page receives the result of the grading-scale sheet
// and calls applyGradeSystem.
QCoro::Task<void> GradeSystemSheetState::pickFromAllSystems()
{
    QPointer<GradeSystemSheetState> self(this);
    QVariantList rows;
    for (const GradeSystem &system : GradeSystem::values()) {
        rows << QVariantMap{
            {QStringLiteral("system"), system.name()},
            {QStringLiteral("name"), system.displayNameLocalized(texts())},
            {QStringLiteral("detail"), texts().gradeSystemRange(system.minLabel(), system.maxLabel()) + QStringLiteral(" • ")
                    + texts().gradeSystemPassing(system.passingLabel())},
            {QStringLiteral("selected"), system.name() == m_selected},
        };
    }
    QVariantMap properties;
    properties.insert(QStringLiteral("rows"), rows);
    const SheetOptions options = scholastic_config::allSystemsSheetOptions();
    const QVariant result = co_await SheetHost::instance()->open(QUrl(ScholasticConfigContentState::kAllSystemsSheetUrl),
        properties, options);
    // The null check covers this object being destroyed while the list was open, and a result that
    // is not a string keeps the earlier selection.
    if (self && result.metaType() == QMetaType::fromType<QString>())
        setSelected(result.toString());
}
