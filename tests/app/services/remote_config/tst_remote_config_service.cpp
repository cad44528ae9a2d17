// Remote configuration: the subject-link overrides with their default, a first run without
// network, the hour between fetches, and a cloud that cannot be used at all.
#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "services/remote_config/remote_config_service.h"

#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

class TestRemoteConfigService : public QObject {
    Q_OBJECT

    RemoteConfigService &service = RemoteConfigService::instance();

private slots:
    void cleanup() { Cloud::setBackend(nullptr); }

    void withoutACloudTheLinksAreEmpty()
    {
        await(service.initialize());
        QCOMPARE(service.getSubjectAppLinksJson(), QString());
    }

    void firstRunOfflineKeepsTheDefaultThenFetchesOncePerHour()
    {
        auto cloud = LocalCloud::open(LocalCloudOptions());
        Cloud::setBackend(cloud);
        const QString links = R"({"math":{"android":"org.example.math"}})";
        cloud->publishRemoteConfig({{RemoteConfigService::kSubjectAppLinksJson, links}});

        CloudFaults offline;
        offline.offline = true;
        LocalCloudApp::from(Cloud::app())->setFaults(offline);
        await(service.initialize());
        QCOMPARE(service.getSubjectAppLinksJson(), QString());
        QCOMPARE(Cloud::app().remoteConfig().lastFetchStatus(), CloudRemoteConfig::FetchStatus::Failure);

        LocalCloudApp::from(Cloud::app())->setFaults({});
        await(service.initialize());
        QCOMPARE(service.getSubjectAppLinksJson(), links);

        // Published again within the hour: the cached fetch answers.
        cloud->publishRemoteConfig({{RemoteConfigService::kSubjectAppLinksJson, "[]"}});
        await(service.initialize());
        QCOMPARE(service.getSubjectAppLinksJson(), links);
    }
};

QTEST_GUILESS_MAIN(TestRemoteConfigService)
#include "tst_remote_config_service.moc"
