// The math typesetter: 50 different formulas after the engine has warmed up, and the UI thread's
// longest stall while 50 paragraphs with formulas (a chat with 50 formulas) are laid out and their
// formulas arrive. Baseline of the stall: the same paragraphs as plain prose.
#include "components/learning/latex_normalizer.h"
#include "components/learning/math_items.h"
#include "components/learning/math_renderer.h"
#include "utils/theme/app_theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

int g_round = 0;

QString formula(int round, int i)
{
    return QStringLiteral("\\frac{x_{%1} + %2}{\\sqrt{y^{%3}}} = \\sum_{k=0}^{%4} k").arg(round).arg(i).arg(i % 7 + 2).arg(i + 1);
}

bool waitAll(const QStringList &texs, bool display, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        bool all = true;
        for (const QString &tex : texs)
            all = MathRenderer::instance()->lookup(tex, display).has_value() && all;
        if (all)
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_Render50Formulas(benchmark::State &state)
{
    if (!waitAll({QStringLiteral("x")}, false, 30000)) {
        state.SkipWithError("typesetter unavailable");
        return;
    }
    for (auto _ : state) {
        QStringList texs;
        ++g_round;
        for (int i = 0; i < 50; ++i)
            texs << formula(g_round, i);
        if (!waitAll(texs, true, 30000))
            state.SkipWithError("formulas did not arrive");
    }
}
BENCHMARK(BM_Render50Formulas)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Longest gap between two ticks of a 1 ms timer on the UI thread while `work` runs and its
// formulas arrive.
double longestStallMs(bool withMath)
{
    ++g_round;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    MathText text;
    std::vector<std::unique_ptr<MathParagraph>> chat;
    QStringList texs;
    for (int i = 0; i < 50; ++i) {
        const QString tex = formula(g_round, i);
        texs << tex;
        const QString message = withMath ? QStringLiteral("Message %1: so $%2$ holds.").arg(i).arg(tex)
                                         : QStringLiteral("Message %1: so the formula holds.").arg(i);
        auto paragraph = std::make_unique<MathParagraph>();
        paragraph->setWidth(360);
        const QVariantList segments = text.segments(message);
        paragraph->setSpans(segments.first().toMap().value(QStringLiteral("spans")).toList());
        chat.push_back(std::move(paragraph));
        QCoreApplication::processEvents();
    }
    if (withMath)
        waitAll(texs, false, 30000);
    QCoreApplication::processEvents();
    return double(worst);
}

// Lays out one paragraph of prose, a typeset formula and a formula still waiting (its italic
// stand-in), so that the first uses of the text layout and its fonts, which the app pays once for
// any text, fall before both measurements instead of into whichever runs first.
void warmUpTextLayout()
{
    MathText text;
    MathParagraph paragraph;
    paragraph.setWidth(360);
    const QVariantList segments = text.segments(QStringLiteral("Prose, $y$ and $z_{warm}$."));
    paragraph.setSpans(segments.first().toMap().value(QStringLiteral("spans")).toList());
    QCoreApplication::processEvents();
}

void BM_ChatWith50FormulasStall(benchmark::State &state)
{
    waitAll({QStringLiteral("y")}, false, 30000);
    warmUpTextLayout();
    double stall = 0;
    double baseline = 0;
    for (auto _ : state) {
        stall = longestStallMs(true);
        baseline = longestStallMs(false);
    }
    state.counters["max_stall_ms"] = stall;
    state.counters["max_stall_ms_baseline"] = baseline;
    state.counters["max_stall_ms_goal_over"] = 16;
}
BENCHMARK(BM_ChatWith50FormulasStall)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The app installs its fonts before any screen shows text.
    AppTheme::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
