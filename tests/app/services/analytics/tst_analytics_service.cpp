/*
 * Checks how event parameters are cleaned and what then reaches the client behind the shared
 * AnalyticsService. The cleaning cases call the static sanitizeParams directly; the others install
 * a client with setClient and drive logEvent, setUserId and setUserProperty on the one instance.
 * As that instance outlives a single test, the client is taken out again after each. The last case
 * uses the file-writing client under a fixed clock and compares its output byte for byte.
 */
#include "models/cloud_timestamp.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "services/analytics/analytics_service.h"
#include "test_support.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

using quillora::platform::Clock;
using quillora::platform::FakeClock;

class TestAnalyticsService : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and data row, even one that failed, so no client is carried
    // over into the next.
    void cleanup() { AnalyticsService::instance().setClient(nullptr); }

    void cleaning_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected"); // invalid: the entry is dropped
        // The zone must not shift the result: the date-time row expects the same epoch
        // milliseconds, with the trailing 123 kept rather than rounded to seconds.
        const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1741947000123, QTimeZone("Europe/Rome"));
        QTest::newRow("text trimmed") << QVariant(" home ") << QVariant("home");
        QTest::newRow("blank text") << QVariant("   ") << QVariant();
        QTest::newRow("absent") << QVariant() << QVariant();
        // Unlike the row above, this variant is valid and holds a null pointer, so a check of
        // isValid() alone would let it through.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << QVariant();
        QTest::newRow("true") << QVariant(true) << QVariant("true");
        QTest::newRow("false") << QVariant(false) << QVariant("false");
        QTest::newRow("int") << QVariant(7) << QVariant(qint64(7));
        QTest::newRow("long") << QVariant(qint64(1741947000123)) << QVariant(qint64(1741947000123));
        QTest::newRow("double") << QVariant(7.5) << QVariant(7.5);
        QTest::newRow("date-time") << QVariant(moment) << QVariant(qint64(1741947000123));
        // Nested values become plain text, not JSON: the string a stands without quotes.
        QTest::newRow("list") << QVariant(QVariantList{1, "a", true}) << QVariant("[1, a, true]");
        QTest::newRow("map") << QVariant(QVariantMap{{"k", 2}}) << QVariant("{k: 2}");
        // Only real strings are trimmed. A byte array is turned into text with its spaces kept.
        QTest::newRow("other, untrimmed") << QVariant(QByteArray(" raw ")) << QVariant(" raw ");
        QTest::newRow("cloud timestamp") << QVariant::fromValue(CloudTimestamp(5, 6))
                                         << QVariant("CloudTimestamp(seconds=5, nanoseconds=6)");
    }

    void cleaning()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        // The second entry keeps the result from being empty when p is dropped. Since p sorts
        // before screen_name, the first entry is the one under test whenever it survives.
        const auto cleaned = AnalyticsService::sanitizeParams({{"p", value}, {"screen_name", "x"}});
        QVERIFY(cleaned);
        const auto &first = cleaned->constFirst();
        if (!expected.isValid()) {
            QCOMPARE(cleaned->size(), 1);
            QCOMPARE(first.first, QStringLiteral("screen_name"));
            return;
        }
        QCOMPARE(cleaned->size(), 2);
        QCOMPARE(first.first, QStringLiteral("p"));
        // QVariant compares numbers across types, so an int 7 would equal the expected qint64 7.
        // Comparing the types first catches a value that was not widened.
        QCOMPARE(first.second.metaType(), expected.metaType());
        QCOMPARE(first.second, expected);
    }

    void keysAreTrimmedAndTheLaterOneWins()
    {
        // Map order: " origin" sorts before "origin"; the blank key is dropped.
        const auto cleaned = AnalyticsService::sanitizeParams({{" origin", "menu"}, {"origin", " fab "}, {"  ", "x"}});
        QVERIFY(cleaned);
        QCOMPARE(cleaned->size(), 1);
        QCOMPARE(cleaned->constFirst().first, QStringLiteral("origin"));
        QCOMPARE(cleaned->constFirst().second, QVariant("fab"));
        // A later entry that is dropped does not remove the earlier one.
        const auto kept = AnalyticsService::sanitizeParams({{" origin", "menu"}, {"origin", "  "}});
        QCOMPARE(kept->constFirst().second, QVariant("menu"));
    }

    // A blank text and an invalid value are both dropped, and the client then sees nullopt rather
    // than an empty list, just as for an event logged without parameters.
    void eventsWithNothingLeftAreSentWithoutParameters()
    {
        auto client = std::make_unique<FakeAnalyticsClient>();
        // Taken before the move, because the service owns the client afterwards. The pointer is
        // good until cleanup replaces the client.
        FakeAnalyticsClient *fake = client.get();
        AnalyticsService::instance().setClient(std::move(client));
        AnalyticsService::instance().logEvent("home_viewed", {{"screen_name", "  "}, {"origin", QVariant()}});
        AnalyticsService::instance().logEvent("app_opened");
        QCOMPARE(fake->names(), QStringList({"home_viewed", "app_opened"}));
        QCOMPARE(fake->events.at(0).parameters, std::nullopt);
        QCOMPARE(fake->events.at(1).parameters, std::nullopt);
    }

    // Nothing is compared here: the test passes when all three calls return normally although the
    // client is set to fail.
    void aFailingClientNeverReachesTheCaller()
    {
        auto client = std::make_unique<FakeAnalyticsClient>();
        client->fail = true;
        AnalyticsService::instance().setClient(std::move(client));
        AnalyticsService::instance().logEvent("home_viewed", {{"screen_name", "home"}});
        AnalyticsService::instance().setUserId(QStringLiteral("uid"));
        AnalyticsService::instance().setUserProperty("school_level", std::nullopt);
    }

    void theDesktopSinkWritesOneJsonLinePerCall()
    {
        quillora::test::TempDataDir dir;
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime::fromMSecsSinceEpoch(1741947000000)));
        const QString path = dir.file("analytics/events.jsonl");
        AnalyticsService::instance().setClient(std::make_unique<JsonLinesAnalyticsClient>(path));
        AnalyticsService::instance().logEvent("home_viewed", {{"session_number", 3}, {"screen_name", " home "}, {"flag", true}});
        AnalyticsService::instance().logEvent("app_opened");
        AnalyticsService::instance().setUserId(std::nullopt);
        AnalyticsService::instance().setUserProperty("school_level", QStringLiteral("high \"school\""));
        // The fake clock is removed before the first check, because a failing QCOMPARE returns at
        // once and would leave it in place for later tests.
        Clock::setInstance(nullptr);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Four calls give four lines, each ended by a newline, so the split yields a fifth, empty
        // piece.
        QCOMPARE(lines.size(), 5);
        // The parameters come out sorted by key, not in call order, and cleaned: flag is the text
        // "true", while session_number stays a number.
        QCOMPARE(lines.at(0), QByteArray(R"({"at":1741947000000,"type":"event","name":"home_viewed","params":)"
                                         R"({"flag":"true","screen_name":"home","session_number":3}})"));
        QCOMPARE(lines.at(1), QByteArray(R"({"at":1741947000000,"type":"event","name":"app_opened"})"));
        QCOMPARE(lines.at(2), QByteArray(R"({"at":1741947000000,"type":"user_id","value":null})"));
        QCOMPARE(lines.at(3), QByteArray("{\"at\":1741947000000,\"type\":\"user_property\",\"name\":\"school_level\","
                                         "\"value\":\"high \\\"school\\\"\"}"));
        QVERIFY(lines.at(4).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAnalyticsService)
#include "tst_analytics_service.moc"
