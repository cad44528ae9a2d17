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
        const AiRelaySettings settings = AiRelaySettings::load();
        QVERIFY(!settings.localStandIn);
        QCOMPARE(settings.apiKey, QStringLiteral("OTHER_RELAYKEY01"));
        QCOMPARE(settings.chatUrl(), QUrl(QStringLiteral("https://relay.example.org/api/chat")));
        QVERIFY(!QFile::exists(QDir(m_data->path()).filePath(QStringLiteral("local_cloud/relay_api_key"))));
    }
};

QTEST_GUILESS_MAIN(TestAiRelaySettings)
#include "tst_ai_relay_settings.moc"
