/*
 * Checks the preference stores and the check on file names. MemoryPreferences shows what a read
 * gives for a missing or differently typed value, and FilePreferences shows what reaches the disk,
 * by opening a second store on the same path. Damage and permissions are tested on files written
 * by hand before the store opens them. Paths::childPath is run over a table of names.
 */
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "test_support.h"

#include <QFile>
#include <QTest>

using quillora::platform::FilePreferences;
using quillora::platform::MemoryPreferences;
using quillora::platform::Paths;

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void absentAndMistypedValuesReadAsEmpty()
    {
        MemoryPreferences prefs;
        QCOMPARE(prefs.getBool("missing"), false);
        QCOMPARE(prefs.getInt("missing"), 0);
        QCOMPARE(prefs.getDouble("missing"), 0.0);
        QCOMPARE(prefs.getString("missing"), QString());
        QCOMPARE(prefs.getStringList("missing"), QStringList());
        QVERIFY(!prefs.contains("missing"));

        prefs.setString("app_lang", "it");
        // Stored as text, so a number or a bool read from it gives the default, and the text
        // itself stays intact.
        QCOMPARE(prefs.getInt("app_lang"), 0);
        QCOMPARE(prefs.getBool("app_lang"), false);
        QCOMPARE(prefs.getString("app_lang"), QStringLiteral("it"));
    }

    void fileStoreKeepsTypesAcrossRestart()
    {
        quillora::test::TempDataDir dir;
        const QString path = dir.file("preferences.json");
        {
            FilePreferences prefs(path);
            prefs.setBool("onboarding_done", true);
            prefs.setInt("review_count", 3);
            // A whole number on purpose: JSON does not tell 3.0 from 3, so the store has to record
            // the type beside the value.
            prefs.setDouble("ratio", 3.0);
            prefs.setString("app_lang", "ja");
            prefs.setStringList("subjects", {"Math", "Storia"});
            prefs.setInt("gone", 1);
            prefs.remove("gone");
        }
        FilePreferences again(path);
        QCOMPARE(again.getBool("onboarding_done"), true);
        QCOMPARE(again.getInt("review_count"), 3);
        QCOMPARE(again.getDouble("ratio"), 3.0);
        QCOMPARE(again.getInt("ratio"), 0); // a double stays a double
        QCOMPARE(again.getString("app_lang"), QStringLiteral("ja"));
        QCOMPARE(again.getStringList("subjects"), QStringList({"Math", "Storia"}));
        QVERIFY(!again.contains("gone"));
    }

    void damagedFileStartsEmptyAndIsRepaired()
    {
        quillora::test::TempDataDir dir;
        const QString path = dir.file("preferences.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Cut off in the middle of a key, as a write that was interrupted might leave it.
        f.write("{\"app_lang\": {\"type\": \"string\", \"val");
        f.close();
        // Must come before the store is built, which is when the warning is due. The test also
        // fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preferences file is damaged.*"));
        FilePreferences prefs(path);
        QVERIFY(prefs.keys().isEmpty());
        prefs.setString("app_lang", "de");
        // The first store is still open, so setString must have written the file at once.
        QCOMPARE(FilePreferences(path).getString("app_lang"), QStringLiteral("de"));
    }

    // Preferences hold the student's name and the account's state: readable by the owner only.
    void preferencesFileIsTheOwnersOnly()
    {
        quillora::test::TempDataDir dir;
        const QString path = dir.file("preferences.json");
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("{}");
        earlier.close();
        // The file already exists and others may read it, so the test shows that a save tightens
        // old permissions and not just those of a new file.
        QVERIFY(earlier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        FilePreferences prefs(path);
        prefs.setString("user_name", "Ana");
        // The mask keeps the read bits of group and others; neither may be left.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    void childPathAcceptsOnlyPlainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "school_p_1712.db" << true;
        // Two dots are refused as a whole name or a path part, not inside a longer name.
        QTest::newRow("dots inside") << "a..b" << true;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("self") << "." << false;
        QTest::newRow("nested") << "a/b" << false;
        QTest::newRow("escape") << "../etc" << false;
        QTest::newRow("backslash") << "..\\x" << false;
        QTest::newRow("empty") << "" << false;
        // Built from pieces because a plain literal would end at the NUL and arrive as "a".
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
    }

    void childPathAcceptsOnlyPlainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const auto path = Paths::childPath("/tmp/root", name);
        QCOMPARE(path.has_value(), accepted);
        // A refused name gives an empty optional, which must not be dereferenced. An accepted one
        // is joined unchanged, as in "/tmp/root/a..b".
        if (accepted)
            QCOMPARE(*path, "/tmp/root/" + name);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
