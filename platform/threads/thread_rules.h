#pragma once

#include <functional>
#include <optional>
#include <thread>

namespace quillora::platform {

// Rules a thread may set on itself. Each holds for the calling thread and for the threads it
// starts afterwards; the rest of the process is untouched.
enum class ThreadRule {
    // The thread may map no executable memory, so a script engine made on it interprets its
    // script instead of compiling it.
    NoExecutableMemory,
};

// Sets `rule` on the calling thread. False where this system cannot set it (the thread runs on
// without it).
bool applyThreadRule(ThreadRule rule);

// Starts a thread running `body`. Where the system refuses a thread (no memory for its stack, a
// stack that a rule forbids, a limit on threads), it logs that `what` could not start and returns
// none: nothing is thrown.
std::optional<std::thread> startThread(std::function<void()> body, const char *what);

// Tests: the next `count` starts through startThread are refused as the system refuses a thread.
void refuseThreadStartsForTest(int count);

} // namespace quillora::platform
