/*
 * Holds the logic of the two trial pages, which let a student save a first homework or a first
 * study plan. The shared base settles which subjects are offered and which one is selected;
 * start() has to run once to make the first selection. The homework page then writes one diary
 * event, while the study-plan page writes a test event, hands a request to the installed runner
 * and stores the sessions that come back. Both set a busy flag during an attempt, log exceptions
 * instead of passing them on, and report the result by signal if the page still exists.
 */
#include "pages/onboarding/onboarding_trials.h"

#include "components/kit/picker_dialogs.h"
#include "components/subjects/subject_selector_widget.h"
#include "pages/ai/study_plan_flow.h"
#include "pages/ai/study_plan_preview_page.h"
#include "platform/clock/clock.h"
#include "services/database/local_database_service.h"
#include "services/onboarding/onboarding_service.h"
#include "utils/localized_date_time_format.h"
#include "utils/ui/ui_texts.h"
#include "utils/value_readers.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOnboardingTrial, "quillora.onboarding.trial")

using quillora::platform::Clock;
using ui_texts::texts;

namespace {

// One runner for the whole process, shared by all study-plan pages; it is empty until
// setStudyPlanRunner() fills it.
StudyPlanTrialRunner &studyPlanRunnerSlot()
{
    static StudyPlanTrialRunner runner;
    return runner;
}

// Missing and null values give an empty text, and trimming makes a blank value count as empty too.
QString trialRowText(const QVariant &value)
{
    return !value.isValid() || value.isNull() ? QString() : record_values::toText(value).trimmed();
}

void logTrialFailure(const char *prefix, const std::exception &e)
{
    qCWarning(lcOnboardingTrial).noquote() << QString::fromLatin1(prefix) + QString::fromUtf8(e.what());
}

} // namespace

QList<Subject> trialSubjectsFromRows(const QList<QVariantMap> &rows)
{
    QList<Subject> subjects;
    for (const QVariantMap &row : rows) {
        const QVariant stable = row.value(QStringLiteral("stableId"));
        // "id" is consulted only when "stableId" is missing or null. A row with a blank "stableId"
        // and the id 7 is therefore left out.
        const QString key = stable.isValid() && !stable.isNull() ? trialRowText(stable)
                                                                  : trialRowText(row.value(QStringLiteral("id")));
        if (key.isEmpty())
            continue;
        QVariantMap copy = row;
        const QVariant id = copy.value(QStringLiteral("id"));
        // Only a missing "id" is filled in, and in a copy, since the rows are const: a "stableId"
        // of "42" gives the id 42, while "abc" gives 0.
        if ((!id.isValid() || id.isNull()) && stable.isValid() && !stable.isNull()) {
            bool ok = false;
            const qint64 parsed = trialRowText(stable).toLongLong(&ok);
            copy.insert(QStringLiteral("id"), ok ? parsed : qint64(0));
        }
        // Caught per row, so that one unreadable subject is logged and skipped and the others are
        // still offered.
        try {
            subjects.append(Subject::fromMap(copy));
        } catch (const std::exception &e) {
            logTrialFailure("Materia non leggibile: ", e);
        }
    }
    return subjects;
}

// ---- shared

TrialStepBase::TrialStepBase(QObject *parent)
    : QObject(parent)
{
}

QVariantList TrialStepBase::selectedSubjectsJson() const
{
    return SubjectSelectorWidgetState::toJsonList(m_chosen);
}

// Does not touch the selected id. An equal list emits nothing, which keeps a binding that writes
// the same value back from notifying again.
void TrialStepBase::setSelectedSubjectsJson(const QVariantList &subjects)
{
    const QList<Subject> chosen = SubjectSelectorWidgetState::fromJsonList(subjects);
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    emit subjectsChanged();
}

// The two lists are never merged: a single chosen subject hides all the stored ones.
QList<Subject> TrialStepBase::effectiveSubjects() const
{
    return m_chosen.isEmpty() ? m_stored : m_chosen;
}

QVariantList TrialStepBase::subjectRows() const
{
    QVariantList rows;
    for (const Subject &subject : effectiveSubjects()) {
        // The mask keeps the low 32 bits as an unsigned number, so -1 becomes 4294967295; a double
        // holds such a value exactly.
        rows.append(QVariantMap{{QStringLiteral("id"), subject.id},
                                {QStringLiteral("name"), subject.name},
                                {QStringLiteral("color"), double(subject.color & 0xFFFFFFFF)}});
    }
    return rows;
}

// Gives -1 when no offered subject has the selected id, for instance after the list has changed.
int TrialStepBase::selectedSubjectIndex() const
{
    const QList<Subject> subjects = effectiveSubjects();
    for (int i = 0; i < subjects.size(); ++i) {
        if (subjects.at(i).id == m_selectedId)
            return i;
    }
    return -1;
}

void TrialStepBase::selectSubject(const QString &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    emit subjectsChanged();
}

// Works only on the first call, as m_started is never reset. Chosen subjects make the database
// read unnecessary.
void TrialStepBase::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_chosen.isEmpty()) {
        // A virtual call: on the study-plan page it also records the subject's name.
        selectSubject(m_chosen.first().id);
        return;
    }
    m_loading = true;
    // Sent before the read, which blocks until it returns, so that listeners see loadingSubjects
    // as true first.
    emit subjectsChanged();
    try {
        m_stored = trialSubjectsFromRows(LocalDatabaseService::instance().getSubjects());
    } catch (const std::exception &e) {
        // A failed read ends like an empty database: the page has no subjects and nothing gets
        // selected.
        logTrialFailure("Errore caricamento materie: ", e);
        m_stored.clear();
    }
    m_loading = false;
    emit subjectsChanged();
    // Selected last, when the rows have been announced and selectSubject() can find the subject
    // among them.
    if (!m_stored.isEmpty())
        selectSubject(m_stored.first().id);
}

void TrialStepBase::skip()
{
    emit skipped();
}

// ---- event trial

TrialEventStepState::TrialEventStepState(QObject *parent)
    : TrialStepBase(parent)
    , m_dueDate(Clock::instance().now().addDays(1))
{
}

void TrialEventStepState::setDescription(const QString &text)
{
    if (text == m_description)
        return;
    m_description = text;
    emit formChanged();
}

void TrialEventStepState::setDueDate(const QDateTime &date)
{
    if (date == m_dueDate)
        return;
    m_dueDate = date;
    emit formChanged();
}

// Computed anew on each call, so "today" follows the clock past midnight. The order is shared with
// the labels in quickChoices() and the index of chooseQuick().
QList<QDateTime> TrialEventStepState::quickDates() const
{
    const QDateTime now = Clock::instance().now();
    return {now, now.addDays(1), now.addDays(3)};
}

QVariantList TrialEventStepState::quickChoices() const
{
    const AppLocalizations &t = texts();
    const QStringList labels = {t.onboardingTrialEventDateToday(), t.onboardingTrialEventDateTomorrow(),
                                t.onboardingTrialEventDateIn3Days()};
    const QList<QDateTime> dates = quickDates();
    QVariantList choices;
    for (int i = 0; i < dates.size(); ++i) {
        // Compares days and ignores the time: on 9 March at 21:00, a due date of 10 March at 18:00
        // still marks "tomorrow".
        choices.append(QVariantMap{{QStringLiteral("label"), labels.at(i)},
                                   {QStringLiteral("selected"), dates.at(i).date() == m_dueDate.date()}});
    }
    return choices;
}

bool TrialEventStepState::customDateSelected() const
{
    for (const QDateTime &date : quickDates()) {
        if (date.date() == m_dueDate.date())
            return false;
    }
    return true;
}

QString TrialEventStepState::customDateLabel() const
{
    if (!customDateSelected())
        return {};
    // Day and month in the order and digits of the app language ("1/3" in English, "3.1." in German).
    return LocalizedDateTimeFormat::formatDate(texts(), QStringLiteral("Md"), m_dueDate.date());
}

void TrialEventStepState::chooseQuick(int index)
{
    const QList<QDateTime> dates = quickDates();
    // An index outside the three quick dates is ignored.
    if (index >= 0 && index < dates.size())
        setDueDate(dates.at(index));
}

void TrialEventStepState::pickDate()
{
    auto picking = pickCustomDate();
}

QCoro::Task<void> TrialEventStepState::pickCustomDate()
{
    QPointer<TrialEventStepState> self(this);
    const QDateTime now = Clock::instance().now();
    // The picker accepts today up to 365 days ahead and opens on the current due date.
    const std::optional<QDate> picked = co_await PickerDialogs::pickDate(
        m_dueDate.date(), now.date(), now.addDays(365).date(), QString(), QColor(0xFF22C55E));
    // The page may have gone while the dialog was open, so it is checked before any member is
    // used. Without a picked day the due date stays.
    if (!self || !picked)
        co_return;
    // The day picked, at the time of day the due date had.
    setDueDate(QDateTime(*picked, m_dueDate.time()));
}

void TrialEventStepState::save()
{
    auto saving = saveEvent();
}

QCoro::Task<void> TrialEventStepState::saveEvent()
{
    // A second tap during a save is dropped without a signal, so it cannot insert the event twice.
    if (m_saving)
        co_return;
    QPointer<TrialEventStepState> self(this);
    m_saving = true;
    emit formChanged();

    const QList<Subject> subjects = effectiveSubjects();
    // With nothing selected the first offered subject is used. With none offered the event is
    // saved with an empty subject id, and its title is the category alone.
    QString subjectId = m_selectedId;
    if (subjectId.isEmpty() && !subjects.isEmpty())
        subjectId = subjects.first().id;
    QString subjectName;
    for (const Subject &subject : subjects) {
        if (subject.id == subjectId)
            subjectName = subject.name;
    }
    const CloudTimestamp now = CloudTimestamp::fromMillisecondsSinceEpoch(Clock::instance().nowMs());
    EventDiary event;
    event.category = QStringLiteral("homework");
    // Stored as the diary's own form stores homework: the title names the category and the
    // subject, what the student typed is the homework's text (the card and the edit sheet show it).
    const QString categoryTitle = EventDiary::getCategoryTitle(texts(), event.category);
    // A category title "Homework" and a subject "Maths" give "Homework - Maths".
    event.title = subjectName.isEmpty() ? categoryTitle : categoryTitle + QStringLiteral(" - ") + subjectName;
    event.notes = m_description.trimmed();
    event.date = m_dueDate;
    event.subjectId = subjectId;
    event.localNotificationActive = false;
    event.createdAt = now;
    event.updatedAt = now;

    bool saved = false;
    try {
        const qint64 id = LocalDatabaseService::instance().insertEvent(event);
        // Set right after the insert: if remembering the subject then throws, the error is logged
        // but the attempt still counts as completed, because the event is already in the diary.
        saved = true;
        // A subject of the student's own has its row only once the onboarding completes.
        if (!subjectId.isEmpty())
            OnboardingService::instance().rememberTrialEventSubject(id, subjectId);
    } catch (const std::exception &e) {
        logTrialFailure("Errore salvataggio evento di prova: ", e);
    }
    if (!self)
        co_return;
    // Cleared before the outcome is emitted, so that a handler of failed() can start a new save
    // straight away.
    m_saving = false;
    emit formChanged();
    if (saved)
        emit completed();
    else
        emit failed();
}

// ---- study-plan trial

TrialStudyPlanStepState::TrialStudyPlanStepState(QObject *parent)
    : TrialStepBase(parent)
{
}

void TrialStudyPlanStepState::setStudyPlanRunner(StudyPlanTrialRunner runner)
{
    studyPlanRunnerSlot() = std::move(runner);
}

namespace {

// Maps the trial onto the generator's request: the subject's name serves as the title, and both
// ratings are passed on unchanged.
StudyPlanRequest trialPlanRequest(const StudyPlanTrialRequest &trial)
{
    StudyPlanRequest request;
    request.title = trial.subjectName;
    request.category = QStringLiteral("test");
    request.date = trial.testDate;
    request.livelloAnsia = trial.anxiety;
    request.difficolta = trial.difficulty;
    request.saltaWeekend = false;
    request.includiOggi = trial.includeToday;
    request.schoolLevel = SchoolLevel::other; // the generator reads the stored level itself
    return request;
}

StudyPlanPreviewInput trialPreviewInput(const StudyPlanTrialRequest &trial, const QList<StudyPlanSession> &sessions)
{
    StudyPlanPreviewInput input;
    input.sessions = sessions;
    input.parentEventId = trial.parentEventId;
    input.subjectName = trial.subjectName;
    input.subjectId = trial.subjectId;
    input.accentColor = trial.accentColor;
    input.eventDate = trial.testDate;
    return input;
}

} // namespace

void TrialStudyPlanStepState::installStudyPlanPages()
{
    // The lambda captures nothing and takes its arguments by value. Arguments are kept in the
    // coroutine across its waits, whereas captures would live in the lambda object and depend on
    // its lifetime.
    setStudyPlanRunner([](QPointer<QObject> context, StudyPlanTrialRequest trial) -> QCoro::Task<QList<EventDiary>> {
        const QList<StudyPlanSession> sessions =
            co_await StudyPlanFlow::generateWithLoadingPage(context, trialPlanRequest(trial), trial.accentColor);
        // Without sessions, or with the page gone, the preview is not opened.
        if (sessions.isEmpty() || !context)
            co_return QList<EventDiary>();
        const StudyPlanPreviewInput preview = trialPreviewInput(trial, sessions);
        const std::optional<QList<EventDiary>> events = co_await StudyPlanPreviewPage::show(preview);
        // Backing out of the preview becomes an empty list, which startGeneration() reports as
        // failed.
        co_return events.value_or(QList<EventDiary>());
    });
}

void TrialStudyPlanStepState::selectSubject(const QString &id)
{
    const QList<Subject> subjects = effectiveSubjects();
    // The first subject's name is the fallback for an id that is not among those offered; without
    // subjects the name is empty.
    QString name = subjects.isEmpty() ? QString() : subjects.first().name;
    for (const Subject &subject : subjects) {
        if (subject.id == id) {
            name = subject.name;
            break;
        }
    }
    // Set before the base call, whose subjectsChanged makes listeners read selectedSubjectName.
    m_selectedName = name;
    TrialStepBase::selectSubject(id);
    // Repeated because the base method stays silent when the id is unchanged, although the name
    // may differ.
    emit subjectsChanged();
    // canGenerate depends on the selected id but notifies through formChanged.
    emit formChanged();
}

void TrialStudyPlanStepState::setDifficulty(int value)
{
    // Clamped before the comparison: 0 becomes 1, and 9 becomes 5, which emits nothing if the
    // value is 5 already. The label lookup relies on this range.
    value = std::clamp(value, 1, 5);
    if (value == m_difficulty)
        return;
    m_difficulty = value;
    emit formChanged();
}

void TrialStudyPlanStepState::setAnxiety(int value)
{
    value = std::clamp(value, 1, 5);
    if (value == m_anxiety)
        return;
    m_anxiety = value;
    emit formChanged();
}

QString TrialStudyPlanStepState::difficultyLabel() const
{
    const AppLocalizations &t = texts();
    const QStringList labels = {t.studyPlanConfigDiff1(), t.studyPlanConfigDiff2(), t.studyPlanConfigDiff3(),
                                t.studyPlanConfigDiff4(), t.studyPlanConfigDiff5()};
    // The rating runs from 1 to 5 and the list from 0 to 4; the clamp in setDifficulty() keeps the
    // index valid.
    return labels.at(m_difficulty - 1);
}

QString TrialStudyPlanStepState::anxietyLabel() const
{
    const AppLocalizations &t = texts();
    const QStringList labels = {t.studyPlanConfigAnsia1(), t.studyPlanConfigAnsia2(), t.studyPlanConfigAnsia3(),
                                t.studyPlanConfigAnsia4(), t.studyPlanConfigAnsia5()};
    return labels.at(m_anxiety - 1);
}

void TrialStudyPlanStepState::generate()
{
    auto generating = startGeneration();
}

QCoro::Task<void> TrialStudyPlanStepState::startGeneration()
{
    // Without a selected subject, or while a plan is being generated, the call ends without any
    // signal.
    if (!canGenerate())
        co_return;
    QPointer<TrialStudyPlanStepState> self(this);
    m_generating = true;
    emit formChanged();

    bool ok = false;
    try {
        // The test a week from now, at this time of day; it stays whatever comes next.
        const QDateTime now = Clock::instance().now();
        const QDateTime testDate = now.addDays(7);
        const QColor accent = QColor::fromRgba(quint32(EventDiary::getCategoryConfig(QStringLiteral("test")).color));
        const CloudTimestamp stamp = CloudTimestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch());
        EventDiary test;
        test.category = QStringLiteral("test");
        test.title = m_selectedName;
        test.date = testDate;
        test.subjectId = m_selectedId;
        test.createdAt = stamp;
        test.updatedAt = stamp;
        // Inserted before the plan is generated, because the request carries the new row's id as
        // the parent event.
        const qint64 parentId = LocalDatabaseService::instance().insertEvent(test);
        OnboardingService::instance().rememberTrialEventSubject(parentId, m_selectedId);

        // The ratings and the subject are copied into the request, so the runner does not depend
        // on the page for them. includeToday is true at 19:29 and false from 19:30 on.
        StudyPlanTrialRequest request;
        request.subjectId = m_selectedId;
        request.subjectName = m_selectedName;
        request.testDate = testDate;
        request.parentEventId = QString::number(parentId);
        request.accentColor = accent;
        request.anxiety = m_anxiety;
        request.difficulty = m_difficulty;
        // Today still counts when there is time left for a session this evening.
        request.includeToday = now.time() < QTime(19, 30);

        // A copy, so that the callable outlives the wait even if another runner is installed
        // meanwhile.
        const StudyPlanTrialRunner runner = studyPlanRunnerSlot();
        // Thrown into the handler below, so a missing runner ends like any other failed attempt.
        if (!runner)
            throw std::runtime_error("study-plan pages not installed");
        const QList<EventDiary> sessions = co_await runner(QPointer<QObject>(this), request);
        // If the page was closed during the wait, the returned sessions are not stored.
        if (!self)
            co_return;
        if (!sessions.isEmpty()) {
            const QList<qint64> sessionIds = LocalDatabaseService::instance().saveStudyPlanSessions(sessions);
            for (const qint64 sessionId : sessionIds)
                OnboardingService::instance().rememberTrialEventSubject(sessionId, m_selectedId);
            // Reached only when sessions came back and were stored and remembered; an empty answer
            // or an exception leaves it false.
            ok = true;
        }
    } catch (const std::exception &e) {
        logTrialFailure("Errore piano di studio di prova: ", e);
    }
    // Checked again because an exception from the runner skips the check after the wait.
    if (!self)
        co_return;
    // Reset before the outcome signal, so that canGenerate already allows another try when
    // failed() is handled.
    m_generating = false;
    emit formChanged();
    if (ok)
        emit completed();
    else
        emit failed();
}
