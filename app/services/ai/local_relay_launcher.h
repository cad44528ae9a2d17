#pragma once

#include "services/ai/ai_relay_settings.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Finds or starts the local relay stand-in ("quillora-relay", beside the app's executable), so that
// the tutor works out of the box on one machine, and makes sure the key and the student's ID token
// only ever reach a stand-in that knows the key: before anything is sent, the listener must answer
// a fresh nonce with AiRelaySettings::standInProof. A listener that cannot (another program, a
// stand-in of another cloud folder) gets nothing, and the app starts a stand-in of its own on
// another port.
//
// A stand-in this process started lives as long as the process: it is stopped when the app quits,
// and it ends by itself when the app is gone any other way (it watches its standard input, whose
// other end the app holds). Other apps sharing the local cloud use it while it runs.
//
// A slow stand-in is not a dead one: one this process started is stopped only when its process has
// ended or its check fails, for a reason other than a time-out, several times in a row. While its
// process runs, a check that times out is tried again, and a start that takes long is waited for;
// a request that comes during a start waits for that start.
class LocalRelayLauncher {
public:
    struct Timing {
        // How long one check of a listener may take (it connects, sends a nonce, reads the proof).
        std::chrono::milliseconds checkTime{10000};
        // How long the checks of a running stand-in this process started may go on timing out
        // before a request gives up on it (the stand-in is kept for the next request).
        std::chrono::milliseconds busyWait{120000};
        // How long a started stand-in may take to say where it listens while its process runs.
        std::chrono::milliseconds startWait{180000};
        // After this long a start is logged as slow (and still waited for).
        std::chrono::milliseconds slowStart{30000};
        // The pause between two checks of the same stand-in.
        std::chrono::milliseconds checkPause{1000};
    };
    // Tests: other times, and another stand-in program (empty: "quillora-relay" beside the
    // executable).
    static void setTiming(const Timing &timing);
    static Timing timing();
    static void setProgram(const QString &program);
    // Tests: called each time a check of a running stand-in this process started times out, and
    // when a start is found slow.
    static void setSlownessObserver(std::function<void()> observer);

    // The address of a stand-in that proved it knows settings.apiKey: the configured one, else one
    // this process starts (on the configured port when that is free, else on any free port).
    // None when no stand-in could be started or none proved the key.
    static QCoro::Task<std::optional<QUrl>> ensureRunning(AiRelaySettings settings);
    // Whether the listener at endpoint answers a fresh nonce with the proof for apiKey.
    static QCoro::Task<bool> verify(QUrl endpoint, QString apiKey);
    // Whether something accepts connections on the endpoint's port.
    static QCoro::Task<bool> isListening(QUrl endpoint);

    // Whether a listener on this loopback port exists and every socket listening there for
    // loopback connections belongs to this process's user (the kernel's socket tables).
    static bool loopbackListenerIsOurs(quint16 port);
    // The same over the text of /proc/net/tcp (v6 false) or /proc/net/tcp6 (v6 true): the owner
    // uids of the sockets listening on `port` for loopback connections.
    static QList<uint> loopbackListenerOwners(const QByteArray &table, quint16 port, bool v6);

    // The process id of the stand-in this process started, while it runs.
    static std::optional<qint64> startedProcessId();
    // Ends the stand-in this process started, and waits for it (called when the app quits).
    static void stopStarted();
};
