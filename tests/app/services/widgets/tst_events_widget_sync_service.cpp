/*
 * Checks how diary events become the JSON payload that the home screen widget reads, from the date
 * range and payload text up to the images the widget host draws. A payload is built either at once
 * by sync(), through the range query, or later by requestSync(), through a query made by the
 * background source; flush() waits for the latter. The result goes to the installed HomeWidget, a
 * fake that logs calls or the desktop one that writes a file. Clock, bridge, queries and store are
 * shared by the whole process, so tests must put back what they change.
 */
#include "components/dialogs/custom_dialog.h"
#include "components/dialogs/modal_host.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "platform/home_widget/fake_home_widget.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "test_support.h"
#include "services/widgets/events_widget_sync_service.h"
#include "widget_payload_golden.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <semaphore>

using namespace quillora::platform;

namespace {

// Only the id, category, date, title and subject have to be given; a std::nullopt title or subject
// stands for a missing value, which is not the same as an empty string.
EventDiary makeEvent(const QString &id, const QString &category, const QDateTime &date, std::optional<QString> title,
    std::optional<QString> subject, bool done = false, bool important = false, bool scheduled = false)
{
    EventDiary e;
    e.id = id;
    e.category = category;
    e.date = date;
    e.title = std::move(title);
    e.subjectId = std::move(subject);
    e.done = done;
    e.important = important;
    e.scheduled = scheduled;
    return e;
}

// The time is local, so its offset follows the time zone the process runs in; tests that expect an
// offset of 60 minutes or a clock change depend on that zone.
QDateTime at(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute));
}

// Friday 14 March 2025, 15:30:00.250 in Rome (UTC+1): two events today (one done), two tomorrow
// (one done), one three days ahead, a study-plan session and a category in the wrong case.
QList<EventDiary> fixture()
{
    // The list is deliberately usable in slices and is not in date order: 105 on 17 March comes
    // before 101 on 14 March. The golden payload belongs to exactly these seven events and the
    // clock set in init(), so a change here needs a matching change there.
    return {
        makeEvent("105", "test", at(3, 17, 9, 0), "Verifica", "history", false, true, true),
        makeEvent("101", "homework", at(3, 14, 8, 30), " Esercizi pag. 12 ", "math", false, false, true),
        makeEvent("104", "study_plan", at(3, 15, 16, 0), "Ripasso", "math"),
        makeEvent("102", "test", at(3, 14, 0, 0), std::nullopt, std::nullopt, true, true),
        makeEvent("103", "reminder", at(3, 15, 18, 0), QStringLiteral("Portare \"gessi\" è ok"), "17"),
        makeEvent("106", "Homework", at(3, 15, 9, 0), "Wrong case", "math"),
        makeEvent("107", "homework", at(3, 15, 7, 45), "Leggere", "english", true),
    };
}

// Runs the widget host program on an app data folder, as the system would, and gives the image of
// each widget family it drew (empty when the program failed).
QList<QImage> renderWithWidgetHost(const QString &dataDir)
{
    // The folder is deleted when this function returns, which is fine because each QImage has read
    // its file into memory by then.
    QTemporaryDir out;
    QProcess host;
    host.start(QStringLiteral(VISTREL_HOST_PATH), {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--plugin"),
        QStringLiteral(VISTREL_PLUGIN_PATH), QStringLiteral("--out"), out.path(), QStringLiteral("--scale"), QStringLiteral("1")});
    // waitForFinished is also false when the program could not start or is still running after
    // 120000 ms (two minutes). The exit code means something only after a normal exit, hence the
    // order of the checks.
    if (!host.waitForFinished(120000) || host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0) {
        qWarning() << "widget host failed:" << host.readAllStandardError();
        return {};
    }
    QList<QImage> images;
    // Sorting by name gives each position in the list a fixed meaning, so that images from
    // different runs can be compared index by index.
    for (const QString &file : QDir(out.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        images << QImage(out.filePath(file));
    return images;
}

// Writes a payload text into the app group of a data folder the way the desktop store keeps it.
void writeAppGroupPayload(const QString &dataDir, const QByteArray &payload)
{
    // This has to be the same path and file name under which the desktop store keeps the group, or
    // the host would find no payload.
    const QString group = dataDir + "/app_groups/" + EventsWidgetSyncService::kAppGroupId;
    QDir().mkpath(group);
    QFile file(group + "/store.json");
    // The payload goes in as a JSON string, not as a nested object, so a reader must parse twice:
    // first the store, then the text under the key.
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(QJsonObject{{EventsWidgetSyncService::kPayloadKey, QString::fromUtf8(payload)}})
                       .toJson(QJsonDocument::Compact));
}

} // namespace

class TestEventsWidgetSyncService : public QObject {
    Q_OBJECT

    FakeHomeWidget *m_bridge = nullptr;

private slots:
    void init()
    {
        // The services ask and tell through the app's dialogs, as the app wires them.
        CustomDialog::installStudentPrompts();
        // A fixed time makes the payload reproducible down to the byte. The 250 ms are there so
        // that "now" is not a whole second.
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(2025, 3, 14), QTime(15, 30, 0, 250))));
        auto bridge = std::make_unique<FakeHomeWidget>();
        // HomeWidget takes over the fake, and m_bridge only looks at it. A test that installs a
        // DesktopHomeWidget must not use m_bridge afterwards.
        m_bridge = bridge.get();
        HomeWidget::setInstance(std::move(bridge));
    }

    void cleanup()
    {
        // Flush first, so that a rebuild still waiting ends while its source, the bridge and the
        // clock are in place. Tests whose queries capture locals by reference also flush in their
        // own body, before those locals go out of scope.
        EventsWidgetSyncService::instance().flush();
        EventsWidgetSyncService::setBackgroundEventsSource({});
        EventsWidgetSyncService::setEventsInRangeQuery({});
        HomeWidget::setInstance(nullptr);
        Clock::setInstance(nullptr);
    }

    void syncWritesTheGoldenPayloadAndRequestsAReload()
    {
        QDateTime from;
        QDateTime to;
        // The query notes the bounds it was asked for and ignores them when answering. Since
        // sync() runs it before returning, the captured locals can be read straight afterwards.
        EventsWidgetSyncService::setEventsInRangeQuery([&](const QDateTime &f, const QDateTime &t) {
            from = f;
            to = t;
            return fixture();
        });
        EventsWidgetSyncService::instance().sync();

        QCOMPARE(from, QDateTime(QDate(2025, 3, 14), QTime(0, 0)));
        // The range counts today as its first day: 14 March plus 13 days is 27 March, up to the
        // last millisecond.
        QCOMPARE(to, QDateTime(QDate(2025, 3, 27), QTime(23, 59, 59, 999)));
        const QByteArray written = m_bridge->store.value("events_widget_payload_v1").toUtf8();
        // The comparison is by bytes, so the order of members, the spacing and the escaping count
        // as much as the values.
        QCOMPARE(written, QByteArray(kGolden));
        // The order matters too: the payload must be saved before the reload request, or the
        // widget could redraw from the old one.
        QCOMPARE(m_bridge->calls, QStringList({"save events_widget_payload_v1",
                                      "update EventsWidget EventsWidget EventsWidget com.tolvane.quillora.diary.EventsWidgetProvider"}));
    }

    void noEventsStillWritesEveryMember()
    {
        const auto range = EventsWidgetSyncService::rangeFor(Clock::instance().now());
        const QByteArray payload = EventsWidgetSyncService::buildPayload({}, range, Clock::instance().now());
        // Empty lists have to appear as [] and counts as 0 rather than be left out. Only the tail
        // is compared here; the members before it are covered by the golden payload.
        QVERIFY(payload.endsWith(R"("counts":{"today":0,"tomorrow":0},"events":[],"today":{"todo":[],"done":[]},"tomorrow":{"todo":[],"done":[]}})"));
    }

    // The rows tell calendar days from blocks of 24 hours. From midnight on 25 March, 14 x 24
    // hours would end at 01:00 on 8 April, because one of the days has 23 hours; counting days
    // gives the end of 7 April. From midnight on 26 October, 24 hours only reach 23:00 of the same
    // day, so tomorrow must come from the date.
    void theRangeCoversFourteenCalendarDays_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDate>("tomorrow");
        QTest::newRow("plain") << at(3, 14, 15, 30) << at(3, 14, 0, 0) << QDateTime(QDate(2025, 3, 27), QTime(23, 59, 59, 999))
                               << QDate(2025, 3, 15);
        // Summer time starts on 30 March: the range is an hour shorter than 14 x 24 hours but still
        // ends at the last millisecond of its 14th day.
        QTest::newRow("across the spring change") << at(3, 25, 10, 0) << at(3, 25, 0, 0)
                                                  << QDateTime(QDate(2025, 4, 7), QTime(23, 59, 59, 999)) << QDate(2025, 3, 26);
        // The autumn day has 25 hours; tomorrow is still the next calendar day.
        QTest::newRow("on the autumn change") << at(10, 26, 23, 30) << at(10, 26, 0, 0)
                                              << QDateTime(QDate(2025, 11, 8), QTime(23, 59, 59, 999)) << QDate(2025, 10, 27);
    }

    void theRangeCoversFourteenCalendarDays()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDate, tomorrow);
        const auto range = EventsWidgetSyncService::rangeFor(now);
        QCOMPARE(range.todayStart, start);
        QCOMPARE(range.rangeEnd, end);
        QCOMPARE(range.tomorrow, tomorrow);
    }

    void anEventLateOnTheAutumnDayIsStillToday()
    {
        // 26 October 2025 has 25 hours: 23:30 lies more than 24 hours after midnight.
        const QDateTime now = at(10, 26, 12, 0);
        // The range starts at midnight in summer time, while noon is already in winter time. So
        // 23:30 is 24.5 hours after the start, and a test of "less than 24 hours" would count the
        // event as tomorrow's.
        const auto range = EventsWidgetSyncService::rangeFor(now);
        const QByteArray payload = EventsWidgetSyncService::buildPayload(
            {makeEvent("1", "test", at(10, 26, 23, 30), "Late", std::nullopt)}, range, now);
        QVERIFY(payload.contains(R"("counts":{"today":1,"tomorrow":0})"));
        // The offset is that of "now", noon, when winter time applies: 60 minutes. At midnight of
        // the same day it was still 120.
        QVERIFY(payload.contains(R"("timezoneOffsetMinutes":60)"));
    }

    void failuresReachTheCallerAndKeepThePreviousPayload()
    {
        // A known old value makes it visible if either failure below overwrites the store. The
        // first sync() has no query, as cleanup() clears it after every test, and must throw
        // instead of writing an empty payload.
        m_bridge->store.insert("events_widget_payload_v1", "previous");
        QVERIFY_THROWS_EXCEPTION(std::exception, EventsWidgetSyncService::instance().sync()); // no query
        EventsWidgetSyncService::setEventsInRangeQuery([](const QDateTime &, const QDateTime &) { return fixture(); });
        m_bridge->failSave = true;
        QVERIFY_THROWS_EXCEPTION(std::exception, EventsWidgetSyncService::instance().sync());
        QCOMPARE(m_bridge->store.value("events_widget_payload_v1"), QStringLiteral("previous"));
        // The reload request comes after the save, so a save that throws must leave it out.
        QVERIFY(!m_bridge->calls.contains("update EventsWidget EventsWidget EventsWidget "
                                          "com.tolvane.quillora.diary.EventsWidgetProvider"));
    }

    void aStoredEventReachesTheAppGroup_data()
    {
        // Both rows must end in the same file. They differ in the thread that builds the payload
        // and in how the events are read: through the open store or from the database file by its
        // path.
        QTest::addColumn<bool>("background");
        QTest::newRow("rebuilt by the writing thread") << false;
        QTest::newRow("rebuilt off the writing thread from the database file") << true;
    }

    // The whole chain as the app connects it: a stored event's write refreshes the payload from the
    // store's range query and the desktop app group receives it with a reload request.
    void aStoredEventReachesTheAppGroup()
    {
        QFETCH(bool, background);
        quillora::test::TempDataDir dir;
        // Set the data folder before the store gets its file name, so that the test works in the
        // temporary folder.
        Paths::setDataDir(dir.path());
        LocalDatabaseService &store = LocalDatabaseService::instance();
        store.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        HomeWidget::setInstance(std::make_unique<DesktopHomeWidget>());
        // The group id must be set before the first save, which happens as early as the insert
        // below.
        HomeWidget::instance().setAppGroupId(EventsWidgetSyncService::kAppGroupId);
        EventsWidgetSyncService::setEventsInRangeQuery([&store](const QDateTime &from, const QDateTime &to) {
            return store.getEventsByDateRange(from, to);
        });
        if (background) {
            EventsWidgetSyncService::setBackgroundEventsSource([&store] {
                // The path is looked up when the source is called and copied into the query. The
                // background read then needs only that path and the static reader, not the store
                // object that belongs to the writing thread.
                const QString path = store.activeDbPath();
                return EventsWidgetSyncService::EventsInRangeQuery([path](const QDateTime &from, const QDateTime &to) {
                    return LocalDatabaseService::readEventsByDateRange(path, from, to);
                });
            });
            store.setEventsChangedHook([] { EventsWidgetSyncService::instance().requestSync(); });
        } else {
            // Here the payload is already written when insertEvent returns; in the other row the
            // hook only leaves a request.
            store.setEventsChangedHook([] { EventsWidgetSyncService::instance().sync(); });
        }

        store.insertEvent(makeEvent({}, "homework", at(3, 15, 8, 0), " Exercises ", "math"));
        // Needed for the background row, where the file may not be written yet. In the other row
        // no request is waiting.
        EventsWidgetSyncService::instance().flush();

        const QString group = Paths::appGroupDir(EventsWidgetSyncService::kAppGroupId);
        QFile file(group + "/store.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject groupStore = QJsonDocument::fromJson(file.readAll()).object();
        // The second parse is for the payload, which is kept as text inside the group's store.
        const QJsonObject payload =
            QJsonDocument::fromJson(groupStore.value("events_widget_payload_v1").toString().toUtf8()).object();
        // The fake clock still says 14 March, so an event at 08:00 on 15 March counts for
        // tomorrow. Its title was stored with spaces around it and must arrive trimmed.
        QCOMPARE(payload.value("counts").toObject().value("tomorrow").toInt(), 1);
        const QJsonObject stored = payload.value("tomorrow").toObject().value("todo").toArray().at(0).toObject();
        QCOMPARE(stored.value("title").toString(), QStringLiteral("Exercises"));
        QCOMPARE(stored.value("subjectId").toString(), QStringLiteral("math"));

        // The store lives as long as the process and cleanup() does not touch its hook, so without
        // this line later tests would start rebuilds whenever they write events.
        store.setEventsChangedHook({});
        store.close();
    }

    // Events applied from the cloud write no outbox and run no write hook: the store's change
    // notice alone brings them into the payload, and a later pulled change replaces them there.
    void pulledEventsRewriteThePayload()
    {
        quillora::test::TempDataDir dir;
        Paths::setDataDir(dir.path());
        LocalDatabaseService &store = LocalDatabaseService::instance();
        store.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        // With no write hook set, a new payload can only come from the change notice that
        // followStoreChanges() listens to.
        store.setEventsChangedHook({});
        EventsWidgetSyncService::setBackgroundEventsSource([&store] {
            const QString path = store.activeDbPath();
            return EventsWidgetSyncService::EventsInRangeQuery([path](const QDateTime &from, const QDateTime &to) {
                return LocalDatabaseService::readEventsByDateRange(path, from, to);
            });
        });
        EventsWidgetSyncService::followStoreChanges();
        // The two flushes must stay in this order. The first delivers the change notice, which
        // asks for a rebuild; the second waits for that rebuild. The other way round, the payload
        // could be read before it was rewritten.
        const auto payloadAfter = [&](const QVariantMap &doc) {
            QVERIFY(store.upsertEventFromRemote(store.database(), doc));
            StoreChanges::instance().flush();
            EventsWidgetSyncService::instance().flush();
        };
        // The payload is parsed anew at each call, so every check sees the latest save. One parse
        // is enough, as the fake keeps the text itself under the key.
        const auto tomorrow = [&] {
            const QByteArray text = m_bridge->store.value("events_widget_payload_v1").toUtf8();
            return QJsonDocument::fromJson(text).object().value("tomorrow").toObject();
        };
        // The remote id stays the same in both rounds, which makes the second document a change of
        // the first event and not a new one. The date is given in milliseconds since the epoch.
        QVariantMap doc{{"remoteId", "r1"}, {"category", "homework"}, {"title", "Exercises"},
            {"date", at(3, 15, 8, 0).toMSecsSinceEpoch()}};

        payloadAfter(doc);
        QCOMPARE(tomorrow().value("todo").toArray().size(), 1);
        QCOMPARE(tomorrow().value("todo").toArray().at(0).toObject().value("title").toString(), QStringLiteral("Exercises"));

        doc.insert("title", "Exercises p. 12");
        doc.insert("done", true);
        payloadAfter(doc);
        QCOMPARE(tomorrow().value("todo").toArray().size(), 0);
        QCOMPARE(tomorrow().value("done").toArray().at(0).toObject().value("title").toString(), QStringLiteral("Exercises p. 12"));
        store.close();
    }

    // A burst of writes costs one rebuild, made off the thread that asked; what it reads is what
    // the last request named, and the payload is the one the same events give when built at once.
    void aBurstOfRequestsIsServedByOneRebuildOffTheCallingThread()
    {
        // The query runs on another thread while the test thread holds these variables, hence the
        // atomics.
        std::atomic<int> reads = 0;
        std::atomic<bool> offThread = true;
        QThread *const caller = QThread::currentThread();
        QList<EventDiary> events = fixture().mid(0, 3);
        EventsWidgetSyncService::setBackgroundEventsSource([&] {
            // The source sees the live list by reference, but each query copies it when it is
            // made. A query therefore answers with the events of its own moment, whatever the loop
            // does later.
            return EventsWidgetSyncService::EventsInRangeQuery([&, events](const QDateTime &, const QDateTime &) {
                ++reads;
                offThread = offThread && QThread::currentThread() != caller;
                return events;
            });
        });
        for (int i = 0; i < 20; ++i) {
            // Requests 0 to 18 name between one and six events (request 18 gives 18 % 6 + 1 = 1),
            // and only the last names all seven. A rebuild that used an earlier request would miss
            // events and differ from the golden payload.
            events = i == 19 ? fixture() : fixture().mid(0, i % 6 + 1);
            EventsWidgetSyncService::instance().requestSync();
        }
        EventsWidgetSyncService::instance().flush();
        QCOMPARE(reads.load(), 1);
        QVERIFY(offThread);
        QCOMPARE(m_bridge->calls.count("save events_widget_payload_v1"), 1);
        QCOMPARE(m_bridge->store.value("events_widget_payload_v1").toUtf8(), QByteArray(kGolden));
    }

    // A request made while a rebuild runs gets a rebuild of its own after it: the last write is
    // never left out of the payload.
    void aRequestDuringARebuildGetsTheNextOne()
    {
        // The pair makes the overlap certain without sleeping: "started" tells the test that the
        // first read is running, and "release" holds that read until the second request has been
        // made.
        std::binary_semaphore started(0);
        std::binary_semaphore release(0);
        std::atomic<int> reads = 0;
        EventsWidgetSyncService::setBackgroundEventsSource([&] {
            // Decided when the query is made, not when it runs. The second request comes after the
            // first read has raised the counter to 1, so its query does not block.
            const bool first = reads == 0;
            return EventsWidgetSyncService::EventsInRangeQuery([&, first](const QDateTime &, const QDateTime &) {
                ++reads;
                if (first) {
                    started.release();
                    release.acquire();
                    // The first rebuild yields no events, so the golden payload at the end can
                    // only come from the second.
                    return QList<EventDiary>{};
                }
                return fixture();
            });
        });
        EventsWidgetSyncService::instance().requestSync();
        // Without this wait both requests could be merged into one rebuild, and the count of two
        // reads would fail.
        started.acquire();
        EventsWidgetSyncService::instance().requestSync();
        // Must come before flush(), which would otherwise wait for a read that is itself waiting
        // for this signal.
        release.release();
        EventsWidgetSyncService::instance().flush();
        QCOMPARE(reads.load(), 2);
        QCOMPARE(m_bridge->store.value("events_widget_payload_v1").toUtf8(), QByteArray(kGolden));
    }

    // A rebuild made at once (a profile switch) serves the request still waiting: the payload of
    // the file that was active before never comes after it.
    void aRebuildAtOnceServesTheWaitingRequest()
    {
        // The two ways of reading give different events, so the stored payload shows which of them
        // wrote last.
        EventsWidgetSyncService::setBackgroundEventsSource([] {
            return EventsWidgetSyncService::EventsInRangeQuery([](const QDateTime &, const QDateTime &) {
                return QList<EventDiary>{makeEvent("9", "test", at(3, 14, 9, 0), "Other profile", std::nullopt)};
            });
        });
        EventsWidgetSyncService::setEventsInRangeQuery([](const QDateTime &, const QDateTime &) { return fixture(); });
        EventsWidgetSyncService::instance().requestSync();
        EventsWidgetSyncService::instance().sync();
        EventsWidgetSyncService::instance().flush();
        // Waits twice the coalescing time with the event loop running, so that a rebuild left over
        // from the request has time to start and would show up as a second save.
        QTest::qWait(2 * EventsWidgetSyncService::kCoalesceMs);
        QCOMPARE(m_bridge->calls.count("save events_widget_payload_v1"), 1);
        QCOMPARE(m_bridge->store.value("events_widget_payload_v1").toUtf8(), QByteArray(kGolden));
    }

    // The widget reads only what the app writes: the payload the service stores, read by the real
    // widget host program, draws the same rows as a payload holding just the members the widget
    // reads, and not the "open the app" state a payload of a wrong shape would give.
    void theWidgetHostDrawsTheAppsPayload()
    {
        // The real time is used because the host is a separate process that a FakeClock in this
        // one cannot reach.
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = now.date();
        const auto on = [](QDate day, int hour, int minute = 0) { return QDateTime(day, QTime(hour, minute)); };
        // Keep the list in date order: the reference below is built by walking through it without
        // sorting. It mixes done and open events, a missing title, a title with spaces and a
        // study-plan session.
        const QList<EventDiary> events{
            makeEvent("104", "homework", on(today, 0), "Read chapter 3", "english", true),
            makeEvent("101", "homework", on(today, 8), " Maths p. 42 ", "math", false, false, true),
            makeEvent("102", "test", on(today, 10), "History test", std::nullopt, false, true),
            makeEvent("103", "reminder", on(today, 11), std::nullopt, "17"),
            makeEvent("106", "study_plan", on(today, 12), "Revision", "math"),
            makeEvent("105", "homework", on(today, 15), "English essay", "english", true),
            makeEvent("108", "test", on(today, 16), "Geography quiz", "geography", true),
            makeEvent("107", "test", on(today.addDays(1), 9), "Chemistry lab", "chemistry"),
            makeEvent("109", "reminder", on(today.addDays(1), 18), "Bring the atlas", std::nullopt, true),
            makeEvent("110", "homework", on(today.addDays(3), 8), "Later", "math"),
        };

        quillora::test::TempDataDir appData;
        Paths::setDataDir(appData.path());
        Clock::setInstance(std::make_unique<FakeClock>(now));
        HomeWidget::setInstance(std::make_unique<DesktopHomeWidget>());
        HomeWidget::instance().setAppGroupId(EventsWidgetSyncService::kAppGroupId);
        EventsWidgetSyncService::setEventsInRangeQuery([&](const QDateTime &, const QDateTime &) { return events; });
        EventsWidgetSyncService::instance().sync();

        // The same rows with only the members the widget reads, in date order.
        QJsonArray shown;
        // The study-plan session is skipped, which leaves nine of the ten events. A missing title
        // becomes an empty string and the others are trimmed, so 103 gives "" and 101 gives "Maths
        // p. 42".
        for (const EventDiary &e : events) {
            if (e.category == QLatin1String("study_plan"))
                continue;
            shown.append(QJsonObject{{"title", e.title.value_or(QString()).trimmed()}, {"category", e.category},
                {"dateMs", e.date.toMSecsSinceEpoch()}, {"done", e.done}});
        }
        QTemporaryDir referenceData;
        writeAppGroupPayload(referenceData.path(), QJsonDocument(QJsonObject{{"events", shown}}).toJson());
        QTemporaryDir unreadableData;
        // This is valid JSON, but its event has an id and none of the members used in the
        // reference, which makes the host draw its fallback state.
        writeAppGroupPayload(unreadableData.path(), "{\"events\":[{\"id\":1}]}");

        const QList<QImage> fromApp = renderWithWidgetHost(appData.path());
        const QList<QImage> reference = renderWithWidgetHost(referenceData.path());
        const QList<QImage> openTheApp = renderWithWidgetHost(unreadableData.path());
        // Checked after all three runs: if midnight passed in between, the images could show
        // different days, and a mismatch would say nothing about the payload.
        if (QDate::currentDate() != today)
            QSKIP("the day changed while the widgets were drawn");
        // One image for each widget family. A failed host run gives an empty list, so these checks
        // also keep the at(i) calls below within range.
        QCOMPARE(fromApp.size(), 3);
        QCOMPARE(reference.size(), 3);
        QCOMPARE(openTheApp.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Without this check the test would also pass if both payloads were unreadable, as two
            // identical fallback images are equal.
            QVERIFY(fromApp.at(i) != openTheApp.at(i));
            QVERIFY(fromApp.at(i) == reference.at(i));
        }
    }

    void widgetSetupPrompt()
    {
        ModalHost::instance()->attach();
        QStringList kinds;
        const auto answer = connect(ModalHost::instance(), &ModalHost::requested, this,
            [&](int id, const QString &kind, const QVariantMap &) {
                kinds << kind;
                // The answer is put off to the event loop, which waitFor() keeps running, so the
                // dialog is not answered from inside the signal that announces it.
                QTimer::singleShot(0, this, [id] { ModalHost::instance()->respond(id, QVariant()); });
            });
        auto *page = new QObject;
        // The guarded pointer turns null when the page is deleted. The prompt must then give false
        // and open no dialog, as for a page closed in the meantime.
        QPointer<QObject> gone(page);
        delete page;
        QCOMPARE(QCoro::waitFor(WidgetSetupService::promptAddWidget(gone)), false);
        QVERIFY(kinds.isEmpty());
        QObject settings;
        // With a living page one "info" dialog appears, and even an empty answer to it counts as
        // true.
        QCOMPARE(QCoro::waitFor(WidgetSetupService::promptAddWidget(&settings)), true);
        QCOMPARE(kinds, QStringList{"info"});
        // The handler refers to the local list of kinds, while the ModalHost outlives this test,
        // so the connection has to end here.
        disconnect(answer);
        ModalHost::instance()->detach();
    }
};

// Runs the tests with an event loop but without a GUI application, which is enough for the timers
// and for loading images.
QTEST_GUILESS_MAIN(TestEventsWidgetSyncService)
#include "tst_events_widget_sync_service.moc"
