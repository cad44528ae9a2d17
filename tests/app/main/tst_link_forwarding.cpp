/*
 * Checks how a link given to a second start of the app reaches the one already running. A link is
 * picked from the command line, a socket path is derived from a name, and the link is written to
 * that local socket, where the listening instance emits linkReceived and activated. The tests
 * share one socket name and one runtime folder, and the folder must be in the environment before a
 * path is asked for. Listeners are local objects, so the name is free again when the next test
 * starts.
 */
#include "main/link_forwarding.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>

using quillora::LinkForwarding;

class TestLinkForwarding : public QObject {
    Q_OBJECT

    // A name of this test run only, so parallel runs and a running app do not meet.
    QString socketName() const
    {
        return QStringLiteral("quillora-links-test-%1").arg(QCoreApplication::applicationPid());
    }

    // A member, so that the folder lasts for all tests of the run. QTemporaryDir deletes it
    // together with the test object.
    QTemporaryDir m_runtime;

private slots:
    void initTestCase()
    {
        // A private runtime folder of this run (QTemporaryDir makes it 0700).
        QVERIFY(m_runtime.isValid());
        // Set once before the first test function, since socketPath is expected to answer a path
        // inside this folder. encodeName gives the bytes the file system uses, which is what an
        // environment variable holds.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // A socket in the shared temporary folder could be taken first by another local user, who
    // would then receive every link: it lives in the user's own runtime folder.
    void theSocketIsInThePrivateRuntimeFolder()
    {
        const QString path = LinkForwarding::socketPath(socketName());
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_runtime.path()).absoluteFilePath());
        LinkForwarding running(socketName());
        QVERIFY(running.listen());
        QVERIFY(QFileInfo::exists(path));
        // A name with a path part would lead out of the runtime folder, so it gets an empty path
        // instead of a cleaned-up one.
        QVERIFY(LinkForwarding::socketPath("../elsewhere").isEmpty());
    }

    void linkFromTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("positional");
        QTest::addColumn<QString>("openUrl");
        QTest::addColumn<QString>("link");  // empty: none
        QTest::addColumn<bool>("error");
        const QString today = "quillora://events_widget?target=today";
        QTest::newRow("none") << QStringList{} << "" << "" << false;
        QTest::newRow("positional") << QStringList{today} << "" << today << false;
        QTest::newRow("--open-url") << QStringList{} << today << today << false;
        QTest::newRow("other text") << QStringList{"notes.txt"} << "" << "" << true;
        QTest::newRow("other scheme") << QStringList{"https://example.org"} << "" << "" << true;
        QTest::newRow("--open-url other scheme") << QStringList{} << "file:///etc/passwd" << "" << true;
        // One link from each source is an error even when both are the same text: neither source
        // takes precedence.
        QTest::newRow("two links") << QStringList{today} << today << "" << true;
    }

    void linkFromTheCommandLine()
    {
        QFETCH(QStringList, positional);
        QFETCH(QString, openUrl);
        QFETCH(QString, link);
        QFETCH(bool, error);
        QString message;
        const auto result = LinkForwarding::linkFromArguments(positional, openUrl, &message);
        // There are three outcomes: a link without a message, a message without a link, or
        // neither. The last is the ordinary start without arguments, which must not count as an
        // error.
        QCOMPARE(!message.isEmpty(), error);
        QCOMPARE(result.has_value(), !link.isEmpty() && !error);
        if (result)
            QCOMPARE(result->toString(), link);
    }

    void aSecondStartHandsItsLinkToTheRunningApp()
    {
        LinkForwarding second(socketName());
        // Nobody listens on this name yet, so forwarding must report failure.
        QVERIFY(!second.forwardToRunningInstance(QUrl("quillora://events_widget?target=today")));

        LinkForwarding running(socketName());
        QVERIFY(running.listen());
        // The spies are attached before the sending thread starts, so they cannot miss a signal.
        QSignalSpy links(&running, &LinkForwarding::linkReceived);
        QSignalSpy activations(&running, &LinkForwarding::activated);

        // The forwarding side blocks while it writes, so it runs on its own thread here.
        std::atomic<bool> forwarded = false;
        // The sender is created inside the function so that its socket belongs to the worker
        // thread. The function captures locals by reference, so the thread has to end before this
        // test returns.
        auto *thread = QThread::create([&] {
            forwarded = LinkForwarding(socketName()).forwardToRunningInstance(QUrl("quillora://events_widget?target=tomorrow"));
        });
        thread->start();
        // Runs the event loop while it waits, which the listener needs to accept the connection
        // and read. QThread::wait blocks that loop, so it comes only after the link has arrived.
        QTRY_COMPARE(links.size(), 1);
        QVERIFY(thread->wait(5000));
        delete thread;
        QVERIFY(forwarded);
        QCOMPARE(links.at(0).at(0).toUrl(), QUrl("quillora://events_widget?target=tomorrow"));
        QCOMPARE(activations.size(), 1);
    }

    void onlyAppLinksAreTakenFromTheSocket()
    {
        LinkForwarding running(socketName());
        QVERIFY(running.listen());
        QSignalSpy links(&running, &LinkForwarding::linkReceived);
        QLocalSocket client;
        client.connectToServer(LinkForwarding::socketPath(socketName()));
        QVERIFY(client.waitForConnected(1000));
        // Three lines in one write: the first has a foreign scheme and is dropped without ending
        // the connection, so two of the three links come through, in the order they were sent.
        client.write("https://example.org\nquillora://events_widget?date=2025-01-01\nquillora://events_widget?target=today");
        client.flush();
        // Closing the connection is what ends the last line, so the listener has to treat the text
        // left over at that moment as a complete line.
        client.disconnectFromServer(); // the last line has no line break
        QTRY_COMPARE(links.size(), 2);
        QCOMPARE(links.at(0).at(0).toUrl(), QUrl("quillora://events_widget?date=2025-01-01"));
        QCOMPARE(links.at(1).at(0).toUrl(), QUrl("quillora://events_widget?target=today"));
    }

    void eachDataFolderHasItsOwnApp()
    {
        // Without a folder the name has no suffix. With one, a part that depends on the folder
        // follows, and a trailing slash makes no difference to it, so both spellings of a folder
        // lead to the same running app.
        QCOMPARE(LinkForwarding::socketNameFor(QString()), QStringLiteral("quillora-links"));
        const QString a = LinkForwarding::socketNameFor("/tmp/device-a");
        QVERIFY(a.startsWith("quillora-links-"));
        QVERIFY(a != LinkForwarding::socketNameFor("/tmp/device-b"));
        QCOMPARE(a, LinkForwarding::socketNameFor("/tmp/device-a/"));
    }
};

QTEST_GUILESS_MAIN(TestLinkForwarding)
#include "tst_link_forwarding.moc"
