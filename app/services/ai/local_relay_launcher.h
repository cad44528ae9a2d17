#pragma once

#include "services/ai/ai_relay_settings.h"

#include <QCoro/QCoroTask>

// Starts the local relay stand-in ("quillora-relay", beside the app's executable) when the relay
// settings point at it and nothing answers on its port, so that the tutor works out of the box on
// one machine. The stand-in outlives the app and serves every app sharing the local cloud.
class LocalRelayLauncher {
public:
    // Completes when the stand-in answers, or after a few seconds when it could not be started
    // (the request then fails as without a connection). Does nothing for another relay.
    static QCoro::Task<> ensureRunning(AiRelaySettings settings);
    // Whether something accepts connections on the endpoint's port.
    static QCoro::Task<bool> isListening(QUrl endpoint);
};
