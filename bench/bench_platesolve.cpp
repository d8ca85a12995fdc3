// How long "Sterne lösen" takes on a 24-megapixel star field (6000 × 4000 at
// 2.5″/px, 4.2° × 2.8°, drawn from the Tycho-2 index stars around
// Sagittarius with blur, noise and hot pixels): with the scale hint a typed
// focal length gives, and without (all scales searched). One solve is
// seconds to minutes, so each case runs a few times, not thousands:
//   build/bench/bench_platesolve --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "StarField.h"
#include "astro/PlateSolve.h"

namespace {

using namespace trosk;

const TBitmap24& Field() {
    static TBitmap24* Picture = [] {
        auto* P = new TBitmap24;
        TFieldLook Look;
        Look.BlurPx = 1.8;
        Look.NoiseSigma = 3;
        Look.Sky = 25;
        Look.HotPixels = 500;
        Look.Seed = 7;
        RenderStarField(*P, ReadStarField("sagittarius_10"),
                        {270.0, -25.0, 2.5, 20, false, 6000, 4000}, Look);
        return P;
    }();
    return *Picture;
}

void Solve(benchmark::State& State, double Hint) {
    const TBitmap24& Picture = Field();
    for (auto _ : State) {
        const TPlateSolution S = SolveField(Picture, Hint);
        if (!S.Solved) {
            State.SkipWithError(S.Message.c_str());
            break;
        }
        State.counters["arcsec_per_px"] = S.ArcsecPerPixel;
        State.counters["stars"] = S.MatchedStars;
    }
}

void BM_SolveWithHint(benchmark::State& State) { Solve(State, 2.6); }
void BM_SolveWithoutHint(benchmark::State& State) { Solve(State, 0); }

BENCHMARK(BM_SolveWithHint)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SolveWithoutHint)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
