/*
 * Loads one subject's grades and turns them into what the sheet shows: average, trend, the
 * selected tab's grades and one card row for each of them. The header setters only store what the
 * caller passes, so subject, period and scale have to be in place before start() does the first
 * read. loadVotes() then fills the full list and derives the rest from it, while a tab change
 * filters that list again without touching the store. Edits and deletions find their grade by id
 * among the shown ones, wait for a dialog in a coroutine and end in another loadVotes().
 */
#include "pages/grades/grade_detail_sheet_model.h"

#include "utils/shown_state.h"
#include "services/database/subject_catalog_matcher.h"

#include "pages/grades/grades_ui_support.h"
#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/grades/grade_formats.h"
#include "components/grades/grade_value_entry.h"
#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "pages/grades/add_grade_sheet_model.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "services/database/subject_catalog_matcher.h"
#include "classes/grade_utils.h"
#include "utils/qml_values.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGradeDetail, "quillora.grades.detail")

namespace {

using grades_ui::texts;
using grades_ui::gradientColors;

// fromRgba() reads the number as 0xAARRGGBB, so the leading FF makes each colour opaque.
const QColor kBlue500 = QColor::fromRgba(0xFF2196F3);
const QColor kBlue700 = QColor::fromRgba(0xFF1976D2);
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kLightGreen = QColor::fromRgba(0xFF8BC34A);
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);

// The average test comes first, so a grade left out of the average is blue whatever its category:
// an "orale" grade is green when it counts and blue when it does not. An unknown category falls
// through to grey.
QColor accentOf(const Vote &vote)
{
    if (!vote.countsInAverage)
        return kBlue500;
    if (vote.category == QLatin1String("scritto"))
        return kBlue500;
    if (vote.category == QLatin1String("orale"))
        return kGreen;
    if (vote.category == QLatin1String("pratico"))
        return kOrange;
    return kGrey;
}

// Label, gradient and shadow depend on the scale as well as the grade, so rows built for one scale
// are stale once the scale changes.
QVariantMap cardOf(const Vote &vote, GradeSystem scale)
{
    const QVariantList gradeGradient = gradientColors(GradeUtils::getGradeGradient(vote.vote, scale));
    QVariantMap card;
    card.insert(QStringLiteral("id"), qml_values::idText(vote.id));
    card.insert(QStringLiteral("category"), vote.category);
    card.insert(QStringLiteral("categoryName"), GradeCategories::getDisplayName(texts(), vote.category));
    card.insert(QStringLiteral("accent"), accentOf(vote));
    card.insert(QStringLiteral("icon"), grade_entry::categoryIcon(vote.category));
    // A weight badge only for a weight other than the normal one (a legacy 0 or 1 counts as normal).
    const bool weighted = vote.weight && *vote.weight > 1 && *vote.weight != 10;
    // A stored 15 gets a badge; 10 or no weight at all leaves the text empty.
    card.insert(QStringLiteral("weightLabel"), weighted ? GradeUtils::formatWeight(int(*vote.weight)) : QString());
    card.insert(QStringLiteral("dateText"), grade_formats::longDate(L10n::instance()->localeCode(), vote.date.date()));
    // Missing notes and notes made only of spaces both reach the card as empty text.
    card.insert(QStringLiteral("notes"), vote.notes.value_or(QString()).trimmed());
    card.insert(QStringLiteral("label"), scale.labelFromValue(vote.vote));
    card.insert(QStringLiteral("badgeColors"),
        vote.countsInAverage ? gradeGradient : QVariantList{kBlue500, kBlue700});
    // The shadow follows the grade's own gradient even when the badge is blue. The empty check is
    // needed because last() must not be called on an empty list.
    card.insert(QStringLiteral("shadowColor"), gradeGradient.isEmpty() ? QVariant(kBlue700) : gradeGradient.last());
    card.insert(QStringLiteral("countsInAverage"), vote.countsInAverage);
    return card;
}

QVariantMap legendItem(const QString &label, const QColor &color)
{
    QVariantMap item;
    item.insert(QStringLiteral("label"), label);
    item.insert(QStringLiteral("color"), color);
    return item;
}

} // namespace

GradeDetailSheetModel::GradeDetailSheetModel(QObject *parent)
    : QObject(parent)
{
}

void GradeDetailSheetModel::setSubjectId(qint64 id)
{
    m_subjectId = id;
    emit headerChanged();
}

QVariant GradeDetailSheetModel::subjectIdValue() const
{
    return qml_values::idText(m_subjectId);
}

// An id that cannot be read leaves the previous subject in place and sends no signal.
void GradeDetailSheetModel::setSubjectIdValue(const QVariant &id)
{
    if (const auto value = qml_values::idFrom(id))
        setSubjectId(*value);
}

void GradeDetailSheetModel::setStableId(const QString &id)
{
    m_stableId = id;
    emit headerChanged();
}

void GradeDetailSheetModel::setSubjectName(const QString &name)
{
    m_subjectName = name;
    emit headerChanged();
}

QString GradeDetailSheetModel::subjectLetter() const
{
    return subjectAvatarLetter(m_subjectName);
}

void GradeDetailSheetModel::setSubjectColor(const QColor &color)
{
    m_subjectColor = color;
    emit headerChanged();
}

QVariant GradeDetailSheetModel::periodIdValue() const
{
    return qml_values::idText(m_periodId);
}

// Unlike the subject, an unreadable id is stored here as none, which widens the next load to all
// of the subject's grades.
void GradeDetailSheetModel::setPeriodIdValue(const QVariant &id)
{
    m_periodId = qml_values::idFrom(id);
    emit headerChanged();
}

// Rebuilds the cards because their labels and colours come from the scale. The trend also depends
// on it but is worked out in loadVotes(), so set the scale before start().
void GradeDetailSheetModel::setGradeSystemCode(const QString &code)
{
    m_scale = GradeSystem::fromString(code);
    showCards();
    emit headerChanged();
}

// Only 0 to 3 are accepted, and choosing the current tab again does nothing. Average and trend
// stay as they are, since they describe all grades and not the tab.
void GradeDetailSheetModel::setTabIndex(int index)
{
    if (index < 0 || index >= kTabCount || index == m_tab)
        return;
    m_tab = index;
    m_shown = gradesOfTab(m_all, m_tab);
    showCards();
    emit gradesChanged();
}

// Looks at the full list, so the answer does not change with the tab.
bool GradeDetailSheetModel::hasAverage() const
{
    return std::any_of(m_all.cbegin(), m_all.cend(), [](const Vote &v) { return v.countsInAverage; });
}

QString GradeDetailSheetModel::averageLabel() const
{
    return m_scale.labelFromValue(m_average);
}

QVariantList GradeDetailSheetModel::averageGradient() const
{
    return gradientColors(GradeUtils::getGradeGradient(m_average, m_scale));
}

QVariantList GradeDetailSheetModel::shownGrades() const
{
    QVariantList out;
    for (const Vote &vote : m_shown)
        out << vote.toMap();
    return out;
}

// Built from m_shown and m_scale at the moment of the call; whoever changes either must call
// showCards() to pass the new rows on.
QVariantList GradeDetailSheetModel::cards() const
{
    QVariantList out;
    for (const Vote &vote : m_shown)
        out << cardOf(vote, m_scale);
    return out;
}

// Empty unless exactly one grade is shown, so zero or two grades both give an empty map.
QVariantMap GradeDetailSheetModel::singleGrade() const
{
    QVariantMap single;
    if (m_shown.size() != 1)
        return single;
    const Vote &vote = m_shown.first();
    single.insert(QStringLiteral("label"), m_scale.labelFromValue(vote.vote));
    single.insert(QStringLiteral("color"), GradeUtils::getGradeColor(vote.vote, m_scale));
    single.insert(QStringLiteral("dateText"), grade_formats::longDate(L10n::instance()->localeCode(), vote.date.date()));
    return single;
}

QVariantList GradeDetailSheetModel::legend() const
{
    if (m_scale.value() == GradeSystem::letters)
        return {legendItem(QStringLiteral("A-B"), kGreen), legendItem(QStringLiteral("C"), kOrange),
            legendItem(QStringLiteral("D-F"), kRed)};
    return {legendItem(QStringLiteral("≥8"), kGreen), legendItem(QStringLiteral("7-8"), kLightGreen),
        legendItem(QStringLiteral("6-7"), kOrange), legendItem(QStringLiteral("<6"), kRed)};
}

int GradeDetailSheetModel::trendFor(GradeSystem scale, double average, const QList<Vote> &votes)
{
    if (scale.value() == GradeSystem::letters) {
        if (average >= 3.0)
            return 1;
        if (average >= 2.0)
            return 0;
        return -1;
    }
    return GradeUtils::calculateTrend(votes);
}

QList<Vote> GradeDetailSheetModel::gradesOfTab(const QList<Vote> &votes, int index)
{
    // The first entry only holds the place of the all-grades tab, so a tab's index is also its
    // code's index: tab 2 finds "orale". A grade with any other category appears in the first tab
    // alone.
    static const QStringList codes = {QString(), QStringLiteral("scritto"), QStringLiteral("orale"), QStringLiteral("pratico")};
    if (index <= 0 || index >= codes.size())
        return votes;
    QList<Vote> out;
    for (const Vote &vote : votes)
        if (vote.category == codes.at(index))
            out << vote;
    return out;
}

void GradeDetailSheetModel::start()
{
    // Grades, subjects and periods changed here or pulled from the cloud show at once.
    StoreChanges::followActive(this, {"votes", "subjects", "scholastic_periods"}, [this] { loadVotes(false); });
    loadVotes();
}

void GradeDetailSheetModel::loadVotes(bool showLoading)
{
    if (showLoading) {
        m_loading = true;
        emit gradesChanged();
    }
    // The sheet announces a reload only when something shown changes (see ShownState); the grade
    // cards keep their rows (see RecordListModel).
    const ShownState shown(this, &GradeDetailSheetModel::gradesChanged);
    // If the read throws, the assignment never happens and the grades, average and trend of the
    // previous load remain.
    try {
        m_all = LocalDatabaseService::instance().getVotesBySubject(m_subjectId, m_periodId);
        // The selected tab stays selected: its grades are picked again from the new list.
        m_shown = gradesOfTab(m_all, m_tab);
        m_average = GradeUtils::calculateWeightedAverage(m_all);
        m_trend = trendFor(m_scale, m_average, m_all);
    } catch (const std::exception &e) {
        qCWarning(lcGradeDetail).noquote() << QStringLiteral("Errore caricamento voti: ") + QString::fromUtf8(e.what());
    }
    // Stands after the catch so that a failed read also ends the loading state.
    m_loading = false;
    showCards();
    if (shown.changed())
        emit gradesChanged();
}

std::optional<Vote> GradeDetailSheetModel::shownVote(const QString &id) const
{
    const std::optional<qint64> wanted = qml_values::idFrom(id);
    // Two empty optionals compare equal, so without this return an unreadable id would match a
    // grade that has no id.
    if (!wanted)
        return std::nullopt;
    for (const Vote &vote : m_shown)
        if (vote.id == wanted)
            return vote;
    return std::nullopt;
}

void GradeDetailSheetModel::editTapped(const QString &id)
{
    // The coroutine starts at once and keeps running after this local task is gone. It takes its
    // own copy of the grade, so a reload that replaces m_shown meanwhile does not affect it.
    if (const std::optional<Vote> vote = shownVote(id))
        auto editing = editVote(*vote);
}

void GradeDetailSheetModel::deleteSwiped(const QString &id)
{
    if (const std::optional<Vote> vote = shownVote(id))
        auto deleting = deleteVote(*vote);
}

QCoro::Task<void> GradeDetailSheetModel::editVote(Vote vote)
{
    // The model can be destroyed while the form is open; the guarded pointer tells so before any
    // member is used. A cancelled or dismissed form gives an empty result and skips the reload.
    QPointer<GradeDetailSheetModel> self(this);
    const AddGradeResult result = co_await AddGradeBottomSheet::show(this, vote);
    if (self && !result.isEmpty())
        loadVotes();
}

QCoro::Task<void> GradeDetailSheetModel::deleteVote(Vote vote)
{
    QPointer<GradeDetailSheetModel> self(this);
    const AppLocalizations &t = texts();
    const auto answer = co_await CustomDialog::showConfirmDialog(t.deleteGradeTitle(), t.deleteGradeMessage(), t.delete_(), t.cancel());
    if (!self)
        co_return;
    const QString cardId = qml_values::idText(vote.id);
    // Anything but a clear yes keeps the grade, and so does a grade without an id, which could not
    // be dereferenced for the deletion below.
    if (answer != true || !vote.id) {
        // The swiped card comes back: its list is unchanged, so nothing rebuilds it.
        emit cardRestored(cardId);
        co_return;
    }
    try {
        LocalDatabaseService::instance().deleteVote(*vote.id);
    } catch (const std::exception &e) {
        qCWarning(lcGradeDetail).noquote() << QStringLiteral("Errore eliminazione voto: ") + QString::fromUtf8(e.what());
        AppToast::error(this, texts().gradesDeleteErrorWithDetails(QString::fromUtf8(e.what())));
        // The grade is still stored: its card comes back.
        emit cardRestored(cardId);
    }
    // Runs after a failed deletion too, so the list matches the store either way.
    loadVotes();
}

// The keys are the model's property names and must change together with them. Ids go out as text
// in the form the setters read back, and a missing stable id becomes empty text.
QVariantMap GradeDetailBottomSheet::properties(GradeSystem scale, std::optional<qint64> periodId, const QColor &color,
    qint64 subjectId, const QString &subjectName, const std::optional<QString> &stableId)
{
    QVariantMap map;
    map.insert(QStringLiteral("gradeSystem"), scale.name());
    map.insert(QStringLiteral("periodId"), qml_values::idText(periodId));
    map.insert(QStringLiteral("subjectColor"), color);
    map.insert(QStringLiteral("subjectId"), qml_values::idText(subjectId));
    map.insert(QStringLiteral("subjectName"), subjectName);
    map.insert(QStringLiteral("stableId"), stableId.value_or(QString()));
    return map;
}

QCoro::Task<void> GradeDetailBottomSheet::show(QPointer<QObject>, GradeSystem scale, std::optional<qint64> periodId,
    const QColor &color, qint64 subjectId, const QString &subjectName, const std::optional<QString> &stableId)
{
    // Opens at 85 % of the screen and snaps to half the screen, 85 % and 92 %.
    const SheetOptions options = SheetOptions::draggable({0.5, 0.85, 0.92}, 0.85);
    // The reference parameters are read here, before the coroutine first suspends. Using them
    // after the wait could reach objects the caller has already destroyed.
    co_await SheetHost::instance()->open(QUrl(kSheetUrl),
        properties(scale, periodId, color, subjectId, subjectName, stableId), options);
}
