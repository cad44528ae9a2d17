// The sync engine's progress value and the reset of its saved positions.
#include "platform/prefs/preferences.h"
#include "services/sync/sync_progress.h"
#include "services/sync/sync_state_reset.h"

#include <QTest>

using namespace quillora::platform;

// Checks that SyncProgress acts as a value, where withIncrement and copyWith answer a new object
// instead of changing the one they are called on, and that SyncStateReset::clearAll picks what it
// removes from the preferences by key. The progress cases need no setup. The reset case works on
// the process-wide Preferences instance, so it installs an in-memory one before writing its keys
// and takes it out at the end.
class TestSyncProgress : public QObject {
    Q_OBJECT

private slots:
    void idleValue()
    {
        const SyncProgress idle = SyncProgress::idle();
        QVERIFY(!idle.running());
        QCOMPARE(idle.phase(), QStringLiteral("idle"));
        QCOMPARE(idle.pendingInitialScopes(), 0);
        QVERIFY(idle.imported().isEmpty());
        QCOMPARE(idle, SyncProgress());
    }

    void incrementsMakeNewValues()
    {
        const SyncProgress start(true, SyncProgress::kPhaseRunning, 0, {{"events", 2}});
        // Zero and negative amounts change nothing, so a count cannot go down this way.
        QCOMPARE(start.withIncrement("events", 0), start);
        QCOMPARE(start.withIncrement("events", -1), start);
        // "events" goes from 2 to 5; "votes", absent from start, counts from 0 to 1.
        const SyncProgress more = start.withIncrement("events", 3).withIncrement("votes", 1);
        QCOMPARE(more.importedCount("events"), 5);
        QCOMPARE(more.importedCount("votes"), 1);
        QCOMPARE(start.importedCount("events"), 2);
        QCOMPARE(start.imported().size(), 1);
        QCOMPARE(more.importedMap().value("events").toInt(), 5);
    }

    void copyWithKeepsWhatIsNotGiven()
    {
        const SyncProgress importing(true, SyncProgress::kPhaseImporting, 2, {{"subjects", 4}});
        // nullopt keeps the counts and the 2 pending scopes; only the phase is replaced.
        const SyncProgress running = importing.copyWith(std::nullopt, std::nullopt, SyncProgress::kPhaseRunning);
        QVERIFY(running.running());
        QCOMPARE(running.phase(), QStringLiteral("running"));
        QCOMPARE(running.pendingInitialScopes(), 2);
        QCOMPARE(running.imported(), importing.imported());
        // An empty map is a given value, unlike nullopt, so it clears the counts.
        const SyncProgress none = importing.copyWith(QMap<QString, int>(), 0);
        QVERIFY(none.running());
        QCOMPARE(none.phase(), QStringLiteral("importing"));
        QVERIFY(none.imported().isEmpty());
        // Read from QML through its properties.
        QCOMPARE(QVariant::fromValue(importing).value<SyncProgress>(), importing);
    }

    void resetForgetsOnlyTheEnginesPositionsAndUploadMarks()
    {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences &prefs = Preferences::instance();
        prefs.setInt("sync_last_events_u1_root", 1700000000000);
        prefs.setInt("sync_last_votes_u1_p_5", 1700000000000);
        prefs.setBool("sync_bootstrap_done_v2_u1_root", true);
        prefs.setBool("profiles_pushed_v1_u1", true);
        prefs.setString("app_lang", "it");
        // Holds "sync_last_" but not at its start, so matching anywhere in the key would wrongly
        // remove it.
        prefs.setBool("my_sync_last_flag", true);

        SyncStateReset::clearAll();
        QStringList left = prefs.keys();
        // Sorted so that the comparison does not depend on the order keys() answers.
        left.sort();
        QCOMPARE(left, (QStringList{"app_lang", "my_sync_last_flag", "profiles_pushed_v1_u1"}));
        Preferences::setInstance(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSyncProgress)
#include "tst_sync_progress.moc"
