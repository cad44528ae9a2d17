/*
 * Tests scheduled notifications in two layers. DesktopLocalNotifications keeps the pending list in
 * a JSON file and hands due entries to a presenter, here one that records them; the presenter's
 * signals come back as taps or banner requests. DbusNotificationPresenter is tested apart, against
 * a dead bus and against a private bus with a fake service. Time comes from a FakeClock that the
 * tests move by hand, and a restart is played by opening another client on the same file.
 */
#include "platform/clock/clock.h"
#include "platform/notifications/desktop_notifications.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

using namespace quillora::platform;

namespace {

// Keeps what it is told to show, in order. The tests emit its inherited signals themselves to play
// a click or a missing service.
class RecordingPresenter final : public NotificationPresenter {
public:
    QList<ScheduledNotification> shown;
    void show(const ScheduledNotification &notification) override { shown.append(notification); }
};

const QTimeZone kRome("Europe/Rome");

// The title follows from the id, so 49 gives "Title 49", which the bus test looks for.
ScheduledNotification notice(int id, const QDateTime &when, std::optional<QString> payload = std::nullopt)
{
    return ScheduledNotification{id, QStringLiteral("Title %1").arg(id), QStringLiteral("Body"), std::move(payload), when};
}

QDateTime rome(int day, int hour, int minute)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), kRome);
}

} // namespace

// Plays the desktop notification service on a private bus: answers Notify with increasing ids and
// remembers what it was asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    // Holds the actions of the latest call, while summaries grows with every call.
    QStringList actions;
    // The first bubble gets id 100, the id the bus test clicks later.
    uint nextId = 100;

public slots:
    // Qt matches a D-Bus call to a slot by its parameter types, here susssasa{sv}i. Parameters
    // that go unused must therefore stay, or the presenter's call would find no method.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &, const QStringList &actionList,
        const QVariantMap &, int)
    {
        summaries << summary;
        actions = actionList;
        return nextId++;
    }
};

class TestDesktopNotifications : public QObject {
    Q_OBJECT

    FakeClock *m_clock = nullptr;
    std::unique_ptr<quillora::test::TempDataDir> m_dir;
    QString m_file;

    // Every call builds a new client on the same file, as a restart would. The presenter handed
    // out belongs to that client, so the pointer is good only while the client lives.
    std::unique_ptr<DesktopLocalNotifications> open(RecordingPresenter **presenter = nullptr)
    {
        auto p = std::make_unique<RecordingPresenter>();
        if (presenter)
            *presenter = p.get();
        return std::make_unique<DesktopLocalNotifications>(m_file, std::move(p));
    }

private slots:
    void init()
    {
        auto clock = std::make_unique<FakeClock>(rome(21, 10, 0));
        // The pointer is taken before the clock is moved into Clock, so tests can still set the
        // time. It must not be used after cleanup.
        m_clock = clock.get();
        Clock::setInstance(std::move(clock));
        m_dir = std::make_unique<quillora::test::TempDataDir>();
        m_file = m_dir->file("notifications.json");
    }

    void cleanup()
    {
        Clock::setInstance(nullptr);
        m_dir.reset();
    }

    void scheduledNotificationsAndPermissionSurviveARestart()
    {
        {
            auto client = open();
            QCOMPARE(client->areNotificationsEnabled(), std::optional<bool>(false));
            QCOMPARE(QCoro::waitFor(client->requestPermissions()), std::optional<bool>(true));
            client->schedule(notice(7000, rome(21, 16, 0)));
            client->schedule(notice(49, rome(22, 9, 0), QStringLiteral("event:1")));
            client->schedule(notice(7000, rome(24, 16, 0))); // same id: replaces
            client->cancel(12345);                           // not pending: harmless
        }
        auto again = open();
        QCOMPARE(again->areNotificationsEnabled(), std::optional<bool>(true));
        const auto pending = again->pendingNotifications();
        // Three schedules leave two entries, since the second one for id 7000 took the place of
        // the first.
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending.at(0), notice(49, rome(22, 9, 0), QStringLiteral("event:1")));
        QCOMPARE(pending.at(1), notice(7000, rome(24, 16, 0)));
        // QDateTime equality compares the instant and not the zone, so the zone needs a check of
        // its own.
        QCOMPARE(pending.at(1).when.timeZone(), kRome);
        again->cancel(49);
        // The client that cancelled is still alive here, so the change must have reached the file
        // during cancel and not on destruction.
        QCOMPARE(open()->pendingNotifications().size(), 1);
    }

    void dueNotificationsAreShownOnceAfterInitialisation()
    {
        RecordingPresenter *presenter = nullptr;
        auto client = open(&presenter);
        // Scheduled with the later time first, so showing 1 before 2 proves sorting by time and
        // not by order of entry.
        client->schedule(notice(2, rome(21, 10, 30)));
        client->schedule(notice(1, rome(21, 10, 20)));
        client->schedule(notice(3, rome(22, 10, 0)));
        // From 10:00 to 11:00: the entries for 10:20 and 10:30 are now due, the one for the next
        // day is not.
        m_clock->set(rome(21, 11, 0));
        client->deliverDue(); // not initialised yet: nothing is shown
        QVERIFY(presenter->shown.isEmpty());

        // Initialising delivers what is already due, without another deliverDue call.
        client->initialize();
        QCOMPARE(presenter->shown.size(), 2);
        QCOMPARE(presenter->shown.at(0).id, 1); // in time order
        QCOMPARE(presenter->shown.at(1).id, 2);
        QCOMPARE(client->pendingNotifications().size(), 1);
        client->deliverDue();
        QCOMPARE(presenter->shown.size(), 2); // each once

        // Fired notifications do not come back after a restart.
        QCOMPARE(open()->pendingNotifications().size(), 1);
    }

    void aNotificationMissedWhileClosedIsShownAtTheNextStart()
    {
        // This client is a temporary, gone at the end of the statement, so the file alone carries
        // the notification on.
        open()->schedule(notice(49, rome(21, 12, 0), QStringLiteral("event:1")));
        // Six hours past its time of 12:00: being late must not drop it.
        m_clock->set(rome(21, 18, 0));
        RecordingPresenter *presenter = nullptr;
        auto client = open(&presenter);
        client->initialize();
        QCOMPARE(presenter->shown.size(), 1);
        QVERIFY(client->pendingNotifications().isEmpty());
    }

    void clicksBecomeTapsAndUnservedNotificationsBecomeBanners()
    {
        RecordingPresenter *presenter = nullptr;
        auto client = open(&presenter);
        client->initialize();
        QSignalSpy taps(client.get(), &LocalNotifications::tapped);
        QSignalSpy banners(client.get(), &LocalNotifications::bannerRequested);
        emit presenter->activated(QStringLiteral("event:42"));
        QCOMPARE(taps.size(), 1);
        // The first argument of the first signal: the payload passes from presenter to tap
        // unchanged.
        QCOMPARE(taps.at(0).at(0).value<std::optional<QString>>(), std::optional<QString>("event:42"));
        emit presenter->unavailable(notice(7000, rome(21, 16, 0)));
        QCOMPARE(banners.size(), 1);
    }

    void aDamagedFileStartsEmptyAndAnUnwritableOneFailsTheCall()
    {
        {
            QFile file(m_file);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The inner block closes the file, so this broken text is on disk before the client
            // reads it.
            file.write("{not json");
        }
        auto client = open();
        QVERIFY(client->pendingNotifications().isEmpty());
        client->schedule(notice(1, rome(22, 9, 0)));
        QCOMPARE(open()->pendingNotifications().size(), 1);

        // The parent folders do not exist, so the file cannot be created and the write fails.
        auto stuck = std::make_unique<DesktopLocalNotifications>(m_dir->file("missing/folder/n.json"),
            std::make_unique<RecordingPresenter>());
        QVERIFY_THROWS_EXCEPTION(NotificationPlatformError, stuck->schedule(notice(1, rome(22, 9, 0))));
        // A failed schedule must leave the list as it was, or the client would hold an entry that
        // is not in the file.
        QVERIFY(stuck->pendingNotifications().isEmpty());
    }

    void withoutANotificationServiceTheAppShowsIt()
    {
        QDBusConnection dead = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "dead");
        DbusNotificationPresenter presenter(dead);
        QSignalSpy unavailable(&presenter, &NotificationPresenter::unavailable);
        presenter.show(notice(7000, rome(21, 16, 0)));
        // Compared without waiting: with no bus connection, the signal has to come from within
        // show itself.
        QCOMPARE(unavailable.size(), 1);
        QDBusConnection::disconnectFromBus("dead");
    }

    void theDesktopServiceShowsItAndReportsTheClick()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QProcess bus;
        // With --nofork the daemon stays this process's child, so kill below reaches it. The
        // address is printed to standard output, where it is read as one line.
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();

        {
            // Service and app use separate connections, so their messages really pass through the
            // daemon. The block ends before the disconnects, which lets the presenter and the
            // service go first.
            QDBusConnection server = QDBusConnection::connectToBus(address, "server");
            QVERIFY(server.isConnected());
            FakeNotificationServer service;
            // The object is registered before the name is claimed, so whoever finds the name can
            // already call it.
            QVERIFY(server.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
            QVERIFY(server.registerService("org.freedesktop.Notifications"));

            QDBusConnection app = QDBusConnection::connectToBus(address, "app");
            DbusNotificationPresenter presenter(app);
            QSignalSpy activated(&presenter, &NotificationPresenter::activated);
            QSignalSpy unavailable(&presenter, &NotificationPresenter::unavailable);
            presenter.show(notice(49, rome(21, 16, 0), QStringLiteral("event:1")));
            QTRY_COMPARE(service.summaries, QStringList{"Title 49"});
            // Actions are sent as a flat list of key and label pairs; the first item is the key
            // that a click reports.
            QCOMPARE(service.actions.value(0), QStringLiteral("default"));
            // The reply with the bubble's id reaches the presenter (its watcher of the call goes).
            QTRY_VERIFY(presenter.findChildren<QDBusPendingCallWatcher *>().isEmpty());

            // A click on another client's bubble is not ours; a click on ours is a tap.
            const auto invoke = [&server](uint id) {
                QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                    "org.freedesktop.Notifications", "ActionInvoked");
                // The id must go out as a uint, since the argument types form the signal's
                // signature.
                signal << id << QStringLiteral("default");
                server.send(signal);
            };
            // Messages of one sender arrive in order, so id 7 has been passed over by the time the
            // click on 100 is counted.
            invoke(7);
            invoke(100);
            QTRY_COMPARE(activated.size(), 1);
            // The signal carries just an id and an action key, so the presenter itself must have
            // kept the payload for bubble 100.
            QCOMPARE(activated.at(0).at(0).value<std::optional<QString>>(), std::optional<QString>("event:1"));
            QCOMPARE(unavailable.size(), 0);

            server.unregisterService("org.freedesktop.Notifications");
            QTest::qWait(50);
            presenter.show(notice(50, rome(21, 16, 0)));
            // Here the bus still works and the failure comes back as a reply, so the test has to
            // wait for it.
            QTRY_COMPARE(unavailable.size(), 1); // nobody answers any more
        }
        QDBusConnection::disconnectFromBus("app");
        QDBusConnection::disconnectFromBus("server");
        bus.kill();
        bus.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktop_notifications.moc"
