// The line renderer's cost per visited pixel, beside Qt's QPainter drawing
// the same anti-aliased line on a picture of the same size in its fastest
// format. Pin the run to one CPU when comparing:
//   taskset -c 1 build/bench/bench_render
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#include "render/AaLines.h"

namespace {

using namespace trosk;

constexpr int32_t PicW = 6000;
constexpr int32_t PicH = 4000;

TBitmap24& Picture() {
    static TBitmap24* B = [] {
        auto* P = new TBitmap24;
        P->SetSize(PicW, PicH);
        for (int32_t Y = 0; Y < PicH; ++Y) {
            uint8_t* Row = P->ScanLine(Y);
            for (size_t I = 0; I < P->RowBytes(); ++I) Row[I] = static_cast<uint8_t>(90 + I % 7);
        }
        return P;
    }();
    return *B;
}

void Report(benchmark::State& State, int64_t Visited) {
    const auto Iter = static_cast<double>(State.iterations());
    State.counters["visited"] = static_cast<double>(Visited) / Iter;
    // Seconds per visited pixel, shown by the library in ns.
    State.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(Visited), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The measuring line from corner to corner, as the window draws it.
void BM_DrawLine(benchmark::State& State) {
    TBitmap24& B = Picture();
    TAaLine L;
    L.SetStyle(255, true, static_cast<double>(State.range(0)) / 10.0, 1.0, 0.0, false, psSolid,
               pmCopy);
    const int64_t Before = L.VisitedPixels();
    for (auto _ : State) benchmark::DoNotOptimize(L.DrawLine(0, 0, PicW - 1, PicH - 1, &B));
    Report(State, L.VisitedPixels() - Before);
}
BENCHMARK(BM_DrawLine)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

// The same line visited with every step computed in full: the yardstick the
// quick scan is tested against.
void BM_DrawLinePlainScan(benchmark::State& State) {
    TBitmap24& B = Picture();
    TAaLine L;
    L.SetStyle(255, true, static_cast<double>(State.range(0)) / 10.0, 1.0, 0.0, false, psSolid,
               pmCopy);
    const int64_t Before = L.VisitedPixels();
    for (auto _ : State)
        benchmark::DoNotOptimize(
            L.DrawSegmentPlain(0, 0, PicW - 1, PicH - 1, &B, true, true, 0, 0, 0, 0.0));
    Report(State, L.VisitedPixels() - Before);
}
BENCHMARK(BM_DrawLinePlainScan)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

// The start marker: a circle of radius 4.
void BM_DrawCircle(benchmark::State& State) {
    TBitmap24& B = Picture();
    TAaLine L;
    L.SetStyle(255, true, static_cast<double>(State.range(0)) / 10.0, 1.0, 0.0, false, psSolid,
               pmCopy);
    const int64_t Before = L.VisitedPixels();
    for (auto _ : State) L.DrawCircle(3000, 2000, 3004, 2004, &B);
    Report(State, L.VisitedPixels() - Before);
}
BENCHMARK(BM_DrawCircle)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// Qt's anti-aliased line of the same width on a 6000 x 4000 picture in
// Format_ARGB32_Premultiplied, its fastest format.
void BM_QtDrawLine(benchmark::State& State) {
    static QImage Image = [] {
        QImage I(PicW, PicH, QImage::Format_ARGB32_Premultiplied);
        I.fill(QColor(90, 92, 94));
        return I;
    }();
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setPen(QPen(QColor(255, 0, 0), static_cast<double>(State.range(0)) / 10.0));
    for (auto _ : State) P.drawLine(QPointF(0, 0), QPointF(PicW - 1, PicH - 1));
    P.end();
}
BENCHMARK(BM_QtDrawLine)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
