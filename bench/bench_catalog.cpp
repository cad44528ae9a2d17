// The catalog on the hot path of every screen: a getter must cost next to nothing, a method only
// its result text.
#include "app_localizations.h"

#include <benchmark/benchmark.h>

static void catalogGetter(benchmark::State &state)
{
    const AppLocalizations &cat = AppLocalizations::forLanguage(QStringLiteral("it"));
    for (auto _ : state)
        benchmark::DoNotOptimize(cat.navDiary());
}
BENCHMARK(catalogGetter);

static void catalogMethodWithArguments(benchmark::State &state)
{
    const AppLocalizations &cat = AppLocalizations::forLanguage(QStringLiteral("ja"));
    for (auto _ : state)
        benchmark::DoNotOptimize(cat.syncDetails(25, 2, 140, 37));
}
BENCHMARK(catalogMethodWithArguments);

static void catalogLookup(benchmark::State &state)
{
    const Locale locale = Locale::fromString(QStringLiteral("zh_Hant_TW"));
    for (auto _ : state)
        benchmark::DoNotOptimize(lookupAppLocalizations(locale));
}
BENCHMARK(catalogLookup);

BENCHMARK_MAIN();
