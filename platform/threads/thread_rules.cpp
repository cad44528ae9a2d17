/*
 * Lets a thread give up executable memory, and starts threads so that a refusal comes back as an
 * empty result. The rule is a seccomp program built instruction by instruction and installed on
 * the calling thread, so it has to be set before that thread starts the ones meant to inherit it.
 * Starts share one process-wide counter: the test hook sets it, and startThread takes one off for
 * each refusal it simulates.
 */
#include "platform/threads/thread_rules.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

#if defined(Q_OS_LINUX)
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

Q_LOGGING_CATEGORY(lcThreads, "quillora.threads")

namespace quillora::platform {

namespace {

std::atomic<int> &refusedStarts()
{
    static std::atomic<int> count{0};
    return count;
}

// A seccomp filter on the calling thread that refuses, with EPERM, every mapping or re-protection
// of memory as executable. Threads started later inherit it.
bool forbidExecutableMemory()
{
#if defined(Q_OS_LINUX) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN                                          \
    && (defined(__x86_64__) || defined(__aarch64__) || defined(__arm__) || defined(__i386__))
#if defined(__x86_64__)
    constexpr quint32 arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr quint32 arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
    constexpr quint32 arch = AUDIT_ARCH_ARM;
#else
    constexpr quint32 arch = AUDIT_ARCH_I386;
#endif
    // The calls that map or re-protect memory; the protection is their third argument.
    const std::vector<quint32> calls = {
#if defined(__NR_mmap)
        __NR_mmap,
#endif
#if defined(__NR_mmap2)
        __NR_mmap2,
#endif
#if defined(__NR_pkey_mprotect)
        __NR_pkey_mprotect,
#endif
        __NR_mprotect,
    };
    const auto statement = [](quint16 code, quint32 k) { return sock_filter{code, 0, 0, k}; };
    const auto jump = [](quint16 code, quint32 k, size_t ifTrue, size_t ifFalse) {
        return sock_filter{code, quint8(ifTrue), quint8(ifFalse), k};
    };
    const sock_filter allow = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    std::vector<sock_filter> program;
    // A call of another architecture is let through.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0));
    program.push_back(allow);
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // Each match must land just past the allow that follows the loop. With three calls the first
    // jump skips 3 instructions (two jumps and the allow) and the last skips 1, so an instruction
    // added in between breaks the distances.
    for (size_t i = 0; i < calls.size(); ++i)
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, calls[i], calls.size() - i, 0));
    program.push_back(allow);
    // The low half of the protection (little-endian): executable is refused, anything else goes.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
    program.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 0, 1));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
    program.push_back(allow);
    const sock_fprog filter{quint16(program.size()), program.data()};
    // The kernel takes a filter from an unprivileged thread only after no-new-privileges is set,
    // hence the order. Neither step can be undone for the thread.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
    return false;
#endif
}

} // namespace

bool applyThreadRule(ThreadRule rule)
{
    switch (rule) {
    case ThreadRule::NoExecutableMemory:
        return forbidExecutableMemory();
    }
    return false;
}

std::optional<std::thread> startThread(std::function<void()> body, const char *what)
{
    try {
        int refused = refusedStarts().load();
        // A failed exchange reloads `refused`; a successful one leaves the old positive value in
        // it, which tells the check below that this call took a refusal. After a count of 2, two
        // calls take 2 and 1 and the third finds 0.
        while (refused > 0 && !refusedStarts().compare_exchange_weak(refused, refused - 1)) {
        }
        // Thrown inside the try, so a simulated refusal takes the same logging path as a real one.
        if (refused > 0)
            throw std::system_error(EAGAIN, std::generic_category(), "refused for a test");
        // The caller owns the thread and must join or detach it before destroying it.
        return std::thread(std::move(body));
    } catch (const std::system_error &e) {
        qCWarning(lcThreads).noquote() << QStringLiteral("Could not start the %1 thread: %2").arg(QLatin1String(what), QString::fromLocal8Bit(e.what()));
    }
    return std::nullopt;
}

void refuseThreadStartsForTest(int count)
{
    // Replaces what is left of an earlier count; zero or less ends the refusals.
    refusedStarts().store(count > 0 ? count : 0);
}

} // namespace quillora::platform
