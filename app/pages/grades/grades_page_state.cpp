/*
 * Loads subjects, periods, averages and votes from the local database, keeps them in the members
 * as one consistent set, and derives the header, period list and subject cards from it. Store
 * changes, a sync, a period choice and a closed sheet lead back to initializeData(), which settles
 * the period first because averages and votes are queried for it. The coroutines that open sheets
 * hold a QPointer to the page and test it after each wait, since the page can be destroyed while a
 * sheet is open.
 */
#include "pages/grades/grades_page_state.h"

#include "utils/shown_state.h"
#include "pages/grades/grades_ui_support.h"
#include "components/common/mascot_pose.h"
#include "components/grades/grade_formats.h"
#include "l10n_qml.h"
#include "pages/grades/grade_detail_sheet_model.h"
#include "pages/grades/scholastic_config_gate_page.h"
#include "platform/clock/clock.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "services/database/subject_catalog_matcher.h"
#include "services/onboarding/onboarding_service.h"
#include "services/review/app_review_service.h"
#include "models/grade_system_defaults.h"
#include "classes/grade_utils.h"
#include "utils/qml_values.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGrades, "quillora.grades")

using quillora::platform::Clock;

namespace {

using grades_ui::texts;
using grades_ui::stableIdOf;
using grades_ui::gradientColors;

// A QPointer turns null by itself when its object is destroyed, so current() cannot hand out a
// dangling pointer. The static inside the function is built on first use.
QPointer<GradesPageState> &currentSlot()
{
    static QPointer<GradesPageState> state;
    return state;
}

// Empty until setManagePeriodsPage() fills it, so callers must test it before calling.
GradesPageState::PageOpener &managePeriodsPage()
{
    static GradesPageState::PageOpener opener;
    return opener;
}

QString displayName(const QVariantMap &row)
{
    return localizedSubjectName(texts(), row.value(QStringLiteral("subject")).toString(), stableIdOf(row));
}

// The colour is stored as one ARGB number. It is read as 64 bits because an opaque colour such as
// 0xFFE53935 (4293212469) does not fit a signed 32-bit integer. A row without a colour gives 0,
// fully transparent.
QColor colorOf(const QVariantMap &row)
{
    return QColor::fromRgba(QRgb(row.value(QStringLiteral("color")).toLongLong()));
}

} // namespace

GradesPageState::GradesPageState(QObject *parent)
    : QObject(parent)
{
    // The page built last takes the slot, even while an earlier one still exists.
    currentSlot() = this;
    // Grades, subjects and periods changed here or pulled from the cloud show at once.
    StoreChanges::followActive(this, {"votes", "subjects", "scholastic_periods"}, [this] { initializeData(false); });
    initializeData();
    AnalyticsService::instance().logEvent(QStringLiteral("grades_viewed"), {{QStringLiteral("screen_name"), QStringLiteral("grades")}});
}

GradesPageState::~GradesPageState()
{
    // When a new page is built before the old one is destroyed, the slot already points to the new
    // one and must stay as it is.
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

GradesPageState *GradesPageState::current()
{
    return currentSlot();
}

void GradesPageState::setManagePeriodsPage(PageOpener opener)
{
    managePeriodsPage() = std::move(opener);
}

void GradesPageState::reloadData()
{
    initializeData();
}

// Runs all queries into locals and copies them to the members only at the end, so an exception
// part-way leaves the previous set whole. Pass false for a reload that should not show the loading
// state.
void GradesPageState::initializeData(bool showLoading)
{
    // Each load carries a tag; only the newest one may fill the page, so a load that finishes late
    // never puts back an older period choice.
    const int tag = ++m_loadTag;
    if (showLoading) {
        m_loading = true;
        emit changed();
    }
    // The page announces a reload only when something shown changes (see ShownState); the subject
    // cards keep their rows (see RecordListModel).
    const ShownState shown(this, &GradesPageState::changed);
    try {
        LocalDatabaseService &db = LocalDatabaseService::instance();
        const QList<QVariantMap> subjects = db.getSubjects();
        const QList<ScholasticPeriod> periods = db.getActiveScholasticPeriods();
        QSet<qint64> activeIds;
        for (const ScholasticPeriod &p : periods)
            if (p.id)
                activeIds.insert(*p.id);

        // Works on a copy, so the member changes only together with the data that belongs to it. A
        // choice that is still active stays. Otherwise the period covering now is taken, and
        // failing that the first with an id: with 3 and 5 active and 2 selected, the result is 5
        // if today lies in it, or 3 if today lies in neither.
        std::optional<qint64> selected = m_selectedPeriodId;
        if (activeIds.isEmpty()) {
            selected.reset();
        } else if (!selected || !activeIds.contains(*selected)) {
            selected.reset();
            const auto current = db.getCurrentScholasticPeriod(Clock::instance().now());
            if (current && current->id && activeIds.contains(*current->id)) {
                selected = current->id;
            } else {
                for (const ScholasticPeriod &p : periods) {
                    if (p.id) {
                        selected = p.id;
                        break;
                    }
                }
            }
        }

        const QMap<qint64, double> averages = db.getAveragesBySubject(selected);
        const std::optional<double> general = db.calculateGeneralAverage(selected);
        const QList<Vote> votes = db.getAllVotes(selected);
        // Every vote puts its subject in the first set, but only a counting one puts it in the
        // second. A subject in the first set alone still gets a card, with the badge for grades
        // that do not count.
        QSet<qint64> withGrades;
        QSet<qint64> withCounting;
        for (const Vote &vote : votes) {
            withGrades.insert(vote.subjectId);
            if (vote.countsInAverage)
                withCounting.insert(vote.subjectId);
        }

        // A handler of changed() can start a newer load before this one has read anything. That
        // load has then filled the members and cleared m_loading, so this one must touch neither.
        if (tag != m_loadTag)
            return;
        m_subjects = subjects;
        m_periods = periods;
        m_selectedPeriodId = selected;
        m_averages = averages;
        m_generalAverage = general;
        m_subjectsWithGrades = withGrades;
        m_subjectsWithCountingGrades = withCounting;
    } catch (const std::exception &e) {
        // After a failure the code below still runs: loading ends and the cards are rebuilt from
        // the data of the last successful load.
        qCWarning(lcGrades).noquote() << QStringLiteral("Errore inizializzazione: ") + QString::fromUtf8(e.what());
        if (tag != m_loadTag)
            return;
    }
    m_loading = false;
    // Built from the members, so it has to follow their assignment. It comes before changed() so
    // that handlers find the cards already up to date.
    m_subjectCards.setRows(subjectCards());
    if (shown.changed())
        emit changed();
}

void GradesPageState::refreshAfterSync()
{
    // refreshCount is announced by refreshed(), so the counter and the data are both updated
    // before that signal goes out.
    ++m_refreshCount;
    reloadData();
    emit refreshed();
}

void GradesPageState::onPeriodChanged(std::optional<qint64> periodId)
{
    // Announced before the reload, so the period picker follows at once. Until the load finishes,
    // the averages still belong to the previous period. An id that is not active is replaced
    // during the load.
    m_selectedPeriodId = periodId;
    emit changed();
    reloadData();
}

void GradesPageState::periodChosen(int index)
{
    // Also covers the -1 that periodIndex() gives when there are no periods.
    if (index < 0 || index >= m_periods.size())
        return;
    onPeriodChanged(m_periods.at(index).id);
}

QVariantList GradesPageState::periods() const
{
    const QString locale = L10n::instance()->localeCode();
    QVariantList out;
    for (const ScholasticPeriod &p : m_periods) {
        if (p.archived)
            continue;
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), qml_values::idText(p.id));
        entry.insert(QStringLiteral("name"), p.name);
        entry.insert(QStringLiteral("range"), grade_formats::numericDate(locale, p.from.date()) + QStringLiteral(" - ")
                + grade_formats::numericDate(locale, p.to.date()));
        out << entry;
    }
    return out;
}

int GradesPageState::periodIndex() const
{
    if (m_periods.isEmpty())
        return -1;
    // The test for a selection is needed because two empty optionals compare equal: without it, a
    // period lacking an id would match "nothing selected".
    for (int i = 0; i < m_periods.size(); ++i)
        if (m_selectedPeriodId && m_periods.at(i).id == m_selectedPeriodId)
            return i;
    return 0;
}

GradeSystem GradesPageState::currentSystem() const
{
    // A selected id that is not in the list falls through to the locale's default, just like no
    // selection.
    if (m_selectedPeriodId) {
        for (const ScholasticPeriod &p : m_periods)
            if (p.id == m_selectedPeriodId)
                return p.gradeSystem;
    }
    return GradeSystemDefaults::defaultForLocale(GradeSystemDefaults::effectiveLocale(L10n::instance()->localeCode()));
}

// With a passing value of 6 on a higher-is-better scale, 5.9 is low and 6 is not. With a passing
// value of 4 on a lower-is-better scale, 4.1 is low. A missing average is not low.
bool GradesPageState::isLowAverage(std::optional<double> average, GradeSystem scale)
{
    if (!average)
        return false;
    return scale.higherIsBetter() ? *average < scale.passingValue() : *average > scale.passingValue();
}

QString GradesPageState::averageText() const
{
    if (m_generalAverage)
        return currentSystem().labelFromValue(*m_generalAverage);
    // Two dashes mean no grades at all; one means there are grades but no average, as when none of
    // them counts.
    return m_subjectsWithGrades.isEmpty() ? QStringLiteral("--") : QStringLiteral("-");
}

QString GradesPageState::averageDescription() const
{
    if (!m_generalAverage)
        return QString();
    return GradeUtils::getGradeDescription(texts(), currentSystem(), *m_generalAverage);
}

QVariantList GradesPageState::headerGradient() const
{
    if (!m_generalAverage)
        return {QColor::fromRgba(0xFF60A5FA), QColor::fromRgba(0xFF3B82F6)};
    return gradientColors(GradeUtils::getGradeGradient(m_generalAverage, currentSystem()));
}

int GradesPageState::mascotPose() const
{
    // The three grade pictures are the mascot's happy, thinking and sad poses.
    const QString asset = GradeUtils::getMascotAssetForAverage(m_generalAverage, currentSystem());
    // Only the end of the path is compared, so the asset's folder does not matter. Any other
    // picture falls back to the thinking pose.
    if (asset.endsWith(QLatin1String("grade_up.png")))
        return MascotPose::Happy;
    if (asset.endsWith(QLatin1String("grade_down.png")))
        return MascotPose::Sad;
    return MascotPose::Thinking;
}

QList<QVariantMap> GradesPageState::subjectsWithGradesRows() const
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : m_subjects)
        if (m_subjectsWithGrades.contains(row.value(QStringLiteral("id")).toLongLong()))
            out << row;
    return out;
}

QVariantList GradesPageState::subjectCards() const
{
    const GradeSystem scale = currentSystem();
    QVariantList out;
    for (const QVariantMap &row : subjectsWithGradesRows()) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        // The contains() test keeps a missing average apart from a real 0, which is what value()
        // returns for an unknown key.
        const std::optional<double> average = m_averages.contains(id) ? std::optional<double>(m_averages.value(id)) : std::nullopt;
        // Each row here has at least one grade, so absence from the counting set means that none
        // of its grades counts.
        const bool onlyNonCounting = !m_subjectsWithCountingGrades.contains(id);
        QVariantMap card;
        card.insert(QStringLiteral("id"), qml_values::idText(id));
        card.insert(QStringLiteral("stableId"), stableIdOf(row).value_or(QString()));
        card.insert(QStringLiteral("name"), displayName(row));
        card.insert(QStringLiteral("color"), colorOf(row));
        card.insert(QStringLiteral("hasAverage"), average.has_value());
        card.insert(QStringLiteral("onlyNonCounting"), onlyNonCounting);
        card.insert(QStringLiteral("showBadge"), average.has_value() || onlyNonCounting);
        card.insert(QStringLiteral("averageLabel"), average ? scale.labelFromValue(*average) : QStringLiteral("-"));
        card.insert(QStringLiteral("description"), average ? GradeUtils::getGradeDescription(texts(), scale, *average) : QString());
        card.insert(QStringLiteral("low"), isLowAverage(average, scale));
        // The fixed blue pair takes precedence over the grade's gradient when no grade counts.
        card.insert(QStringLiteral("badgeColors"), onlyNonCounting
                ? QVariantList{QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFF1976D2)}
                : gradientColors(GradeUtils::getGradeGradient(average, scale)));
        out << card;
    }
    return out;
}

void GradesPageState::subjectTapped(const QString &id)
{
    const std::optional<qint64> wanted = qml_values::idFrom(id);
    if (!wanted)
        return;
    for (const QVariantMap &row : subjectsWithGradesRows()) {
        if (row.value(QStringLiteral("id")).toLongLong() == *wanted) {
            // A QCoro task starts at once and keeps running after its Task object is gone, so the
            // tap handler returns while the sheet is open.
            auto showing = showSubjectDetail(row);
            return;
        }
    }
}

// Takes the row by value because the coroutine outlives the caller's loop variable. The reload
// after the sheet closes brings the cards in line with any edits.
QCoro::Task<void> GradesPageState::showSubjectDetail(QVariantMap row)
{
    QPointer<GradesPageState> self(this);
    co_await GradeDetailBottomSheet::show(this, currentSystem(), m_selectedPeriodId, colorOf(row),
        row.value(QStringLiteral("id")).toLongLong(), displayName(row), stableIdOf(row));
    if (self)
        reloadData();
}

void GradesPageState::managePeriodsTapped()
{
    // The page is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the end of this statement.
    // Without an opener it just reloads.
    auto opening = [](QPointer<GradesPageState> self) -> QCoro::Task<void> {
        if (managePeriodsPage())
            co_await managePeriodsPage()(self.data());
        if (self)
            self->reloadData();
    }(this);
}

void GradesPageState::addGradeTapped()
{
    auto adding = addGrade();
}

QCoro::Task<void> GradesPageState::addGradeFromExternal()
{
    co_await addGrade();
}

// Runs in a fixed order: a period covering today must exist, then the sheet opens, then the page
// reloads. A refused setup or an unanswered sheet ends it without this last reload.
QCoro::Task<void> GradesPageState::addGrade()
{
    QPointer<GradesPageState> self(this);
    const bool ready = co_await ensureScholasticConfig();
    if (!self || !ready)
        co_return;
    const AddGradeResult result = co_await AddGradeBottomSheet::show(this);
    if (!self || !result.answered())
        co_return;
    // Started without co_await, so the reload does not wait for it.
    if (result.inserted && result.inserted->vote >= 6.0)
        auto checking = AppReviewService::instance().checkSatisfaction(self.data());
    reloadData();
}

QCoro::Task<bool> GradesPageState::ensureScholasticConfig()
{
    QPointer<GradesPageState> self(this);
    try {
        if (LocalDatabaseService::instance().getActiveScholasticPeriodForDate(Clock::instance().now()))
            co_return true;
    } catch (const std::exception &e) {
        // A failed read counts as no active period, so the student is led to the setup page.
        qCWarning(lcGrades).noquote() << QStringLiteral("Errore lettura periodo attivo: ") + QString::fromUtf8(e.what());
    }
    const QString level = co_await OnboardingService::instance().getSavedSchoolLevel();
    if (!self)
        co_return false;
    const bool saved = co_await ScholasticConfigGatePage::show(this, level);
    // Reloads before returning, so the new periods are selected by the time addGrade() opens its
    // sheet.
    if (self && saved)
        reloadData();
    co_return saved;
}
