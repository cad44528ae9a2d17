// A first full upload as the sync engine makes it: 10,000 local event rows handed to
// FirestoreService::upsertManyInCollection (batches of 500, nulls turned into field deletions)
// while another device watches the scope's "events" through querySince. Reports uploaded rows
// per second (upload time only) and how long after the last commit the watcher has every row.
// The baseline, in the same iteration and watched the same way: the same documents (nulls as
// field deletions, the commit time as "updatedAt") written by plain batch commits on the cloud.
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

// The same documents as plain batch commits, 500 a batch.
QCoro::Task<> rawUpload(CloudDocuments &documents, const QString &collection, const QList<QVariantMap> &rows)
{
    for (qsizetype start = 0; start < rows.size(); start += CloudWriteBatch::maxWrites) {
        CloudWriteBatch batch;
        for (qsizetype i = start; i < std::min<qsizetype>(rows.size(), start + CloudWriteBatch::maxWrites); ++i) {
            const QVariantMap &row = rows.at(i);
            QVariantMap doc;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                doc.insert(it.key(), it.value().isNull() ? CloudFieldValue::deleteField() : it.value());
            doc.insert(QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp());
            batch.setMerge(collection + QLatin1Char('/') + row.value(QStringLiteral("remoteId")).toString(), doc);
        }
        co_await documents.commit(batch);
    }
}

struct Upload {
    double seconds = 0;
    double deliveryMs = 0;
    bool complete = false;
};

// One upload into a fresh cloud while another device watches the scope's events; `raw` writes by
// plain batch commits instead of through the document layout.
Upload uploadOnce(const QList<QVariantMap> &rows, bool onDisk, bool raw)
{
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
    if (raw)
        await(rawUpload(Cloud::app().documents(), QStringLiteral("users/%1/events").arg(uid), rows));
    else
        await(fs.upsertManyInCollection(uid, CloudScope::root(), FirestoreService::kEvents, rows));
    const qint64 uploaded = clock.nsecsElapsed();
    while (completeNs < 0 && clock.nsecsElapsed() - uploaded < 10'000'000'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    Upload u;
    u.complete = completeNs >= 0;
    u.deliveryMs = double(std::max(completeNs, uploaded) - uploaded) / 1e6;
    u.seconds = double(uploaded - start) / 1e9;
    registration.cancel();
    watcher.reset();
    Cloud::setBackend(nullptr);
    return u;
}

void uploadAndWatch(benchmark::State &state, bool onDisk)
{
    const QList<QVariantMap> rows = eventRows();
    double deliverySumMs = 0;
    double deliveryMaxMs = 0;
    double baselineSeconds = 0;
    double baselineDeliverySumMs = 0;
    double baselineDeliveryMaxMs = 0;
    for (auto _ : state) {
        const Upload u = uploadOnce(rows, onDisk, false);
        const Upload base = uploadOnce(rows, onDisk, true);
        if (!u.complete || !base.complete)
            state.SkipWithError("the live query did not see every row");
        deliverySumMs += u.deliveryMs;
        deliveryMaxMs = std::max(deliveryMaxMs, u.deliveryMs);
        baselineSeconds += base.seconds;
        baselineDeliverySumMs += base.deliveryMs;
        baselineDeliveryMaxMs = std::max(baselineDeliveryMaxMs, base.deliveryMs);
        state.SetIterationTime(u.seconds);
    }
    const double n = double(state.iterations());
    state.counters["time_baseline"] = baselineSeconds / n * 1e3; // in ms, the time unit
    state.counters["rows_per_s"] = benchmark::Counter(double(totalRows) * n, benchmark::Counter::kIsRate);
    state.counters["rows_per_s_baseline"] = baselineSeconds > 0 ? double(totalRows) * n / baselineSeconds : 0;
    state.counters["delivery_ms_mean"] = deliverySumMs / n;
    state.counters["delivery_ms_mean_baseline"] = baselineDeliverySumMs / n;
    state.counters["delivery_ms_max"] = deliveryMaxMs;
    state.counters["delivery_ms_max_baseline"] = baselineDeliveryMaxMs;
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
