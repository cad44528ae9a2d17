#pragma once

// The benchmark report: reads the JSON that a Google Benchmark executable writes with
// --benchmark_out and pairs each figure with its baseline and goal by counter name:
//   <figure>             the subject's figure ("time" is the benchmark's own real time);
//   <figure>_baseline    the same figure of the baseline, measured in the same run;
//   <figure>_goal_ratio  met when figure <= goal_ratio x baseline;
//   <figure>_goal_over   met when figure <= baseline + goal_over;
//   <figure>_goal_min    met when figure >= goal_min.
// A benchmark run with repetitions is reported by its median.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quillora::bench_report {

enum class GoalKind { None, Ratio, Over, Min };

struct Figure {
    QString name;
    QString unit; // the time unit for "time", empty for counters (their name carries the unit)
    double value = 0;
    std::optional<double> baseline;
    GoalKind goal = GoalKind::None;
    double goalValue = 0;

    // value / baseline; none without a positive baseline.
    std::optional<double> ratio() const;
    // None without a goal; a goal relative to a missing baseline is not met.
    std::optional<bool> goalMet() const;
};

struct Entry {
    QString executable;
    QString name;
    QString error; // the benchmark's own error; its figures are then meaningless
    QList<Figure> figures; // "time" first, then the counters by name
};

// The entries of one executable's output; output that is not benchmark JSON gives one failed
// entry named after the executable.
QList<Entry> parseResults(const QByteArray &json, const QString &executable);

struct Summary {
    int goalsMet = 0;
    int goalsMissed = 0;
    int failed = 0; // entries with an error
};

Summary summarize(const QList<Entry> &entries);

// One line per figure under a header; a line for each failed benchmark; the summary at the end.
QString formatReport(const QList<Entry> &entries, const Summary &summary);

} // namespace quillora::bench_report
