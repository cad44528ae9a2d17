#pragma once

// What the cloud benchmarks share: a local cloud cheap to sign in to, and one account signed in on
// a writing device and a watching device.

#include "platform/cloud/local/local_cloud.h"
#include "tests/support/cloud_await.h"

namespace quillora::bench {

using quillora::test::await;

// A local cloud in `folder` (in memory when empty) with few password-hash rounds, so that signing
// in does not weigh on the measurement.
inline platform::LocalCloudOptions cloudOptions(const QString &folder)
{
    platform::LocalCloudOptions options;
    options.folder = folder;
    options.passwordHashRounds = 1000;
    return options;
}

// Signs `writer` in anonymously, links it to the bench account and signs `watcher` in to the same
// account; gives the account's uid.
inline QString signInWriterAndWatcher(platform::CloudApp &writer, platform::CloudApp &watcher)
{
    const QString uid = await(writer.auth().signInAnonymously()).uid;
    await(writer.auth().linkWithEmailAndPassword(QStringLiteral("bench@example.com"), QStringLiteral("bench-pass")));
    await(watcher.auth().signInWithEmailAndPassword(QStringLiteral("bench@example.com"), QStringLiteral("bench-pass")));
    return uid;
}

} // namespace quillora::bench
