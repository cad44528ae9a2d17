// When the school-year rollover is offered, and the two semesters it creates.
#include "cloud_await.h"
#include "app_localizations.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"
#include "services/sync/scholastic_year_manager.h"
#include "test_support.h"

#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

QDateTime day(const QString &iso)
{
    return QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
}

// "2025-09-01..2026-06-30" with an optional " archived".
void addPeriods(const QStringList &entries)
{
    int n = 0;
    for (const QString &entry : entries) {
        const QStringList words = entry.split(' ');
        const QStringList range = words.first().split("..");
        ScholasticPeriod period;
        period.name = QStringLiteral("P%1").arg(++n);
        period.from = day(range[0]);
        period.to = day(range[1]);
        const qint64 id = LocalDatabaseService::instance().insertScholasticPeriod(period);
        if (words.contains("archived"))
            LocalDatabaseService::instance().archiveScholasticPeriod(id);
    }
}

} // namespace

class TestScholasticYearManager : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    ScholasticYearManager &manager = ScholasticYearManager::instance();
    LocalDatabaseService &db() { return LocalDatabaseService::instance(); }

    void setToday(const QString &iso) { Clock::setInstance(std::make_unique<FakeClock>(day(iso).addSecs(9 * 3600))); }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        db().close();
        db().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
    }

    void cleanup()
    {
        db().close();
        Clock::setInstance(nullptr);
    }

    void offer_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<int>("lastCheck"); // 0: never answered
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<bool>("offered");
        const QStringList ended{"2025-09-01..2026-01-31", "2026-02-01..2026-06-30"};
        QTest::newRow("august") << "2026-08-15" << 2025 << ended << false;
        QTest::newRow("september, terms ended") << "2026-09-10" << 2025 << ended << true;
        QTest::newRow("never answered") << "2026-09-10" << 0 << ended << true;
        QTest::newRow("answered this year") << "2026-10-01" << 2026 << ended << false;
        QTest::newRow("a term still running") << "2026-09-10" << 2025
                                               << QStringList{"2025-09-01..2026-06-30", "2026-09-01..2027-01-31"} << false;
        QTest::newRow("only archived terms") << "2026-09-10" << 2025 << QStringList{"2025-09-01..2026-06-30 archived"} << true;
        QTest::newRow("never had a period") << "2026-09-10" << 2025 << QStringList{} << false;
    }

    void offer()
    {
        QFETCH(QString, today);
        QFETCH(int, lastCheck);
        QFETCH(QStringList, periods);
        QFETCH(bool, offered);
        setToday(today);
        if (lastCheck)
            await(manager.setLastCheckedYear(lastCheck));
        db().database();
        // The seeded default periods are not part of these cases.
        for (const ScholasticPeriod &p : db().getScholasticPeriods(true))
            db().deleteScholasticPeriod(*p.id);
        addPeriods(periods);
        QCOMPARE(await(manager.shouldShowNewYearConfiguration()), offered);
    }

    void archiveAndCreate()
    {
        setToday("2026-09-10");
        db().database();
        for (const ScholasticPeriod &p : db().getScholasticPeriods(true))
            db().deleteScholasticPeriod(*p.id);
        addPeriods({"2025-09-01..2026-06-30"});
        await(manager.archiveCurrentYear());
        QVERIFY(db().getActiveScholasticPeriods().isEmpty());

        const AppLocalizations &en = AppLocalizations::forLanguage("en");
        // A term named like the new first semester already exists: only the second is added.
        ScholasticPeriod existing;
        existing.name = en.scholasticYearFirstSemester(2026, 2027);
        existing.from = day("2026-09-01");
        existing.to = day("2027-01-31");
        db().insertScholasticPeriod(existing);
        await(manager.createNewYearPeriods(2026, en, QStringLiteral("root")));

        QStringList active;
        for (const ScholasticPeriod &p : db().getActiveScholasticPeriods())
            active << p.name + " " + p.from.date().toString(Qt::ISODate) + ".." + p.to.date().toString(Qt::ISODate);
        active.sort();
        QCOMPARE(active, (QStringList{"First Semester 2026/2027 2026-09-01..2027-01-31",
                             "Second Semester 2026/2027 2027-02-01..2027-06-30"}));
    }

    // A period made over the summer reaches into September; the rollover archives it. Its grades
    // and events of the new semester's days go where a save of each goes now, and that move waits
    // to go up; those of the closed year's days stay in the archived period.
    void newYearRecordsLeaveTheClosedPeriod()
    {
        setToday("2026-09-23");
        db().database();
        for (const ScholasticPeriod &p : db().getScholasticPeriods(true))
            db().deleteScholasticPeriod(*p.id);
        addPeriods({"2026-05-24..2026-09-20"});
        const qint64 summer = *db().getActiveScholasticPeriods().first().id;
        const auto grade = [this](const QString &iso) {
            Vote v;
            v.subjectId = 1;
            v.category = QStringLiteral("scritto");
            v.vote = 7;
            v.date = day(iso).addSecs(10 * 3600);
            return db().insertVote(v);
        };
        const qint64 june = grade("2026-06-28");
        const qint64 september = grade("2026-09-02");
        EventDiary homework;
        homework.category = QStringLiteral("homework");
        homework.title = QStringLiteral("Essay");
        homework.date = day("2026-09-05").addSecs(15 * 3600);
        const QString essay = QString::number(db().insertEvent(homework));
        const auto periodOf = [this](const QString &table, const QString &id) {
            return sql::scalar(db().database(), QStringLiteral("SELECT periodId FROM %1 WHERE id = ?").arg(table), {id})
                .value_or(QVariant())
                .toLongLong();
        };
        QCOMPARE(periodOf("diary", essay), summer);
        sql::exec(db().database(), "DELETE FROM sync_outbox");

        await(manager.archiveCurrentYear());
        await(manager.createNewYearPeriods(2026, AppLocalizations::forLanguage("en"), QStringLiteral("root")));

        const std::optional<ScholasticPeriod> first = db().getActiveScholasticPeriodForDate(day("2026-09-02"));
        QVERIFY(first && first->id);
        QCOMPARE(periodOf("votes", QString::number(september)), *first->id);
        QCOMPARE(periodOf("diary", essay), *first->id);
        QCOMPARE(periodOf("votes", QString::number(june)), summer);
        const auto waiting = [this](const QString &entity, const QString &id) {
            return sql::scalar(db().database(), "SELECT COUNT(*) FROM sync_outbox WHERE entityType = ? AND remoteId = ?", {entity, id})
                .value_or(0)
                .toInt();
        };
        QCOMPARE(waiting("votes", QString::number(september)), 1);
        QCOMPARE(waiting("events", essay), 1);
        QCOMPARE(waiting("votes", QString::number(june)), 0);
    }

    // Before September the school year that is running started the year before.
    void createdInSpringBelongsToTheRunningYear()
    {
        setToday("2027-03-01");
        db().database();
        for (const ScholasticPeriod &p : db().getScholasticPeriods(true))
            db().deleteScholasticPeriod(*p.id);
        await(manager.createNewYearPeriods(2027, AppLocalizations::forLanguage("it"), QStringLiteral("root")));
        QStringList names;
        for (const ScholasticPeriod &p : db().getActiveScholasticPeriods())
            names << p.name;
        QCOMPARE(names.size(), 2);
        QVERIFY2(names.join(';').contains("2026/2027"), qPrintable(names.join(';')));
    }
};

QTEST_GUILESS_MAIN(TestScholasticYearManager)
#include "tst_scholastic_year_manager.moc"
