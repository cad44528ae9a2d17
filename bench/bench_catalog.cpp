// The catalog on the hot path of every screen: a getter must cost next to nothing, a method only
// its result text. Each benchmark runs its baseline the same number of times after the timed loop
// and reports its time per operation as "time_baseline": a plain QString copy for a getter, the
// same text formatted with QString::arg for a method, Qt's own locale resolution for a lookup.
#include "app_localizations.h"

#include <QLocale>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

template <typename Work>
void reportBaseline(benchmark::State &state, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["time_baseline"] = seconds / double(state.iterations()) * 1e9; // in ns, the time unit
}

void catalogGetter(benchmark::State &state)
{
    const AppLocalizations &cat = AppLocalizations::forLanguage(QStringLiteral("it"));
    for (auto _ : state)
        benchmark::DoNotOptimize(cat.navDiary());
    static const QString text = QStringLiteral("Diario");
    reportBaseline(state, [] { benchmark::DoNotOptimize(QString(text)); });
}
BENCHMARK(catalogGetter);

void catalogMethodWithArguments(benchmark::State &state)
{
    const AppLocalizations &cat = AppLocalizations::forLanguage(QStringLiteral("ja"));
    for (auto _ : state)
        benchmark::DoNotOptimize(cat.syncDetails(25, 2, 140, 37));
    reportBaseline(state, [] {
        benchmark::DoNotOptimize(
            QStringLiteral("教科 %1 • 学期 %2 • 予定 %3 • 成績 %4").arg(25).arg(2).arg(140).arg(37));
    });
}
BENCHMARK(catalogMethodWithArguments);

void catalogLookup(benchmark::State &state)
{
    const Locale locale = Locale::fromString(QStringLiteral("zh_Hant_TW"));
    for (auto _ : state)
        benchmark::DoNotOptimize(lookupAppLocalizations(locale));
    reportBaseline(state, [&] {
        benchmark::DoNotOptimize(QLocale(QLocale::codeToLanguage(locale.languageCode()),
            QLocale::codeToScript(locale.scriptCode()), QLocale::codeToTerritory(locale.countryCode())));
    });
}
BENCHMARK(catalogLookup);

} // namespace

BENCHMARK_MAIN();
