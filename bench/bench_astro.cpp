// The cost of one ApparentSize call: the dialog recomputes on every
// keystroke, so one call must stay far below a millisecond.
#include "astro/Ephemeris.h"

#include <benchmark/benchmark.h>

namespace {

using trosk::TBody;

// 2022-09-26 20:00 UTC; each iteration a little later, so that nothing can
// be carried over from the call before.
constexpr double Start = 1664222400.0;

void BM_ApparentSize(benchmark::State& State) {
    const auto Body = static_cast<TBody>(State.range(0));
    double T = Start;
    for (auto _ : State) {
        benchmark::DoNotOptimize(trosk::ApparentSize(Body, T));
        T += 60.0;
    }
}

void BM_ApparentSizeFromPlace(benchmark::State& State) {
    const auto Body = static_cast<TBody>(State.range(0));
    const trosk::TObserver Berlin{13.405, 52.52, 34.0};
    double T = Start;
    for (auto _ : State) {
        benchmark::DoNotOptimize(trosk::ApparentSize(Body, T, &Berlin));
        T += 60.0;
    }
}

// Sun, Moon, Mercury ... Neptune.
BENCHMARK(BM_ApparentSize)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApparentSizeFromPlace)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
