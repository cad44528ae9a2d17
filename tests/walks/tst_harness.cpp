// The walk harness's waits: they fail on what never comes to rest, whatever the machine's speed, and
// leave alone what the app runs for ever by design.
#include "walk.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>

using quillora::test::ProgressClock;
using quillora::test::settleWindow;

namespace {

// A card that slides over and back again and again, each slide an animation that ends and is
// started anew (as a self-running carousel does), inside a frame that may be marked as running
// for ever.
std::unique_ptr<QQuickWindow> endlessSlide(QQmlEngine &engine, bool markedRunsForEver)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
        import QtQuick
        Window {
            width: 300; height: 300
            Item {
                id: frame
                anchors.fill: parent
                readonly property bool runsForEver: %1
                Rectangle { id: card; width: 50; height: 50; color: "teal" }
                NumberAnimation {
                    id: slide
                    target: card; property: "x"; duration: 300
                    onFinished: { to = card.x > 0 ? 0 : 200; start() }
                }
                Component.onCompleted: { slide.to = 200; slide.start() }
            }
        }
    )").arg(markedRunsForEver ? QStringLiteral("true") : QStringLiteral("false")).toUtf8(),
        QUrl(QStringLiteral("file:///endless_slide.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window)
        qWarning().noquote() << component.errorString();
    return window;
}

} // namespace

class HarnessWalk : public QObject {
    Q_OBJECT

private slots:
    // An animation that never ends and is not marked fails the settle at the end of its budget,
    // named; marked as running for ever, the same screen is at rest at once.
    void endlessAnimationFailsTheSettleUnlessMarked()
    {
        QQmlEngine engine;
        for (const bool marked : {false, true}) {
            const std::unique_ptr<QQuickWindow> window = endlessSlide(engine, marked);
            QVERIFY(window);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));

            constexpr int budgetMs = 2000;
            QStringList busy;
            // The time the settle measured itself: a clock of the test's own, started a moment
            // earlier, is not the one the budget was counted on.
            qint64 spentMs = -1;
            const bool settled = settleWindow(window.get(), budgetMs, {}, &busy, &spentMs);
            if (marked) {
                QVERIFY2(settled, qPrintable(busy.join(QStringLiteral(", "))));
                QVERIFY2(spentMs < budgetMs, qPrintable(QString::number(spentMs)));
            } else {
                QVERIFY(!settled);
                QVERIFY2(busy.join(QStringLiteral(", ")).contains(QLatin1String("NumberAnimation slide")),
                    qPrintable(busy.join(QStringLiteral(", "))));
                // It gave up once its budget was spent, not before and not much after.
                QVERIFY2(spentMs >= budgetMs && spentMs < budgetMs + 1000, qPrintable(QString::number(spentMs)));
            }
        }
    }

    // The budget's clock leaves out the time the UI thread waited for a core: sharing one core
    // with a busy thread, a second of the wall clock is about half a second of it. Read all the
    // while, it never runs back as the kernel's wait counter catches up.
    void progressClockLeavesOutTimeWaitingForACore()
    {
        cpu_set_t original;
        CPU_ZERO(&original);
        QCOMPARE(pthread_getaffinity_np(pthread_self(), sizeof original, &original), 0);
        int core = 0;
        while (core < CPU_SETSIZE && !CPU_ISSET(core, &original))
            ++core;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        QCOMPARE(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);

        std::atomic<bool> stop{false};
        std::thread rival([&] {
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
        QElapsedTimer wall;
        wall.start();
        const ProgressClock clock;
        // This thread is always ready to run, so it waits for the core whenever the rival has it.
        qint64 lastMs = 0;
        qint64 readings = 0;
        QString ranBack;
        while (wall.elapsed() < 1000) {
            const qint64 nowMs = clock.elapsedMs();
            if (nowMs < lastMs && ranBack.isEmpty())
                ranBack = QStringLiteral("%1 ms after %2 ms, reading %3").arg(nowMs).arg(lastMs).arg(readings);
            lastMs = nowMs;
            ++readings;
        }
        const qint64 progressMs = clock.elapsedMs();
        const qint64 wallMs = wall.elapsed();
        stop = true;
        rival.join();
        pthread_setaffinity_np(pthread_self(), sizeof original, &original);

        QVERIFY2(ProgressClock::runQueueWaitNs() > 0, "the kernel tells no run-queue wait");
        QVERIFY2(progressMs < wallMs * 3 / 4, qPrintable(QStringLiteral("%1 of %2 ms").arg(progressMs).arg(wallMs)));
        QVERIFY2(ranBack.isEmpty(), qPrintable(QStringLiteral("the clock ran back: ") + ranBack));
    }
};

QTEST_MAIN(HarnessWalk)
#include "tst_harness.moc"
