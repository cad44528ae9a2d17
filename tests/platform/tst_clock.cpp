#include "platform/clock/clock.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

using quillora::platform::SinceBoot;
using quillora::platform::SystemClock;

class TestClock : public QObject {
    Q_OBJECT

private slots:
    // The clock since the device's start names one start on every look and runs in milliseconds
    // with the time that passes: no less than a wait between the two looks took, no more than
    // the whole span around them.
    void theClockSinceTheStartRunsInMillisecondsFromOneStart()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("only the Linux kernel's clock since the start is read");
#endif
        const SystemClock clock;
        QElapsedTimer around;
        around.start();
        const std::optional<SinceBoot> first = clock.sinceBoot();
        QElapsedTimer between;
        between.start();
        QThread::msleep(30);
        const qint64 waited = between.elapsed();
        const std::optional<SinceBoot> second = clock.sinceBoot();
        const qint64 span = around.elapsed();
        QVERIFY(first && second);
        QVERIFY(!first->bootId.isEmpty());
        QCOMPARE(second->bootId, first->bootId);
        const qint64 passed = second->ms - first->ms;
        QVERIFY2(passed >= waited - 1 && passed <= span + 1,
            qPrintable(QStringLiteral("%1 ms on the clock, %2 to %3 ms passed").arg(passed).arg(waited).arg(span)));
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
