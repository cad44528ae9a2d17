// Cold start to the first frame of the app's home page against a bare Qt Quick window, measured in
// the same run as whole processes (fork + exec + wait), with the peak resident memory of each.
// Run from the build folder: build/test/bin/bench_cold_start (both programs are found beside it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunResult {
    double seconds = 0;
    long maxRssKb = 0;
    bool ok = false;
};

RunResult runProcess(const QStringList &command)
{
    QList<QByteArray> args;
    for (const QString &part : command)
        args << part.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    RunResult r;
    r.seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    r.maxRssKb = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

QString binDir()
{
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? QFileInfo(QString::fromLocal8Bit(path, int(n))).absolutePath() : QDir::currentPath();
}

void coldStart(benchmark::State &state, bool app)
{
    QTemporaryDir data;
    const QString bin = binDir();
    const QStringList command = app
        ? QStringList{bin + "/quillora", "--screenshot", "home-diary", "--settle", "0", "--data-dir", data.path(),
                      "--out", data.filePath("shot.bmp")}
        : QStringList{bin + "/bench_bare_window", data.filePath("bare.bmp")};
    long rss = 0;
    for (auto _ : state) {
        const RunResult r = runProcess(command);
        if (!r.ok) {
            state.SkipWithError("the program did not render its first frame");
            return;
        }
        state.SetIterationTime(r.seconds);
        rss = std::max(rss, r.maxRssKb);
    }
    state.counters["max_rss_mb"] = double(rss) / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE(coldStart, bare_window, false)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(coldStart, app_home, true)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
