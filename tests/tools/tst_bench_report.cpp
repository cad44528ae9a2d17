// The benchmark report pairs counters with their baselines and goals by name, reads repeated runs
// by their median and judges each goal the way its kind says.
#include "bench_report.h"

#include <QtTest>

using namespace quillora::bench_report;

namespace {

// The pointer goes into the entry's own list, so it holds only while that entry lives unchanged.
// Null means that no figure carries the name, which the tests also use to show that a counter did
// not become a figure.
const Figure *figure(const Entry &entry, const QString &name)
{
    for (const Figure &f : entry.figures) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

} // namespace

// The goal rules are tested first on hand-built figures, then through JSON as the benchmark runner
// writes it, so a failure in goals() points at the judging and one further down at the parsing or
// the pairing.
class TestBenchReport : public QObject {
    Q_OBJECT

private slots:
    // Each kind has a row exactly at its limit and one just beyond, so a change between "at most"
    // and "less than" shows up.
    void goals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("goal");
        QTest::addColumn<double>("value");
        QTest::addColumn<QVariant>("baseline"); // invalid: none measured
        QTest::addColumn<bool>("met");

        // The kind travels through the table as an int and is cast back in goals().
        const auto ratio = int(GoalKind::Ratio);
        const auto over = int(GoalKind::Over);
        const auto min = int(GoalKind::Min);
        // A ratio goal caps the value at goal times baseline: with goal 3 and baseline 10, the
        // value 30 still meets it and 31 does not.
        QTest::newRow("ratio under") << ratio << 3.0 << 29.0 << QVariant(10.0) << true;
        QTest::newRow("ratio at the goal") << ratio << 3.0 << 30.0 << QVariant(10.0) << true;
        QTest::newRow("ratio over") << ratio << 3.0 << 31.0 << QVariant(10.0) << false;
        // With nothing to compare to, the goal counts as missed even for a tiny value, so a lost
        // baseline cannot pass for a good result. A baseline of zero, by which nothing can be
        // divided, is treated the same way.
        QTest::newRow("ratio without baseline") << ratio << 3.0 << 1.0 << QVariant() << false;
        QTest::newRow("ratio of a zero baseline") << ratio << 3.0 << 1.0 << QVariant(0.0) << false;
        // An over goal caps the difference to the baseline: 150 - 120 = 30 is just within, 150.5 -
        // 120 = 30.5 is not.
        QTest::newRow("over within") << over << 30.0 << 150.0 << QVariant(120.0) << true;
        QTest::newRow("over beyond") << over << 30.0 << 150.5 << QVariant(120.0) << false;
        QTest::newRow("over without baseline") << over << 30.0 << 1.0 << QVariant() << false;
        // A min goal is a floor for the value itself. The baseline plays no part: the first row
        // meets its goal without one, the second misses although it has one.
        QTest::newRow("min reached") << min << 50000.0 << 50000.0 << QVariant() << true;
        QTest::newRow("min missed") << min << 50000.0 << 49999.0 << QVariant(10.0) << false;
    }
    void goals()
    {
        QFETCH(int, kind);
        QFETCH(double, goal);
        QFETCH(double, value);
        QFETCH(QVariant, baseline);
        QFETCH(bool, met);
        Figure f;
        f.goal = GoalKind(kind);
        f.goalValue = goal;
        f.value = value;
        // An invalid variant would convert to 0.0 and turn the rows without a baseline into zero
        // baselines, so the field is then left unset.
        if (baseline.isValid())
            f.baseline = baseline.toDouble();
        // Comparing with a filled optional asks for a definite verdict: a missed goal has to come
        // back as false, not as an empty optional.
        QCOMPARE(f.goalMet(), std::optional<bool>(met));
    }

    // Counters pair with the figure they name; the benchmark's own time is the "time" figure; other
    // counters are figures of their own; an error fails only its benchmark.
    void countersPairByName()
    {
        // One benchmark meets its goal, one misses it and one breaks off. The suffixes _baseline,
        // _goal_ratio and _goal_min tie a counter to the figure named before them.
        const QByteArray json = R"({"context": {}, "benchmarks": [
            {"name": "insertEvent", "run_name": "insertEvent", "run_type": "iteration", "iterations": 1000,
             "real_time": 42.0, "cpu_time": 40.0, "time_unit": "us",
             "time_baseline": 20.0, "time_goal_ratio": 3, "events": 7},
            {"name": "apply", "run_name": "apply", "run_type": "iteration", "iterations": 2,
             "real_time": 100.0, "cpu_time": 90.0, "time_unit": "ms", "label": "10000 rows",
             "rows_per_s": 40000, "rows_per_s_baseline": 80000, "rows_per_s_goal_min": 50000,
             "orphan_baseline": 5},
            {"name": "broken", "run_name": "broken", "run_type": "iteration", "iterations": 0,
             "error_occurred": true, "error_message": "the program did not render its first frame"}
        ]})";
        const QList<Entry> entries = parseResults(json, QStringLiteral("bench_x"));
        QCOMPARE(entries.size(), 3);

        const Entry &insert = entries[0];
        QCOMPARE(insert.executable, QStringLiteral("bench_x"));
        // The benchmark's own time has to stay the first figure, since
        // repeatedRunsUseTheirMedian() reads it with first().
        QCOMPARE(insert.figures.first().name, QStringLiteral("time"));
        const Figure *time = figure(insert, QStringLiteral("time"));
        QCOMPARE(time->unit, QStringLiteral("us"));
        // 42 / 20 = 2.1 comes from real_time; taking cpu_time would give 40 / 20 = 2.
        QCOMPARE(time->ratio(), std::optional<double>(2.1));
        QCOMPARE(time->goalMet(), std::optional<bool>(true));
        const Figure *events = figure(insert, QStringLiteral("events"));
        QVERIFY(events && !events->baseline && events->goal == GoalKind::None);

        const Entry &apply = entries[1];
        const Figure *rate = figure(apply, QStringLiteral("rows_per_s"));
        // 40000 / 80000 = 0.5. The goal is judged apart from this ratio: 40000 lies under the
        // floor of 50000.
        QCOMPARE(rate->ratio(), std::optional<double>(0.5));
        QCOMPARE(rate->goalMet(), std::optional<bool>(false));
        // A baseline whose figure is absent is dropped: it neither creates that figure nor shows
        // up as a counter under its full name.
        QVERIFY(!figure(apply, QStringLiteral("orphan")) && !figure(apply, QStringLiteral("orphan_baseline")));
        QVERIFY(!figure(apply, QStringLiteral("iterations")) && !figure(apply, QStringLiteral("cpu_time")));

        QCOMPARE(entries[2].error, QStringLiteral("the program did not render its first frame"));

        // Figures without a goal, such as events and the time of apply, count neither as met nor
        // as missed, and the broken benchmark counts only as failed.
        const Summary summary = summarize(entries);
        QCOMPARE(summary.goalsMet, 1);
        QCOMPARE(summary.goalsMissed, 1);
        QCOMPARE(summary.failed, 1);
        const QString report = formatReport(entries, summary);
        QVERIFY(report.contains(QStringLiteral("<= 3x baseline: met")));
        QVERIFY(report.contains(QStringLiteral(">= 50000: NOT MET")));
        QVERIFY(report.contains(QStringLiteral("bench_x broken FAILED: the program did not render its first frame")));
    }

    // A repeated run is judged by its median, not by its repetitions or its other aggregates, also
    // when only the aggregates are written; a failed repetition fails the run. The run settings in
    // a name are left out of the report.
    void repeatedRunsUseTheirMedian()
    {
        // For cold the choice of line decides the verdict: the median gives 125 / 100 = 1.25,
        // within 1.3, while the mean gives 4 and the first repetition 9. The lines of one run
        // belong together by run_name, as name differs between aggregates.
        const QByteArray json = R"({"benchmarks": [
            {"name": "cold/rep", "run_name": "cold", "run_type": "iteration", "real_time": 900, "time_unit": "ms",
             "time_baseline": 100},
            {"name": "cold/rep", "run_name": "cold", "run_type": "iteration", "real_time": 120, "time_unit": "ms",
             "time_baseline": 100},
            {"name": "cold_mean", "run_name": "cold", "run_type": "aggregate", "aggregate_name": "mean",
             "real_time": 400, "time_unit": "ms", "time_baseline": 100},
            {"name": "cold_median", "run_name": "cold", "run_type": "aggregate", "aggregate_name": "median",
             "real_time": 125, "time_unit": "ms", "time_baseline": 100, "time_goal_ratio": 1.3},
            {"name": "warm/repeats:7/manual_time_mean", "run_name": "warm/iterations:1/repeats:7/manual_time",
             "run_type": "aggregate", "aggregate_name": "mean", "real_time": 9, "time_unit": "ms"},
            {"name": "warm/repeats:7/manual_time_median", "run_name": "warm/iterations:1/repeats:7/manual_time",
             "run_type": "aggregate", "aggregate_name": "median", "real_time": 5, "time_unit": "ms"},
            {"name": "warm/repeats:7/manual_time_stddev", "run_name": "warm/iterations:1/repeats:7/manual_time",
             "run_type": "aggregate", "aggregate_name": "stddev", "real_time": 1, "time_unit": "ms"},
            {"name": "flaky", "run_name": "flaky", "run_type": "iteration", "real_time": 5, "time_unit": "ms"},
            {"name": "flaky", "run_name": "flaky", "run_type": "iteration", "error_occurred": true,
             "error_message": "no frame"},
            {"name": "flaky_median", "run_name": "flaky", "run_type": "aggregate", "aggregate_name": "median",
             "real_time": 5, "time_unit": "ms"}
        ]})";
        const QList<Entry> entries = parseResults(json, QStringLiteral("bench_cold_start"));
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].name, QStringLiteral("cold"));
        QCOMPARE(entries[0].figures.first().value, 125.0);
        QCOMPARE(entries[0].figures.first().goalMet(), std::optional<bool>(true));
        QCOMPARE(entries[1].name, QStringLiteral("warm"));
        QCOMPARE(entries[1].figures.first().value, 5.0);
        // The good repetition and the median of 5 do not outweigh the one repetition that failed.
        QCOMPARE(entries[2].error, QStringLiteral("no frame"));
    }

    // Three stages of failure: no output at all, JSON that does not parse, and JSON that parses
    // but holds no benchmark list.
    void outputThatIsNotResultsFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray(R"({"benchmarks": [{"name": "a")");
        QTest::newRow("no benchmarks") << QByteArray(R"({"context": {}})");
    }
    void outputThatIsNotResultsFails()
    {
        QFETCH(QByteArray, json);
        const QList<Entry> entries = parseResults(json, QStringLiteral("bench_y"));
        // An empty list would summarize to zero failures, so unreadable output has to become one
        // entry that carries an error.
        QCOMPARE(entries.size(), 1);
        QVERIFY(!entries[0].error.isEmpty());
        QCOMPARE(summarize(entries).failed, 1);
    }
};

QTEST_GUILESS_MAIN(TestBenchReport)
#include "tst_bench_report.moc"
