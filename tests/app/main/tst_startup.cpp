/*
 * Checks the decisions taken at start: which language code wins, and whether the process runs with
 * the cloud, offline or restricted. A local HTTP server answers with whatever status the path
 * names, so a probe can be given any result on this machine. The tests of the cloud decision write
 * their switches to the preferences, run decideCloudAvailability to its end through failureOf and
 * then read the static AppFlags. Flags, preferences and cloud backend belong to the whole process,
 * so init resets them before each test.
 */
#include "redux/app_flags.h"
#include "main/startup.h"
#include "platform/cloud/cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QDeadlineTimer>
#include <QTest>

using namespace quillora::platform;

namespace {
// Runs a task to its end on the event loop and answers the message of what it threw, if anything.
std::optional<QString> failureOf(QCoro::Task<void> task)
{
    std::optional<QString> failure;
    bool done = false;
    // Kept in a named variable because the captures live in the lambda object and not in the
    // coroutine. Calling a temporary would leave them dangling once the coroutine suspends.
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            // The exception stops here and survives only as text. A task that ends normally leaves
            // failure empty, which callers read as success.
            failure = QString::fromUtf8(e.what());
        }
        done = true;
    };
    // A QCoro task starts when it is called, so one that has no need to wait is already done
    // before the loop below is reached.
    auto running = wrapper();
    // Longer than the 5 seconds the tests give a probe, so a probe that times out can still report
    // its own failure first.
    QDeadlineTimer deadline(15000);
    // The test's HTTP server lives on this thread too and can answer only while events are
    // processed here. A blocking wait would stall both sides.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done)
        return QStringLiteral("did not finish");
    return failure;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QHttpServer m_server;
    // Chosen by the system when initTestCase starts listening. 0 means that the server is not
    // listening.
    quint16 m_port = 0;
    std::unique_ptr<quillora::test::TempDataDir> m_dir;

private slots:
    void initTestCase()
    {
        // The number in the path becomes the status of the answer: /status/503 is answered with
        // 503.
        m_server.route("/status/<arg>", [](int status) {
            return QHttpServerResponse(QByteArray("x"), QHttpServerResponse::StatusCode(status));
        });
        m_port = m_server.listen(QHostAddress::LocalHost);
        QVERIFY(m_port != 0);
    }

    void init()
    {
        m_dir = std::make_unique<quillora::test::TempDataDir>();
        Paths::setDataDir(m_dir->path());
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Removes a backend left by an earlier test, so that the isInitialized check further down
        // speaks for the start made in its own test.
        Cloud::setBackend(nullptr);
        AppFlags::restrictedMode = false;
        AppFlags::startedOffline = false;
    }

    void resolveLanguage_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("expected");
        QTest::newRow("saved wins") << "fr" << "it" << "fr";
        QTest::newRow("device German") << "" << "de" << "de";
        QTest::newRow("device Swedish") << "" << "sv" << "en";
        // Device codes are trimmed and lowercased before they are looked up, so " IT " counts as
        // it.
        QTest::newRow("device with blanks and case") << "" << " IT " << "it";
        QTest::newRow("retired Indonesian code") << "" << "in" << "id";
        QTest::newRow("nothing") << "" << "" << "en";
    }

    void resolveLanguage()
    {
        QFETCH(QString, saved);
        QFETCH(QString, device);
        QFETCH(QString, expected);
        // An empty column stands for no saved choice, which resolveLanguage takes as nullopt.
        const std::optional<QString> s = saved.isEmpty() ? std::nullopt : std::optional(saved);
        QCOMPARE(startup::resolveLanguage(s, device), expected);
    }

    void probeStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("200") << 200 << true;
        // What matters is that a server replied, not that the page exists: the rows below 500 pass
        // and those from 500 up fail. The 302 answer has no Location header, so there is nothing
        // to follow.
        QTest::newRow("404 counts as reachable") << 404 << true;
        QTest::newRow("302") << 302 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("503") << 503 << false;
    }

    void probeStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, reachable);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/status/%2").arg(m_port).arg(status));
        const auto failure = failureOf(startup::probe(url, std::chrono::seconds(5)));
        QCOMPARE(!failure.has_value(), reachable);
        if (failure && status >= 500)
            QCOMPARE(*failure, QStringLiteral("Server Error %1").arg(status));
    }

    void unreachableHostFails()
    {
        // Relies on nothing answering on port 9 of this machine.
        QVERIFY(failureOf(startup::probe(QUrl("http://127.0.0.1:9/"), std::chrono::seconds(5))).has_value());
    }

    void probeAnswering503RestrictsTheProcess()
    {
        Preferences::instance().setString(startup::kProbeUrlKey, QStringLiteral("http://127.0.0.1:%1/status/503").arg(m_port));
        // A failed probe is not an error of the decision itself: it ends normally, and the result
        // shows only in the flags.
        QVERIFY(!failureOf(startup::decideCloudAvailability()));
        QVERIFY(AppFlags::restrictedMode);
        QVERIFY(!AppFlags::startedOffline);
    }

    void probeAnswering404LeavesTheCloudOn()
    {
        Preferences::instance().setString(startup::kProbeUrlKey, QStringLiteral("http://127.0.0.1:%1/status/404").arg(m_port));
        QVERIFY(!failureOf(startup::decideCloudAvailability()));
        QVERIFY(!AppFlags::restrictedMode);
        QVERIFY(Cloud::isInitialized());
    }

    void offlineStartSkipsTheProbe()
    {
        Preferences::instance().setBool(startup::kForceOfflineKey, true);
        // The address would answer 503, which restricts the process in the test above. That
        // restrictedMode stays false here is the proof that the probe was not sent.
        Preferences::instance().setString(startup::kProbeUrlKey, QStringLiteral("http://127.0.0.1:%1/status/503").arg(m_port));
        QVERIFY(!failureOf(startup::decideCloudAvailability()));
        QVERIFY(AppFlags::startedOffline);
        QVERIFY(!AppFlags::restrictedMode); // offline alone does not restrict
    }

    void failedCloudStartRestricts()
    {
        // This switch brings about the failure without a broken cloud. Again the call ends
        // normally and reports through the flag.
        Preferences::instance().setBool(startup::kForceRestrictedKey, true);
        QVERIFY(!failureOf(startup::decideCloudAvailability()));
        QVERIFY(AppFlags::restrictedMode);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
