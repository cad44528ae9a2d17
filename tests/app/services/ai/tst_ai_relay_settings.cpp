// Where the relay lives and its key: configured in the data folder, else the local stand-in,
// whose key is made at random on first use and kept owner-only beside the local cloud.

#include "platform/cloud/cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/ai/ai_relay_settings.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

class TestAiRelaySettings : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_data;

private slots:
    void init()
    {
        m_data = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_data->path());
        Preferences::setInstance(nullptr);
    }

    void standInKeyIsMadeOnceAndKeptPrivate()
    {
        const AiRelaySettings first = AiRelaySettings::load();
        QVERIFY(first.localStandIn);
        QCOMPARE(first.endpoint, QUrl(QStringLiteral("http://127.0.0.1:8731")));
        QCOMPARE(first.chatUrl(), QUrl(QStringLiteral("http://127.0.0.1:8731/chat")));
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z]{7}_[A-Z]{8}$")).match(first.apiKey).hasMatch());

        const QFileInfo keyFile(QDir(m_data->path()).filePath(QStringLiteral("local_cloud/relay_api_key")));
        QVERIFY(keyFile.exists());
        QCOMPARE(keyFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        // Every later start, and the stand-in, read the same key.
        QCOMPARE(AiRelaySettings::load().apiKey, first.apiKey);
        QCOMPARE(AiRelaySettings::ensureStandInKey(keyFile.absolutePath()), first.apiKey);

        // Another installation's stand-in has another key.
        TempDataDir other;
        QVERIFY(AiRelaySettings::ensureStandInKey(other.path()) != first.apiKey);
    }

    void configuredRelayWins()
    {
        QFile file(QDir(m_data->path()).filePath(AiRelaySettings::kSettingsFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"url\": \" https://relay.example.org/api/ \", \"apiKey\": \"OTHER_RELAYKEY01\"}");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const AiRelaySettings settings = AiRelaySettings::load();
        QVERIFY(!settings.localStandIn);
        QCOMPARE(settings.apiKey, QStringLiteral("OTHER_RELAYKEY01"));
        QCOMPARE(settings.chatUrl(), QUrl(QStringLiteral("https://relay.example.org/api/chat")));
        QVERIFY(!QFile::exists(QDir(m_data->path()).filePath(QStringLiteral("local_cloud/relay_api_key"))));
    }

    // A relay file that others may read (its key counts as known) or change (its address) is
    // refused unread, with a message saying how to make it private.
    void relayFileOthersCanUseIsRefused_data()
    {
        QTest::addColumn<int>("others");
        QTest::newRow("readable by everyone") << int(QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QTest::newRow("readable by the group") << int(QFileDevice::ReadGroup);
        QTest::newRow("writable by others") << int(QFileDevice::WriteOther);
    }

    void relayFileOthersCanUseIsRefused()
    {
        QFETCH(int, others);
        QFile file(QDir(m_data->path()).filePath(AiRelaySettings::kSettingsFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"url\": \"https://relay.example.org/api\", \"apiKey\": \"OTHER_RELAYKEY01\"}");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::Permissions(others)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*ai_relay.json.*chmod 600.*"));
        const AiRelaySettings settings = AiRelaySettings::load();
        QVERIFY(settings.localStandIn);
        QVERIFY(settings.apiKey != QStringLiteral("OTHER_RELAYKEY01"));
    }
};

QTEST_GUILESS_MAIN(TestAiRelaySettings)
#include "tst_ai_relay_settings.moc"
