#include "bench_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace quillora::bench_report {

namespace {

// Members of a result entry that are not user counters.
const QSet<QString> &entryMembers()
{
    static const QSet<QString> members{
        QStringLiteral("name"), QStringLiteral("family_index"), QStringLiteral("per_family_instance_index"),
        QStringLiteral("run_name"), QStringLiteral("run_type"), QStringLiteral("repetitions"),
        QStringLiteral("repetition_index"), QStringLiteral("threads"), QStringLiteral("iterations"),
        QStringLiteral("real_time"), QStringLiteral("cpu_time"), QStringLiteral("time_unit"),
        QStringLiteral("aggregate_name"), QStringLiteral("aggregate_unit"), QStringLiteral("error_occurred"),
        QStringLiteral("error_message"), QStringLiteral("label")};
    return members;
}

const QString kBaseline = QStringLiteral("_baseline");

struct GoalSuffix {
    QString suffix;
    GoalKind kind;
};

const QList<GoalSuffix> &goalSuffixes()
{
    static const QList<GoalSuffix> suffixes{{QStringLiteral("_goal_ratio"), GoalKind::Ratio},
        {QStringLiteral("_goal_over"), GoalKind::Over}, {QStringLiteral("_goal_min"), GoalKind::Min}};
    return suffixes;
}

Entry entryFrom(const QJsonObject &o, const QString &executable)
{
    Entry entry;
    entry.executable = executable;
    // The run's name without the run settings Google Benchmark appends ("/iterations:1",
    // "/repeats:7", "/manual_time"): they say how it was measured, not what.
    static const QRegularExpression settings(
        QStringLiteral("/(iterations:\\d+|repeats:\\d+|min_time:[0-9.]+|manual_time|real_time)(?=/|$)"));
    entry.name = o.value(QStringLiteral("run_name")).toString(o.value(QStringLiteral("name")).toString());
    entry.name.remove(settings);
    if (o.value(QStringLiteral("error_occurred")).toBool()) {
        entry.error = o.value(QStringLiteral("error_message")).toString(QStringLiteral("failed"));
        return entry;
    }

    QMap<QString, Figure> figures; // by name, so counters come out sorted
    Figure time;
    time.name = QStringLiteral("time");
    time.unit = o.value(QStringLiteral("time_unit")).toString();
    time.value = o.value(QStringLiteral("real_time")).toDouble();
    figures.insert(time.name, time);

    QMap<QString, double> baselines;
    QMap<QString, std::pair<GoalKind, double>> goals;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString &key = it.key();
        if (entryMembers().contains(key) || !it.value().isDouble())
            continue;
        const double value = it.value().toDouble();
        if (key.endsWith(kBaseline)) {
            baselines.insert(key.chopped(kBaseline.size()), value);
            continue;
        }
        const auto goal = std::find_if(goalSuffixes().begin(), goalSuffixes().end(),
            [&](const GoalSuffix &g) { return key.endsWith(g.suffix); });
        if (goal != goalSuffixes().end()) {
            goals.insert(key.chopped(goal->suffix.size()), {goal->kind, value});
            continue;
        }
        Figure figure;
        figure.name = key;
        figure.value = value;
        figures.insert(key, figure);
    }
    // A baseline or goal for a figure the benchmark did not report stays unpaired and unreported.
    for (auto it = baselines.cbegin(); it != baselines.cend(); ++it) {
        if (figures.contains(it.key()))
            figures[it.key()].baseline = it.value();
    }
    for (auto it = goals.cbegin(); it != goals.cend(); ++it) {
        if (figures.contains(it.key())) {
            figures[it.key()].goal = it.value().first;
            figures[it.key()].goalValue = it.value().second;
        }
    }

    entry.figures.append(figures.take(time.name));
    entry.figures.append(figures.values());
    return entry;
}

QString number(double v)
{
    if (std::abs(v) >= 1000)
        return QString::number(std::llround(v));
    return QString::number(v, 'g', 3);
}

QString goalText(const Figure &f)
{
    switch (f.goal) {
    case GoalKind::Ratio:
        return QStringLiteral("<= %1x baseline").arg(number(f.goalValue));
    case GoalKind::Over:
        return QStringLiteral("<= baseline + %1").arg(number(f.goalValue));
    case GoalKind::Min:
        return QStringLiteral(">= %1").arg(number(f.goalValue));
    case GoalKind::None:
        break;
    }
    return {};
}

} // namespace

std::optional<double> Figure::ratio() const
{
    if (!baseline || *baseline <= 0)
        return std::nullopt;
    return value / *baseline;
}

std::optional<bool> Figure::goalMet() const
{
    switch (goal) {
    case GoalKind::None:
        return std::nullopt;
    case GoalKind::Ratio: {
        const auto r = ratio();
        return r && *r <= goalValue;
    }
    case GoalKind::Over:
        return baseline && value <= *baseline + goalValue;
    case GoalKind::Min:
        return value >= goalValue;
    }
    return std::nullopt;
}

QList<Entry> parseResults(const QByteArray &json, const QString &executable)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    const QJsonValue benchmarks = doc.object().value(QStringLiteral("benchmarks"));
    if (!doc.isObject() || !benchmarks.isArray()) {
        Entry failed;
        failed.executable = executable;
        if (json.trimmed().isEmpty())
            failed.error = QStringLiteral("no results: the benchmark did not finish");
        else if (parseError.error != QJsonParseError::NoError)
            failed.error = QStringLiteral("unreadable results: %1").arg(parseError.errorString());
        else
            failed.error = QStringLiteral("no benchmark results");
        return {failed};
    }

    // Each run once, in the order of the output: its median when it was repeated, else its run; a
    // failed repetition fails the run.
    QStringList order;
    QSet<QString> seen;
    QMap<QString, QJsonObject> runs;
    QMap<QString, QJsonObject> medians;
    for (const QJsonValue &v : benchmarks.toArray()) {
        const QJsonObject o = v.toObject();
        const QString run = o.value(QStringLiteral("run_name")).toString(o.value(QStringLiteral("name")).toString());
        if (!seen.contains(run)) {
            seen.insert(run);
            order.append(run);
        }
        if (o.value(QStringLiteral("run_type")).toString() == QLatin1String("aggregate")) {
            if (o.value(QStringLiteral("aggregate_name")).toString() == QLatin1String("median"))
                medians.insert(run, o);
        } else if (!runs.contains(run) || o.value(QStringLiteral("error_occurred")).toBool()) {
            runs.insert(run, o);
        }
    }
    const auto failed = [](const QJsonObject &o) { return o.value(QStringLiteral("error_occurred")).toBool(); };
    QList<Entry> entries;
    for (const QString &run : std::as_const(order))
        entries.append(entryFrom(medians.contains(run) && !failed(runs.value(run)) ? medians.value(run) : runs.value(run),
            executable));
    return entries;
}

Summary summarize(const QList<Entry> &entries)
{
    Summary s;
    for (const Entry &e : entries) {
        if (!e.error.isEmpty()) {
            ++s.failed;
            continue;
        }
        for (const Figure &f : e.figures) {
            if (const auto met = f.goalMet())
                ++(*met ? s.goalsMet : s.goalsMissed);
        }
    }
    return s;
}

QString formatReport(const QList<Entry> &entries, const Summary &summary)
{
    QStringList lines;
    const auto row = [](const QString &bench, const QString &figure, const QString &measured,
                         const QString &baseline, const QString &ratio, const QString &goal) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(bench, -52)
            .arg(figure, -20)
            .arg(measured, 12)
            .arg(baseline, 12)
            .arg(ratio, 8)
            .arg(goal)
            .trimmed();
    };
    lines << row(QStringLiteral("benchmark"), QStringLiteral("figure"), QStringLiteral("measured"),
        QStringLiteral("baseline"), QStringLiteral("ratio"), QStringLiteral("goal"));
    for (const Entry &e : entries) {
        const QString bench = e.name.isEmpty() ? e.executable : e.executable + QLatin1Char(' ') + e.name;
        if (!e.error.isEmpty()) {
            lines << QStringLiteral("%1 FAILED: %2").arg(bench, e.error);
            continue;
        }
        for (const Figure &f : e.figures) {
            const QString unit = f.unit.isEmpty() ? QString() : QLatin1Char(' ') + f.unit;
            const auto ratio = f.ratio();
            const auto met = f.goalMet();
            QString goal = goalText(f);
            if (met)
                goal += *met ? QStringLiteral(": met") : QStringLiteral(": NOT MET");
            lines << row(bench, f.name, number(f.value) + unit, f.baseline ? number(*f.baseline) + unit : QString(),
                ratio ? number(*ratio) + QLatin1Char('x') : QString(), goal);
        }
    }
    lines << QString();
    lines << QStringLiteral("goals: %1 met, %2 not met; benchmarks failed: %3")
                 .arg(summary.goalsMet)
                 .arg(summary.goalsMissed)
                 .arg(summary.failed);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace quillora::bench_report
