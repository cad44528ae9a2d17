/*
 * Holds the state behind the single step pages of the wizard: what a page shows, and what it
 * reports when the student acts. Answers come in through setters, which store them and signal a
 * change; the getters then build their maps and texts afresh from the stored answer,
 * OnboardingStatistics and the current texts. Choices go out as signals, such as subjectsChanged,
 * goalsChanged and continued, so these objects do not write the collected answers themselves. Two
 * steps run over time, the goal picker with a timer and the rating step with a coroutine, and both
 * use a busy flag and a QPointer to survive repeated taps and their own deletion.
 */
#include "pages/onboarding/onboarding_step_models.h"

#include "components/onboarding/onboarding_motion.h"
#include "components/subjects/subject_selector_widget.h"
#include "pages/onboarding/onboarding_statistics.h"
#include "services/review/app_review_service.h"
#include "utils/ui/ui_texts.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

using ui_texts::texts;

namespace {

QVariantMap featureBullet(const QString &emoji, const QString &text)
{
    return {{QStringLiteral("emoji"), emoji}, {QStringLiteral("text"), text}};
}

} // namespace

// ---- school level

SchoolLevelStepState::SchoolLevelStepState(QObject *parent)
    : QObject(parent)
{
}

// Takes order and colour from OnboardingStatistics::schoolLevels() and adds the label and icon by
// code. A level added there also needs a row in this table; without one its label and icon come
// out as empty strings.
QVariantList SchoolLevelStepState::levels() const
{
    const AppLocalizations &t = texts();
    const QHash<QString, std::pair<QString, QString>> labels = {
        {QStringLiteral("elementary"), {t.schoolLevelElementary(), QStringLiteral("edit")}},
        {QStringLiteral("middle"), {t.schoolLevelMiddle(), QStringLiteral("menu_book")}},
        {QStringLiteral("high_school"), {t.schoolLevelHighSchool(), QStringLiteral("school")}},
        {QStringLiteral("technical"), {t.schoolLevelTechnical(), QStringLiteral("engineering")}},
        {QStringLiteral("university"), {t.schoolLevelUniversity(), QStringLiteral("account_balance")}},
        {QStringLiteral("other"), {t.schoolLevelOther(), QStringLiteral("person")}},
    };
    QVariantList levels;
    for (const OnboardingStatistics::SchoolLevelStyle &style : OnboardingStatistics::schoolLevels()) {
        const auto &[label, icon] = labels.value(style.code);
        // The colour is passed as a double, which holds every 32-bit value exactly. An opaque
        // colour such as 0xFFFF6B6B would not fit a signed 32-bit int.
        levels.append(QVariantMap{{QStringLiteral("code"), style.code},
                                  {QStringLiteral("label"), label},
                                  {QStringLiteral("color"), double(style.color)},
                                  {QStringLiteral("icon"), icon}});
    }
    return levels;
}

// ---- level statistics

StatisticsStepState::StatisticsStepState(QObject *parent)
    : QObject(parent)
{
}

// An unchanged level emits nothing, so bindings are not evaluated again for the same value.
void StatisticsStepState::setSchoolLevel(const QString &level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit changed();
}

// This getter and the three after it keep no cached figures: each builds the full map for m_level
// and picks one entry. The key must match the one in getStatisticsForLevel; a mismatch compiles
// and yields 0 or an empty string.
int StatisticsStepState::percentage() const
{
    return OnboardingStatistics::getStatisticsForLevel(m_level, texts()).value(QStringLiteral("percentage")).toInt();
}

int StatisticsStepState::improvement() const
{
    return OnboardingStatistics::getStatisticsForLevel(m_level, texts()).value(QStringLiteral("improvement")).toInt();
}

QString StatisticsStepState::title() const
{
    return OnboardingStatistics::getStatisticsForLevel(m_level, texts()).value(QStringLiteral("title")).toString();
}

QString StatisticsStepState::description() const
{
    return OnboardingStatistics::getStatisticsForLevel(m_level, texts()).value(QStringLiteral("description")).toString();
}

double StatisticsStepState::color() const
{
    // Widened to double for the same reason as the colours in SchoolLevelStepState::levels().
    return double(OnboardingStatistics::colorForLevel(m_level));
}

// ---- subject selection

const QStringList &SubjectsSelectionStepState::defaultSubjectIds()
{
    // Only membership counts here. start() walks the catalogue, so the defaults come out in
    // catalogue order, and an id the catalogue lacks is dropped.
    static const QStringList ids = {QStringLiteral("science"), QStringLiteral("chemistry"),
                                    QStringLiteral("philosophy"), QStringLiteral("physics"),
                                    QStringLiteral("english"), QStringLiteral("latin"),
                                    QStringLiteral("math"), QStringLiteral("history")};
    return ids;
}

SubjectsSelectionStepState::SubjectsSelectionStepState(QObject *parent)
    : QObject(parent)
    , m_catalogue(Subject::getAllSubjectsForOnboarding(texts()))
{
}

// Replaces the list built in the constructor. No signal is emitted, so call it before start() and
// before catalogue() is read.
void SubjectsSelectionStepState::setCatalogue(const QList<Subject> &subjects)
{
    m_catalogue = subjects;
}

QVariantList SubjectsSelectionStepState::catalogue() const
{
    return SubjectSelectorWidgetState::toJsonList(m_catalogue);
}

// Emits on every call, even when the list is equal to the stored one.
void SubjectsSelectionStepState::setSelectedSubjects(const QVariantList &subjects)
{
    m_selected = subjects;
    emit selectedSubjectsChanged();
}

// Proposes default subjects only when nothing is selected, so restored or earlier choices are
// kept. It leaves m_selected alone: the defaults go out through subjectsChanged and count as
// selected once setSelectedSubjects is called with them.
void SubjectsSelectionStepState::start()
{
    if (!m_selected.isEmpty())
        return;
    QList<Subject> defaults;
    for (const Subject &subject : m_catalogue) {
        if (defaultSubjectIds().contains(subject.id))
            defaults.append(subject);
    }
    // A catalogue without any default id leaves the selection empty and sends no signal.
    if (!defaults.isEmpty())
        emit subjectsChanged(SubjectSelectorWidgetState::toJsonList(defaults));
}

// ---- subject statistics

SubjectStatisticsStepState::SubjectStatisticsStepState(QObject *parent)
    : QObject(parent)
{
}

void SubjectStatisticsStepState::setSelectedSubjects(const QVariantList &subjects)
{
    m_selected = subjects;
    emit changed();
}

// Lets a listed name through and turns a missing or unlisted one into "book": "calculate" stays as
// it is, "unknown" becomes "book".
QString SubjectStatisticsStepState::iconGlyph(const std::optional<QString> &iconName)
{
    static const QSet<QString> own = {
        QStringLiteral("calculate"), QStringLiteral("menu_book"), QStringLiteral("history_edu"),
        QStringLiteral("language"), QStringLiteral("science"), QStringLiteral("public"),
        QStringLiteral("palette"), QStringLiteral("music_note"), QStringLiteral("sports_soccer"),
        QStringLiteral("computer"), QStringLiteral("biotech"), QStringLiteral("psychology"),
        QStringLiteral("translate"), QStringLiteral("electrical_services"), QStringLiteral("build"),
    };
    // The optional is tested first, because reading an empty one is undefined.
    return iconName && own.contains(*iconName) ? *iconName : QStringLiteral("book");
}

// Builds one card per selected subject, in selection order. The id decides the figures, while the
// name only goes into the text.
QVariantList SubjectStatisticsStepState::cards() const
{
    QVariantList cards;
    for (const Subject &subject : SubjectSelectorWidgetState::fromJsonList(m_selected)) {
        // Subjects with an id such as "custom_1" get no card, so a selection made up only of these
        // gives an empty list.
        if (subject.id.startsWith(QLatin1String("custom_")))
            continue;
        QVariantMap card = OnboardingStatistics::getStatisticsForSubject(subject.id, texts(), subject.name);
        card.insert(QStringLiteral("id"), subject.id);
        card.insert(QStringLiteral("name"), subject.name);
        card.insert(QStringLiteral("icon"), iconGlyph(subject.iconName));
        // The mask keeps the low 32 bits and makes the result non-negative: a signed -1 would
        // become 4294967295.
        card.insert(QStringLiteral("color"), double(subject.color & 0xFFFFFFFF));
        cards.append(card);
    }
    return cards;
}

// ---- goals

GoalsPickerStepState::GoalsPickerStepState(QObject *parent)
    : QObject(parent)
{
}

// Takes the goals from outside and derives the highlighted card from them. While a tap is being
// confirmed, m_selected is left as select() set it, so goals passed back in during that time
// cannot move the highlight.
void GoalsPickerStepState::setSelectedGoals(const QStringList &goals)
{
    if (goals == m_goals)
        return;
    m_goals = goals;
    if (!m_busy) {
        m_selected.clear();
        // The first match wins, so a set with both goals highlights "studyPlan" whatever its
        // order. A set with only "ai" highlights nothing, as cards() offers no such card.
        for (const QString &name : {QStringLiteral("studyPlan"), QStringLiteral("tasks")}) {
            if (goals.contains(name)) {
                m_selected = name;
                break;
            }
        }
    }
    emit selectionChanged();
}

QVariantList GoalsPickerStepState::cards() const
{
    const AppLocalizations &t = texts();
    return {
        QVariantMap{{QStringLiteral("goal"), QStringLiteral("studyPlan")},
                    {QStringLiteral("title"), t.onboardingGoalStudyPlanTitle()},
                    {QStringLiteral("subtitle"), t.onboardingGoalStudyPlanSubtitle()},
                    {QStringLiteral("emoji"), QStringLiteral("📚")},
                    {QStringLiteral("color"), double(0xFF667EEA)}},
        QVariantMap{{QStringLiteral("goal"), QStringLiteral("tasks")},
                    {QStringLiteral("title"), t.onboardingGoalTasksTitle()},
                    {QStringLiteral("subtitle"), t.onboardingGoalTasksSubtitle()},
                    {QStringLiteral("emoji"), QStringLiteral("✅")},
                    {QStringLiteral("color"), double(0xFF22C55E)}},
    };
}

// Handles a tap on a card: marks it, reports the goal at once and confirms it after a short delay.
// Unknown names and taps during the delay are ignored.
void GoalsPickerStepState::select(const QString &goal)
{
    if (m_busy || !onboardingGoalFromName(goal))
        return;
    // Set before the signals, because a handler of goalsChanged may call setSelectedGoals straight
    // away, and that method checks the flag.
    m_busy = true;
    m_selected = goal;
    emit selectionChanged();
    // The goal has to go out before confirmed(), since the steps after the picker are rebuilt from
    // it and the move forward needs the new list.
    emit goalsChanged({goal});
    QPointer<GoalsPickerStepState> self(this);
    // Waits 260 ms so the highlight can be seen, or 80 ms with reduced motion. Passing this as the
    // context object drops the call if the step is destroyed first.
    QTimer::singleShot(OnboardingMotion::reducedMotion() ? 80 : 260, this, [self] {
        if (!self)
            return;
        emit self->confirmed();
        // A handler of confirmed() may delete this step, hence the second check. Clearing the flag
        // last also keeps out taps made while the handlers run.
        if (self)
            self->m_busy = false;
    });
}

// ---- feature highlight

FeatureHighlightStepState::FeatureHighlightStepState(QObject *parent)
    : QObject(parent)
{
}

void FeatureHighlightStepState::setGoal(const QString &goal)
{
    if (goal == m_goal)
        return;
    m_goal = goal;
    emit changed();
}

// Gives the texts, colour and three bullets for the current goal. An unset or unknown goal gives
// an empty map, so the page must cope with missing keys.
QVariantMap FeatureHighlightStepState::feature() const
{
    const AppLocalizations &t = texts();
    const auto goal = onboardingGoalFromName(m_goal);
    if (!goal)
        return {};
    switch (*goal) {
    case OnboardingGoal::studyPlan:
        return {{QStringLiteral("label"), t.onboardingGoalStudyPlanTitle()},
                {QStringLiteral("title"), t.onboardingFeatureStudyPlanTitle()},
                {QStringLiteral("subtitle"), t.onboardingFeatureStudyPlanSubtitle()},
                {QStringLiteral("emoji"), QStringLiteral("📚")},
                {QStringLiteral("color"), double(0xFF667EEA)},
                {QStringLiteral("bullets"), QVariantList{featureBullet(QStringLiteral("📅"), t.onboardingFeatureStudyPlanBullet1()),
                                                         featureBullet(QStringLiteral("🧠"), t.onboardingFeatureStudyPlanBullet2()),
                                                         featureBullet(QStringLiteral("✅"), t.onboardingFeatureStudyPlanBullet3())}}};
    case OnboardingGoal::tasks:
        return {{QStringLiteral("label"), t.onboardingGoalTasksTitle()},
                {QStringLiteral("title"), t.onboardingFeatureTasksTitle()},
                {QStringLiteral("subtitle"), t.onboardingFeatureTasksSubtitle()},
                {QStringLiteral("emoji"), QStringLiteral("✅")},
                {QStringLiteral("color"), double(0xFF22C55E)},
                {QStringLiteral("bullets"), QVariantList{featureBullet(QStringLiteral("📋"), t.onboardingFeatureTasksBullet1()),
                                                         featureBullet(QStringLiteral("☁️"), t.onboardingFeatureTasksBullet2()),
                                                         featureBullet(QStringLiteral("🔔"), t.onboardingFeatureTasksBullet3())}}};
    case OnboardingGoal::ai:
        return {{QStringLiteral("label"), t.onboardingGoalAITitle()},
                {QStringLiteral("title"), t.onboardingFeatureAITitle()},
                {QStringLiteral("subtitle"), t.onboardingFeatureAISubtitle()},
                {QStringLiteral("emoji"), QStringLiteral("🤖")},
                {QStringLiteral("color"), double(0xFFA855F7)},
                {QStringLiteral("bullets"), QVariantList{featureBullet(QStringLiteral("📷"), t.onboardingFeatureAIBullet1()),
                                                         featureBullet(QStringLiteral("💬"), t.onboardingFeatureAIBullet2()),
                                                         featureBullet(QStringLiteral("📖"), t.onboardingFeatureAIBullet3())}}};
    }
    // Reached only by a goal without a case above. The switch has no default, so compilers that
    // check enum switches can point out a goal that was added but not handled.
    return {};
}

// ---- reviews

ReviewsStepState::ReviewsStepState(QObject *parent)
    : QObject(parent)
{
}

void ReviewsStepState::setSchoolLevel(const QString &level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit changed();
}

// Fills the cards once; later calls return early. The level's label is written into each card
// here, so setSchoolLevel has to come before the first call.
void ReviewsStepState::load()
{
    if (!m_testimonials.isEmpty())
        return;
    for (const QVariantMap &card : OnboardingStatistics::getTestimonialsForLevel(m_level, texts()))
        m_testimonials.append(card);
    emit changed();
}

// Moves on to the next card and wraps at the end: with five cards, index 4 is followed by 0. The
// empty check also prevents a modulo by zero before load().
void ReviewsStepState::swiped()
{
    if (m_testimonials.isEmpty())
        return;
    m_current = (m_current + 1) % int(m_testimonials.size());
    emit changed();
}

// ---- rate app

RateAppStepState::RateAppStepState(QObject *parent)
    : QObject(parent)
{
}

// Starts the coroutine without waiting for it. A QCoro task begins running at once and carries on
// after its task object is destroyed at the end of this method.
void RateAppStepState::rate()
{
    auto opening = openStore();
}

// Asks for a review and then lets the wizard move on. The outcome of the request is not looked at,
// so continued() follows whether or not a review was given.
QCoro::Task<void> RateAppStepState::openStore()
{
    // A second tap while the request is pending ends here, so one request leads to one
    // continued().
    if (m_rating)
        co_return;
    m_rating = true;
    QPointer<RateAppStepState> self(this);
    co_await AppReviewService::instance().requestReview();
    // The page may be destroyed while the coroutine is suspended, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    // Reset before the signal, because a handler of continued() may delete this object and nothing
    // may be written to it afterwards.
    m_rating = false;
    emit continued();
}
