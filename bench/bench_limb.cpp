// The limb fit on release: a 400-pixel disc (and a 2000-pixel one) in a
// 24-megapixel picture must be fitted without a pause the user notices
// (aim: 20 ms for the 400-pixel disc). Only pixels near the disc may be
// touched, so the picture's size must not matter. Run pinned to one CPU:
//   taskset -c 1 build/bench/bench_limb --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "BenchSupport.h"
#include "SyntheticDisc.h"
#include "measure/Limb.h"

namespace {

using namespace trosk;
using namespace trosk::test;

constexpr int32_t PicW = 6000;
constexpr int32_t PicH = 4000;

struct TScenePicture {
    TBitmap24 Picture;
    TDiscScene Scene;  // in the big picture's coordinates
};

// A 24-megapixel sky with the disc pasted in the middle (rendering the
// whole picture through the blur would take minutes).
TScenePicture* MakePicture(double Diameter) {
    auto* Out = new TScenePicture;
    TDiscScene& S = Out->Scene;
    S.Width = S.Height = static_cast<int32_t>(Diameter) + 80;
    S.CentreX = S.Width / 2.0 + 0.3;
    S.CentreY = S.Height / 2.0 - 0.2;
    S.MajorPx = Diameter;
    S.MinorPx = Diameter * 0.935;
    S.AngleDeg = 12;
    S.LimbDarkening = 0.4;
    S.BlurPx = 1.5;
    S.NoiseGrey = 2;
    TBitmap24 Tile;
    RenderDisc(S, Tile);
    Out->Picture.SetSize(PicW, PicH);
    const int32_t Left = (PicW - S.Width) / 2, Top = (PicH - S.Height) / 2;
    for (int32_t Y = 0; Y < PicH; ++Y) {
        uint8_t* Row = Out->Picture.ScanLine(Y);
        for (int32_t X = 0; X < PicW * 3; ++X)
            Row[X] = static_cast<uint8_t>(15 + (X * 7 + Y * 13) % 3);
    }
    for (int32_t Y = 0; Y < S.Height; ++Y)
        std::copy_n(Tile.ScanLine(Y), static_cast<size_t>(S.Width) * 3,
                    Out->Picture.ScanLine(Top + Y) + static_cast<size_t>(Left) * 3);
    S.CentreX += Left;
    S.CentreY += Top;
    return Out;
}

// EndA, EndB: how far the stroke's ends lie outside the limb (negative: inside).
void FitInBigPicture(benchmark::State& State, double Diameter, double EndA = 1.5,
                     double EndB = -1.5) {
    static TScenePicture* Small = MakePicture(400);
    static TScenePicture* Large = MakePicture(2000);
    const TScenePicture& P = Diameter < 1000 ? *Small : *Large;
    const auto Stroke = StrokeAcross(P.Scene, 70, 0, EndA, EndB);
    for (auto _ : State) {
        const TDiscFit Fit = FitDisc(P.Picture, Stroke[0], Stroke[1]);
        if (!Fit.Found) State.SkipWithError("disc not found");
        benchmark::DoNotOptimize(Fit);
    }
}

void FitDisc400In24MP(benchmark::State& State) { FitInBigPicture(State, 400); }
void FitDisc2000In24MP(benchmark::State& State) { FitInBigPicture(State, 2000); }
// Dragged generously: both ends 100 px out in the sky.
void FitDisc2000GenerousIn24MP(benchmark::State& State) {
    FitInBigPicture(State, 2000, 100, 100);
}

void SnapStrokeIn24MP(benchmark::State& State) {
    static TScenePicture* Small = MakePicture(400);
    const auto Stroke = StrokeAcross(Small->Scene, 70, 0, 1.5, -1.5);
    for (auto _ : State)
        benchmark::DoNotOptimize(SnapEndsToLimb(Small->Picture, Stroke[0], Stroke[1]));
}

}  // namespace

BENCHMARK(FitDisc400In24MP)->Apply(trosk::bench::Timed);
BENCHMARK(FitDisc2000In24MP)->Apply(trosk::bench::Timed);
BENCHMARK(FitDisc2000GenerousIn24MP)->Apply(trosk::bench::Timed);
BENCHMARK(SnapStrokeIn24MP)->Apply(trosk::bench::Timed);
BENCHMARK_MAIN();
