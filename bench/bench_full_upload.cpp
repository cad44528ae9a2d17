// A first full upload as the sync engine makes it: 10,000 local event rows handed to
// FirestoreService::upsertManyInCollection (batches of 500, nulls turned into field deletions)
// while another device watches the scope's "events" through querySince. Reports uploaded rows
// per second (upload time only) and how long after the last commit the watcher has every row.
#include "cloud_bench.h"
#include "services/firestore/firestore_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillora::platform;
using namespace quillora::bench;

namespace {

constexpr int totalRows = 10000;

QList<QVariantMap> eventRows()
{
    QList<QVariantMap> rows;
    rows.reserve(totalRows);
    for (int i = 0; i < totalRows; ++i) {
        const qint64 id = qint64(1700000000000) + i;
        rows.append({{QStringLiteral("id"), id},
                     {QStringLiteral("remoteId"), QString::number(id)},
                     {QStringLiteral("title"), QStringLiteral("Homework %1").arg(i)},
                     {QStringLiteral("category"), QStringLiteral("homework")},
                     {QStringLiteral("date"), id},
                     {QStringLiteral("periodId"), 1},
                     {QStringLiteral("notes"), i % 3 ? QVariant() : QVariant(QStringLiteral("p. 12"))},
                     {QStringLiteral("isCompleted"), 0},
                     {QStringLiteral("updatedAt"), id},
                     {QStringLiteral("createdAt"), id}});
    }
    return rows;
}

void uploadAndWatch(benchmark::State &state, bool onDisk)
{
    const QList<QVariantMap> rows = eventRows();
    double deliverySumMs = 0;
    double deliveryMaxMs = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        auto cloud = LocalCloud::open(cloudOptions(onDisk ? dir.filePath(QStringLiteral("cloud")) : QString()));
        Cloud::setBackend(cloud);
        auto watcher = cloud->createApp(QStringLiteral("watcher"));
        const QString uid = signInWriterAndWatcher(Cloud::app(), *watcher);

        FirestoreService &fs = FirestoreService::instance();
        qsizetype seen = 0;
        bool first = false;
        QElapsedTimer clock;
        clock.start();
        qint64 completeNs = -1;
        auto registration = watcher->documents().listen(
            fs.querySince(uid, CloudScope::root(), FirestoreService::kEvents, CloudTimestamp()),
            [&](const CloudQuerySnapshot &snapshot) {
                first = true;
                seen = snapshot.documents.size();
                if (seen == totalRows && completeNs < 0)
                    completeNs = clock.nsecsElapsed();
            });
        while (!first)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

        const qint64 start = clock.nsecsElapsed();
        await(fs.upsertManyInCollection(uid, CloudScope::root(), FirestoreService::kEvents, rows));
        const qint64 uploaded = clock.nsecsElapsed();
        while (completeNs < 0 && clock.nsecsElapsed() - uploaded < 10'000'000'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (completeNs < 0)
            state.SkipWithError("the live query did not see every row");
        const double deliveryMs = double(std::max(completeNs, uploaded) - uploaded) / 1e6;
        deliverySumMs += deliveryMs;
        deliveryMaxMs = std::max(deliveryMaxMs, deliveryMs);
        state.SetIterationTime(double(uploaded - start) / 1e9);
        registration.cancel();
        watcher.reset();
        Cloud::setBackend(nullptr);
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(totalRows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["delivery_ms_mean"] = state.iterations() ? deliverySumMs / double(state.iterations()) : 0;
    state.counters["delivery_ms_max"] = deliveryMaxMs;
}

} // namespace

BENCHMARK_CAPTURE(uploadAndWatch, in_memory, false)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadAndWatch, on_disk, true)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
