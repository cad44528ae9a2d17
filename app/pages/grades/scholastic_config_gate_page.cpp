#include "pages/grades/scholastic_config_gate_page.h"

#include "components/common/app_toast.h"
#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "pages/settings/manage_periods_page.h"
#include "platform/clock/clock.h"
#include "services/database/local_database_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScholasticGate, "quillora.periods")

namespace {
QVariantMap gateProperties(const QString &schoolLevel)
{
    return {{QStringLiteral("schoolLevel"), schoolLevel}};
}

// A full-screen page: closed by its buttons and the back key, never by a drag, so a stroke that
// starts on a period card scrolls the form instead of pulling the page down.
SheetOptions fullScreen()
{
    SheetOptions options = SheetOptions::fullScreenPage();
    options.cornerRadius = 0;
    return options;
}
} // namespace

QCoro::Task<bool> ScholasticConfigGatePage::show(QPointer<QObject>, QString schoolLevel)
{
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kPageUrl), gateProperties(schoolLevel), fullScreen());
    co_return result.metaType() == QMetaType::fromType<bool>() && result.toBool();
}

ScholasticConfigGateState::ScholasticConfigGateState(QObject *parent)
    : QObject(parent)
{
    connect(&m_content, &ScholasticConfigContentState::configChanged, this, &ScholasticConfigGateState::setConfig);
}

void ScholasticConfigGateState::setSchoolLevel(const QString &level)
{
    if (level == m_content.schoolLevel())
        return;
    m_content.setSchoolLevel(level);
    emit schoolLevelChanged();
}

bool ScholasticConfigGateState::overlapping() const
{
    return scholastic_config::anyOverlap(m_periods);
}

bool ScholasticConfigGateState::canConfirm() const
{
    return !m_periods.isEmpty() && m_system.has_value() && !overlapping() && !m_saving;
}

void ScholasticConfigGateState::setConfig(const QList<ScholasticPeriod> &periods, GradeSystem system)
{
    m_periods = periods;
    m_system = system;
    emit stateChanged();
}

void ScholasticConfigGateState::confirm()
{
    auto saving = save();
}

void ScholasticConfigGateState::openManagePeriods()
{
    auto opening = openManagePeriodsPage();
}

QCoro::Task<bool> ScholasticConfigGateState::save()
{
    if (!canConfirm())
        co_return false;
    const QList<ScholasticPeriod> periods = m_periods;
    const GradeSystem system = *m_system;
    const bool proposed = m_content.showsProposal();
    m_saving = true;
    emit stateChanged();
    bool stored = false;
    try {
        auto &database = LocalDatabaseService::instance();
        // One transaction: a failure part-way leaves nothing behind, so trying again cannot
        // store the first periods twice.
        Tx tx(database.database());
        QList<ScholasticPeriod> chosen;
        for (const ScholasticPeriod &period : periods) {
            ScholasticPeriod copy = period;
            copy.gradeSystem = system;
            chosen.append(copy);
        }
        // The region's proposed year confirmed as it stands is its default set, the records the
        // rule makes for it, so that two devices confirming their regions' sets at once keep one
        // as two default sets do. Periods the student changed here are the student's own.
        if (!proposed || !database.insertConfirmedDefaultSet(chosen)) {
            for (const ScholasticPeriod &period : std::as_const(chosen))
                database.insertScholasticPeriod(period);
        }
        tx.commit();
        stored = true;
    } catch (const std::exception &e) {
        qCWarning(lcScholasticGate).noquote() << QStringLiteral("Errore salvataggio configurazione: ") + QString::fromUtf8(e.what());
        AppToast::error(this, L10n::instance()->catalog().onboardingScholasticConfigSaveError());
    }
    m_saving = false;
    emit stateChanged();
    if (stored)
        emit finished(true);
    co_return stored;
}

QCoro::Task<bool> ScholasticConfigGateState::openManagePeriodsPage()
{
    QPointer<ScholasticConfigGateState> self(this);
    co_await ManagePeriodsPageState::show(this);
    if (!self)
        co_return false;
    bool covered = false;
    try {
        covered = LocalDatabaseService::instance()
                      .getActiveScholasticPeriodForDate(quillora::platform::Clock::instance().now())
                      .has_value();
    } catch (const std::exception &e) {
        qCWarning(lcScholasticGate).noquote() << QStringLiteral("Errore lettura periodo attivo: ") + QString::fromUtf8(e.what());
    }
    if (covered)
        emit finished(true);
    co_return covered;
}
