#pragma once

// Decided once at start-up, before the first frame, and never reset while the process lives.
struct AppFlags {
    // The cloud services are unusable for this process (their start failed or timed out, or the
    // reachability probe failed): every cloud step is skipped.
    static inline bool restrictedMode = false;
    // The device reported no network connection at start.
    static inline bool startedOffline = false;
};
