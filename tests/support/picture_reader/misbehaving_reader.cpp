// A picture reader for tests: it reads pictures as the real one does, except a "picture" whose
// bytes start with one of these words, where it misbehaves as a decoder on a hostile file could:
//   ABORT    crashes (aborts);
//   HANG     never answers;
//   BALLOON  takes more and more memory, page by page, and never answers;
// and a picture holding the word WAIT in its first 64 bytes (a PNG's first text chunk may) waits
// until the file that QUILLORA_READER_GATE names exists, then is read as usual: a picture whose
// reading the test decides when to end. One holding the word HOLD takes 160 MB (every page
// written) that it keeps for good, as a decoder that never gives its memory back, then is read as
// usual.
// With QUILLORA_TEST_READER_CROWDED_CPU=N in its environment it reads every picture as a reader on a
// crowded machine does: bound to processor N, which busy threads of the test share, it spends
// 500 ms of its own processor time before decoding, which it gets a fair share of N at a time.
#include "reader_service.h"

#include <QFile>
#include <QGuiApplication>

#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

void readAsOnACrowdedMachine()
{
    const QByteArray cpu = qgetenv("QUILLORA_TEST_READER_CROWDED_CPU");
    if (cpu.isEmpty())
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu.toInt(), &one);
    sched_setaffinity(0, sizeof one, &one);
    const auto spent = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto from = spent();
    while (spent() - from < std::chrono::milliseconds(500)) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    qint64 cap = 1024LL * 1024 * 1024;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--memory-bytes") == 0)
            cap = QByteArray(argv[i + 1]).toLongLong();
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    picture_reader::limitThisProcess(cap);
    return picture_reader::serve(STDIN_FILENO, cap, [](const QByteArray &head) {
        readAsOnACrowdedMachine();
        if (head.startsWith("ABORT"))
            std::abort();
        if (head.startsWith("HANG") || head.startsWith("BALLOON")) {
            const bool balloon = head.startsWith("BALLOON");
            std::vector<char *> held;
            for (;;) {
                // 8 MB every 10 ms, each page written so that it is resident; when the system
                // refuses more, it just waits.
                if (balloon) {
                    constexpr size_t kStep = 8 * 1024 * 1024;
                    if (char *block = static_cast<char *>(std::malloc(kStep))) {
                        std::memset(block, 1, kStep);
                        held.push_back(block);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (head.contains("HOLD")) {
            constexpr size_t kHeld = 160 * 1024 * 1024;
            static std::vector<char *> kept;
            if (char *block = static_cast<char *>(std::malloc(kHeld))) {
                std::memset(block, 1, kHeld);
                kept.push_back(block);
            }
        }
        if (head.contains("WAIT")) {
            const QString gate = QFile::decodeName(qgetenv("QUILLORA_READER_GATE"));
            while (!gate.isEmpty() && !QFile::exists(gate))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}
