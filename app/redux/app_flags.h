#pragma once

#include <QString>

// Decided once at start-up, before the first frame, and never reset while the process lives.
// The start-up (main/) sets these; screens and services only read them.
struct AppFlags {
    // The cloud services are unusable for this process (their start failed or timed out, or the
    // reachability probe failed): every cloud step is skipped.
    static inline bool restrictedMode = false;
    // The device reported no network connection at start.
    static inline bool startedOffline = false;
};

namespace startup {

// Preference that makes the device count as offline on a desktop machine.
inline const QString kForceOfflineKey = QStringLiteral("startup_force_offline");

// True when the device reports no network connection (or the preference forces it).
bool deviceIsOffline();

} // namespace startup
