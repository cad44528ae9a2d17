// vistrel-host with the real plug-in file: loading, rendering every family, reload scheduling and
// reload requests, malformed stores, opening the tap link, and the program's --out mode.

#include "host_window.h"
#include "link_opener.h"
#include "widget_fixtures.h"
#include "widget_host.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace vistrel;

namespace {

const QString kPluginPath = QStringLiteral(VISTREL_PLUGIN_PATH);
const QString kHostPath = QStringLiteral(VISTREL_HOST_PATH);
const QUrl kTapUrl(QStringLiteral("quillora://events_widget?target=today"));

// A socket name no other test run uses.
QString uniqueName(const char *stem)
{
    return QStringLiteral("vistrel-test-%1-%2-%3").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate());
}

QByteArray fixturePayload(const QDateTime &now)
{
    const QDate today = now.date();
    const QJsonArray events{
        test::eventJson(QStringLiteral("1"), QStringLiteral("Maths p. 42"), QStringLiteral("homework"), QDateTime(today, QTime(8, 0)), false),
        test::eventJson(QStringLiteral("2"), QStringLiteral("History test"), QStringLiteral("test"), QDateTime(today, QTime(10, 0)), false),
        test::eventJson(QStringLiteral("3"), QStringLiteral("Bring the atlas"), QStringLiteral("reminder"), QDateTime(today, QTime(11, 0)), true),
        test::eventJson(QStringLiteral("4"), QStringLiteral("Read chapter 3"), QStringLiteral("homework"), QDateTime(today, QTime(15, 0)), true),
        test::eventJson(QStringLiteral("5"), QStringLiteral("English essay"), QStringLiteral("homework"), QDateTime(today, QTime(16, 0)), true),
        test::eventJson(QStringLiteral("6"), QStringLiteral("Chemistry lab"), QStringLiteral("test"), QDateTime(today.addDays(1), QTime(9, 0)), false),
    };
    return test::compact(test::payloadJson(events, now));
}

QList<QImage> images(const WidgetHost &host)
{
    QList<QImage> out;
    for (const RenderedWidget &w : host.widgets())
        out << w.image;
    return out;
}

// Renders what a host shows for the given store.json content (no file at all when null).
QList<QImage> renderStore(const QByteArray &storeFile)
{
    QTemporaryDir root;
    if (!storeFile.isNull())
        test::writeStoreFile(root.path(), storeFile);
    WidgetHost host;
    QString error;
    if (!host.load(kPluginPath, &error))
        return {};
    host.setAppGroupsRoot(root.path());
    host.setClock([] { return QDateTime(QDate(2025, 3, 14), QTime(9, 0)); });
    host.reload();
    return images(host);
}

} // namespace

class VistrelHostTest : public QObject {
    Q_OBJECT

private slots:
    void loadsThePluginByPath();
    void rendersEveryFamilyAndSchedulesTheReload();
    void pastReloadInstantIsRetriedLater();
    void malformedStoresShowTheOpenAppState();
    void reloadsWhenTheAppAsks();
    void forwardsTheLinkToTheRunningApp();
    void startsTheAppWhenNoneRuns();
    void clickingAWidgetOpensItsLink();
    void programWritesEveryFamily();
};

void VistrelHostTest::loadsThePluginByPath()
{
    WidgetHost host;
    QString error;
    QVERIFY2(host.load(kPluginPath, &error), qPrintable(error));
    QCOMPARE(host.extension()->kind(), QStringLiteral("EventsWidget"));
    QCOMPARE(host.extension()->supportedFamilies(),
             (QList<WidgetFamily>{WidgetFamily::SystemSmall, WidgetFamily::SystemMedium, WidgetFamily::SystemLarge}));
    QCOMPARE(host.extension()->displayName(), QStringLiteral("Today/Tomorrow events"));

    WidgetHost notAPlugin;
    QVERIFY(!notAPlugin.load(kHostPath, &error));
    QVERIFY(!error.isEmpty());
}

void VistrelHostTest::rendersEveryFamilyAndSchedulesTheReload()
{
    QTemporaryDir root;
    const QDateTime now(QDate(2025, 3, 14), QTime(20, 30));
    test::writePayload(root.path(), fixturePayload(now));

    WidgetHost host;
    QString error;
    QVERIFY(host.load(kPluginPath, &error));
    host.setAppGroupsRoot(root.path());
    host.setClock([now] { return now; });
    host.reload();

    QCOMPARE(host.widgets().size(), 3);
    for (const RenderedWidget &widget : host.widgets()) {
        QCOMPARE(widget.image.size(), familySize(widget.family) * 2);
        QCOMPARE(widget.tapUrl, kTapUrl);
    }
    QCOMPARE(host.nextReload(), QDateTime(QDate(2025, 3, 15), QTime(0, 1)));
    const int wait = host.msUntilScheduledReload();
    QVERIFY2(wait > 3 * 3600 * 1000 + 30 * 60 * 1000 - 5000 && wait <= 3 * 3600 * 1000 + 31 * 60 * 1000, qPrintable(QString::number(wait)));
}

// On the 25-hour day the day-change mark (start + 86,460 s) is 23:01, before midnight: a timeline
// made at 23:30 asks to reload at an instant already past. The host waits a minute, not zero.
void VistrelHostTest::pastReloadInstantIsRetriedLater()
{
    QTemporaryDir root;
    WidgetHost host;
    QString error;
    QVERIFY(host.load(kPluginPath, &error));
    host.setAppGroupsRoot(root.path());
    host.setClock([] { return QDateTime(QDate(2025, 10, 26), QTime(23, 30)); });
    host.reload();
    QCOMPARE(host.nextReload(), QDateTime(QDate(2025, 10, 26), QTime(23, 1)));
    QVERIFY(host.msUntilScheduledReload() > 55 * 1000);
}

void VistrelHostTest::malformedStoresShowTheOpenAppState()
{
    const QList<QImage> openApp = renderStore(QByteArray());
    QCOMPARE(openApp.size(), 3);
    const auto store = [](const QByteArray &payload) {
        return test::compact(QJsonObject{{QStringLiteral("events_widget_payload_v1"), QString::fromUtf8(payload)}});
    };
    const QList<QByteArray> malformed{
        QByteArray("not a store"),
        QByteArray(R"({"events_widget_payload_v1":{"events":[]}})"),
        store(""),
        store("{\"events\":[{\"id\":1}]}"),
        store("{\"events\":[{\"done\":1}]}"),
        store(fixturePayload(QDateTime(QDate(2025, 3, 14), QTime(9, 0))).chopped(1)),
    };
    for (const QByteArray &storeFile : malformed)
        QVERIFY2(renderStore(storeFile) == openApp, storeFile.constData());
    QVERIFY(renderStore(store("{}")) != openApp);
}

void VistrelHostTest::reloadsWhenTheAppAsks()
{
    QTemporaryDir root;
    WidgetHost host;
    QString error;
    QVERIFY(host.load(kPluginPath, &error));
    host.setAppGroupsRoot(root.path());
    const QString name = uniqueName("reload");
    QVERIFY2(host.listenForReloadRequests(name, &error), qPrintable(error));
    host.reload();
    const QList<QImage> before = images(host);

    test::writePayload(root.path(), fixturePayload(QDateTime::currentDateTime()));
    QSignalSpy reloaded(&host, &WidgetHost::reloaded);
    const auto ask = [&](const QByteArray &line) {
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(30000));
        socket.write(line);
        QVERIFY(socket.waitForBytesWritten(30000));
        socket.disconnectFromServer();
    };
    ask("OtherWidget\n");
    QTest::qWait(200);
    QCOMPARE(reloaded.size(), 0);
    ask("EventsWidget\n");
    QTRY_COMPARE(reloaded.size(), 1);
    QVERIFY(images(host) != before);

    WidgetHost second;
    QVERIFY(second.load(kPluginPath, &error));
    QVERIFY(!second.listenForReloadRequests(name, &error));
    QVERIFY(error.contains(QStringLiteral("another widget host")));
}

void VistrelHostTest::forwardsTheLinkToTheRunningApp()
{
    const QString name = uniqueName("links");
    QLocalServer app;
    QVERIFY(app.listen(name));
    QByteArray received;
    connect(&app, &QLocalServer::newConnection, this, [&] {
        QLocalSocket *socket = app.nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, this, [&received, socket] { received += socket->readAll(); });
    });

    const LinkOpener opener(name, QStringLiteral("/nonexistent/quillora"));
    QCOMPARE(opener.open(kTapUrl), LinkOpener::Outcome::Forwarded);
    QTRY_COMPARE(received, QByteArray("quillora://events_widget?target=today\n"));
    QCOMPARE(opener.open(QUrl(QStringLiteral("https://example.org/"))), LinkOpener::Outcome::NotOurs);
}

void VistrelHostTest::startsTheAppWhenNoneRuns()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("quillora"));
    const QString argsFile = dir.filePath(QStringLiteral("args.txt"));
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(argsFile).toUtf8());
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const LinkOpener opener(uniqueName("nobody"), program, {QStringLiteral("--data-dir"), QStringLiteral("/data")});
    QCOMPARE(opener.open(kTapUrl), LinkOpener::Outcome::Started);
    QTRY_VERIFY(QFile::exists(argsFile));
    QFile args(argsFile);
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("--data-dir\n/data\n--open-url\nquillora://events_widget?target=today\n"));

    const LinkOpener missing(uniqueName("nobody"), dir.filePath(QStringLiteral("no-such-program")));
    QCOMPARE(missing.open(kTapUrl), LinkOpener::Outcome::Failed);
}

void VistrelHostTest::clickingAWidgetOpensItsLink()
{
    QTemporaryDir root;
    WidgetHost host;
    QString error;
    QVERIFY(host.load(kPluginPath, &error));
    host.setAppGroupsRoot(root.path());
    host.reload();

    HostWindow window;
    window.setWidgets(host.widgets());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy tapped(&window, &HostWindow::tapped);

    QTest::mouseClick(&window, Qt::LeftButton, {}, window.widgetRect(1).center());
    QCOMPARE(tapped.size(), 1);
    QCOMPARE(tapped.first().first().toUrl(), kTapUrl);

    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(tapped.size(), 1);
}

void VistrelHostTest::programWritesEveryFamily()
{
    QTemporaryDir data;
    const QString groups = data.filePath(QStringLiteral("app_groups"));
    const auto run = [&](const QStringList &arguments) {
        QProcess host;
        host.start(kHostPath, arguments);
        host.waitForFinished(60000);
        return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    };

    // A broken payload still renders (the "open the app" state) and the program succeeds.
    test::writePayload(groups, "{\"events\":[{\"id\":1}]}");
    QTemporaryDir brokenOut;
    QCOMPARE(run({QStringLiteral("--data-dir"), data.path(), QStringLiteral("--plugin"), kPluginPath,
                  QStringLiteral("--out"), brokenOut.path()}), 0);

    test::writePayload(groups, fixturePayload(QDateTime::currentDateTime()));
    const QString out = test::artefactDir();
    QCOMPARE(run({QStringLiteral("--data-dir"), data.path(), QStringLiteral("--out"), out}), 0);
    for (const WidgetFamily family : {WidgetFamily::SystemSmall, WidgetFamily::SystemMedium, WidgetFamily::SystemLarge}) {
        const QString file = QStringLiteral("/events_widget_%1.png").arg(familyName(family));
        QCOMPARE(QImage(brokenOut.path() + file).size(), familySize(family) * 2);
        QCOMPARE(QImage(out + file).size(), familySize(family) * 2);
        QVERIFY(QImage(out + file) != QImage(brokenOut.path() + file));
    }

    QCOMPARE(run({QStringLiteral("--plugin"), data.filePath(QStringLiteral("missing.so")), QStringLiteral("--out"), brokenOut.path()}), 1);
    QCOMPARE(run({QStringLiteral("--scale"), QStringLiteral("9"), QStringLiteral("--out"), brokenOut.path()}), 1);
}

QTEST_MAIN(VistrelHostTest)
#include "tst_vistrel_host.moc"
