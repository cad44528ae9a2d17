// Two devices of one account on one local cloud change the same student profile while neither can
// reach the cloud. A profile change goes up as the fields it changed, and a profile document that
// arrives while such a change waits keeps its values for every other field: at rest both devices
// and the cloud hold both changes, and for one field the change that reached the cloud last.
// A device that joins the account later made its own root profile at its first start: its first
// sync takes the account's root profile instead of sending its own defaults over it.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "services/sync/sync_engine.h"

#include <QTest>

#include <algorithm>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

constexpr qint64 kRed = 0xFFE53935;

// "name|colour" of a profile.
QString fieldsOf(const QString &name, qint64 color)
{
    return name + "|" + QString::number(color & 0xFFFFFFFF, 16);
}

} // namespace

Q_DECLARE_METATYPE(StudentProfile::Changes)

class TestProfileChangesTwoDevices : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::unique_ptr<CloudDocuments> &m_admin = m_devices.admin;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;
    QString &m_uid = m_devices.uid;

    QString onDevice(SimDevice &d)
    {
        const std::optional<StudentProfile> root = d.registry().getProfile(QStringLiteral("root"));
        return root ? fieldsOf(root->name, root->colorValue) : QString();
    }

    QString inCloud()
    {
        const QString path = "users/" + m_uid + "/profiles/root";
        const CloudDocumentSnapshot doc = await(m_admin->get(path));
        return doc.exists ? fieldsOf(doc.data.value("name").toString(), doc.data.value("colorValue").toLongLong()) : QString();
    }

    bool pendingProfiles(SimDevice &d) { return !d.registry().pendingProfileChanges().isEmpty(); }

    // Ticks the devices (both when none is named) until no profile change waits on them and
    // `rest` holds.
    bool settle(const std::function<bool()> &rest, QList<SimDevice *> devices = {})
    {
        if (devices.isEmpty())
            devices = {a.get(), b.get()};
        for (int round = 0; round < 60; ++round) {
            for (SimDevice *d : std::as_const(devices)) {
                d->nowMs += SyncEngine::kTickMs;
                d->use();
                await(d->engine().tick());
            }
            letListenersCatchUp(100);
            const bool waiting = std::any_of(devices.cbegin(), devices.cend(), [this](SimDevice *d) { return pendingProfiles(*d); });
            if (!waiting && rest())
                return true;
        }
        return false;
    }

    QString states() { return "A: " + onDevice(*a) + "  B: " + onDevice(*b) + "  cloud: " + inCloud(); }

    static void edit(SimDevice &d, const StudentProfile::Changes &changes)
    {
        d.saveProfile(d.registry().getProfile(QStringLiteral("root"))->copyWith(changes));
    }

private slots:
    void init()
    {
        m_store = std::make_unique<TestDatabase>();
        QVERIFY(m_devices.start());
    }

    void cleanup()
    {
        m_devices.stop();
        m_store.reset();
    }

    // Both devices change the root profile offline; B comes online first, then A.
    void offlineChangesOfOneProfile_data()
    {
        QTest::addColumn<StudentProfile::Changes>("onA");
        QTest::addColumn<StudentProfile::Changes>("onB");
        QTest::addColumn<QString>("expected");
        QTest::newRow("different fields") << StudentProfile::Changes{.name = "NameA"}
                                          << StudentProfile::Changes{.colorValue = kRed} << fieldsOf("NameA", kRed);
        // The same field: A's change reaches the cloud last.
        QTest::newRow("same field") << StudentProfile::Changes{.name = "NameA"} << StudentProfile::Changes{.name = "NameB"}
                                    << fieldsOf("NameA", StudentProfile::kDefaultColor);
    }

    void offlineChangesOfOneProfile()
    {
        QFETCH(StudentProfile::Changes, onA);
        QFETCH(StudentProfile::Changes, onB);
        QFETCH(QString, expected);
        // Each device made its root profile when it started, as the first start does.
        QVERIFY(a->startAndSettle());
        QVERIFY(b->startAndSettle());
        const QString shared = fieldsOf("", StudentProfile::kDefaultColor);
        QVERIFY2(settle([&] { return onDevice(*a) == shared && onDevice(*b) == shared && inCloud() == shared; }),
            qPrintable(onDevice(*a) + "  B: " + onDevice(*b) + "  cloud: " + inCloud()));

        setOffline(*a, true);
        setOffline(*b, true);
        edit(*a, onA);
        edit(*b, onB);
        setOffline(*b, false);
        b->nowMs += 10 * 60 * 1000;
        await(b->engine().tick());
        letListenersCatchUp(100);
        setOffline(*a, false);
        QVERIFY2(settle([&] { return onDevice(*a) == expected && onDevice(*b) == expected && inCloud() == expected; }),
            qPrintable(onDevice(*a) + "  B: " + onDevice(*b) + "  cloud: " + inCloud()));
    }

    // A names and colours the root profile and syncs; then B, whose root profile its first start
    // made with the defaults, syncs for the first time (after the student changed `onB` there, if
    // anything); then A syncs again.
    void freshDeviceTakesTheAccountsRootProfile_data()
    {
        QTest::addColumn<StudentProfile::Changes>("onB");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing changed on B") << StudentProfile::Changes{} << fieldsOf("NameA", kRed);
        // The name set on B is the later write; the colour stays A's.
        QTest::newRow("name changed on B") << StudentProfile::Changes{.name = "NameB"} << fieldsOf("NameB", kRed);
    }

    void freshDeviceTakesTheAccountsRootProfile()
    {
        QFETCH(StudentProfile::Changes, onB);
        QFETCH(QString, expected);
        QVERIFY(a->startAndSettle());
        edit(*a, {.colorValue = kRed, .name = "NameA"});
        const QString fromA = fieldsOf("NameA", kRed);
        QVERIFY2(settle([&] { return onDevice(*a) == fromA && inCloud() == fromA; }, {a.get()}), qPrintable(states()));

        edit(*b, onB);
        QVERIFY(b->startAndSettle());
        QVERIFY2(settle([] { return true; }, {b.get()}), qPrintable(states()));
        QVERIFY2(settle([&] { return onDevice(*a) == expected && onDevice(*b) == expected && inCloud() == expected; }),
            qPrintable(states()));
    }
};

QTEST_GUILESS_MAIN(TestProfileChangesTwoDevices)
#include "tst_profile_changes_two_devices.moc"
