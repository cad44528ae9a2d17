// The sync engine against the local cloud's own speed, measured in the same run:
//  - full_upload: the first start of a device holding 10,000 diary events (the engine reads the
//    rows and uploads them) against committing the same 10,000 documents straight to the store;
//  - pull_apply: a second device's first start that applies those 10,000 cloud documents to its
//    database against one query reading them;
//  - restore_stall: the UI thread's longest stall while that second device restores them (the
//    documents applied and their reminders read, the import progress counting up), measured as
//    bench_math_render measures its stall: the longest gap between two ticks of a 1 ms timer.
//    Baseline: the same documents delivered by the cloud to a live query that keeps nothing, which
//    is the cloud's own share of the stall.
//  - outbox_push: 300 grades entered offline under six subjects, entered in turn, pushed through
//    the outbox by the engine's ticks, against writing the same grade documents one by one.
// The engine's time is reported against the raw operation's; the goal is 2 or less.
#include "cloud_bench.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "tests/support/sync_devices.h"
#include "classes/vote.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>
#include <benchmark/benchmark.h>

using namespace quillora::platform;
using namespace quillora::bench;
using namespace quillora::test;

namespace {

constexpr int kRecords = 10000;

// A fresh data folder, a cloud in memory, devices A (default app) and B signed in to one account.
struct Bed {
    QTemporaryDir dir;
    std::shared_ptr<LocalCloud> cloud;
    std::unique_ptr<CloudApp> appB;
    std::unique_ptr<SimDevice> a;
    std::unique_ptr<SimDevice> b;
    QString uid;
    qint64 periodId = 0;

    Bed()
    {
        Paths::setDataDir(dir.path());
        LocalDatabaseService::instance().setActiveDbFile(QStringLiteral("school.db"));
        cloud = LocalCloud::open(cloudOptions(QString()));
        Cloud::setBackend(cloud);
        appB = cloud->createApp(QStringLiteral("device-b"));
        uid = signInWriterAndWatcher(Cloud::app(), *appB);
        a = std::make_unique<SimDevice>(Cloud::app(), QString());
        b = std::make_unique<SimDevice>(*appB, QStringLiteral("b_"));

        LocalDatabaseService &store = a->use();
        ScholasticPeriod year;
        year.name = QStringLiteral("Year");
        year.from = QDateTime::currentDateTime().addDays(-100);
        year.to = QDateTime::currentDateTime().addDays(200);
        periodId = store.insertScholasticPeriod(year);
        const QSqlDatabase db = store.database();
        Tx tx(db);
        const qint64 base = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < kRecords; ++i) {
            sql::insert(db, QStringLiteral("diary"),
                        {{QStringLiteral("id"), base + i},
                         {QStringLiteral("remoteId"), QString::number(base + i)},
                         {QStringLiteral("date"), base + qint64(i % 90) * 86400000},
                         {QStringLiteral("category"), QStringLiteral("homework")},
                         {QStringLiteral("title"), QStringLiteral("Homework %1").arg(i)},
                         {QStringLiteral("notes"), i % 3 ? QVariant() : QVariant(QStringLiteral("p. 12"))},
                         {QStringLiteral("periodId"), periodId},
                         {QStringLiteral("updatedAt"), base + i}});
        }
        sql::exec(db, QStringLiteral("DELETE FROM sync_outbox"));
        tx.commit();
    }

    ~Bed()
    {
        a.reset();
        b.reset();
        LocalDatabaseService::instance().close();
        appB.reset();
        Cloud::setBackend(nullptr);
    }
};

QList<QVariantMap> eventRows(const QSqlDatabase &db)
{
    return sql::select(db, QStringLiteral("SELECT * FROM diary"));
}

void fullUpload(benchmark::State &state)
{
    double engineSum = 0;
    double rawSum = 0;
    for (auto _ : state) {
        Bed bed;
        // Raw: the same rows committed in batches of 500 by a bare client of the store.
        const QList<QVariantMap> rows = eventRows(bed.a->db());
        QElapsedTimer clock;
        clock.start();
        const QString path = QStringLiteral("users/%1/raw_events/").arg(bed.uid);
        for (qsizetype start = 0; start < rows.size(); start += CloudWriteBatch::maxWrites) {
            CloudWriteBatch batch;
            for (qsizetype i = start; i < std::min<qsizetype>(rows.size(), start + CloudWriteBatch::maxWrites); ++i) {
                QVariantMap doc;
                for (auto it = rows.at(i).cbegin(); it != rows.at(i).cend(); ++it) {
                    if (!it.value().isNull())
                        doc.insert(it.key(), it.value());
                }
                batch.setMerge(path + rows.at(i).value(QStringLiteral("remoteId")).toString(), doc);
            }
            await(Cloud::app().documents().commit(batch));
        }
        const double raw = double(clock.nsecsElapsed()) / 1e9;

        clock.restart();
        bed.a->startAndSettle(120000);
        const double engine = double(clock.nsecsElapsed()) / 1e9;
        if (!bed.a->prefs.getBool(SyncEngine::bootstrapKey(bed.uid, QStringLiteral("root"))))
            state.SkipWithError("the full upload did not complete");
        state.SetIterationTime(engine);
        engineSum += engine;
        rawSum += raw;
    }
    // Reported as bench/CMakeLists.txt describes: the raw batch writes are the baseline (ms).
    const double n = double(state.iterations());
    state.counters["time_baseline"] = rawSum / n * 1e3;
    state.counters["time_goal_ratio"] = 2;
    benchmark::DoNotOptimize(engineSum);
}

void pullApply(benchmark::State &state)
{
    double engineSum = 0;
    double rawSum = 0;
    for (auto _ : state) {
        Bed bed;
        bed.a->startAndSettle(120000);
        bed.a->engine().stop();

        // Raw: one query that reads the same documents.
        QElapsedTimer clock;
        clock.start();
        const auto read = await(bed.appB->documents().query(
            FirestoreService::instance().querySince(bed.uid, CloudScope::root(), FirestoreService::kEvents, CloudTimestamp())));
        const double raw = double(clock.nsecsElapsed()) / 1e9;
        if (read.documents.size() != kRecords)
            state.SkipWithError("the cloud does not hold every document");

        // B's own full upload ran earlier: its start only listens.
        bed.b->prefs.setBool(SyncEngine::bootstrapKey(bed.uid, QStringLiteral("root")), true);
        clock.restart();
        await(bed.b->engine().start());
        waitUntil([&] { return bed.b->engine().progress().importedCount(QStringLiteral("events")) >= kRecords; }, 120000);
        const double engine = double(clock.nsecsElapsed()) / 1e9;
        if (sql::scalar(bed.b->db(), QStringLiteral("SELECT COUNT(*) FROM diary"))->toInt() != kRecords)
            state.SkipWithError("device B did not apply every document");
        state.SetIterationTime(engine);
        engineSum += engine;
        rawSum += raw;
    }
    // The raw query of the same documents is the baseline (ms); applying must also keep up with
    // 50,000 documents a second.
    const double n = double(state.iterations());
    state.counters["time_baseline"] = rawSum / n * 1e3;
    state.counters["time_goal_ratio"] = 2;
    state.counters["rows_per_s"] = engineSum > 0 ? double(kRecords) * n / engineSum : 0;
    state.counters["rows_per_s_goal_min"] = 50000;
}

// The longest gap between two ticks of a 1 ms timer on the UI thread from its construction on.
class StallMeter {
public:
    StallMeter()
    {
        m_clock.start();
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_tick.start();
    }
    double worstMs() const { return double(std::max(m_worst, m_clock.elapsed() - m_last)); }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Each iteration measures the cloud delivering the documents to a bare live query, then the
// restore; the figures are the medians over the iterations, as the UI thread's longest stall
// moves with what else the machine runs.
void restoreStall(benchmark::State &state)
{
    std::vector<double> stalls;
    std::vector<double> baselines;
    std::vector<double> progressSteps;
    for (auto _ : state) {
        Bed bed;
        bed.a->startAndSettle(120000);
        bed.a->engine().stop();
        // The device's database exists before the restore, as on a phone that started the app.
        bed.b->db();

        {
            StallMeter meter;
            qsizetype delivered = 0;
            auto registration = bed.appB->documents().listen(
                FirestoreService::instance().querySince(bed.uid, CloudScope::root(), FirestoreService::kEvents, CloudTimestamp()),
                [&](const CloudQuerySnapshot &snapshot) { delivered = snapshot.documents.size(); });
            waitUntil([&] { return delivered >= kRecords; }, 120000);
            registration.cancel();
            baselines.push_back(meter.worstMs());
        }

        bed.b->prefs.setBool(SyncEngine::bootstrapKey(bed.uid, QStringLiteral("root")), true);
        int counts = 0;
        int last = 0;
        QObject watching;
        QObject::connect(&bed.b->engine(), &SyncEngine::progressChanged, &watching, [&](const SyncProgress &progress) {
            const int imported = progress.importedCount(QStringLiteral("events"));
            if (imported > last && imported < kRecords)
                ++counts;
            last = std::max(last, imported);
        });
        StallMeter meter;
        auto starting = bed.b->engine().start();
        const bool restored = waitUntil(
            [&] {
                return bed.b->engine().progress().importedCount(QStringLiteral("events")) >= kRecords
                    && bed.b->remindedEventIds.size() >= kRecords;
            },
            120000);
        stalls.push_back(meter.worstMs());
        progressSteps.push_back(counts);
        if (!restored)
            state.SkipWithError("device B did not restore every document");
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["max_stall_ms"] = median(stalls);
    state.counters["max_stall_ms_baseline"] = median(baselines);
    state.counters["max_stall_ms_goal_over"] = 16;
    // How often the import banner's count moved before it reached the whole year.
    state.counters["progress_steps"] = median(progressSteps);
}

// 300 grades entered while offline under six subjects the account already holds, each under the
// next subject in turn, then pushed through the outbox: each grade goes up on its own, with the
// looks at its subject that keep it from outliving it in the cloud.
constexpr int kGrades = 300;
constexpr int kGradeSubjects = 6;

void outboxPush(benchmark::State &state)
{
    double engineSum = 0;
    double rawSum = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        Paths::setDataDir(dir.path());
        LocalDatabaseService::instance().setActiveDbFile(QStringLiteral("school.db"));
        std::shared_ptr<LocalCloud> cloud = LocalCloud::open(cloudOptions(QString()));
        Cloud::setBackend(cloud);
        {
            std::unique_ptr<CloudApp> appB = cloud->createApp(QStringLiteral("device-b"));
            const QString uid = signInWriterAndWatcher(Cloud::app(), *appB);
            SimDevice a(Cloud::app(), QString());
            LocalDatabaseService &store = a.use();
            QList<qint64> subjects;
            for (int i = 0; i < kGradeSubjects; ++i)
                subjects.append(store.insertSubject({{QStringLiteral("subject"), QStringLiteral("Subject %1").arg(i)},
                                                     {QStringLiteral("color"), qint64(0xFF3F51B5)},
                                                     {QStringLiteral("weight"), 1}}));
            a.startAndSettle(120000);
            await(a.engine().tick());
            const QDateTime day = QDateTime::currentDateTime().addDays(-2);
            for (int i = 0; i < kGrades; ++i) {
                Vote v;
                v.subjectId = subjects.at(i % kGradeSubjects);
                v.category = QStringLiteral("scritto");
                v.vote = 4 + i % 7;
                v.date = day;
                store.insertVote(v);
            }
            // Raw: the same grade documents, one write each, as they stand in the outbox.
            const QList<QVariantMap> rows = sql::select(a.db(), QStringLiteral("SELECT * FROM votes"));
            const QString path = QStringLiteral("users/%1/raw_votes/").arg(uid);
            QElapsedTimer clock;
            clock.start();
            for (const QVariantMap &row : rows) {
                QVariantMap doc;
                for (auto it = row.cbegin(); it != row.cend(); ++it) {
                    if (!it.value().isNull())
                        doc.insert(it.key(), it.value());
                }
                const QString docPath = path + row.value(QStringLiteral("remoteId")).toString();
                await(Cloud::app().documents().setMerge(docPath, doc));
            }
            const double raw = double(clock.nsecsElapsed()) / 1e9;

            clock.restart();
            for (int ticks = 0; a.outboxSize() > 0 && ticks < 2 * kGrades; ++ticks)
                await(a.engine().tick());
            const double engine = double(clock.nsecsElapsed()) / 1e9;
            if (a.outboxSize() > 0)
                state.SkipWithError("the outbox was not emptied");
            state.SetIterationTime(engine);
            engineSum += engine;
            rawSum += raw;
            a.dropEngine();
        }
        LocalDatabaseService::instance().close();
        Cloud::setBackend(nullptr);
    }
    const double n = double(state.iterations());
    state.counters["time_baseline"] = rawSum / n * 1e3;
    benchmark::DoNotOptimize(engineSum);
}

} // namespace

BENCHMARK(fullUpload)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(pullApply)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(outboxPush)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(restoreStall)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
