/*
 * Checks how the subject link service combines its built-in table with remote JSON overrides,
 * finds a link by key or by subject name, and opens its store page. A test installs a source for
 * the overrides and calls reset(), and the next lookup builds the table from it. The service is
 * shared by all tests, so cleanup() has to take back each source and fake.
 */
#include "platform/launcher/url_launcher.h"
#include "services/analytics/analytics_service.h"
#include "services/subject_app_links/subject_app_links_service.h"

#include <QTest>

using namespace quillora::platform;

class TestSubjectAppLinksService : public QObject {
    Q_OBJECT

    SubjectAppLinksService &links = SubjectAppLinksService::instance();

    // The source is set before reset(), so that the next lookup reads the new JSON instead of a
    // table built earlier. The lambda keeps its own copy of the string.
    void useRemote(const QString &json)
    {
        SubjectAppLinksService::setRemoteOverridesSource([json] { return json; });
        links.reset();
    }

private slots:
    void cleanup()
    {
        // The source goes before the table is reset, so that no later table is built from a test's
        // lambda. One of them refers to a local counter that is gone once its test has ended, even
        // early.
        SubjectAppLinksService::setRemoteOverridesSource({});
        SubjectAppLinksService::setSubjectKeyForName({});
        links.reset();
        UrlLauncher::setInstance(nullptr);
        AnalyticsService::instance().setClient(nullptr);
    }

    void builtInLinksWithoutOverrides()
    {
        useRemote(QString());
        const auto math = links.linkFor(QStringLiteral("math"));
        // A failed QVERIFY leaves the test here, so the optional is not dereferenced when empty.
        QVERIFY(math);
        QCOMPARE(*math, SubjectAppLinks::builtIn().value("math"));
        QCOMPARE(links.linkFor(std::nullopt), std::nullopt);
        QCOMPARE(links.linkFor(QString()), std::nullopt);
        QCOMPARE(links.linkFor(QStringLiteral("music")), std::nullopt);
    }

    void remoteOverrides_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expectedName"); // empty: no link
        QTest::addColumn<QString>("expectedStoreId");
        const SubjectAppLink math = SubjectAppLinks::builtIn().value("math");
        // enabled false removes the built-in link too, whatever else the entry holds.
        QTest::newRow("switched off") << R"({"math":{"enabled":false,"name":"X"}})" << "math" << "" << "";
        // Overrides are merged field by field: the blank name falls back to the built-in one while
        // the id becomes 99.
        QTest::newRow("blank name keeps built-in") << R"({"math":{"name":"  ","ios":"99"}})" << "math" << math.appName << "99";
        // There is no built-in name to fall back on, so the key gets no link.
        QTest::newRow("new key without name") << R"({"music":{"ios":"123"}})" << "music" << "" << "";
        QTest::newRow("new key with name") << R"({"music":{"name":"Tunes","ios":"123"}})" << "music" << "Tunes" << "123";
        QTest::newRow("wrong type drops all overrides") << R"({"math":{"name":5},"music":{"name":"Tunes","ios":"1"}})"
                                                      << "math" << math.appName << *math.appStoreId;
        // The bad id costs the new key its whole link, although the name is usable.
        QTest::newRow("store id that is not digits") << R"({"music":{"name":"Tunes","ios":"1/../evil"}})" << "music" << "" << "";
        QTest::newRow("not JSON") << "{oops" << "math" << math.appName << *math.appStoreId;
    }

    void remoteOverrides()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedStoreId);
        useRemote(json);
        const auto link = links.linkFor(key);
        // An empty expectedName stands for no link, and the field checks are then skipped.
        QCOMPARE(link.has_value(), !expectedName.isEmpty());
        if (link) {
            QCOMPARE(link->appName, expectedName);
            QCOMPARE(link->appStoreId, std::optional<QString>(expectedStoreId));
        }
    }

    void theTableIsBuiltOnce()
    {
        int reads = 0;
        SubjectAppLinksService::setRemoteOverridesSource([&reads] {
            ++reads;
            return QString();
        });
        // This test sets its source directly, so it must reset the table itself. Two lookups with
        // different keys then share one read.
        links.reset();
        links.linkFor(QStringLiteral("math"));
        links.linkFor(QStringLiteral("history"));
        QCOMPARE(reads, 1);
        // A failing read leaves the built-in table.
        SubjectAppLinksService::setRemoteOverridesSource([]() -> QString { throw std::runtime_error("offline"); });
        // Without this reset the table already built would answer and the throwing source would
        // not be read.
        links.reset();
        QVERIFY(links.linkFor(QStringLiteral("math")));
    }

    void linkForSubjectFallsBackToTheName()
    {
        useRemote(QString());
        SubjectAppLinksService::setSubjectKeyForName([](const QString &name) -> std::optional<QString> {
            return name == QLatin1String("Matematica") ? std::optional<QString>("math") : std::nullopt;
        });
        // With no key, the name is translated to "math" and looked up. In the next line neither
        // the key "12" nor the name "Musica" leads to a link.
        QCOMPARE(links.linkForSubject(std::nullopt, "Matematica"), links.linkFor(QStringLiteral("math")));
        QCOMPARE(links.linkForSubject(QStringLiteral("12"), "Musica"), std::nullopt);
    }

    void openingLogsAndOpensTheStorePage()
    {
        useRemote(QString());
        auto launcher = std::make_unique<FakeUrlLauncher>();
        FakeUrlLauncher *fake = launcher.get();
        UrlLauncher::setInstance(std::move(launcher));
        auto analytics = std::make_unique<FakeAnalyticsClient>();
        FakeAnalyticsClient *events = analytics.get();
        AnalyticsService::instance().setClient(std::move(analytics));

        const SubjectAppLink math = *links.linkFor(QStringLiteral("math"));
        QVERIFY(links.open(math, QStringLiteral("subject_page")));
        // The first attempt succeeds, so a single external launch is recorded.
        QCOMPARE(fake->launched, QStringList{"external " + *math.storeUrl()});
        QCOMPARE(events->names(), QStringList{"subject_app_link_tapped"});
        const auto params = *events->events.constFirst().parameters;
        QCOMPARE(params.size(), 3);

        // No store page: nothing is logged or opened; a failing launcher gives false.
        QVERIFY(!links.open(SubjectAppLink{"music", "Tunes", std::nullopt, std::nullopt}, "x"));
        // Still the one event of the successful opening above.
        QCOMPARE(events->events.size(), 1);
        // Set only now, after the successful opening, because the fake fails from here on.
        fake->failWith = QStringLiteral("no browser");
        QVERIFY(!links.open(math, QStringLiteral("subject_page")));
    }
};

QTEST_GUILESS_MAIN(TestSubjectAppLinksService)
#include "tst_subject_app_links_service.moc"
