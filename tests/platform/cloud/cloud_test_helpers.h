#pragma once

// Awaiting cloud calls in tests, and a local cloud in memory with one account on two devices.

#include "platform/cloud/local/local_cloud.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <exception>
#include <optional>

namespace quillora::test {

using namespace quillora::platform;

// Runs the event loop until the task ends and gives its result or rethrows its exception
// (QCoro::waitFor of this QCoro version never returns when the task throws).
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// The code of the CloudException the call fails with; empty when it succeeds.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const CloudException &e) {
        return e.code();
    }
    return QString();
}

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
