/*
 * Holds the state behind the sheet that adds, edits or deletes one timetable lesson. Preselected
 * values or an existing lesson fill the form fields, the option lists and indexes are derived from
 * them for the pickers, and formCell() turns them back into a row for saving. Saving reloads
 * subjects and timetable, validates, and merges the edits onto the stored lesson using the
 * m_opened snapshot as the base. Saving, deleting and time picking are coroutines that can outlive
 * the sheet, so each one checks a QPointer after waiting. Success is reported by done(); failures
 * keep the sheet open.
 */
#include "pages/schedule/add_schedule_slot_sheet.h"

#include "utils/ui/ui_texts.h"

#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/picker_dialogs.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "services/database/subject_catalog_matcher.h"
#include "services/review/app_review_service.h"
#include "utils/localized_date_time_format.h"
#include "utils/qml_values.h"
#include "utils/row_merge.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLessonSheet, "quillora.schedule")

namespace {

using ui_texts::texts;

// Text that is blank after trimming counts as no value, so " 12B " becomes "12B" and a field of
// spaces is stored as unset.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QString displayTime(const std::optional<QString> &stored)
{
    const QString text = stored.value_or(QString()).trimmed();
    return text.isEmpty() ? QString() : LocalizedDateTimeFormat::formatTimeFromHHmm(texts(), text);
}

// An undefined or null value from QML, or one that does not parse as a number, means nothing is
// chosen; it does not become 0.
std::optional<int> intOrNone(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const auto number = LocalDatabaseService::tryParseInt(value);
    return number ? std::optional<int>(int(*number)) : std::nullopt;
}

// Compares QVariants, so callers must pass the type the options hold: an int for days and hours,
// the id as text for subjects. Gives -1 when nothing matches.
int indexOfValue(const QVariantList &options, const QVariant &value)
{
    for (int i = 0; i < options.size(); ++i)
        if (options.at(i).toMap().value(QStringLiteral("value")) == value)
            return i;
    return -1;
}

} // namespace

AddScheduleSlotSheetState::AddScheduleSlotSheetState(QObject *parent)
    : QObject(parent)
{
    // A subject deleted while the sheet is open (on another device, its deletion pulled) leaves
    // the list, and a lesson is never saved under it.
    StoreChanges::followActive(this, {"subjects"}, [this] { reloadSubjects(); });
    // The same for the timetable: deleted on another device, the sheet says so at once and saves
    // nothing under it (the sync would drop a lesson of a deleted timetable).
    StoreChanges::followActive(this, {"timetables"}, [this] { followTimetable(); });
}

void AddScheduleSlotSheetState::setTimetableId(qint64 id)
{
    m_timetableId = id;
    emit formChanged();
}

QVariant AddScheduleSlotSheetState::timetableIdValue() const
{
    return qml_values::idText(m_timetableId);
}

void AddScheduleSlotSheetState::setTimetableIdValue(const QVariant &id)
{
    // An id that cannot be read leaves the current timetable in place.
    if (const auto value = qml_values::idFrom(id))
        setTimetableId(*value);
}

QVariantMap AddScheduleSlotSheetState::existingHour() const
{
    return m_existing ? m_existing->toMap() : QVariantMap();
}

void AddScheduleSlotSheetState::setExistingHour(const QVariantMap &cell)
{
    // An empty map means there is no lesson to edit, so the sheet stays in its adding state. A row
    // that cannot be read ends the same way, with a warning.
    if (cell.isEmpty())
        return;
    // The row passed through QML, where whole numbers become doubles: they are made integers again.
    const QVariantMap row = qml_values::rowFrom(cell);
    try {
        setExistingCell(TimetableHour::fromMap(row));
    } catch (const std::exception &e) {
        qCWarning(lcLessonSheet).noquote() << QStringLiteral("Lezione non leggibile: ") + QString::fromUtf8(e.what());
    }
}

// Copies the stored lesson into the form and keeps two references to it: m_existing, the lesson as
// received, and m_opened, the form as it looked before any edit.
void AddScheduleSlotSheetState::setExistingCell(const TimetableHour &cell)
{
    m_existing = cell;
    m_day = int(cell.day);
    m_hour = int(cell.hour);
    m_subjectId = cell.subjectId;
    m_practice = cell.practice;
    m_teacher = cell.teacher.value_or(QString());
    m_classroom = cell.classroom.value_or(QString());
    m_startTime = cell.startTime;
    m_endTime = cell.endTime;
    // The snapshot goes through formCell() so that it is trimmed exactly like the cell built on
    // saving. Otherwise a stored "12B " would look like an edit by the student. formCell() fills
    // in the sheet's own timetable id, so the lesson's id is put back afterwards.
    m_opened = formCell();
    m_opened->timetableId = cell.timetableId;
    emit formChanged();
    emit subjectsChanged();
}

// Missing day and hour become 0, which is no valid slot; saveLesson() therefore checks both before
// it calls this.
TimetableHour AddScheduleSlotSheetState::formCell() const
{
    TimetableHour cell;
    cell.timetableId = m_timetableId;
    cell.day = m_day.value_or(0);
    cell.hour = m_hour.value_or(0);
    cell.teacher = trimmedOrNone(m_teacher);
    cell.subjectId = m_subjectId;
    cell.practice = m_practice;
    cell.classroom = trimmedOrNone(m_classroom);
    cell.startTime = trimmedOrNone(m_startTime);
    cell.endTime = trimmedOrNone(m_endTime);
    return cell;
}

QVariant AddScheduleSlotSheetState::preselectedDay() const
{
    return m_preselectedDay ? QVariant(*m_preselectedDay) : QVariant();
}

void AddScheduleSlotSheetState::setPreselectedDay(const QVariant &day)
{
    m_preselectedDay = intOrNone(day);
    // A lesson being edited keeps its own day. The result is the same whether QML sets the
    // preselection before or after the lesson.
    if (!m_existing)
        m_day = m_preselectedDay;
    emit formChanged();
}

QVariant AddScheduleSlotSheetState::preselectedHour() const
{
    return m_preselectedHour ? QVariant(*m_preselectedHour) : QVariant();
}

void AddScheduleSlotSheetState::setPreselectedHour(const QVariant &hour)
{
    m_preselectedHour = intOrNone(hour);
    if (!m_existing)
        m_hour = m_preselectedHour;
    emit formChanged();
}

QVariantList AddScheduleSlotSheetState::dayOptions() const
{
    const QStringList names = {texts().weekdayMonday(), texts().weekdayTuesday(), texts().weekdayWednesday(),
        texts().weekdayThursday(), texts().weekdayFriday(), texts().weekdaySaturday(), texts().weekdaySunday()};
    QVariantList options;
    for (int day = 1; day <= 7; ++day)
        options << QVariantMap{{QStringLiteral("value"), day}, {QStringLiteral("text"), names.at(day - 1)}};
    return options;
}

QVariantList AddScheduleSlotSheetState::hourOptions() const
{
    QVariantList options;
    // A lesson stored at a later hour (it may come from another device) keeps its hour as an entry.
    const int last = std::max(8, m_hour.value_or(0));
    for (int hour = 1; hour <= last; ++hour)
        if (hour <= 8 || hour == m_hour)
            options << QVariantMap{{QStringLiteral("value"), hour}, {QStringLiteral("text"), texts().scheduleHourNumber(hour)}};
    return options;
}

QVariantList AddScheduleSlotSheetState::subjectOptions() const
{
    QVariantList options;
    // Together with m_listedSubjects this separates two cases. A subject that was never listed
    // gets the placeholder entry below; one that was listed while the sheet was open and then
    // vanished was deleted, gets no entry and fails validation.
    bool selectedListed = false;
    for (const QVariantMap &row : m_subjects) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const QVariant stable = row.value(QStringLiteral("stableId"));
        options << QVariantMap{
            {QStringLiteral("value"), qml_values::idText(id)},
            {QStringLiteral("text"), localizedSubjectName(texts(), row.value(QStringLiteral("subject")).toString(),
                 stable.isNull() ? std::nullopt : std::optional<QString>(stable.toString()))},
            {QStringLiteral("color"), QColor::fromRgba(quint32(row.value(QStringLiteral("color")).toLongLong()))},
        };
        selectedListed = selectedListed || (m_subjectId && *m_subjectId == id);
    }
    // A lesson whose subject has not arrived keeps it until another one is chosen.
    if (m_existing && m_subjectId && !selectedListed && !m_loading && !m_listedSubjects.contains(*m_subjectId))
        options << QVariantMap{{QStringLiteral("value"), qml_values::idText(*m_subjectId)},
            {QStringLiteral("text"), texts().scheduleUnknownSubject()},
            {QStringLiteral("color"), QColor::fromRgba(0xFF9E9E9E)}};
    return options;
}

int AddScheduleSlotSheetState::dayIndex() const
{
    return m_day ? indexOfValue(dayOptions(), *m_day) : -1;
}

int AddScheduleSlotSheetState::hourIndex() const
{
    return m_hour ? indexOfValue(hourOptions(), *m_hour) : -1;
}

int AddScheduleSlotSheetState::subjectIndex() const
{
    // Gives -1 both when no subject is chosen and when the chosen one is no longer offered;
    // validate() relies on the second case.
    return m_subjectId ? indexOfValue(subjectOptions(), qml_values::idText(*m_subjectId)) : -1;
}

void AddScheduleSlotSheetState::chooseDay(int index)
{
    const QVariantList options = dayOptions();
    // Day and hour are how saveLesson() finds the stored lesson again, so they cannot be changed
    // while editing. The subject can.
    if (!editing() && index >= 0 && index < options.size())
        setSelectedDay(options.at(index).toMap().value(QStringLiteral("value")).toInt());
}

void AddScheduleSlotSheetState::chooseHour(int index)
{
    const QVariantList options = hourOptions();
    if (!editing() && index >= 0 && index < options.size())
        setSelectedHour(options.at(index).toMap().value(QStringLiteral("value")).toInt());
}

void AddScheduleSlotSheetState::chooseSubject(int index)
{
    const QVariantList options = subjectOptions();
    if (index >= 0 && index < options.size())
        setSelectedSubject(qml_values::idFrom(options.at(index).toMap().value(QStringLiteral("value"))));
}

// Shared by day, hour and subject. Setting no value leaves a shown error alone, and the errors of
// the other fields are not touched.
template <typename T>
void AddScheduleSlotSheetState::setChoice(std::optional<T> &field, std::optional<T> value, QString &error)
{
    field = value;
    // A choice made clears the error shown for its missing value.
    if (value && !error.isEmpty()) {
        error.clear();
        emit errorsChanged();
    }
    emit formChanged();
}

void AddScheduleSlotSheetState::setSelectedDay(std::optional<int> day)
{
    setChoice(m_day, day, m_dayError);
}

void AddScheduleSlotSheetState::setSelectedHour(std::optional<int> hour)
{
    setChoice(m_hour, hour, m_hourError);
}

void AddScheduleSlotSheetState::setSelectedSubject(std::optional<qint64> id)
{
    setChoice(m_subjectId, id, m_subjectError);
}

QString AddScheduleSlotSheetState::startText() const
{
    return displayTime(m_startTime);
}

QString AddScheduleSlotSheetState::endText() const
{
    return displayTime(m_endTime);
}

void AddScheduleSlotSheetState::setTeacher(const QString &teacher)
{
    if (teacher == m_teacher)
        return;
    m_teacher = teacher;
    emit formChanged();
}

void AddScheduleSlotSheetState::setClassroom(const QString &classroom)
{
    if (classroom == m_classroom)
        return;
    m_classroom = classroom;
    emit formChanged();
}

void AddScheduleSlotSheetState::setPractice(bool practice)
{
    if (practice == m_practice)
        return;
    m_practice = practice;
    emit formChanged();
}

void AddScheduleSlotSheetState::loadData()
{
    // While this is set, subjectOptions() leaves out the unknown-subject entry, which would
    // otherwise flash up before the list is read.
    m_loading = true;
    emit subjectsChanged();
    reloadSubjects();
}

// If reading fails, the previous list stays and loading still ends, so the sheet remains usable
// with what it had.
void AddScheduleSlotSheetState::reloadSubjects()
{
    try {
        m_subjects = LocalDatabaseService::instance().getSubjects();
    } catch (const std::exception &e) {
        qCWarning(lcLessonSheet).noquote() << QStringLiteral("Errore durante il caricamento delle materie: ") + QString::fromUtf8(e.what());
    }
    // Ids are added and not removed here, so a subject deleted later is still remembered as having
    // been listed.
    for (const QVariantMap &row : std::as_const(m_subjects))
        m_listedSubjects.insert(row.value(QStringLiteral("id")).toLongLong());
    m_loading = false;
    emit subjectsChanged();
    emit formChanged();
}

bool AddScheduleSlotSheetState::followTimetable()
{
    // Starts from what the sheet already shows, so a failed read changes neither the message nor
    // the result: with no error shown it returns true, with one shown it returns false.
    bool stored = m_timetableError.isEmpty();
    try {
        stored = LocalDatabaseService::instance().getTimetable(m_timetableId).has_value();
    } catch (const std::exception &e) {
        // Unreadable: what the sheet knew stands, and a save tells its own failure.
        qCWarning(lcLessonSheet).noquote() << QStringLiteral("Errore durante la lettura dell'orario: ") + QString::fromUtf8(e.what());
    }
    const QString error = stored ? QString() : texts().scheduleTimetableDeletedElsewhere();
    // The signal goes out on a change alone, as this runs on each timetable notice and before each
    // save.
    if (error != m_timetableError) {
        m_timetableError = error;
        emit errorsChanged();
    }
    return stored;
}

QString AddScheduleSlotSheetState::toHHmm(QTime time)
{
    // Both parts are padded to two digits: five past eight gives "08:05".
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

void AddScheduleSlotSheetState::applyStartTime(QTime picked)
{
    if (!picked.isValid())
        return;
    m_startTime = toHHmm(picked);
    // A new start replaces any end already picked with one an hour later. The hour wraps at
    // midnight, so 23:30 gives an end of 00:30.
    m_endTime = toHHmm(QTime((picked.hour() + 1) % 24, picked.minute()));
    emit formChanged();
}

void AddScheduleSlotSheetState::applyEndTime(QTime picked)
{
    if (!picked.isValid())
        return;
    m_endTime = toHHmm(picked);
    emit formChanged();
}

void AddScheduleSlotSheetState::pickStartTime()
{
    // The task object goes out of scope at once, but QCoro lets the suspended coroutine run on
    // until the picker closes.
    auto picking = selectTime(true);
}

void AddScheduleSlotSheetState::pickEndTime()
{
    auto picking = selectTime(false);
}

QCoro::Task<void> AddScheduleSlotSheetState::selectTime(bool start)
{
    // The sheet can be destroyed while the picker is open. After the wait, members may be touched
    // only if this pointer still holds.
    QPointer<AddScheduleSlotSheetState> self(this);
    const QTime now = quillora::platform::Clock::instance().now().time();
    const auto picked = co_await PickerDialogs::pickTime(QTime(now.hour(), now.minute()), QString(), QColor(0x42, 0xA5, 0xF5));
    if (!self || !picked)
        co_return;
    if (start)
        applyStartTime(*picked);
    else
        applyEndTime(*picked);
}

// Checks all three fields before returning, so every missing choice is shown at the same time.
bool AddScheduleSlotSheetState::validate()
{
    m_dayError = m_day ? QString() : texts().scheduleSelectDay();
    m_hourError = m_hour ? QString() : texts().scheduleSelectHour();
    // A subject no longer listed (deleted meanwhile) is no choice.
    m_subjectError = subjectIndex() >= 0 ? QString() : texts().selectSubject();
    emit errorsChanged();
    return m_dayError.isEmpty() && m_hourError.isEmpty() && m_subjectError.isEmpty();
}

void AddScheduleSlotSheetState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void AddScheduleSlotSheetState::save()
{
    auto saving = saveLesson();
}

void AddScheduleSlotSheetState::deleteLesson()
{
    auto deleting = removeLesson();
}

// Returns true once the lesson is stored. A refused, failed or declined save returns false and
// keeps what the student entered.
QCoro::Task<bool> AddScheduleSlotSheetState::saveLesson()
{
    QPointer<AddScheduleSlotSheetState> self(this);
    // A second tap while a save is running, or while its question is open, does nothing.
    if (m_saving)
        co_return false;
    // The subjects and the timetable as stored now: the notice of a deletion taken from the cloud
    // a moment ago may not have come yet, and a lesson saved under a deleted subject or timetable
    // would be dropped by the sync after the student saw it saved.
    reloadSubjects();
    const bool timetableStored = followTimetable();
    // validate() comes first so that its field errors appear even when the timetable is gone.
    if (!validate() || !timetableStored || !m_day || !m_hour || !m_subjectId)
        co_return false;
    setSaving(true);
    const bool isNew = !editing();
    bool deletedElsewhere = false;
    try {
        LocalDatabaseService &database = LocalDatabaseService::instance();
        TimetableHour cell = formCell();
        // m_opened is the common base of the merge. If the student changed the room while another
        // device changed the teacher, the saved lesson has both changes.
        if (m_opened) {
            // Another device may have changed the lesson while the sheet was open: only the
            // fields the student changed here go over the stored lesson. One deleted meanwhile
            // is not brought back without asking.
            const QList<TimetableHour> sameDay = database.getTimetableHoursByDay(cell.timetableId, int(cell.day));
            const auto stored = std::find_if(sameDay.cbegin(), sameDay.cend(),
                [&cell](const TimetableHour &h) { return h.hour == cell.hour; });
            if (stored != sameDay.cend())
                cell = TimetableHour::fromMap(row_merge::editedOnto(m_opened->toMap(), cell.toMap(), stored->toMap()));
            else
                deletedElsewhere = true;
        }
        if (!deletedElsewhere) {
            database.insertOrUpdateTimetableHour(cell);
            // Edits do not count towards the review prompt. The check is awaited, so the sheet
            // stays open until it has finished.
            if (isNew) {
                AppReviewService::instance().incrementInsertedLessonsCount();
                if (self)
                    co_await AppReviewService::instance().checkLessonSatisfaction(self.data());
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcLessonSheet).noquote() << QStringLiteral("Errore durante il salvataggio: ") + QString::fromUtf8(e.what());
        // The sheet stays open with what the student chose, and says the lesson was not saved.
        if (self) {
            // Releases the guard so that the student can try again.
            setSaving(false);
            AppToast::error(self.data(), texts().profileEditSaveError());
        }
        co_return false;
    }
    if (deletedElsewhere) {
        // The sheet keeps what the student chose; saved as new, it is a new lesson with the
        // sheet's fields, checked and stored as any new one.
        const bool asNew = co_await CustomDialog::askSaveDeletedAsNew();
        // The student may have left the sheet while the question was open.
        if (!self)
            co_return false;
        // Must come before the nested saveLesson(), which would otherwise stop at its own m_saving
        // check.
        setSaving(false);
        if (!asNew)
            co_return false;
        // With both gone, the nested call skips the lookup and merge and inserts the form as it
        // is, so it cannot ask this question again. A placeholder subject also disappears, since
        // it needs m_existing, and the student then has to choose a listed one.
        m_existing.reset();
        m_opened.reset();
        emit formChanged();
        emit subjectsChanged();
        // The nested call emits done() itself, so this one returns without emitting it a second
        // time.
        const bool saved = co_await saveLesson();
        co_return saved;
    }
    // m_saving is left on after success, so a further save or delete on the closing sheet is
    // refused.
    if (self)
        emit done();
    co_return true;
}

QCoro::Task<bool> AddScheduleSlotSheetState::removeLesson()
{
    QPointer<AddScheduleSlotSheetState> self(this);
    if (!m_existing || m_saving)
        co_return false;
    // Copied before the wait, so the lesson deleted is the one the student was asked about even if
    // m_existing changes meanwhile.
    const TimetableHour cell = *m_existing;
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(texts().scheduleDeleteLessonTitle(),
        texts().scheduleDeleteLessonMessage(), texts().delete_(), texts().cancel());
    // A dialog dismissed without an answer gives no value, which differs from true and so counts
    // as a refusal.
    if (!self || confirmed != true)
        co_return false;
    setSaving(true);
    try {
        LocalDatabaseService::instance().deleteTimetableHour(int(cell.day), int(cell.hour));
    } catch (const std::exception &e) {
        qCWarning(lcLessonSheet).noquote() << QStringLiteral("Errore durante l'eliminazione: ") + QString::fromUtf8(e.what());
        if (self) {
            // Allows another attempt; the lesson and the form are left as they were.
            setSaving(false);
            AppToast::error(self.data(), texts().profileEditSaveError());
        }
        co_return false;
    }
    if (self)
        emit done();
    co_return true;
}
