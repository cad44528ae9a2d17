// The local cloud under a first full upload: 10,000 document writes in batches of 500 while a
// live query watches the collection. Reports writes per second (commit time only) and how long a
// batch takes from its commit to the live query's snapshot, for a store in memory, a store on
// disk, and a store on disk watched by a second store on the same folder (another device).
// The baseline, in the same iteration: the same writes with nobody listening, each batch followed
// by a one-shot read of the collection from the watching side; its read time stands against the
// live query's delivery.
#include "cloud_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillora::platform;
using namespace quillora::bench;

namespace {

// Has to be a multiple of batchSize. Both passes loop totalWrites / batchSize times and then
// compare their document count with totalWrites, so a remainder would never be written and the
// check would fail. With batches of 500 that makes 20 batches.
constexpr int totalWrites = 10000;
constexpr int batchSize = CloudWriteBatch::maxWrites;

// The batch number is part of each document id, so item 7 of batch 3 is stored as e3_7 and no
// batch overwrites another; the final counts depend on this. The same number is stored in the
// "batch" field, from which the listener in writeAndWatch tells which commit a change came from.
CloudWriteBatch batchOf(const QString &collection, int b)
{
    CloudWriteBatch batch;
    for (int i = 0; i < batchSize; ++i)
        batch.set(QStringLiteral("%1/e%2_%3").arg(collection).arg(b).arg(i),
                  {{QStringLiteral("batch"), b},
                   {QStringLiteral("title"), QStringLiteral("Homework %1").arg(i)},
                   {QStringLiteral("periodId"), 1},
                   {QStringLiteral("date"), qint64(1700000000000) + i},
                   {QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp()}});
    return batch;
}

// Holds the result of one baseline pass and, in writeAndWatch, the running total over the
// iterations. Commit time is in nanoseconds, read times in milliseconds.
struct Timings {
    qint64 commitNs = 0;
    double readSumMs = 0;
    double readMaxMs = 0;

    void addRead(double ms)
    {
        readSumMs += ms;
        readMaxMs = std::max(readMaxMs, ms);
    }
};

// The baseline: every batch committed with no live query, then the collection read once.
Timings rawWritesAndReads(bool onDisk, bool otherDevice, benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = onDisk ? dir.filePath(QStringLiteral("cloud")) : QString();
    auto writerCloud = LocalCloud::open(cloudOptions(folder));
    // A second store sees the writer's data through the shared folder alone, so otherDevice is
    // meant to go with onDisk. Otherwise both apps use one store object.
    auto readerCloud = otherDevice ? LocalCloud::open(cloudOptions(folder)) : writerCloud;
    auto writer = writerCloud->createApp(QStringLiteral("writer"));
    auto reader = readerCloud->createApp(QStringLiteral("reader"));
    const QString uid = signInWriterAndWatcher(*writer, *reader);
    const QString collection = QStringLiteral("users/%1/events").arg(uid);
    // The same query as the one watched in writeAndWatch, so that a read and a delivery cover the
    // same result.
    const CloudQuery query = CloudQuery(collection).orderBy(QStringLiteral("updatedAt"));

    Timings t;
    QElapsedTimer clock;
    clock.start();
    qsizetype read = 0;
    for (int b = 0; b < totalWrites / batchSize; ++b) {
        CloudWriteBatch batch = batchOf(collection, b);
        const qint64 start = clock.nsecsElapsed();
        await(writer->documents().commit(batch));
        const qint64 committed = clock.nsecsElapsed();
        t.commitNs += committed - start;
        // Reads the whole collection so far, not just the new batch: 500 documents after the first
        // commit, 10,000 after the last. Only the last count is kept for the check below.
        read = await(reader->documents().query(query)).documents.size();
        t.addRead(double(clock.nsecsElapsed() - committed) / 1e6);
    }
    if (read != totalWrites)
        state.SkipWithError("the baseline read did not see every write");
    return t;
}

void writeAndWatch(benchmark::State &state, bool onDisk, bool otherDevice)
{
    double latencySumMs = 0;
    double latencyMaxMs = 0;
    qint64 batches = 0;
    Timings baseline;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString folder = onDisk ? dir.filePath(QStringLiteral("cloud")) : QString();
        auto writerCloud = LocalCloud::open(cloudOptions(folder));
        auto watcherCloud = otherDevice ? LocalCloud::open(cloudOptions(folder)) : writerCloud;
        auto writer = writerCloud->createApp(QStringLiteral("writer"));
        auto watcher = watcherCloud->createApp(QStringLiteral("watcher"));
        const QString uid = signInWriterAndWatcher(*writer, *watcher);
        const QString collection = QStringLiteral("users/%1/events").arg(uid);

        int lastBatchSeen = -1;
        int snapshots = 0;
        qsizetype delivered = 0;
        QElapsedTimer clock;
        clock.start();
        // One slot per batch, with -1 meaning not yet seen.
        QList<qint64> arrivalNs(totalWrites / batchSize, -1);
        // The callback writes to the locals above by reference, so they must outlive the
        // registration.
        auto registration = watcher->documents().listen(
            CloudQuery(collection).orderBy(QStringLiteral("updatedAt")),
            [&](const CloudQuerySnapshot &snapshot) {
                for (const CloudDocumentChange &change : snapshot.changes) {
                    const int batch = change.document.data.value(QStringLiteral("batch")).toInt();
                    // Only the first change of a batch sets its arrival time. This relies on
                    // batches arriving in rising order, which the writer ensures by waiting for
                    // each one before it commits the next.
                    if (batch > lastBatchSeen) {
                        lastBatchSeen = batch;
                        arrivalNs[batch] = clock.nsecsElapsed();
                    }
                }
                delivered = snapshot.documents.size();
                ++snapshots;
            });
        // The first snapshot comes before any write, so the cost of starting the query stays out
        // of the first batch's latency.
        while (snapshots == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

        qint64 commitNs = 0;
        for (int b = 0; b < totalWrites / batchSize; ++b) {
            CloudWriteBatch batch = batchOf(collection, b);
            const qint64 start = clock.nsecsElapsed();
            await(writer->documents().commit(batch));
            const qint64 committed = clock.nsecsElapsed();
            commitNs += committed - start;
            // Waits at most 10 seconds for this batch. The wait is left out of commitNs, which
            // ends at `committed`.
            while (arrivalNs[b] < 0 && clock.nsecsElapsed() - committed < 10'000'000'000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            const double latencyMs = double(arrivalNs[b] - committed) / 1e6;
            latencySumMs += latencyMs;
            latencyMaxMs = std::max(latencyMaxMs, latencyMs);
            ++batches;
        }
        // Counts the full result of the latest snapshot, not its changes, so it must equal all the
        // writes together.
        if (delivered != totalWrites)
            state.SkipWithError("the live query did not see every write");
        state.SetIterationTime(double(commitNs) / 1e9);
        // Ends the watch before the baseline, which is to run with nobody listening.
        registration.cancel();

        // Runs on its own temporary folder and fresh stores. It is inside the iteration but does
        // not add to its time, which was set by hand above.
        const Timings raw = rawWritesAndReads(onDisk, otherDevice, state);
        baseline.commitNs += raw.commitNs;
        baseline.readSumMs += raw.readSumMs;
        baseline.readMaxMs = std::max(baseline.readMaxMs, raw.readMaxMs);
    }
    const double n = double(state.iterations());
    const double baselineSeconds = double(baseline.commitNs) / 1e9;
    // For example, 1.2 s of commits over 2 iterations gives 600 ms.
    state.counters["time_baseline"] = baselineSeconds / n * 1e3; // in ms, the time unit
    // The library divides this total by the summed manual time, that is, the commit time. The
    // baseline's time is unknown to it, so that rate is divided out by hand below.
    state.counters["writes_per_s"] = benchmark::Counter(double(totalWrites) * n, benchmark::Counter::kIsRate);
    state.counters["writes_per_s_baseline"] = baselineSeconds > 0 ? double(totalWrites) * n / baselineSeconds : 0;
    state.counters["delivery_ms_mean"] = batches ? latencySumMs / double(batches) : 0;
    // The baseline makes one read per batch, so the live query's batch count, 40 over two
    // iterations, is the right divisor here too.
    state.counters["delivery_ms_mean_baseline"] = batches ? baseline.readSumMs / double(batches) : 0;
    state.counters["delivery_ms_max"] = latencyMaxMs;
    state.counters["delivery_ms_max_baseline"] = baseline.readMaxMs;
}

} // namespace

// The two flags are onDisk and otherDevice, in that order.
BENCHMARK_CAPTURE(writeAndWatch, in_memory, false, false)
    ->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeAndWatch, on_disk, true, false)
    ->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeAndWatch, on_disk_other_device, true, true)
    ->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, since they process events while waiting for snapshots.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
