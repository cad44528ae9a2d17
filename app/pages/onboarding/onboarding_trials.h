#pragma once

#include "classes/event_diary.h"
#include "classes/subject.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The subjects a trial page offers: the wizard's chosen subjects, else the stored ones. Stored
// rows without a usable id ("stableId", else "id", blank) are left out; a row without "id" takes
// the number in its "stableId" (0 when it is no number).
QList<Subject> trialSubjectsFromRows(const QList<QVariantMap> &rows);

// What the two trial pages share: the subjects offered and the selected one, and the single
// outcome each attempt reports (completed, failed or skipped) while the page lives.
class TrialStepBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantList selectedSubjects READ selectedSubjectsJson WRITE setSelectedSubjectsJson NOTIFY subjectsChanged)
    // {id, name, color} per subject offered.
    Q_PROPERTY(QVariantList subjects READ subjectRows NOTIFY subjectsChanged)
    Q_PROPERTY(bool loadingSubjects READ loadingSubjects NOTIFY subjectsChanged)
    Q_PROPERTY(QString selectedSubjectId READ selectedSubjectId WRITE selectSubject NOTIFY subjectsChanged)
    Q_PROPERTY(int selectedSubjectIndex READ selectedSubjectIndex NOTIFY subjectsChanged)
public:
    explicit TrialStepBase(QObject *parent = nullptr);

    QVariantList selectedSubjectsJson() const;
    void setSelectedSubjectsJson(const QVariantList &subjects);
    QList<Subject> effectiveSubjects() const;
    QVariantList subjectRows() const;
    bool loadingSubjects() const { return m_loading; }
    QString selectedSubjectId() const { return m_selectedId; }
    int selectedSubjectIndex() const;
    virtual void selectSubject(const QString &id);

    // Selects the first chosen subject, or reads the stored ones when none was chosen.
    Q_INVOKABLE void start();
    Q_INVOKABLE void skip();

signals:
    void subjectsChanged();
    void completed();
    void failed();
    void skipped();

protected:
    QList<Subject> m_chosen;
    QList<Subject> m_stored;
    QString m_selectedId;
    bool m_loading = false;
    bool m_started = false;
};

// The "first homework" trial: subject, description and due date, saved as a homework event.
class TrialEventStepState : public TrialStepBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY formChanged)
    Q_PROPERTY(QDateTime dueDate READ dueDate NOTIFY formChanged)
    // The quick choices: {label, selected}, for today, tomorrow and in three days.
    Q_PROPERTY(QVariantList quickChoices READ quickChoices NOTIFY formChanged)
    Q_PROPERTY(bool customDateSelected READ customDateSelected NOTIFY formChanged)
    // "5/11" for a due date the quick choices do not cover; empty otherwise.
    Q_PROPERTY(QString customDateLabel READ customDateLabel NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
public:
    explicit TrialEventStepState(QObject *parent = nullptr);

    QString description() const { return m_description; }
    void setDescription(const QString &text);
    QDateTime dueDate() const { return m_dueDate; }
    void setDueDate(const QDateTime &date);
    QVariantList quickChoices() const;
    bool customDateSelected() const;
    QString customDateLabel() const;
    bool saving() const { return m_saving; }

    Q_INVOKABLE void chooseQuick(int index);
    Q_INVOKABLE void pickDate();
    Q_INVOKABLE void save();
    QCoro::Task<void> saveEvent();
    QCoro::Task<void> pickCustomDate();

signals:
    void formChanged();

private:
    QList<QDateTime> quickDates() const;
    QString m_description;
    QDateTime m_dueDate;
    bool m_saving = false;
};

// What the study-plan trial asks of the study-plan pages: generate the plan behind the waiting
// page and let the student edit it in the preview. The answer is the diary events to store;
// empty when no session came out or the student backed out of the preview. Errors pass.
struct StudyPlanTrialRequest {
    QString subjectId;
    QString subjectName;
    QDateTime testDate;
    QString parentEventId;
    QColor accentColor;
    int anxiety = 5;
    int difficulty = 5;
    bool includeToday = false;
};
using StudyPlanTrialRunner =
    std::function<QCoro::Task<QList<EventDiary>>(QPointer<QObject> context, StudyPlanTrialRequest request)>;

// The "first study plan" trial: a test a week from now for the chosen subject, planned by the
// generator and edited in the preview; the test event stays in the diary whatever the outcome.
class TrialStudyPlanStepState : public TrialStepBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedSubjectName READ selectedSubjectName NOTIFY subjectsChanged)
    Q_PROPERTY(int difficulty READ difficulty WRITE setDifficulty NOTIFY formChanged)
    Q_PROPERTY(int anxiety READ anxiety WRITE setAnxiety NOTIFY formChanged)
    Q_PROPERTY(QString difficultyLabel READ difficultyLabel NOTIFY formChanged)
    Q_PROPERTY(QString anxietyLabel READ anxietyLabel NOTIFY formChanged)
    Q_PROPERTY(bool generating READ generating NOTIFY formChanged)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY formChanged)
public:
    explicit TrialStudyPlanStepState(QObject *parent = nullptr);

    // Installed by the study-plan pages; without one an attempt reports a failed trial.
    static void setStudyPlanRunner(StudyPlanTrialRunner runner);
    // The runner of this app: the loading page over the generator, then the editable preview.
    static void installStudyPlanPages();

    void selectSubject(const QString &id) override;
    QString selectedSubjectName() const { return m_selectedName; }
    int difficulty() const { return m_difficulty; }
    void setDifficulty(int value);
    int anxiety() const { return m_anxiety; }
    void setAnxiety(int value);
    QString difficultyLabel() const;
    QString anxietyLabel() const;
    bool generating() const { return m_generating; }
    bool canGenerate() const { return !m_selectedId.isEmpty() && !m_generating; }

    Q_INVOKABLE void generate();
    QCoro::Task<void> startGeneration();

signals:
    void formChanged();

private:
    QString m_selectedName;
    int m_difficulty = 5;
    int m_anxiety = 5;
    bool m_generating = false;
};
