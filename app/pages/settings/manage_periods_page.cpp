/*
 * Keeps the list of school periods and the form that adds or edits one in step with the local
 * database. The page state reads periods into m_periods, turns them into maps and hands those to
 * its record model; card actions come back with a text id that is looked up in that list. An edit
 * passes only the id to the sheet, whose state reads the stored period itself, and a true result
 * makes the page reload. Sheets, dialogs and pickers are awaited in coroutines, so code that
 * touches its object after a wait first checks a QPointer.
 */
#include "pages/settings/manage_periods_page.h"

#include "utils/shown_state.h"
#include "utils/ui/ui_texts.h"

#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/picker_dialogs.h"
#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "pages/schedule/schedule_page_state.h"
#include "platform/clock/clock.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "models/grade_system_defaults.h"
#include "utils/localized_date_time_format.h"
#include "utils/qml_values.h"
#include "utils/row_merge.h"

#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcPeriods, "quillora.periods")

using quillora::platform::Clock;

namespace {

using ui_texts::texts;

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The page's short confirmations stay 4 s, like its error banners.
void notice(const QObject *context, const QString &message)
{
    // The context only decides whether a toast appears; the toast itself goes out through the
    // shared host.
    if (!context)
        return;
    // The host's signal is emitted directly so that a success toast can last as long as an error
    // one; title and accent stay those of success.
    emit ToastHost::instance()->shown(ToastHost::Success, AppToast::defaultTitle(ToastHost::Success), message,
        AppToast::durationMs(ToastHost::Error), AppToast::accent(ToastHost::Success));
}

QDate clamped(const QDate &date, const QDate &first, const QDate &last)
{
    // qBound takes lower limit, value, upper limit in that order: with limits 2020-01-01 and
    // 2030-01-01, 2031-05-10 becomes 2030-01-01.
    return qBound(first, date, last);
}

} // namespace

// m_loading starts true and is cleared by the first loadPeriods(), whichever caller triggers it.
ManagePeriodsPageState::ManagePeriodsPageState(QObject *parent)
    : QObject(parent)
{
    // Periods changed here or pulled from the cloud show at once.
    StoreChanges::followActive(this, {"scholastic_periods"}, [this] { loadPeriods(); });
}

QCoro::Task<void> ManagePeriodsPageState::show(QPointer<QObject>)
{
    SheetOptions options;
    options.fullHeight = true;
    options.cornerRadius = 0;
    // The context argument is not used, and the value the page closes with is dropped.
    co_await SheetHost::instance()->open(QUrl(kPageUrl), QVariantMap(), options);
}

QVariantList ManagePeriodsPageState::periods() const
{
    const QString locale = texts().localeCode();
    QVariantList list;
    for (const ScholasticPeriod &period : m_periods) {
        // Only the calendar day of each end is shown; the time stored with it plays no part.
        const QString range = LocalizedDateTimeFormat::formatDate(locale, QStringLiteral("yMMMd"), period.from.date())
            + QStringLiteral(" - ") + LocalizedDateTimeFormat::formatDate(locale, QStringLiteral("yMMMd"), period.to.date());
        // The id goes out as text because a QML number is a double, exact for whole numbers only
        // up to 2^53. periodWithId() turns it back.
        list << QVariantMap{
            {QStringLiteral("id"), qml_values::idText(period.id)},
            {QStringLiteral("name"), period.name},
            {QStringLiteral("range"), range},
            {QStringLiteral("archived"), period.archived},
            {QStringLiteral("active"), period.isActive()},
        };
    }
    return list;
}

void ManagePeriodsPageState::loadPeriods()
{
    // Each period's card keeps its row (see RecordListModel); the page announces a reload only when
    // something shown changes (see ShownState).
    const ShownState shown(this, &ManagePeriodsPageState::periodsChanged);
    try {
        // If this throws, m_periods keeps the rows of the last good load, so the page goes on
        // showing them (or an empty list the first time).
        m_periods = LocalDatabaseService::instance().getScholasticPeriods(m_showArchived);
    } catch (const std::exception &e) {
        qCWarning(lcPeriods).noquote() << QStringLiteral("Errore caricamento periodi: ") + errorText(e);
    }
    m_loading = false;
    m_periodModel.setRows(periods());
    // The comparison has to come after m_loading and the model have their new values, or the end
    // of the first load would go unnoticed: loading is announced by periodsChanged too.
    if (shown.changed())
        emit periodsChanged();
}

void ManagePeriodsPageState::toggleShowArchived()
{
    // Flipped before the load, because loadPeriods() passes this flag to the query.
    m_showArchived = !m_showArchived;
    emit showArchivedChanged();
    loadPeriods();
}

// Gives back a copy, so a reload that replaces m_periods while a dialog is open does not take the
// period away from its caller.
std::optional<ScholasticPeriod> ManagePeriodsPageState::periodWithId(const QString &id) const
{
    const std::optional<qint64> wanted = qml_values::idFrom(id);
    if (!wanted)
        return std::nullopt;
    // Both ids are optionals, and wanted holds a value by now, so a period without an id cannot
    // match.
    for (const ScholasticPeriod &period : m_periods)
        if (period.id == wanted)
            return period;
    return std::nullopt;
}

void ManagePeriodsPageState::addPeriod()
{
    // The Task is dropped when this call returns. A QCoro coroutine starts at once and runs on
    // without its Task, resuming when the sheet closes.
    auto adding = addOrEditPeriod(std::nullopt);
}

void ManagePeriodsPageState::editPeriod(const QString &id)
{
    if (auto period = periodWithId(id))
        auto editing = addOrEditPeriod(*period);
}

void ManagePeriodsPageState::toggleArchive(const QString &id)
{
    if (auto period = periodWithId(id))
        auto toggling = toggleArchiveOf(*period);
}

void ManagePeriodsPageState::deletePeriod(const QString &id)
{
    if (auto period = periodWithId(id))
        auto deleting = deletePeriodOf(*period);
}

QCoro::Task<void> ManagePeriodsPageState::addOrEditPeriod(std::optional<ScholasticPeriod> period)
{
    QPointer<ManagePeriodsPageState> self(this);
    // A period that carries no id counts as new as well, so the sheet opens without a periodId.
    const bool isNew = !period || !period->id;
    QVariantMap properties;
    if (!isNew)
        properties.insert(QStringLiteral("periodId"), qml_values::idText(*period->id));
    // As high as the form (scrolling on a phone too small for it).
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kSheetUrl), properties, SheetOptions::fitted());
    // The type is checked before the value because toBool() also turns other types, such as
    // non-empty text, into true. Only a real bool true means that something was saved.
    if (!self || result.metaType() != QMetaType::fromType<bool>() || !result.toBool())
        co_return;
    // Reloads before the question below, so the new period is already listed while the dialog is
    // up.
    loadPeriods();
    if (isNew)
        co_await checkNewYearTimetableReset();
}

// Nothing is awaited here, so the body runs to its end inside toggleArchive() and needs no
// QPointer.
QCoro::Task<void> ManagePeriodsPageState::toggleArchiveOf(ScholasticPeriod period)
{
    if (!period.id)
        co_return;
    try {
        // The direction comes from the listed copy's flag. The confirmation follows the database
        // call, so a throw skips it and only the error toast appears.
        if (period.archived) {
            LocalDatabaseService::instance().unarchiveScholasticPeriod(*period.id);
            notice(this, texts().managePeriodsRestoredSnackbar());
        } else {
            LocalDatabaseService::instance().archiveScholasticPeriod(*period.id);
            notice(this, texts().managePeriodsArchivedSnackbar());
        }
    } catch (const std::exception &e) {
        AppToast::error(this, texts().managePeriodsGenericError(errorText(e)));
        co_return;
    }
    loadPeriods();
}

// The period is taken by value because deletePeriod() returns while the dialog is still open; a
// reference to its local variable would dangle.
QCoro::Task<void> ManagePeriodsPageState::deletePeriodOf(ScholasticPeriod period)
{
    QPointer<ManagePeriodsPageState> self(this);
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(texts().managePeriodsDeleteDialogTitle(),
        texts().managePeriodsDeleteDialogMessage(period.name), texts().delete_(), texts().cancel());
    // An empty optional also differs from true, so a dialog closed without an answer deletes
    // nothing.
    if (!self || confirmed != true || !period.id)
        co_return;
    try {
        LocalDatabaseService::instance().deleteScholasticPeriod(*period.id);
    } catch (const std::exception &e) {
        AppToast::error(this, texts().managePeriodsGenericError(errorText(e)));
        co_return;
    }
    notice(this, texts().managePeriodsDeletedSnackbar());
    loadPeriods();
}

QCoro::Task<void> ManagePeriodsPageState::checkNewYearTimetableReset()
{
    QPointer<ManagePeriodsPageState> self(this);
    const int month = Clock::instance().now().date().month();
    // Asks only from August (8) to October (10). Today's month counts, not the period's: a period
    // starting in January but added in September still brings up the question.
    if (month < 8 || month > 10)
        co_return;
    const std::optional<bool> answer = co_await CustomDialog::showConfirmDialog(texts().managePeriodsNewYearDialogTitle(),
        texts().managePeriodsNewYearDialogMessage(), texts().managePeriodsNewYearDeleteTimetables(),
        texts().managePeriodsNewYearKeep());
    // The page is not checked here because the deletion and the schedule reload do not use it. A
    // confirmed answer is carried out even if the page has gone; only the toast needs it.
    if (answer != true)
        co_return;
    try {
        LocalDatabaseService::instance().deleteAllTimetables();
    } catch (const std::exception &e) {
        qCWarning(lcPeriods).noquote() << QStringLiteral("Errore cancellazione orari: ") + errorText(e);
        co_return;
    }
    SchedulePageState::reloadAfterTimetablesDeleted();
    if (self)
        AppToast::success(self, texts().settingsDeleteAllTimetablesSuccess());
}

// ---------------------------------------------------------------------------------------------

AddPeriodSheetState::AddPeriodSheetState(QObject *parent)
    : QObject(parent)
    , m_gradeSystem(GradeSystemDefaults::defaultForLocale(GradeSystemDefaults::effectiveLocale(texts().localeCode())))
{
}

QVariant AddPeriodSheetState::periodId() const
{
    return m_edited ? qml_values::idText(m_edited->id) : QString();
}

void AddPeriodSheetState::setPeriodId(const QVariant &id)
{
    // The id crosses QML as text.
    const std::optional<qint64> value = qml_values::idFrom(id);
    if (!value)
        return;
    try {
        if (auto period = LocalDatabaseService::instance().getScholasticPeriod(*value))
            setPeriod(*period);
    } catch (const std::exception &e) {
        qCWarning(lcPeriods).noquote() << QStringLiteral("Errore caricamento periodi: ") + errorText(e);
    }
}

void AddPeriodSheetState::setPeriod(const ScholasticPeriod &period)
{
    m_edited = period;
    m_name = period.name;
    m_start = period.from.date();
    m_end = period.to.date();
    m_gradeSystem = period.gradeSystem;
    // Must follow the assignments above, since formPeriod() reads those fields. Building the
    // snapshot the same way as the saved period keeps rounding from looking like an edit: a start
    // stored as 08:30 becomes the start of the day in both.
    m_opened = formPeriod(period.name).toMap();
    emit formChanged();
}

ScholasticPeriod AddPeriodSheetState::formPeriod(const QString &name) const
{
    ScholasticPeriod period;
    // The id and the archived flag have no field in the form, so they are carried over from the
    // edited period; a new one gets no id and is not archived.
    period.id = m_edited ? m_edited->id : std::nullopt;
    period.name = name;
    // Both dates become the first moment of their day. A missing date gives an invalid QDateTime,
    // which savePeriod() rules out before it stores anything.
    period.from = m_start ? m_start->startOfDay() : QDateTime();
    period.to = m_end ? m_end->startOfDay() : QDateTime();
    period.archived = m_edited ? m_edited->archived : false;
    period.gradeSystem = m_gradeSystem;
    return period;
}

void AddPeriodSheetState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // The error goes away once the name holds a visible character; typing only spaces leaves it
    // on.
    if (!m_name.trimmed().isEmpty())
        m_nameError = false;
    emit formChanged();
}

void AddPeriodSheetState::setStart(const QDate &date)
{
    // The order of the two dates is not checked here, so either can be moved first; savePeriod()
    // compares them.
    m_start = date;
    emit formChanged();
}

void AddPeriodSheetState::setEnd(const QDate &date)
{
    m_end = date;
    emit formChanged();
}

QString AddPeriodSheetState::startText() const
{
    return m_start ? LocalizedDateTimeFormat::formatDate(texts(), QStringLiteral("yMMMMd"), *m_start) : QString();
}

QString AddPeriodSheetState::endText() const
{
    return m_end ? LocalizedDateTimeFormat::formatDate(texts(), QStringLiteral("yMMMMd"), *m_end) : QString();
}

void AddPeriodSheetState::setGradeSystem(GradeSystem system)
{
    m_gradeSystem = system;
    emit formChanged();
}

int AddPeriodSheetState::gradeSystemIndex() const
{
    // The index follows the order of GradeSystem::values(), as gradeSystemNames() does, so the two
    // must stay aligned. A scale missing from that list gives -1.
    return int(GradeSystem::values().indexOf(m_gradeSystem));
}

void AddPeriodSheetState::setGradeSystemIndex(int index)
{
    // The bounds are tested before at(), which needs a valid index. A selection of -1 or the
    // current scale changes nothing.
    if (index >= 0 && index < GradeSystem::values().size() && GradeSystem::values().at(index) != m_gradeSystem)
        setGradeSystem(GradeSystem::values().at(index));
}

QStringList AddPeriodSheetState::gradeSystemNames() const
{
    QStringList names;
    for (const GradeSystem &system : GradeSystem::values())
        names << system.displayNameLocalized(texts());
    return names;
}

QDate AddPeriodSheetState::pickerInitialStart() const
{
    const QDate today = Clock::instance().now().date();
    // Only the picker's opening date is moved: for a stored start of 2019-09-01 it opens on
    // 2020-01-01 while m_start keeps its value.
    return clamped(m_start.value_or(today), kFirstPickable, kLastPickable);
}

QDate AddPeriodSheetState::pickerInitialEnd() const
{
    const QDate today = Clock::instance().now().date();
    // With no end chosen, 2025-03-10 opens on 2025-06-08. On 2029-12-01 the sum is 2030-03-01,
    // which is cut back to 2030-01-01.
    return clamped(m_end.value_or(today.addDays(90)), kFirstPickable, kLastPickable);
}

void AddPeriodSheetState::pickStart()
{
    auto picking = selectStart();
}

void AddPeriodSheetState::pickEnd()
{
    auto picking = selectEnd();
}

QCoro::Task<void> AddPeriodSheetState::selectStart()
{
    QPointer<AddPeriodSheetState> self(this);
    const auto picked = co_await PickerDialogs::pickDate(pickerInitialStart(), kFirstPickable, kLastPickable);
    // A cancelled picker returns nothing and leaves the date as it was; the sheet may also have
    // closed in the meantime.
    if (self && picked)
        setStart(*picked);
}

QCoro::Task<void> AddPeriodSheetState::selectEnd()
{
    QPointer<AddPeriodSheetState> self(this);
    const auto picked = co_await PickerDialogs::pickDate(pickerInitialEnd(), kFirstPickable, kLastPickable);
    if (self && picked)
        setEnd(*picked);
}

void AddPeriodSheetState::save()
{
    // The returned bool is not read here; the outcome shows through saved(), nameError and saving.
    auto saving = savePeriod();
}

void AddPeriodSheetState::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

QCoro::Task<bool> AddPeriodSheetState::savePeriod()
{
    QPointer<AddPeriodSheetState> self(this);
    // A save can be waiting on the grading scale dialog, so a second call is turned away here.
    if (m_saving)
        co_return false;
    // The trimmed name is the one compared and stored, while m_name keeps what was typed.
    const QString name = m_name.trimmed();
    if (name.isEmpty()) {
        m_nameError = true;
        emit formChanged();
        co_return false;
    }
    if (!m_start || !m_end) {
        AppToast::warning(this, texts().addPeriodWarningSelectBothDates());
        co_return false;
    }
    // Equal dates pass, so a period of a single day is allowed.
    if (*m_end < *m_start) {
        AppToast::warning(this, texts().addPeriodWarningEndAfterStart());
        co_return false;
    }
    // Set only after the checks above, whose early returns therefore need no reset. Each exit
    // below has to clear it while the sheet exists, or later saves would be refused.
    setSaving(true);
    try {
        auto &database = LocalDatabaseService::instance();
        const std::optional<qint64> editedId = m_edited ? m_edited->id : std::nullopt;
        // An edit also passes its own id, since the table already holds its name when only the
        // dates change.
        if (database.checkPeriodNameExists(name, editedId)) {
            AppToast::error(this, texts().addPeriodDuplicateMessage(), texts().addPeriodDuplicateTitle());
            setSaving(false);
            co_return false;
        }
        // Grades are stored as numbers of their period's scale: a new scale would silently give
        // them another meaning, so the student confirms it first.
        QList<ScholasticPeriod> edited;
        if (m_edited)
            edited.append(*m_edited);
        // The cheap comparisons come first, so the database is asked about grades only when an
        // existing period really changes scale.
        if (m_edited && m_edited->gradeSystem != m_gradeSystem && database.hasVotesInScholasticPeriods(edited)) {
            const std::optional<bool> proceed = co_await CustomDialog::showConfirmDialog(
                texts().settingsGradeSystemArchiveFlowTitle(), texts().addPeriodGradeSystemHasGradesMessage(),
                texts().settingsGradeSystemArchiveFlowConfirm(), texts().cancel());
            // With the sheet gone during the dialog, nothing is stored, whatever the answer was.
            if (!self)
                co_return false;
            if (proceed != true) {
                setSaving(false);
                co_return false;
            }
        }
        const ScholasticPeriod period = formPeriod(name);
        if (m_edited && editedId) {
            // Another device may have changed the period while the sheet was open: only the
            // fields the student changed here go over the stored row (a rename keeps an end moved
            // elsewhere). A period deleted meanwhile stays deleted.
            if (const std::optional<ScholasticPeriod> stored = database.getScholasticPeriod(*editedId))
                database.updateScholasticPeriod(
                    ScholasticPeriod::fromMap(row_merge::editedOnto(m_opened, period.toMap(), stored->toMap())));
        } else {
            database.insertScholasticPeriod(period);
        }
    } catch (const std::exception &e) {
        qCWarning(lcPeriods).noquote() << QStringLiteral("Errore salvataggio periodo: ") + errorText(e);
        // The exception may come after the wait above, so the sheet is checked again before it is
        // used.
        if (self) {
            AppToast::error(self, texts().addPeriodSaveError());
            setSaving(false);
        }
        co_return false;
    }
    if (!self)
        co_return true;
    // Cleared before saved(), so listeners that react by closing the sheet find no save in
    // progress.
    setSaving(false);
    emit saved();
    co_return true;
}
