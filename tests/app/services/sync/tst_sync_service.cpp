// The sync service's start: calls made while a start runs share it, its failure reaches every
// caller, and without an engine a start completes doing nothing.
#include "cloud_await.h"
#include "services/sync/sync_service.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace quillora::test;

// Runs the process-wide service against a stub engine made of two lambdas, one to start and one to
// stop, whose counters show how often each was called. The service outlives each test, so the
// engine is shared state: a test installs its own, and cleanup puts an empty one back before the
// next.
class TestSyncService : public QObject {
    Q_OBJECT

    SyncService &sync = SyncService::instance();

private slots:
    // The stub's lambdas capture a test's locals by reference, so they must not stay installed
    // once that test returns.
    void cleanup() { sync.setEngine({}); }

    void withoutEngineStartCompletes()
    {
        await(sync.start());
        QVERIFY(!sync.isStarting());
    }

    void concurrentStartsFoldIntoOne_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("fails") << true;
    }

    void concurrentStartsFoldIntoOne()
    {
        QFETCH(bool, fails);
        int runs = 0;
        int stops = 0;
        sync.setEngine({[&]() -> QCoro::Task<void> {
                            ++runs;
                            QTimer timer;
                            // Keeps the run suspended for 30 ms, so the second and third callers
                            // arrive while it is still under way.
                            timer.start(30);
                            co_await timer;
                            if (fails)
                                throw std::runtime_error("offline");
                        },
            [&] { ++stops; }});

        int finished = 0;
        int failed = 0;
        auto caller = [&]() -> QCoro::Task<void> {
            try {
                co_await sync.start();
            } catch (const std::exception &) {
                ++failed;
            }
            // Counts success and failure alike, so the wait for 3 ends in both rows.
            ++finished;
        };
        auto first = caller();
        auto second = caller();
        auto third = caller();
        QVERIFY(sync.isStarting());
        QTRY_COMPARE(finished, 3);
        QCOMPARE(runs, 1);
        QCOMPARE(failed, fails ? 3 : 0);
        QVERIFY(!sync.isStarting());

        // A later call starts the engine again.
        auto fourth = caller();
        QTRY_COMPARE(finished, 4);
        // In the failing row this also shows that a failed run does not block the next.
        QCOMPARE(runs, 2);
        sync.stop();
        QCOMPARE(stops, 1);
    }

    void registryCounterCounts()
    {
        const int before = sync.profilesRevision();
        sync.notifyProfileRegistryChanged();
        sync.notifyProfileRegistryChanged();
        QCOMPARE(sync.profilesRevision(), before + 2);
    }
};

QTEST_GUILESS_MAIN(TestSyncService)
#include "tst_sync_service.moc"
