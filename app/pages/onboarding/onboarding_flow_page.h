#pragma once

#include "pages/onboarding/onboarding_flow.h"
#include "services/onboarding/onboarding_data.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The wizard's pages as a list model. A new list keeps the rows both lists share at the start, so
// the pages before the change (and what the student typed on them) stay alive.
class OnboardingStepModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { StepKeyRole = Qt::UserRole + 1 };
    explicit OnboardingStepModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setSteps(const QList<OnboardingStepId> &steps);
    const QList<OnboardingStepId> &steps() const { return m_steps; }

private:
    QList<OnboardingStepId> m_steps;
};

// The first-run wizard: the list of steps (built at start, extended by the goal, rewritten by
// the trial's outcome), the current page, the collected answers, the header and bottom buttons,
// the saved progress and the final commit. OnboardingFlowPage.qml lays the pages out and
// forwards the taps; the state emits `finished` once the answers are stored.
class OnboardingFlowPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLegacyMigrated READ isLegacyMigrated WRITE setIsLegacyMigrated NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool completing READ completing NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *stepModel READ stepModel CONSTANT)
    Q_PROPERTY(QStringList stepKeys READ stepKeys NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(QString currentStepKey READ currentStepKey NOTIFY changed)
    // False while the pager jumps to a page without sliding (after the trial's outcome).
    Q_PROPERTY(bool pagerAnimated READ pagerAnimated NOTIFY changed)
    Q_PROPERTY(bool backShown READ backShown NOTIFY changed)
    Q_PROPERTY(bool skipShown READ skipShown NOTIFY changed)
    Q_PROPERTY(bool bottomShown READ bottomShown NOTIFY changed)
    Q_PROPERTY(bool bottomEnabled READ bottomEnabled NOTIFY changed)
    Q_PROPERTY(bool onLastPage READ onLastPage NOTIFY changed)
    // The answers, as the step pages show them.
    Q_PROPERTY(QString schoolLevel READ schoolLevel NOTIFY answersChanged)
    Q_PROPERTY(QVariantList selectedSubjects READ selectedSubjectsJson NOTIFY answersChanged)
    Q_PROPERTY(QStringList selectedGoals READ selectedGoalNames NOTIFY answersChanged)
    // The first chosen subject in its JSON form, or null.
    Q_PROPERTY(QVariant firstSubject READ firstSubject NOTIFY answersChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY answersChanged)

public:
    explicit OnboardingFlowPageState(QObject *parent = nullptr);
    ~OnboardingFlowPageState() override;

    bool isLegacyMigrated() const { return m_isLegacyMigrated; }
    void setIsLegacyMigrated(bool legacy);
    bool loading() const { return m_loading; }
    bool completing() const { return m_completing; }
    QAbstractListModel *stepModel() { return &m_model; }
    QList<OnboardingStepId> steps() const { return m_model.steps(); }
    QStringList stepKeys() const;
    int currentIndex() const { return m_currentIndex; }
    std::optional<OnboardingStepId> currentStep() const;
    QString currentStepKey() const;
    bool pagerAnimated() const { return m_pagerAnimated; }
    bool backShown() const { return m_currentIndex > 0; }
    bool skipShown() const;
    bool bottomShown() const;
    bool bottomEnabled() const;
    bool onLastPage() const;
    const OnboardingData &answers() const { return m_answers; }
    QString schoolLevel() const { return m_answers.schoolLevel; }
    QVariantList selectedSubjectsJson() const;
    QStringList selectedGoalNames() const;
    QVariant firstSubject() const;
    QString userName() const { return m_answers.userName.value_or(QString()); }

    // Builds the step list (or reopens the rate-app page after a completed trial), restores the
    // temporary answers and logs the start. Runs once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void previousPage();

    Q_INVOKABLE void setSchoolLevel(const QString &level);
    Q_INVOKABLE void setSelectedSubjects(const QVariantList &subjects);
    void setSelectedSubjects(const QList<Subject> &subjects);
    // A goal set by name ("studyPlan", "tasks", "ai"); the steps after the picker are rebuilt.
    Q_INVOKABLE void setGoals(const QStringList &goals);
    Q_INVOKABLE void goalConfirmed();

    Q_INVOKABLE void trialCompleted();
    Q_INVOKABLE void trialFailed();
    Q_INVOKABLE void trialSkipped();

    QCoro::Task<void> completeOnboarding();

    // The network as the builders see it; the start-up flags unless a test sets one.
    static void setNetworkOverride(std::optional<OnboardingNetwork> network);
    static OnboardingNetwork network();

signals:
    void changed();
    void answersChanged();
    // The page should drop the keyboard focus.
    void focusCleared();
    // The answers are stored: the home page replaces the wizard.
    void finished();

private:
    void goToPage(int index, bool animated = true);
    void onStepShown(int index);
    void updateStepsForGoals();
    void rebuildPageView(const QList<OnboardingStepId> &steps);
    void logTrialOutcome(TrialOutcome outcome);
    void log(const QString &event, QVariantMap parameters) const;
    void generateUserNameIfMissing();

    OnboardingStepModel m_model;
    bool m_isLegacyMigrated = false;
    bool m_started = false;
    bool m_loading = true;
    bool m_completing = false;
    bool m_pagerAnimated = true;
    int m_currentIndex = 0;
    OnboardingData m_answers;
};
