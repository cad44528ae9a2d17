#pragma once

// A slow network for the AI tutor's photos: the local cloud holds every upload of a chat photo
// until the test lets them through (or fails the one it names), so a test sees what the app does
// while its photos are on their way, however long that takes.

#include "platform/cloud/local/local_cloud.h"

#include <QCoro/QCoroTimer>
#include <QStringList>

#include <chrono>
#include <memory>

namespace quillora::test {

class HeldUploads {
public:
    // The object paths of the chat photo uploads asked for so far, held or not.
    QStringList puts() const { return m_state->puts; }
    // Lets every held upload, and every later one, through.
    void release() { m_state->open = true; }
    // The upload whose path ends with this text fails ("unavailable") instead of landing.
    void failUploadEndingWith(const QString &suffix) { m_state->failing = suffix; }

    // Holds the chat photo uploads of this app (its other faults are replaced).
    static std::shared_ptr<HeldUploads> install(platform::CloudApp &app, bool held = true)
    {
        auto uploads = std::shared_ptr<HeldUploads>(new HeldUploads);
        uploads->m_state->open = !held;
        platform::CloudFaults faults;
        faults.storageCall = [state = uploads->m_state](const QString &call, const QString &path) {
            return pass(state, call, path);
        };
        platform::LocalCloudApp::from(app)->setFaults(faults);
        return uploads;
    }

    // Lets the uploads through when the test ends, however it ends: no call waits for ever.
    ~HeldUploads() { m_state->open = true; }

private:
    struct State {
        QStringList puts;
        QString failing;
        bool open = false;
    };

    HeldUploads() : m_state(std::make_shared<State>()) {}

    static QCoro::Task<> pass(std::shared_ptr<State> state, QString call, QString path)
    {
        if (call != QLatin1String("put") || !path.contains(QLatin1String("/ai_chats/")))
            co_return;
        state->puts << path;
        // Each held call looks on its own timer: no two calls wait for one signal.
        while (!state->open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (!state->failing.isEmpty() && path.endsWith(state->failing))
            throw platform::CloudException(platform::CloudService::Storage, QStringLiteral("unavailable"),
                                           QStringLiteral("The upload was cut off."));
    }

    std::shared_ptr<State> m_state;
};

} // namespace quillora::test
