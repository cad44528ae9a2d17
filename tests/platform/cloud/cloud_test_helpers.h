#pragma once

// Awaiting cloud calls in tests, and a local cloud in memory with one account on two devices.

#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <exception>
#include <optional>

namespace quillora::test {

using namespace quillora::platform;

// Few hashing rounds: the tests check the scheme, not its cost.
inline LocalCloudOptions fastOptions(const QString &folder = {})
{
    LocalCloudOptions options;
    options.folder = folder;
    options.passwordHashRounds = 1000;
    return options;
}

inline const QString email = QStringLiteral("ana@example.com");
inline const QString password = QStringLiteral("s3cret-pass");

// One account used from two devices (two apps on one store).
struct TwoDevices {
    std::shared_ptr<LocalCloud> cloud = LocalCloud::open(fastOptions());
    std::unique_ptr<CloudApp> a = cloud->createApp(QStringLiteral("device-a"));
    std::unique_ptr<CloudApp> b = cloud->createApp(QStringLiteral("device-b"));
    QString uid;

    TwoDevices()
    {
        uid = await(a->auth().signInAnonymously()).uid;
        await(a->auth().linkWithEmailAndPassword(email, password));
        await(b->auth().signInWithEmailAndPassword(email, password));
    }

    QString path(const QString &rest) const { return QStringLiteral("users/%1/%2").arg(uid, rest); }
};

} // namespace quillora::test
