/*
 * Drives the onboarding wizard: it holds the step list, the current index and the answers, and
 * offers them to QML. start() builds the first list and restores earlier answers; from then on
 * page moves go through goToPage(), which saves the step and logs the view. Confirming goals
 * rewrites the steps behind the current page, and a trial outcome inserts its pages and jumps to
 * them. On the last page nextPage() hands over to completeOnboarding(), which emits finished only
 * when the answers were saved.
 */
#include "pages/onboarding/onboarding_flow_page.h"

#include "components/common/app_toast.h"
#include "components/subjects/subject_selector_widget.h"
#include "redux/app_flags.h"
#include "services/analytics/analytics_service.h"
#include "services/onboarding/onboarding_service.h"
#include "utils/student_name_generator.h"
#include "utils/ui/ui_texts.h"

#include <QTimer>

namespace {

// One override for the whole process; while it is empty, network() reads the application flags.
std::optional<OnboardingNetwork> &networkOverrideSlot()
{
    static std::optional<OnboardingNetwork> network;
    return network;
}

} // namespace

OnboardingStepModel::OnboardingStepModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int OnboardingStepModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be one of the rows, has no children.
    return parent.isValid() ? 0 : int(m_steps.size());
}

QVariant OnboardingStepModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_steps.size() || role != StepKeyRole)
        return {};
    return onboardingStepKey(m_steps.at(index.row()));
}

QHash<int, QByteArray> OnboardingStepModel::roleNames() const
{
    return {{StepKeyRole, "stepKey"}};
}

void OnboardingStepModel::setSteps(const QList<OnboardingStepId> &steps)
{
    // Only the rows behind the common start are replaced, so a view can keep the pages already
    // built, the current one included. Going from A, B, C to A, B, D, E gives shared = 2: row 2 is
    // removed, then rows 2 to 3 are inserted.
    int shared = 0;
    while (shared < m_steps.size() && shared < steps.size() && m_steps.at(shared) == steps.at(shared))
        ++shared;
    if (shared < m_steps.size()) {
        beginRemoveRows({}, shared, int(m_steps.size()) - 1);
        m_steps.resize(shared);
        endRemoveRows();
    }
    if (shared < steps.size()) {
        beginInsertRows({}, shared, int(steps.size()) - 1);
        // By now the model holds exactly the first shared entries of the new list, so assigning
        // the whole list adds just the rows announced above.
        m_steps = steps;
        endInsertRows();
    }
}

OnboardingFlowPageState::OnboardingFlowPageState(QObject *parent)
    : QObject(parent)
{
}

OnboardingFlowPageState::~OnboardingFlowPageState() = default;

void OnboardingFlowPageState::setNetworkOverride(std::optional<OnboardingNetwork> network)
{
    networkOverrideSlot() = network;
}

OnboardingNetwork OnboardingFlowPageState::network()
{
    if (networkOverrideSlot())
        return *networkOverrideSlot();
    return {AppFlags::startedOffline, AppFlags::restrictedMode};
}

void OnboardingFlowPageState::setIsLegacyMigrated(bool legacy)
{
    // Has to be set before start(), which builds the steps from it; a later change does not
    // rebuild the list, though completeOnboarding() still passes it on.
    if (legacy == m_isLegacyMigrated)
        return;
    m_isLegacyMigrated = legacy;
    emit changed();
}

QStringList OnboardingFlowPageState::stepKeys() const
{
    QStringList keys;
    for (OnboardingStepId step : m_model.steps())
        keys.append(onboardingStepKey(step));
    return keys;
}

std::optional<OnboardingStepId> OnboardingFlowPageState::currentStep() const
{
    // Without a valid page there is no step, and the button getters below then all answer false.
    if (m_currentIndex < 0 || m_currentIndex >= m_model.steps().size())
        return std::nullopt;
    return m_model.steps().at(m_currentIndex);
}

QString OnboardingFlowPageState::currentStepKey() const
{
    const auto step = currentStep();
    return step ? onboardingStepKey(*step) : QString();
}

bool OnboardingFlowPageState::skipShown() const
{
    const auto step = currentStep();
    return step && onboardingButtonsFor(*step, m_answers).skipShown;
}

bool OnboardingFlowPageState::bottomShown() const
{
    const auto step = currentStep();
    return step && onboardingButtonsFor(*step, m_answers).bottomShown;
}

bool OnboardingFlowPageState::bottomEnabled() const
{
    const auto step = currentStep();
    // Disabled while the answers are being saved, so the last page cannot be submitted twice.
    return step && !m_completing && onboardingButtonsFor(*step, m_answers).bottomEnabled;
}

bool OnboardingFlowPageState::onLastPage() const
{
    // For an empty list the last index would be -1, which an index of -1 would match; hence the
    // check for emptiness.
    return !m_model.steps().isEmpty() && m_currentIndex == m_model.steps().size() - 1;
}

QVariantList OnboardingFlowPageState::selectedSubjectsJson() const
{
    return SubjectSelectorWidgetState::toJsonList(m_answers.selectedSubjects);
}

QStringList OnboardingFlowPageState::selectedGoalNames() const
{
    QStringList names;
    for (OnboardingGoal goal : sortedGoals(m_answers.selectedGoals))
        names.append(onboardingGoalName(goal));
    return names;
}

QVariant OnboardingFlowPageState::firstSubject() const
{
    // first() must not be called on an empty list; a null variant stands for no subject.
    if (m_answers.selectedSubjects.isEmpty())
        return QVariant();
    return m_answers.selectedSubjects.first().toJson();
}

void OnboardingFlowPageState::log(const QString &event, QVariantMap parameters) const
{
    parameters.insert(QStringLiteral("screen_name"), QStringLiteral("onboarding"));
    AnalyticsService::instance().logEvent(event, parameters);
}

void OnboardingFlowPageState::start()
{
    if (m_started)
        return;
    m_started = true;
    OnboardingService &service = OnboardingService::instance();
    log(QStringLiteral("onboarding_started"), {{QStringLiteral("is_legacy_migrated"), m_isLegacyMigrated}});
    if (!m_isLegacyMigrated)
        service.markStartedAsNew();

    // The steps, or the one resume point: the rate-app page after a completed trial.
    QList<OnboardingStepId> steps = buildInitialStepIds(m_isLegacyMigrated, network());
    const std::optional<QString> saved = service.getSavedStep();
    const bool trialDone = service.getTrialCompleted();
    // Both conditions are needed; any other saved step starts the wizard again at page 0.
    if (saved == onboardingStepKey(OnboardingStepId::rateApp) && trialDone) {
        // The completed page goes in as well, so that going back from the rate-app page has a
        // fitting page. For a new user online the six initial steps are followed by trialCompleted
        // at 6 and rateApp at 7, where the pager opens.
        steps << OnboardingStepId::trialCompleted << OnboardingStepId::rateApp;
        m_model.setSteps(steps);
        m_currentIndex = int(steps.indexOf(OnboardingStepId::rateApp));
        m_loading = false;
        emit changed();
    } else {
        m_model.setSteps(steps);
        m_currentIndex = 0;
        m_loading = false;
        emit changed();
        if (!steps.isEmpty()) {
            // The first page is not reached through goToPage(), so its view is logged here.
            log(QStringLiteral("onboarding_step_viewed"),
                {{QStringLiteral("step_id"), onboardingStepKey(steps.first())}, {QStringLiteral("step_index"), 0}});
        }
    }

    // The name, school level and subjects of an earlier run; the goals start over.
    if (const auto temporary = service.getTemporaryData()) {
        m_answers = *temporary;
        emit answersChanged();
        emit changed();
    }
    if (m_answers.userName.value_or(QString()).trimmed().isEmpty()) {
        QPointer<OnboardingFlowPageState> self(this);
        // Runs on the next turn of the event loop, after start() has returned; a name set
        // meanwhile is kept, because generateUserNameIfMissing() checks again.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->generateUserNameIfMissing();
        });
    }
}

void OnboardingFlowPageState::generateUserNameIfMissing()
{
    if (!m_answers.userName.value_or(QString()).trimmed().isEmpty())
        return;
    // Keeps the language part only: "pt_BR" gives "pt", and a code without an underscore stays
    // whole.
    const QString language = ui_texts::texts().localeCode().section(QLatin1Char('_'), 0, 0);
    m_answers.userName = generateModelStudentName(language);
    OnboardingService::instance().saveTemporaryData(m_answers);
    emit answersChanged();
}

void OnboardingFlowPageState::goToPage(int index, bool animated)
{
    // Moving to the current page is ignored too, so a step is not saved and logged twice in a row.
    if (index < 0 || index >= m_model.steps().size() || index == m_currentIndex)
        return;
    // Set before the index changes, so that a pager reacting to changed sees both values together.
    // A jump switches animation off for this one move and back on below.
    m_pagerAnimated = animated;
    m_currentIndex = index;
    emit changed();
    onStepShown(index);
    if (!animated) {
        m_pagerAnimated = true;
        emit changed();
    }
}

void OnboardingFlowPageState::onStepShown(int index)
{
    if (index < 0 || index >= m_model.steps().size())
        return;
    const QString key = onboardingStepKey(m_model.steps().at(index));
    OnboardingService::instance().saveCurrentStep(key);
    log(QStringLiteral("onboarding_step_viewed"), {{QStringLiteral("step_id"), key}, {QStringLiteral("step_index"), index}});
}

void OnboardingFlowPageState::nextPage()
{
    emit focusCleared();
    if (m_completing)
        return;
    // The picker never completes the wizard. Until a goal has added pages it is the last step, and
    // goToPage() then ignores the index past the end; without this branch the code below would
    // finish the onboarding.
    if (currentStep() == OnboardingStepId::goalsPicker) {
        goToPage(m_currentIndex + 1);
        return;
    }
    if (m_currentIndex < m_model.steps().size() - 1) {
        goToPage(m_currentIndex + 1);
        return;
    }
    auto completing = completeOnboarding();
}

void OnboardingFlowPageState::previousPage()
{
    if (m_currentIndex > 0 && !m_completing)
        goToPage(m_currentIndex - 1);
}

void OnboardingFlowPageState::setSchoolLevel(const QString &level)
{
    m_answers.schoolLevel = level;
    OnboardingService::instance().saveTemporaryData(m_answers);
    emit answersChanged();
    // The buttons are computed from the answers, so changed is emitted along with answersChanged.
    emit changed();
}

void OnboardingFlowPageState::setSelectedSubjects(const QVariantList &subjects)
{
    setSelectedSubjects(SubjectSelectorWidgetState::fromJsonList(subjects));
}

void OnboardingFlowPageState::setSelectedSubjects(const QList<Subject> &subjects)
{
    // An unchanged list causes no save and no signals, even if the page writes back the value it
    // was just given.
    if (subjects == m_answers.selectedSubjects)
        return;
    m_answers.selectedSubjects = subjects;
    OnboardingService::instance().saveTemporaryData(m_answers);
    emit answersChanged();
    emit changed();
}

void OnboardingFlowPageState::setGoals(const QStringList &goals)
{
    QSet<OnboardingGoal> set;
    for (const QString &name : goals) {
        // Names that match no goal are dropped, and duplicates merge in the set.
        if (const auto goal = onboardingGoalFromName(name))
            set.insert(*goal);
    }
    m_answers.selectedGoals = set;
    OnboardingService::instance().saveTemporaryData(m_answers);
    emit answersChanged();
    // Comes after the goals are stored, because the new steps are built from them.
    updateStepsForGoals();
}

void OnboardingFlowPageState::updateStepsForGoals()
{
    // Keeps everything up to the current page, which is expected to be the picker. With the picker
    // at index 5 the base is six steps, so the pages of an earlier choice are cut off and choosing
    // again does not duplicate them.
    const QList<OnboardingStepId> base = m_model.steps().mid(0, m_currentIndex + 1);
    m_model.setSteps(buildStepsAfterGoals(base, m_answers.selectedGoals, network()));
    emit changed();
}

void OnboardingFlowPageState::goalConfirmed()
{
    // A confirmation that arrives after the pager has moved on is ignored, so it cannot skip a
    // page.
    if (currentStep() == OnboardingStepId::goalsPicker)
        nextPage();
}

void OnboardingFlowPageState::trialCompleted()
{
    m_answers.trialCompleted = true;
    // Stored at once, because start() needs it to resume at the rate-app page after a restart.
    OnboardingService::instance().saveTrialCompleted();
    emit answersChanged();
    // Logged before the rebuild, while the current step is still the trial page that the event
    // names.
    logTrialOutcome(TrialOutcome::completed);
    rebuildPageView(buildStepsAfterTrial(m_model.steps(), TrialOutcome::completed));
}

void OnboardingFlowPageState::trialFailed()
{
    m_answers.trialFailed = true;
    emit answersChanged();
    logTrialOutcome(TrialOutcome::failed);
    rebuildPageView(buildStepsAfterTrial(m_model.steps(), TrialOutcome::failed));
}

void OnboardingFlowPageState::trialSkipped()
{
    // A skip sets no flag in the answers; the trialSkipped page in the list is what
    // completedTrialOutcome() finds later.
    logTrialOutcome(TrialOutcome::skipped);
    rebuildPageView(buildStepsAfterTrial(m_model.steps(), TrialOutcome::skipped));
}

void OnboardingFlowPageState::logTrialOutcome(TrialOutcome outcome)
{
    const auto step = currentStep();
    log(QStringLiteral("onboarding_trial_outcome"),
        {{QStringLiteral("step_id"), step ? onboardingStepKey(*step) : QStringLiteral("unknown")},
         {QStringLiteral("trial_outcome"), trialOutcomeName(outcome)}});
}

void OnboardingFlowPageState::rebuildPageView(const QList<OnboardingStepId> &steps)
{
    // The outcome page takes the place after the trial and the pager moves there at once.
    m_model.setSteps(steps);
    emit changed();
    // The rows up to the trial page are unchanged, so the index still points at it: a trial at 7
    // has its outcome page at 8. The rows must exist before this move, as goToPage() rejects an
    // index outside the list.
    goToPage(m_currentIndex + 1, false);
}

QCoro::Task<void> OnboardingFlowPageState::completeOnboarding()
{
    if (m_completing)
        co_return;
    QPointer<OnboardingFlowPageState> self(this);
    // Set before the first suspension, so a second call or a page move during the save is turned
    // away.
    m_completing = true;
    emit changed();

    OnboardingService &service = OnboardingService::instance();
    service.clearStepProgress();
    // Copies in the coroutine frame stay valid through the wait, even if this object is destroyed,
    // and the outcome logged later is based on the answers that were saved.
    const OnboardingData answers = m_answers;
    const bool legacy = m_isLegacyMigrated;
    const bool saved = co_await service.completeOnboarding(answers, legacy);
    // The page may be gone after the wait, so no member is touched before this check.
    if (!self)
        co_return;

    if (saved) {
        QStringList goals = selectedGoalNames();
        log(QStringLiteral("onboarding_completed"),
            {{QStringLiteral("is_legacy_migrated"), legacy},
             {QStringLiteral("selected_goals"), goals.isEmpty() ? QStringLiteral("none") : goals.join(QLatin1Char(','))},
             {QStringLiteral("trial_outcome"), completedTrialOutcome(answers, m_model.steps())}});
        m_completing = false;
        emit changed();
        // Emitted last, since a receiver may replace this page in response.
        emit finished();
    } else {
        AppToast::error(this, ui_texts::texts().onboardingSaveError());
        // The answers are still in memory and the button works again, so the student can retry
        // from the same page.
        m_completing = false;
        emit changed();
    }
}
