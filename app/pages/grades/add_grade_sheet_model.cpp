/*
 * Backs the form that adds or edits one grade: it holds the typed fields, checks them against the
 * grade scale valid on the chosen date and writes the result to the local database. An existing
 * vote has to be given before start(), which loads the subjects, copies the vote into the fields
 * and then looks up the scale. Saving reloads the subjects, validates, and either merges an edit
 * onto the stored row or inserts a new one. The finished signal carries true, false or a map with
 * the new vote, the same forms that AddGradeBottomSheet::resultOf turns into the caller's answer.
 */
#include "pages/grades/add_grade_sheet_model.h"

#include "pages/grades/grades_ui_support.h"
#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/grades/grade_formats.h"
#include "components/grades/grade_value_entry.h"
#include "components/kit/picker_dialogs.h"
#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "utils/row_merge.h"
#include "services/database/subject_catalog_matcher.h"
#include "services/review/app_review_service.h"
#include "models/grade_system_defaults.h"
#include "classes/grade_utils.h"
#include "utils/isolated_text.h"
#include "utils/qml_values.h"

#include <QColor>
#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAddGrade, "quillora.grades.form")

using quillora::platform::Clock;

namespace {

using grades_ui::texts;
using grades_ui::stableIdOf;

// The literals are 0xAARRGGBB at full opacity; a code other than the three tested gets grey.
QColor categoryColor(const QString &code)
{
    if (code == QLatin1String("scritto"))
        return QColor::fromRgba(0xFF2196F3);
    if (code == QLatin1String("orale"))
        return QColor::fromRgba(0xFF4CAF50);
    if (code == QLatin1String("pratico"))
        return QColor::fromRgba(0xFFFF9800);
    return QColor::fromRgba(0xFF9E9E9E);
}

// The parameters of "grade_added" (built outside the coroutine: GCC 12 cannot compile a braced
// list of Qt values inside one).
QVariantMap gradeAddedParameters(const QList<QVariantMap> &subjects, qint64 subjectId, const QString &category,
    bool countsInAverage, int weight)
{
    // The local numeric id is the fallback key, replaced by the stable id when the subject's row
    // has one. A subject missing from the rows keeps the number and an empty name.
    QString subjectKey = QString::number(subjectId);
    QString subjectName;
    for (const QVariantMap &row : subjects) {
        if (row.value(QStringLiteral("id")).toLongLong() != subjectId)
            continue;
        if (const auto stable = stableIdOf(row))
            subjectKey = *stable;
        subjectName = row.value(QStringLiteral("subject")).toString();
        break;
    }
    // Weights are whole tenths inside the model, so 15 is logged as 1.5.
    return {{QStringLiteral("screen_name"), QStringLiteral("grades")},
            {QStringLiteral("origin"), QStringLiteral("add_grade_bottom_sheet")},
            {QStringLiteral("subject_id"), subjectKey.trimmed()},
            {QStringLiteral("subject_name"), subjectName.trimmed()},
            {QStringLiteral("grade_type"), category},
            {QStringLiteral("counts_in_average"), countsInAverage},
            {QStringLiteral("weight"), weight / 10.0},
            {QStringLiteral("source"), QStringLiteral("manual")}};
}

// The "vote" key lets resultOf tell a newly inserted grade from the plain true sent after an edit
// or a deletion.
QVariantMap insertedResult(const Vote &vote)
{
    return {{QStringLiteral("vote"), vote.toMap()}};
}

// Without a vote the map stays empty, so existingVote is not passed and the sheet adds a grade.
QVariantMap editProperties(const std::optional<Vote> &vote)
{
    QVariantMap properties;
    if (vote)
        properties.insert(QStringLiteral("existingVote"), vote->toMap());
    return properties;
}

} // namespace

AddGradeSheetModel::AddGradeSheetModel(QObject *parent)
    : QObject(parent)
    , m_date(Clock::instance().now())
{
    // A subject deleted while the sheet is open (on another device, its deletion pulled) leaves
    // the list, and a grade is never saved under it.
    StoreChanges::followActive(this, {"subjects"}, [this] { reloadSubjects(); });
}

// formChanged goes out as well because the selected index is worked out from the reloaded rows.
// The chosen id is kept; if its subject is gone, subjectIndex() becomes -1.
void AddGradeSheetModel::reloadSubjects()
{
    loadData();
    emit subjectsChanged();
    emit formChanged();
}

void AddGradeSheetModel::setExistingVote(const QVariantMap &given)
{
    // The row comes through QML, where its whole numbers (the millisecond ids) became doubles.
    const QVariantMap row = qml_values::rowFrom(given);
    m_existingRow = row;
    // Cleared before parsing, so an unreadable row cannot leave the previously set vote in place.
    m_existing.reset();
    if (!row.isEmpty()) {
        try {
            m_existing = Vote::fromMap(row);
        } catch (const std::exception &e) {
            qCWarning(lcAddGrade).noquote() << QStringLiteral("Voto da modificare non leggibile: ") + QString::fromUtf8(e.what());
        }
    }
    emit formChanged();
}

void AddGradeSheetModel::start()
{
    loadData();
    // Has to come before the scale look-up, since it may replace today's date with the date of the
    // vote being edited.
    initializeFields();
    refreshGradeSystemForDate();
    emit subjectsChanged();
    emit formChanged();
}

void AddGradeSheetModel::loadData()
{
    try {
        // If the read throws, the assignment does not happen and the rows loaded earlier stay in
        // use.
        m_subjectRows = LocalDatabaseService::instance().getSubjects();
    } catch (const std::exception &e) {
        qCWarning(lcAddGrade).noquote() << QStringLiteral("Errore caricamento materie: ") + QString::fromUtf8(e.what());
    }
    // Rebuilt in the order of m_subjectRows, one entry per row. setSubjectIndex depends on this,
    // as it uses a position in the displayed list as an index into the rows.
    m_subjects.clear();
    for (const QVariantMap &row : std::as_const(m_subjectRows)) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), qml_values::idText(row.value(QStringLiteral("id")).toLongLong()));
        entry.insert(QStringLiteral("name"),
            localizedSubjectName(texts(), row.value(QStringLiteral("subject")).toString(), stableIdOf(row)));
        // Read as 64 bits before narrowing: an opaque colour such as 0xFF2196F3 is 4280391411, too
        // large for a signed 32-bit integer.
        entry.insert(QStringLiteral("color"), QColor::fromRgba(QRgb(row.value(QStringLiteral("color")).toLongLong())));
        m_subjects << entry;
    }
}

// When adding, the fields keep their initial values, including the current time as the date.
void AddGradeSheetModel::initializeFields()
{
    if (!m_existing)
        return;
    const Vote &vote = *m_existing;
    m_subjectId = vote.subjectId;
    m_category = vote.category;
    m_valueText = grade_entry::editText(vote.vote);
    m_date = vote.date;
    m_notes = vote.notes.value_or(QString());
    m_countsInAverage = vote.countsInAverage;
    m_weight = grade_entry::editWeight(vote.weight);
    // Ten tenths is the normal weight of 1.0. Any other weight opens the options, so an edited
    // grade shows its special weight without a tap.
    m_weightOptionsOpen = m_weight != 10;
}

void AddGradeSheetModel::refreshGradeSystemForDate()
{
    // Only a look-up: the period of a day without one is made when the grade is saved.
    try {
        m_scale = LocalDatabaseService::instance().gradeSystemForDate(m_date);
    } catch (const std::exception &e) {
        qCWarning(lcAddGrade).noquote() << QStringLiteral("Errore lettura periodo: ") + QString::fromUtf8(e.what());
        // A failed look-up still leaves a scale for the hints and the validation, chosen from the
        // app's language.
        m_scale = GradeSystemDefaults::defaultForLocale(GradeSystemDefaults::effectiveLocale(L10n::instance()->localeCode()));
    }
}

// Searches by id on each call instead of storing a position, so a reload that reorders or shortens
// the list cannot select another subject. Both no choice and a choice no longer in the list give
// -1, which validate() treats as a missing subject.
int AddGradeSheetModel::subjectIndex() const
{
    if (!m_subjectId)
        return -1;
    for (int i = 0; i < m_subjectRows.size(); ++i)
        if (m_subjectRows.at(i).value(QStringLiteral("id")).toLongLong() == *m_subjectId)
            return i;
    return -1;
}

void AddGradeSheetModel::setSubjectIndex(int index)
{
    // A view with nothing selected may report -1; that leaves the earlier choice alone. With three
    // rows, 0 to 2 are accepted.
    if (index < 0 || index >= m_subjectRows.size())
        return;
    m_subjectId = m_subjectRows.at(index).value(QStringLiteral("id")).toLongLong();
    // A picked subject answers the "Select a subject" message at once.
    m_subjectError.clear();
    emit formChanged();
}

QVariantList AddGradeSheetModel::categories() const
{
    QVariantList out;
    for (const QString &code : GradeCategories::all()) {
        QVariantMap entry;
        entry.insert(QStringLiteral("code"), code);
        entry.insert(QStringLiteral("name"), GradeCategories::getDisplayName(texts(), code));
        entry.insert(QStringLiteral("color"), categoryColor(code));
        entry.insert(QStringLiteral("icon"), grade_entry::categoryIcon(code));
        out << entry;
    }
    return out;
}

// A stored category outside the known list gives -1, so no entry is marked, while m_category
// itself is kept.
int AddGradeSheetModel::categoryIndex() const
{
    return int(GradeCategories::all().indexOf(m_category));
}

void AddGradeSheetModel::setCategoryIndex(int index)
{
    if (index < 0 || index >= GradeCategories::all().size())
        return;
    m_category = GradeCategories::all().at(index);
    emit formChanged();
}

QString AddGradeSheetModel::dateText() const
{
    return grade_formats::longDate(L10n::instance()->localeCode(), m_date.date());
}

QString AddGradeSheetModel::systemLine() const
{
    const QString name = m_scale.displayNameLocalized(texts());
    const bool rightToLeft = QLocale(L10n::instance()->localeCode()).textDirection() == Qt::RightToLeft;
    return texts().systemLabel() + QStringLiteral(": ")
        + (rightToLeft ? isolatedText(name) : name);
}

bool AddGradeSheetModel::quickKeys() const
{
    return grade_entry::hasQuickKeys(m_scale);
}

QString AddGradeSheetModel::valueHint() const
{
    return grade_entry::hintText(m_scale);
}

QString AddGradeSheetModel::valueSuffix() const
{
    return grade_entry::suffixText(m_scale);
}

void AddGradeSheetModel::setValueText(const QString &text)
{
    // The character filter applies to scales without letters; when letters() is true the text is
    // kept as typed.
    const QString kept = letters() ? text : grade_entry::filterValueText(text);
    // An unchanged value emits nothing, so a text field that writes back what it was just given
    // does not start another round of updates.
    if (kept == m_valueText)
        return;
    m_valueText = kept;
    emit formChanged();
}

QVariantList AddGradeSheetModel::letterChips() const
{
    // The selection is derived from the text, so a typed grade and a tapped chip show the same
    // state.
    const QString current = grade_entry::currentLetter(m_scale, m_valueText);
    QVariantList out;
    for (const QString &chip : grade_entry::letterChips()) {
        QVariantMap entry;
        entry.insert(QStringLiteral("letter"), chip);
        entry.insert(QStringLiteral("selected"), grade_entry::letterChipSelected(current, chip));
        entry.insert(QStringLiteral("color"), grade_entry::letterChipColor(chip));
        out << entry;
    }
    return out;
}

void AddGradeSheetModel::setCountsInAverage(bool counts)
{
    if (counts == m_countsInAverage)
        return;
    m_countsInAverage = counts;
    emit formChanged();
}

QString AddGradeSheetModel::weightLabel() const
{
    return GradeUtils::formatWeight(m_weight);
}

QVariantList AddGradeSheetModel::weightChips() const
{
    QVariantList out;
    for (int tenths : grade_entry::weightChips()) {
        QVariantMap entry;
        entry.insert(QStringLiteral("tenths"), tenths);
        entry.insert(QStringLiteral("label"), GradeUtils::formatWeight(tenths));
        // Compared in tenths as whole numbers, which avoids rounding. A custom weight outside the
        // list selects no chip.
        entry.insert(QStringLiteral("selected"), tenths == m_weight);
        out << entry;
    }
    return out;
}

QString AddGradeSheetModel::customWeightText() const
{
    return grade_entry::customWeightText(m_weight);
}

void AddGradeSheetModel::setNotes(const QString &notes)
{
    // Text beyond kNotesMaxLength is cut off before the comparison, so typing past the limit
    // changes nothing and emits nothing.
    const QString kept = notes.left(kNotesMaxLength);
    if (kept == m_notes)
        return;
    m_notes = kept;
    emit formChanged();
}

QString AddGradeSheetModel::filterValueText(const QString &text) const
{
    return grade_entry::filterValueText(text);
}

QString AddGradeSheetModel::filterCustomWeightText(const QString &text) const
{
    return grade_entry::filterCustomWeightText(text);
}

void AddGradeSheetModel::appendSymbol(const QString &symbol)
{
    m_valueText = grade_entry::appendSymbol(m_valueText, symbol);
    emit formChanged();
}

void AddGradeSheetModel::selectLetter(const QString &letter)
{
    m_valueText = letter;
    emit formChanged();
}

void AddGradeSheetModel::toggleWeightOptions()
{
    m_weightOptionsOpen = !m_weightOptionsOpen;
    emit formChanged();
}

void AddGradeSheetModel::selectWeight(int tenths)
{
    m_weight = tenths;
    emit formChanged();
}

// False means the text could not be parsed; the previous weight then stays and no signal is sent.
bool AddGradeSheetModel::applyCustomWeight(const QString &text)
{
    const auto tenths = grade_entry::parseCustomWeight(text);
    if (!tenths)
        return false;
    m_weight = *tenths;
    emit formChanged();
    return true;
}

void AddGradeSheetModel::setDate(const QDateTime &date)
{
    m_date = date;
    // Grade scales depend on the date, so the scale is renewed before the value is checked again.
    // Validating first would judge the value by the old date's scale.
    refreshGradeSystemForDate();
    // m_validated is set by validate(), so changing the date does not show errors before a first
    // attempt to save, but does refresh those already shown.
    if (m_validated)
        validate();
    emit formChanged();
}

void AddGradeSheetModel::pickDate()
{
    // A QCoro task starts at once and keeps running after its task object is destroyed, so this
    // returns while the picker is still open.
    auto picking = pickDateFlow();
}

QCoro::Task<void> AddGradeSheetModel::pickDateFlow()
{
    // The sheet can be closed while the picker is open. The guarded pointer turns null when the
    // model is destroyed, so members are not touched after that.
    QPointer<AddGradeSheetModel> self(this);
    const QDate last = Clock::instance().now().addDays(365).date();
    const auto picked = co_await PickerDialogs::pickDate(m_date.date(), QDate(2020, 1, 1), last);
    if (!self || !picked)
        co_return;
    // A picked day is stored at local midnight, whereas a new grade whose date is left alone keeps
    // the time the sheet was opened.
    setDate(QDateTime(*picked, QTime(0, 0)));
}

bool AddGradeSheetModel::validate()
{
    m_validated = true;
    // Tests the index and not the stored id, so a subject that was chosen but has since been
    // deleted counts as not selected.
    m_subjectError = subjectIndex() < 0 ? texts().selectSubject() : QString();
    m_valueError = grade_entry::validateValue(texts(), m_scale, m_valueText).value_or(QString());
    emit formChanged();
    return m_subjectError.isEmpty() && m_valueError.isEmpty();
}

void AddGradeSheetModel::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit formChanged();
}

void AddGradeSheetModel::saveTapped()
{
    // save() runs up to its first suspension before returning here and sets the flag on the way,
    // so a second tap cannot insert the grade twice.
    if (m_saving)
        return;
    auto saving = save();
}

void AddGradeSheetModel::deleteTapped()
{
    if (m_saving)
        return;
    auto deleting = deleteVote();
}

void AddGradeSheetModel::cancelTapped()
{
    // False is what resultOf reports as cancelled.
    emit finished(false);
}

QCoro::Task<void> AddGradeSheetModel::save()
{
    QPointer<AddGradeSheetModel> self(this);
    // The subjects as stored now: the notice of a deletion taken from the cloud a moment ago may
    // not have come yet, and a grade saved under a deleted subject would outlive it.
    reloadSubjects();
    // validate() fills the error texts for the form. The test of the id guards the dereference of
    // m_subjectId below.
    if (!validate() || !m_subjectId)
        co_return;
    setSaving(true);
    try {
        Vote vote;
        if (m_existing)
            vote.id = m_existing->id;
        vote.subjectId = *m_subjectId;
        vote.category = m_category;
        vote.vote = grade_entry::storedValue(m_scale, m_valueText);
        vote.date = m_date;
        const QString notes = m_notes.trimmed();
        // Notes made up of spaces alone are stored as absent, not as an empty text.
        if (!notes.isEmpty())
            vote.notes = notes;
        vote.weight = m_weight;
        vote.countsInAverage = m_countsInAverage;
        LocalDatabaseService &db = LocalDatabaseService::instance();
        // Another device may have changed the grade since the sheet opened: only what the
        // student changed here goes over the stored row. One deleted meanwhile is not brought
        // back without asking; the sheet keeps what was typed.
        std::optional<Vote> stored;
        if (m_existing && m_existing->id)
            stored = db.getVote(*m_existing->id);
        // Also true for an existing vote without an id, since nothing was looked up for it.
        // m_saving stays set while the question is open, so further taps on save or delete are
        // ignored.
        if (m_existing && !stored) {
            const bool asNew = co_await CustomDialog::askSaveDeletedAsNew();
            if (!self)
                co_return;
            // Anything but a clear yes ends the save here. This return skips the reset at the end
            // of the method, so the flag is cleared first to make the buttons work again.
            if (asNew != true) {
                setSaving(false);
                co_return;
            }
            // Forgetting the old vote and its id sends the code below down the insert branch,
            // where the database assigns a new id.
            m_existing.reset();
            m_existingRow.clear();
            vote.id.reset();
        }
        if (m_existing) {
            // Merges three rows: the vote as opened, the form and the stored row. If the weight
            // was 10 on opening, another device made it 20 and the student changed just the notes,
            // the result has weight 20 and the new notes. stored is set here, because the case
            // without it has either returned or cleared m_existing.
            vote = Vote::fromMap(row_merge::editedOnto(m_existing->toMap(), vote.toMap(), stored->toMap()));
            db.updateVote(vote);
            emit finished(true);
        } else {
            // The new id goes into the vote so that the row handed back through finished
            // identifies the stored grade.
            vote.id = db.insertVote(vote);
            AnalyticsService::instance().logEvent(QStringLiteral("grade_added"),
                gradeAddedParameters(m_subjectRows, vote.subjectId, vote.category, vote.countsInAverage, m_weight));
            AppReviewService &review = AppReviewService::instance();
            review.incrementInsertedGradesCount();
            // The grade is already stored at this point. finished waits for this check, during
            // which the sheet may be destroyed, hence the test of self before emitting.
            co_await review.checkGradeSatisfaction(self.data());
            if (self)
                emit finished(insertedResult(vote));
        }
    } catch (const std::exception &e) {
        qCWarning(lcAddGrade).noquote() << QStringLiteral("Errore salvataggio voto: ") + QString::fromUtf8(e.what());
        // The exception may come after a suspension, when the model could already be gone, so the
        // message is shown only if it still exists.
        if (self)
            AppToast::error(this, texts().gradesSaveError(QString::fromUtf8(e.what())));
    }
    if (self)
        setSaving(false);
}

QCoro::Task<void> AddGradeSheetModel::deleteVote()
{
    QPointer<AddGradeSheetModel> self(this);
    const AppLocalizations &t = texts();
    const auto answer = co_await CustomDialog::showConfirmDialog(t.deleteGradeTitle(), t.deleteGradeMessage(), t.delete_(), t.cancel());
    // Dismissing the dialog without an answer counts as no, so a grade is deleted only on an
    // explicit confirmation.
    if (!self || answer != true)
        co_return;
    setSaving(true);
    try {
        if (m_existing && m_existing->id) {
            LocalDatabaseService::instance().deleteVote(*m_existing->id);
            emit finished(true);
        }
    } catch (const std::exception &e) {
        qCWarning(lcAddGrade).noquote() << QStringLiteral("Errore eliminazione voto: ") + QString::fromUtf8(e.what());
        AppToast::error(this, texts().deleteGradeError());
    }
    // Handlers of finished run during the emit and may destroy the model, so the pointer is tested
    // again before the flag is cleared.
    if (self)
        setSaving(false);
}

QCoro::Task<AddGradeResult> AddGradeBottomSheet::show(QPointer<QObject>, std::optional<Vote> existingVote)
{
    // Opens at 85 % of the screen and stays wherever the student drags it between half the screen
    // and 95 %.
    const SheetOptions options = SheetOptions::draggable({0.5, 0.85, 0.95}, 0.85, false);
    // Suspends until the sheet has an answer. The vote is a by-value parameter, so the caller's
    // copy need not outlive the call.
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kSheetUrl), editProperties(existingVote), options);
    co_return resultOf(result);
}

AddGradeResult AddGradeBottomSheet::resultOf(const QVariant &given)
{
    AddGradeResult answer;
    // The answer comes through QML: the new grade's row with its numbers as doubles.
    const QVariant value = qml_values::plain(given);
    // With no value at all, neither inserted, saved nor cancelled is set here, which callers can
    // tell apart from an explicit cancel.
    if (!value.isValid())
        return answer;
    const QVariantMap map = value.toMap();
    if (map.contains(QStringLiteral("vote"))) {
        try {
            answer.inserted = Vote::fromMap(map.value(QStringLiteral("vote")).toMap());
        } catch (const std::exception &e) {
            qCWarning(lcAddGrade).noquote() << QStringLiteral("Voto salvato non leggibile: ") + QString::fromUtf8(e.what());
            // The grade was stored even though its row cannot be read back, so the caller hears
            // that something was saved and not that the sheet was cancelled.
            answer.saved = true;
        }
        return answer;
    }
    // True comes from an edit or a deletion, which callers therefore cannot tell apart; false
    // comes from the cancel button.
    if (value.toBool())
        answer.saved = true;
    else
        answer.cancelled = true;
    return answer;
}
