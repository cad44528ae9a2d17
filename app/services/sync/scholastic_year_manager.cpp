#include "services/sync/scholastic_year_manager.h"

#include "app_localizations.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"
#include "services/database/local_database_service.h"
#include "services/database/rule_ids.h"
#include "services/database/sql.h"
#include "services/database/tx.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcYearRollover, "quillora.rollover")

using quillora::platform::Clock;
using quillora::platform::Preferences;

namespace {

QDateTime dayStart(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

ScholasticPeriod semester(const QString &name, const QDateTime &from, const QDateTime &to)
{
    ScholasticPeriod period;
    period.name = name;
    period.from = from;
    period.to = to;
    period.archived = false;
    period.gradeSystem = GradeSystem(GradeSystem::decimal10);
    return period;
}

// Built outside the coroutine: GCC 12 cannot compile braced lists of Qt values inside one.
QList<ScholasticPeriod> semestersOf(int start, int end, const AppLocalizations &catalog)
{
    QList<ScholasticPeriod> periods;
    periods << semester(catalog.scholasticYearFirstSemester(start, end), dayStart(start, 9, 1), dayStart(end, 1, 31));
    periods << semester(catalog.scholasticYearSecondSemester(start, end), dayStart(end, 2, 1), dayStart(end, 6, 30));
    return periods;
}

} // namespace

ScholasticYearManager &ScholasticYearManager::instance()
{
    static ScholasticYearManager manager;
    return manager;
}

bool ScholasticYearManager::checkNewScholasticYear() const
{
    const QDate today = Clock::instance().now().date();
    if (today.month() < 9)
        return false;
    const std::optional<int> last = getLastCheckedYear();
    return !last || *last < today.year();
}

QCoro::Task<bool> ScholasticYearManager::shouldShowNewYearConfiguration()
{
    if (!checkNewScholasticYear())
        co_return false;
    LocalDatabaseService &db = LocalDatabaseService::instance();
    const QList<ScholasticPeriod> active = db.getActiveScholasticPeriods();
    if (active.isEmpty())
        co_return !db.getScholasticPeriods(true).isEmpty();
    const QDateTime now = Clock::instance().now();
    for (const ScholasticPeriod &period : active) {
        if (!(period.to < now))
            co_return false;
    }
    co_return true;
}

QCoro::Task<void> ScholasticYearManager::archiveCurrentYear()
{
    LocalDatabaseService::instance().archiveAllActivePeriods();
    co_return;
}

qint64 ScholasticYearManager::semesterId(const QString &profileId, int startYear, int index)
{
    const QByteArray digest = QCryptographicHash::hash(profileId.toUtf8(), QCryptographicHash::Sha256);
    quint64 profileNumber = 0;
    for (int i = 0; i < 8; ++i)
        profileNumber = (profileNumber << 8) | quint8(digest.at(i));
    const qint64 profilePart = qint64(profileNumber % 8'000'000ULL);
    const qint64 yearPart = qint64(std::clamp(startYear, 0, 9999)) * 10 + std::clamp(index, 0, 9);
    return rule_ids::kSemesterBase + profilePart * 100'000LL + yearPart;
}

QCoro::Task<void> ScholasticYearManager::createNewYearPeriods(int year, const AppLocalizations &catalog, QString profileId)
{
    const int start = Clock::instance().now().date().month() >= 9 ? year : year - 1;
    const int end = start + 1;
    QList<ScholasticPeriod> periods = semestersOf(start, end, catalog);
    for (int i = 0; i < periods.size(); ++i)
        periods[i].id = semesterId(profileId, start, i);
    LocalDatabaseService &db = LocalDatabaseService::instance();
    const QList<ScholasticPeriod> existing = db.getScholasticPeriods(true);
    for (const ScholasticPeriod &period : std::as_const(periods)) {
        // Made already, here or by another device of the account (and maybe renamed or moved
        // since): never written over.
        if (db.getScholasticPeriod(*period.id)) {
            qCInfo(lcYearRollover).noquote() << QString::fromLatin1("Periodo già presente, salto: ") + period.name;
            continue;
        }
        // The account has this semester already (another device made it, maybe in another
        // language): the same first and last day, archived or not.
        const bool sameDays = std::any_of(existing.cbegin(), existing.cend(), [&period](const ScholasticPeriod &p) {
            return p.from.date() == period.from.date() && p.to.date() == period.to.date();
        });
        if (sameDays || db.checkPeriodNameExists(period.name)) {
            qCInfo(lcYearRollover).noquote() << QString::fromLatin1("Periodo già presente, salto: ") + period.name;
            continue;
        }
        // The semester has the id the rule gives it, so another device that has not reached this
        // one may hold it already (renamed or moved since): it goes up only where the account has
        // never had it, and the account's copy or deletion wins.
        const QSqlDatabase store = db.database();
        Tx tx(store);
        const qint64 id = db.insertScholasticPeriod(store, period);
        sql::exec(store, QStringLiteral("UPDATE sync_outbox SET action = 'create' WHERE entityType = 'periods' AND remoteId = ? "
                                        "AND action = 'upsert'"),
            {QString::number(id)});
        tx.commit();
    }
    // What the year just closed held on the new semesters' days is of the new year: it goes where
    // a save of it now goes, as on every device that takes these semesters.
    LocalDatabaseService::moveNewYearRecordsOutOfArchivedPeriods(db.database());
    co_return;
}

QCoro::Task<void> ScholasticYearManager::setLastCheckedYear(int year)
{
    Preferences::instance().setInt(kLastYearCheckKey, year);
    co_return;
}

std::optional<int> ScholasticYearManager::getLastCheckedYear() const
{
    const Preferences &prefs = Preferences::instance();
    if (!prefs.contains(kLastYearCheckKey))
        return std::nullopt;
    return int(prefs.getInt(kLastYearCheckKey));
}
