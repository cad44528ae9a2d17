// Two processes, two devices, one cloud folder: a live query in one process sees the other's
// writes within a second, and commit times stay unique and increasing across both.
//
// The test runs this same executable a second time as the other device
// (QUILLORA_CLOUD_CHILD names what it does).
#include "cloud_test_helpers.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QProcess>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

constexpr qint64 frozenClockUs = 1'700'000'000'000'000;
constexpr int stampsPerProcess = 100;

QString eventPath(const QString &uid)
{
    return QStringLiteral("users/%1/events/e1").arg(uid);
}

QString stampPath(const QString &uid, const QString &id)
{
    return QStringLiteral("users/%1/stamps/%2").arg(uid, id);
}

LocalCloudOptions deviceOptions(const QString &folder, bool frozenClock)
{
    LocalCloudOptions options = fastOptions(folder);
    if (frozenClock)
        options.clock = [] { return frozenClockUs; };
    return options;
}

int runChild()
{
    try {
        const QString mode = qEnvironmentVariable("QUILLORA_CLOUD_CHILD");
        auto cloud = LocalCloud::open(deviceOptions(qEnvironmentVariable("QUILLORA_CLOUD_FOLDER"),
                                                    mode == QLatin1String("stamps")));
        auto app = cloud->createApp(Cloud::defaultAppName);
        const QString uid = await(app->auth().signInWithEmailAndPassword(email, password)).uid;
        CloudDocuments &docs = app->documents();
        QTextStream out(stdout);
        if (mode == QLatin1String("write")) {
            await(docs.setMerge(eventPath(uid), {{"title", "Homework"},
                                                 {"updatedAt", CloudFieldValue::serverTimestamp()}}));
            out << "added" << Qt::endl;
            // The change comes once the other device has seen the document arrive, so that it
            // arrives as a change of its own however slowly either process runs.
            QTextStream(stdin).readLine();
            await(docs.setMerge(eventPath(uid), {{"title", "Homework p. 12"},
                                                 {"updatedAt", CloudFieldValue::serverTimestamp()}}));
            out << "modified" << Qt::endl;
        } else if (mode == QLatin1String("stamps")) {
            for (int i = 0; i < stampsPerProcess; ++i)
                await(docs.set(stampPath(uid, QStringLiteral("child_%1").arg(i)),
                               {{"i", i}, {"at", CloudFieldValue::serverTimestamp()}}));
        }
        return 0;
    } catch (const CloudException &e) {
        QTextStream(stderr) << e.toString() << Qt::endl;
        return 1;
    }
}

} // namespace

class TestLocalCloudProcesses : public QObject {
    Q_OBJECT

private:
    // Starts the other device on folder.
    void startChild(QProcess &child, const QString &mode, const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLORA_CLOUD_CHILD", mode);
        env.insert("QUILLORA_CLOUD_FOLDER", folder);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
    }

    static void finish(QProcess &child)
    {
        if (child.state() != QProcess::NotRunning)
            QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

private slots:
    void liveQuerySeesTheOtherProcessWithinASecond()
    {
        TempDataDir dir;
        const QString folder = dir.file("cloud");
        auto cloud = LocalCloud::open(deviceOptions(folder, false));
        auto app = cloud->createApp(Cloud::defaultAppName);
        const QString uid = await(app->auth().signInAnonymously()).uid;
        await(app->auth().linkWithEmailAndPassword(email, password));

        // How long after this process heard of each write (the other device's line) the write
        // reached the query, counted in the time this thread had a core: the poll's own delay,
        // not the time a crowded machine kept either process waiting. A write that arrives
        // before its line is read counts as no delay.
        QMap<QString, ProgressClock> heard;
        QList<CloudDocumentChange> arrivals;
        QList<qint64> latencies;
        int snapshots = 0;
        auto registration = app->documents().listen(
            CloudQuery(QStringLiteral("users/%1/events").arg(uid)).orderBy("updatedAt"),
            [&](const CloudQuerySnapshot &s) {
                ++snapshots;
                for (const auto &c : s.changes) {
                    const QString line = arrivals.isEmpty() ? QStringLiteral("added") : QStringLiteral("modified");
                    latencies.append(heard.contains(line) ? heard.value(line).elapsedMs() : 0);
                    arrivals.append(c);
                }
            });
        QTRY_COMPARE(snapshots, 1);

        QProcess child;
        connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
            while (child.canReadLine()) {
                const QString line = QString::fromLatin1(child.readLine().trimmed());
                if (!heard.contains(line))
                    heard.insert(line, ProgressClock());
            }
        });
        startChild(child, "write", folder);
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 1, 20000);
        child.write("next\n");
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 2, 20000);
        finish(child);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(arrivals.at(0).type, CloudChangeType::Added);
        QCOMPARE(arrivals.at(1).type, CloudChangeType::Modified);
        QCOMPARE(arrivals.at(1).document.data.value("title").toString(), QStringLiteral("Homework p. 12"));
        const auto stamp = [&](int i) { return arrivals.at(i).document.data.value("updatedAt").value<CloudTimestamp>(); };
        QVERIFY(stamp(1) > stamp(0));
        QVERIFY2(latencies.at(0) < 1000, qPrintable(QString::number(latencies.at(0))));
        QVERIFY2(latencies.at(1) < 1000, qPrintable(QString::number(latencies.at(1))));
    }

    void commitTimesStayUniqueAcrossProcesses()
    {
        // Both devices' clocks stand still: only the shared store keeps commit times apart.
        TempDataDir dir;
        const QString folder = dir.file("cloud");
        auto cloud = LocalCloud::open(deviceOptions(folder, true));
        auto app = cloud->createApp(Cloud::defaultAppName);
        const QString uid = await(app->auth().signInAnonymously()).uid;
        await(app->auth().linkWithEmailAndPassword(email, password));

        QProcess child;
        startChild(child, "stamps", folder);
        for (int i = 0; i < stampsPerProcess; ++i)
            await(app->documents().set(stampPath(uid, QStringLiteral("parent_%1").arg(i)),
                                       {{"i", i}, {"at", CloudFieldValue::serverTimestamp()}}));
        finish(child);
        if (QTest::currentTestFailed())
            return;

        const auto docs =
            await(app->documents().query(CloudQuery(QStringLiteral("users/%1/stamps").arg(uid)).orderBy("at")))
                .documents;
        QCOMPARE(docs.size(), 2 * stampsPerProcess);
        QMap<QString, int> lastIndex{{"parent", -1}, {"child", -1}};
        CloudTimestamp previous;
        for (const auto &doc : docs) {
            const CloudTimestamp at = doc.data.value("at").value<CloudTimestamp>();
            QVERIFY(at > previous);
            previous = at;
            // Each process's own commits keep their order.
            const QString who = doc.id.section('_', 0, 0);
            const int i = doc.data.value("i").toInt();
            QVERIFY(i > lastIndex.value(who));
            lastIndex[who] = i;
        }
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("QUILLORA_CLOUD_CHILD"))
        return runChild();
    TestLocalCloudProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_local_cloud_processes.moc"
