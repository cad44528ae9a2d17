/*
 * Drives DesktopHomeWidget through a real data folder and a real local socket. Values saved
 * through the bridge go into a store.json under the app group's folder, and the tests read that
 * file directly, so they check what is on disk as well as what the bridge returns. The group has
 * to be set before a save, which otherwise throws. Reload requests leave through a socket and need
 * the event loop to arrive, while launch links and taps stay in memory.
 */
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "platform/home_widget/home_widget.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora::platform;

class TestDesktopHomeWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<quillora::test::TempDataDir> m_dir;
    const QString kGroup = QStringLiteral("group.com.tolvane.quillora.diary");

    // Reads the group's file straight from disk, past the bridge. A file that cannot be opened
    // gives the same empty bytes as an empty one, so a missing store fails the comparisons instead
    // of stopping here.
    QByteArray readGroupFile(const QString &name)
    {
        QFile file(m_dir->path() + "/app_groups/" + kGroup + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<quillora::test::TempDataDir>();
        Paths::setDataDir(m_dir->path());
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime::fromMSecsSinceEpoch(1741947000000)));
    }

    void cleanup()
    {
        Clock::setInstance(nullptr);
        m_dir.reset();
    }

    void theStoreIsOneJsonObjectOfTextValues()
    {
        DesktopHomeWidget bridge;
        bridge.setAppGroupId(kGroup);
        // The payload is itself JSON, with quotes and a letter outside ASCII. It has to come back
        // as text: had it been stored as a nested object, toString() below would give an empty
        // string.
        const QString payload = QStringLiteral(R"({"schemaVersion":2,"title":"è"})");
        bridge.saveWidgetData("events_widget_payload_v1", payload);
        bridge.saveWidgetData("other", "x");
        // The same key again with one more space, so the old and the new value can be told apart.
        bridge.saveWidgetData("events_widget_payload_v1", payload + " ");

        const QJsonObject store = QJsonDocument::fromJson(readGroupFile("store.json")).object();
        // QJsonObject gives its keys sorted, so this order does not depend on the order of the
        // saves.
        QCOMPARE(store.keys(), QStringList({"events_widget_payload_v1", "other"}));
        QCOMPARE(store.value("events_widget_payload_v1").toString(), payload + " ");
        QCOMPARE(bridge.getWidgetData("other"), std::optional<QString>("x"));
        QCOMPARE(bridge.getWidgetData("missing"), std::nullopt);
    }

    void aDamagedStoreIsWrittenAfresh()
    {
        DesktopHomeWidget bridge;
        bridge.setAppGroupId(kGroup);
        // QFile makes no parent folders, so the group's folder has to exist by the time this is
        // opened.
        QFile file(bridge.groupDir() + "/store.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[1,2");
        // Closing flushes the bytes, so the bridge meets the damaged text and not an empty file.
        file.close();
        bridge.saveWidgetData("k", "v");
        QCOMPARE(readGroupFile("store.json"), QByteArray(R"({"k":"v"})"));
    }

    void aReloadRequestReachesTheWidgetHost()
    {
        // The socket's name is resolved in the temporary folder: a private one keeps the requests
        // of apps running beside this test (the walks) from reaching its host.
        QTemporaryDir sockets;
        QVERIFY(sockets.isValid());
        const QByteArray tmpBefore = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(sockets.path()));
        // A failed check returns from the test early, and the guard still restores the variable
        // then. It is declared after the folder, so it runs before the folder is removed.
        const auto restore = qScopeGuard([&tmpBefore] {
            if (tmpBefore.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmpBefore);
        });
        DesktopHomeWidget bridge;
        bridge.setAppGroupId(kGroup);
        // No host running: the request is dropped without an error.
        QLocalServer::removeServer(DesktopHomeWidget::kReloadServerName);
        bridge.updateWidget("EventsWidget", "EventsWidget", "EventsWidget", "com.tolvane.quillora.diary.EventsWidgetProvider");

        QLocalServer host;
        QVERIFY(host.listen(DesktopHomeWidget::kReloadServerName));
        QByteArray received;
        connect(&host, &QLocalServer::newConnection, this, [&] {
            QLocalSocket *socket = host.nextPendingConnection();
            // Bytes are appended because a stream socket may deliver one request in several
            // pieces.
            connect(socket, &QLocalSocket::readyRead, this, [&received, socket] { received += socket->readAll(); });
        });
        bridge.updateWidget("EventsWidget", "EventsWidget", "EventsWidget", "com.tolvane.quillora.diary.EventsWidgetProvider");
        // Connection and data arrive through the event loop, which this check keeps running while
        // it waits.
        QTRY_COMPARE(received, QByteArray("EventsWidget\n"));
    }

    void theGroupMustBeASinglePlainName_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("empty") << "";
        QTest::newRow("parent") << "..";
        QTest::newRow("nested") << "a/b";
        QTest::newRow("backslash") << "a\\b";
    }

    void theGroupMustBeASinglePlainName()
    {
        QFETCH(QString, group);
        DesktopHomeWidget bridge;
        // The refused name must not be kept either: the save below has to fail as if no group had
        // been given.
        QVERIFY_THROWS_EXCEPTION(HomeWidgetError, bridge.setAppGroupId(group));
        // Without a group nothing is written anywhere.
        QVERIFY_THROWS_EXCEPTION(HomeWidgetError, bridge.saveWidgetData("k", "v"));
    }

    void launchLinkAndTaps()
    {
        DesktopHomeWidget bridge;
        QCOMPARE(bridge.initiallyLaunchedFromHomeWidget(), std::nullopt);
        const QUrl link("quillora://events_widget?target=today");
        bridge.reportLaunchUrl(link);
        QCOMPARE(bridge.initiallyLaunchedFromHomeWidget(), std::optional<QUrl>(link));
        // The spy starts after the launch link was reported, so the one signal it counts comes
        // from the click.
        QSignalSpy taps(&bridge, &HomeWidget::widgetClicked);
        bridge.reportWidgetClick(link);
        QCOMPARE(taps.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopHomeWidget)
#include "tst_desktop_home_widget.moc"
