#pragma once

#include "classes/scholastic_period.h"
#include "components/grades/scholastic_config_content.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The full-screen school-year set-up shown when an action needs a period that covers today and
// none exists. ScholasticConfigGatePage.qml frames the form and the Confirm button.
class ScholasticConfigGatePage {
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/grades/ScholasticConfigGatePage.qml");
    // True when the page closed after storing a configuration, or after the periods page left a
    // period covering today; false otherwise (also for the back key).
    static QCoro::Task<bool> show(QPointer<QObject> context, QString schoolLevel);
};

// The gate's decisions: the configuration reported by its form, whether it can be stored, and
// storing it.
class ScholasticConfigGateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ScholasticConfigContentState *content READ content CONSTANT)
    Q_PROPERTY(QString schoolLevel READ schoolLevel WRITE setSchoolLevel NOTIFY schoolLevelChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY stateChanged)
    Q_PROPERTY(bool overlapping READ overlapping NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
public:
    explicit ScholasticConfigGateState(QObject *parent = nullptr);

    ScholasticConfigContentState *content() { return &m_content; }
    QString schoolLevel() const { return m_content.schoolLevel(); }
    void setSchoolLevel(const QString &level);

    const QList<ScholasticPeriod> &periods() const { return m_periods; }
    std::optional<GradeSystem> gradeSystem() const { return m_system; }
    // Periods and a scale are set, no two periods share a day (storing them would archive one of
    // them) and nothing is being stored.
    bool canConfirm() const;
    bool overlapping() const;
    bool saving() const { return m_saving; }

    // Replaces the configuration (the form reports here).
    void setConfig(const QList<ScholasticPeriod> &periods, GradeSystem system);

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void openManagePeriods();
    // Stores every period on the chosen scale in one transaction: all or none. True when stored;
    // the page then closes with true.
    QCoro::Task<bool> save();
    // Shows the periods page; true (and the page closes with true) when a period covers today
    // afterwards.
    QCoro::Task<bool> openManagePeriodsPage();

signals:
    void schoolLevelChanged();
    void stateChanged();
    // The page closes with this result.
    void finished(bool result);

private:
    ScholasticConfigContentState m_content;
    QList<ScholasticPeriod> m_periods;
    std::optional<GradeSystem> m_system;
    bool m_saving = false;
};
