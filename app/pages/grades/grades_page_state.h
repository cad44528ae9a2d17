#pragma once

#include "classes/scholastic_period.h"
#include "classes/vote.h"
#include "models/grade_system.h"
#include "pages/grades/add_grade_sheet_model.h"
#include "utils/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The grades tab: for the chosen scholastic period the general average with its mascot, the
// period drop-down with the periods button, and one card per subject with grades in the period
// (average badge, low-average alert); a card opens the subject's grade detail sheet. The home page
// reaches the shown page through current() for its reload and its "+" grade entry. GradesPage.qml
// binds to it.
class GradesPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // { id, name, range } of the active periods, newest start first.
    Q_PROPERTY(QVariantList periods READ periods NOTIFY changed)
    // Index of the shown period in `periods`; -1 without periods.
    Q_PROPERTY(int periodIndex READ periodIndex NOTIFY changed)
    Q_PROPERTY(bool showPeriodRow READ showPeriodRow NOTIFY changed)
    Q_PROPERTY(QString averageText READ averageText NOTIFY changed)
    Q_PROPERTY(QString averageDescription READ averageDescription NOTIFY changed)
    Q_PROPERTY(QVariantList headerGradient READ headerGradient NOTIFY changed)
    Q_PROPERTY(int mascotPose READ mascotPose NOTIFY changed)
    // One card per subject with grades, keyed by the subject's id.
    Q_PROPERTY(RecordListModel *subjectCards READ subjectCardModel CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    explicit GradesPageState(QObject *parent = nullptr);
    ~GradesPageState() override;

    // The state of the grades page that is built now; none before the page exists.
    static GradesPageState *current();

    int refreshCount() const { return m_refreshCount; }
    bool loading() const { return m_loading; }
    QVariantList periods() const;
    int periodIndex() const;
    bool showPeriodRow() const { return !m_periods.isEmpty(); }
    std::optional<qint64> selectedPeriodId() const { return m_selectedPeriodId; }
    std::optional<double> generalAverage() const { return m_generalAverage; }
    QString averageText() const;
    QString averageDescription() const;
    QVariantList headerGradient() const;
    int mascotPose() const;
    QVariantList subjectCards() const;
    RecordListModel *subjectCardModel() { return &m_subjectCards; }
    bool empty() const { return m_subjectsWithGrades.isEmpty(); }
    // The scale of the selected period, else the default of the app's locale.
    GradeSystem currentSystem() const;

    // Lower-is-better scales are low above the passing grade, the others below; the passing
    // grade itself is never low.
    static bool isLowAverage(std::optional<double> average, GradeSystem scale);

    // After a sync pass or a profile switch.
    Q_INVOKABLE void refreshAfterSync();
    // The home page's "+" on this tab.
    QCoro::Task<void> addGradeFromExternal();
    Q_INVOKABLE void addGradeTapped();
    Q_INVOKABLE void periodChosen(int index);
    // A tap on the card of the subject with this id (as text); one no longer listed opens nothing.
    Q_INVOKABLE void subjectTapped(const QString &id);
    Q_INVOKABLE void managePeriodsTapped();

    void reloadData();
    void onPeriodChanged(std::optional<qint64> periodId);
    QCoro::Task<void> addGrade();
    QCoro::Task<bool> ensureScholasticConfig();
    QCoro::Task<void> showSubjectDetail(QVariantMap row);

    // Opens the period management page and completes when it closes (the app connects the periods
    // page at start; tests give their own).
    using PageOpener = std::function<QCoro::Task<void>(QPointer<QObject> context)>;
    static void setManagePeriodsPage(PageOpener opener);

signals:
    void refreshed();
    void changed();

private:
    void initializeData(bool showLoading = true);
    QList<QVariantMap> subjectsWithGradesRows() const;

    int m_refreshCount = 0;
    int m_loadTag = 0;
    QList<QVariantMap> m_subjects;
    QMap<qint64, double> m_averages;
    QSet<qint64> m_subjectsWithGrades;
    QSet<qint64> m_subjectsWithCountingGrades;
    QList<ScholasticPeriod> m_periods;
    std::optional<qint64> m_selectedPeriodId;
    std::optional<double> m_generalAverage;
    RecordListModel m_subjectCards{this};
    bool m_loading = true;
};
