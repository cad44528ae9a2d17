// The wait for a window's next frame ends however the window fares: on its frame, at the
// time-out when no frame comes, and when the window is destroyed before either (a window rebuilt
// for a language while a start question waits on it), so the turn that waits is always given back.
#include "utils/ui/frame_wait.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

class TestFrameWait : public QObject {
    Q_OBJECT

private slots:
    void endsHoweverTheWindowFares_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("timeoutMs");
        // A day's time-out: only the frame or the window's end can end these in time.
        QTest::newRow("the window shows a frame") << QStringLiteral("frame") << 24 * 3600 * 1000;
        QTest::newRow("the window is destroyed first") << QStringLiteral("destroyed") << 24 * 3600 * 1000;
        // A window never shown renders no frame: the time-out ends it.
        QTest::newRow("no frame comes") << QStringLiteral("hidden") << 50;
    }
    void endsHoweverTheWindowFares()
    {
        QFETCH(QString, what);
        QFETCH(int, timeoutMs);
        auto window = std::make_unique<QQuickWindow>();
        window->resize(200, 200);
        if (what != QLatin1String("hidden")) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }
        bool ended = false;
        QQuickWindow *const waitedOn = window.get();
        const std::chrono::milliseconds timeout(timeoutMs);
        auto waiting = waitForNextFrame(waitedOn, timeout).then([&ended] { ended = true; });
        if (what == QLatin1String("destroyed"))
            window.reset();
        // A generous budget: each case ends at once or after 50 ms on an idle machine.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
    }
};

QTEST_MAIN(TestFrameWait)

#include "tst_frame_wait.moc"
