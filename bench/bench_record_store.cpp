// The record store against hand-written SQL doing the same work on the same file, in the same run.
// Each benchmark times the store operation; after the timed loop it runs the plain statements the
// same number of times and reports their time per operation ("plain_us") and the ratio
// store / plain ("ratio").
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace quillora::platform;

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

// A fresh store in a temporary folder, with one school-year period.
struct Store {
    QTemporaryDir dir;
    LocalDatabaseService &service = LocalDatabaseService::instance();

    Store()
    {
        Paths::setDataDir(dir.path());
        service.close();
        service.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>("en_US", "Europe/Rome"));
        Clock::setInstance(std::make_unique<FakeClock>(kNow));
        sql::insert(service.database(), "scholastic_periods",
            {{"from", QDateTime(QDate(2023, 9, 1), QTime()).toMSecsSinceEpoch()},
             {"to", QDateTime(QDate(2024, 12, 31), QTime()).toMSecsSinceEpoch()},
             {"name", "Year"}, {"archived", 0}, {"grade_system", "decimal10"}});
    }
    ~Store()
    {
        service.setEventsChangedHook({});
        service.close();
        Clock::setInstance(nullptr);
    }
    QSqlDatabase db() { return service.database(); }
};

template <typename Work>
double secondsFor(benchmark::IterationCount n, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i)
        work(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State &state, double storeSeconds, double plainSeconds)
{
    const double n = double(state.iterations());
    state.counters["plain_us"] = plainSeconds / n * 1e6;
    state.counters["ratio"] = plainSeconds > 0 ? storeSeconds / plainSeconds : 0;
}

EventDiary event(qint64 i)
{
    EventDiary e;
    e.category = "homework";
    e.title = "Exercises";
    e.notes = "Page 12";
    e.date = kNow.addSecs(i * 600);
    e.subjectId = "math";
    return e;
}

void insertEvent(benchmark::State &state)
{
    Store store;
    int refreshes = 0;
    store.service.setEventsChangedHook([&] { ++refreshes; });
    const auto start = std::chrono::steady_clock::now();
    qint64 i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.service.insertEvent(event(i++)));
    const double storeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The same rows by hand: period lookup, row, outbox row, one transaction each.
    const QSqlDatabase db = store.db();
    QSqlQuery period(db), row(db), outbox(db), begin(db), commit(db);
    period.prepare("SELECT id FROM scholastic_periods WHERE archived = 0 AND \"from\" < ? AND \"to\" >= ? "
                   "ORDER BY \"from\" DESC LIMIT 1");
    row.prepare("INSERT OR REPLACE INTO diary (id, date, category, subjectId, periodId, notes, title, remoteId, updatedAt) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    outbox.prepare("INSERT INTO sync_outbox (entityType, action, remoteId, payload, createdAt) VALUES (?, ?, ?, ?, ?)");
    const qint64 base = 9'000'000'000'000;
    const double plainSeconds = secondsFor(state.iterations(), [&](benchmark::IterationCount n) {
        const EventDiary e = event(n);
        const qint64 date = e.date.toMSecsSinceEpoch();
        begin.exec("BEGIN");
        period.addBindValue(date + 86'400'000);
        period.addBindValue(date);
        period.exec();
        const QVariant periodId = period.next() ? period.value(0) : QVariant();
        for (const QVariant &v : QVariantList{base + n, date, e.category, 1, periodId, e.notes, *e.title,
                 QString::number(base + n), kNow.toMSecsSinceEpoch()})
            row.addBindValue(v);
        row.exec();
        for (const QVariant &v : QVariantList{"events", "upsert", QString::number(base + n), "{}", kNow.toMSecsSinceEpoch()})
            outbox.addBindValue(v);
        outbox.exec();
        commit.exec("COMMIT");
        ++refreshes;
    });
    benchmark::DoNotOptimize(refreshes);
    report(state, storeSeconds, plainSeconds);
}
BENCHMARK(insertEvent)->Unit(benchmark::kMicrosecond);

void monthOfEvents(benchmark::State &state)
{
    Store store;
    const QSqlDatabase db = store.db();
    {
        Tx tx(db);
        for (qint64 i = 0; i < 10'000; ++i)
            sql::insert(db, "diary",
                {{"date", QDateTime(QDate(2024, 1, 1), QTime()).addSecs(i * 3153).toMSecsSinceEpoch()},
                 {"category", "homework"}, {"title", "Exercises"}, {"notes", "Page 12"}, {"subjectId", 1}});
        tx.commit();
    }
    const QDateTime from(QDate(2024, 3, 1), QTime());
    const QDateTime to(QDate(2024, 3, 31), QTime(23, 59, 59, 999));
    qsizetype rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        rows = store.service.getEventsByDateRange(from, to).size();
    const double storeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["events"] = double(rows);

    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare("SELECT * FROM diary WHERE date >= ? AND date <= ? ORDER BY date ASC");
    const double plainSeconds = secondsFor(state.iterations(), [&](benchmark::IterationCount) {
        query.addBindValue(from.toMSecsSinceEpoch());
        query.addBindValue(to.toMSecsSinceEpoch());
        query.exec();
        qint64 sum = 0;
        while (query.next())
            sum += query.value(1).toLongLong() + query.value(2).toString().size();
        benchmark::DoNotOptimize(sum);
    });
    report(state, storeSeconds, plainSeconds);
}
BENCHMARK(monthOfEvents)->Unit(benchmark::kMicrosecond);

void averagesOfGrades(benchmark::State &state)
{
    Store store;
    const QSqlDatabase db = store.db();
    {
        Tx tx(db);
        for (qint64 i = 0; i < 10'000; ++i)
            sql::insert(db, "votes",
                {{"subjectId", 1 + i % 12}, {"category", "scritto"}, {"vote", 4.0 + double(i % 13) / 2},
                 {"date", kNow.toMSecsSinceEpoch() - i * 60'000}, {"weight", i % 3 == 0 ? QVariant() : QVariant(20)},
                 {"countsInAverage", i % 17 == 0 ? 0 : 1}});
        tx.commit();
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.service.getAveragesBySubject());
    const double storeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare("SELECT subjectId, SUM(vote * w) / SUM(w) FROM (SELECT subjectId, vote, "
                  "CASE WHEN weight IS NULL OR weight <= 1 THEN 10 ELSE weight END AS w FROM votes "
                  "WHERE countsInAverage = 1) GROUP BY subjectId");
    const double plainSeconds = secondsFor(state.iterations(), [&](benchmark::IterationCount) {
        query.exec();
        double sum = 0;
        while (query.next())
            sum += query.value(1).toDouble();
        benchmark::DoNotOptimize(sum);
    });
    report(state, storeSeconds, plainSeconds);
}
BENCHMARK(averagesOfGrades)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
