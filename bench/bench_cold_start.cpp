// Cold start to the first frame, as whole processes (fork + exec + wait) with the peak resident
// memory of each, every subject run right after a run of its baseline:
// - controls_window: a bare Qt Quick Controls (Material) window against a bare Qt Quick window,
//   which is what the controls and their style cost on their own;
// - app_home: the app's home page against the bare Controls window, with the goals of at most 1.3
//   times its time and 30 MB over its memory.
// Every program is found beside this one (build/bench/bin).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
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
        // The programs' own messages would drown the benchmark's table.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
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

enum class Program { QuickWindow, ControlsWindow, AppHome };

QStringList commandFor(Program program, const QTemporaryDir &data)
{
    const QString bin = binDir();
    switch (program) {
    case Program::QuickWindow:
        return {bin + "/baseline_quick_window", data.filePath("quick.bmp")};
    case Program::ControlsWindow:
        return {bin + "/baseline_controls_window", data.filePath("controls.bmp")};
    case Program::AppHome:
        break;
    }
    return {bin + "/quillora", "--screenshot", "home-diary", "--first-frame", "--data-dir", data.path(), "--out",
        data.filePath("app.bmp")};
}

// Every iteration runs the baseline, then the subject. Each program runs once uncounted first, so
// that every counted run finds its libraries in the page cache.
void coldStart(benchmark::State &state, Program subject, Program baseline)
{
    QTemporaryDir data;
    const QStringList subjectCommand = commandFor(subject, data);
    const QStringList baselineCommand = commandFor(baseline, data);
    static QSet<Program> warm;
    for (const auto &[program, command] : {std::pair{baseline, baselineCommand}, std::pair{subject, subjectCommand}}) {
        if (!warm.contains(program))
            runProcess(command);
        warm.insert(program);
    }
    double baselineSeconds = 0;
    long rss = 0;
    long baselineRss = 0;
    for (auto _ : state) {
        const RunResult base = runProcess(baselineCommand);
        const RunResult r = runProcess(subjectCommand);
        if (!r.ok || !base.ok) {
            state.SkipWithError("a program did not render its first frame");
            return;
        }
        state.SetIterationTime(r.seconds);
        baselineSeconds += base.seconds;
        rss = std::max(rss, r.maxRssKb);
        baselineRss = std::max(baselineRss, base.maxRssKb);
    }
    const double n = double(state.iterations());
    state.counters["time_baseline"] = baselineSeconds / n * 1e3; // in ms, the time unit
    state.counters["peak_rss_mb"] = double(rss) / 1024.0;
    state.counters["peak_rss_mb_baseline"] = double(baselineRss) / 1024.0;
    if (subject == Program::AppHome) {
        state.counters["time_goal_ratio"] = 1.3;
        state.counters["peak_rss_mb_goal_over"] = 30;
    }
}

} // namespace

BENCHMARK_CAPTURE(coldStart, controls_window, Program::ControlsWindow, Program::QuickWindow)
    ->UseManualTime()->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(coldStart, app_home, Program::AppHome, Program::ControlsWindow)
    ->UseManualTime()->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
