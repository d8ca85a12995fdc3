// The measuring window's hot paths, each beside its peer in the same run:
//  - a mouse move during a stroke (restore, redraw, the screen's repaint of
//    the changed part) on 1, 24 and 100 megapixels, beside the literal
//    whole-picture copy plus the line;
//  - opening a 24-megapixel JPEG through LoadPicture, beside one bare
//    libjpeg-turbo decode into a buffer;
//  - the memory a loaded 24-megapixel picture costs;
//  - one repaint of a 695 x 524 viewport from the 24-bit picture, beside
//    drawing an already converted copy;
//  - the mouse move during a stroke on 100 megapixels at the zoom steps
//    (fitted, 1/4, 1:1, 4x, 16x, 32x), with the line inside the visible part;
//  - one zoom step on 100 megapixels, with the repaint of the viewport;
//  - the longest the window's event loop pauses while a 32767 x 32767 JPEG
//    loads (only with TROSK_BENCH_HUGE=1 in the environment: needs 7 GB).
// Runs on Qt's offscreen platform. Run pinned to one CPU, e.g.
//   taskset -c 1 bench/bench_window
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app/ZoomBar.h"
#include "app/uMain.h"
#include "platform/widgets/PictureZoom.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"
#include "render/AaLines.h"

using namespace trosk;

namespace {

// A photograph-like picture: smooth gradients with a little noise, so that
// the JPEG is neither trivial nor pure noise.
uint8_t Sample(int32_t X, int32_t Y, int C) {
    uint32_t H = static_cast<uint32_t>(X) * 0x9E3779B1u ^ static_cast<uint32_t>(Y) * 0x85EBCA77u;
    H ^= H >> 13;
    const int Base = C == 0 ? (X / 23 + Y / 31) : C == 1 ? (X / 17) : (Y / 19);
    return static_cast<uint8_t>((Base & 0xFF) / 2 + 40 + (H & 15));
}

void Fill(TBitmap24& B, int32_t W, int32_t H) {
    B.SetSize(W, H);
    for (int32_t Y = 0; Y < H; ++Y) {
        uint8_t* Row = B.ScanLine(Y);
        for (int32_t X = 0; X < W; ++X) {
            Row[X * 3] = Sample(X, Y, 2);
            Row[X * 3 + 1] = Sample(X, Y, 1);
            Row[X * 3 + 2] = Sample(X, Y, 0);
        }
    }
}

// Counts what the display layer's control is asked to paint.
class TPaintCounter : public QObject {
public:
    int64_t Events = 0;
    int64_t Pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++Events;
            for (const QRect& R : static_cast<QPaintEvent*>(Event)->region())
                Pixels += static_cast<int64_t>(R.width()) * R.height();
        }
        return false;
    }
};

// The side of the picture viewport the window is measured with.
constexpr int ViewW = 695;
constexpr int ViewH = 524;

// One shown window at a time (a 100-megapixel one holds 600 MB).
struct TBenchWindow {
    std::unique_ptr<TfMain> Window;
    int32_t W = 0, H = 0;
};
TBenchWindow& Shared() {
    static TBenchWindow S;
    return S;
}

TfMain& WindowWithPicture(int32_t W, int32_t H) {
    TBenchWindow& S = Shared();
    if (!S.Window || S.W != W || S.H != H) {
        S.Window.reset();
        S.Window = std::make_unique<TfMain>();
        TfMain& M = *S.Window;
        const int Column = M.Scaled(853) - M.Scaled(697);
        const int Bottom = M.Scaled(610) - M.Scaled(526);
        M.resize(ViewW + 2 + Column, ViewH + 2 + Bottom);
        M.show();
        TBitmap24 Picture;
        Fill(Picture, W, H);
        M.UsePicture(Picture);
        QApplication::processEvents();
        S.W = W;
        S.H = H;
    }
    return *S.Window;
}

// Moving end points of a typical stroke inside the visible part.
QPoint MovePoint(int64_t I) {
    const double A = static_cast<double>(I % 360) * 3.14159265358979 / 180.0;
    return {350 + static_cast<int>(250 * std::cos(A)), 260 + static_cast<int>(200 * std::sin(A))};
}

void BM_MoveRedraw(benchmark::State& State) {
    const auto W = static_cast<int32_t>(State.range(0));
    const auto H = static_cast<int32_t>(State.range(1));
    TfMain& M = WindowWithPicture(W, H);
    M.Image1MouseDown(100, 100);
    QApplication::processEvents();
    TPaintCounter Counter;
    M.Image1->installEventFilter(&Counter);
    int64_t I = 0;
    for (auto _ : State) {
        const QPoint P = MovePoint(I++);
        M.Image1MouseMove(P.x(), P.y());
        QApplication::processEvents();  // the repaint of the changed part
    }
    M.Image1->removeEventFilter(&Counter);
    M.Image1MouseUp(100, 100);
    QApplication::processEvents();
    State.counters["MP"] = static_cast<double>(W) * H / 1e6;
    State.counters["paints"] =
        benchmark::Counter(static_cast<double>(Counter.Events), benchmark::Counter::kAvgIterations);
    State.counters["painted_px"] =
        benchmark::Counter(static_cast<double>(Counter.Pixels), benchmark::Counter::kAvgIterations);
}

// The zoom of a benchmark: per mille, 0 = fitted.
void SetZoom(TfMain& M, int64_t PerMille) {
    TPictureZoom& Z = *M.ZoomBar->Zoom();
    if (PerMille == 0)
        Z.Fit();
    else
        Z.ZoomTo(static_cast<double>(PerMille) / 1000.0, QPointF(0, 0));
    QApplication::processEvents();
}

// A move during a stroke at a zoom: the stroke's ends wander over the
// visible part of the picture, as the user's pointer would.
void BM_MoveRedrawZoomed(benchmark::State& State) {
    const auto W = static_cast<int32_t>(State.range(0));
    const auto H = static_cast<int32_t>(State.range(1));
    TfMain& M = WindowWithPicture(W, H);
    SetZoom(M, State.range(2));
    TPictureZoom& Z = *M.ZoomBar->Zoom();
    const int X0 = std::max(0, Z.PicturePosition(Qt::Horizontal));
    const int Y0 = std::max(0, Z.PicturePosition(Qt::Vertical));
    const int VW = std::min(W - X0, Z.PictureViewSize(Qt::Horizontal));
    const int VH = std::min(H - Y0, Z.PictureViewSize(Qt::Vertical));
    const auto InView = [&](const QPoint& P) {
        // MovePoint covers about 700 x 520; scaled onto the visible part.
        return QPoint(X0 + static_cast<int>(static_cast<int64_t>(P.x()) * (VW - 1) / 700),
                      Y0 + static_cast<int>(static_cast<int64_t>(P.y()) * (VH - 1) / 520));
    };
    const QPoint Start = InView({100, 100});
    M.Image1MouseDown(Start.x(), Start.y());
    QApplication::processEvents();
    TPaintCounter Counter;
    M.Image1->installEventFilter(&Counter);
    int64_t I = 0;
    for (auto _ : State) {
        const QPoint P = InView(MovePoint(I++));
        M.Image1MouseMove(P.x(), P.y());
        QApplication::processEvents();  // the repaint of the changed part
    }
    M.Image1->removeEventFilter(&Counter);
    M.Image1MouseUp(Start.x(), Start.y());
    State.counters["zoom"] = Z.Factor();
    State.counters["line_px"] = static_cast<double>(VW);  // the stroke's ends span up to this
    SetZoom(M, 1000);
    State.counters["painted_px"] =
        benchmark::Counter(static_cast<double>(Counter.Pixels), benchmark::Counter::kAvgIterations);
}

// One zoom step (there and back, so each iteration is two steps) with the
// repaint of the whole viewport that it brings.
void BM_ZoomStep(benchmark::State& State) {
    TfMain& M = WindowWithPicture(static_cast<int32_t>(State.range(0)),
                                  static_cast<int32_t>(State.range(1)));
    const int64_t From = State.range(2), To = State.range(3);
    for (auto _ : State) {
        SetZoom(M, To);
        M.Image1->repaint();
        SetZoom(M, From);
        M.Image1->repaint();
    }
    SetZoom(M, 1000);
    State.SetItemsProcessed(State.iterations() * 2);
}

// The literal redraw: the whole base layer copied, then the line.
void BM_MoveRedrawWholeCopy(benchmark::State& State) {
    const auto W = static_cast<int32_t>(State.range(0));
    const auto H = static_cast<int32_t>(State.range(1));
    TfMain& M = WindowWithPicture(W, H);
    TAaLine Line;
    Line.SetStyle(0x00FF00, true, 1.0, 1.0, 0.0, false, psSolid, pmCopy);
    int64_t I = 0;
    for (auto _ : State) {
        const QPoint P = MovePoint(I++);
        M.DisplayLayer().Assign(M.BaseLayer());
        Line.DrawLine(100, 100, P.x(), P.y(), &M.DisplayLayer());
        benchmark::DoNotOptimize(M.DisplayLayer().ScanLine(0));
    }
    M.DrawIt();
    State.counters["MP"] = static_cast<double>(W) * H / 1e6;
}

#define SIZES \
    Args({1000, 1000})->Args({6000, 4000})->Args({10000, 10000})->Unit(benchmark::kMicrosecond)

// --- opening a 24-megapixel JPEG -------------------------------------------

QTemporaryDir& Temp() {
    static QTemporaryDir Dir;
    return Dir;
}

std::string Jpeg24MP() {
    static std::string Path;
    if (!Path.empty()) return Path;
    Path = QDir(Temp().path()).filePath(QStringLiteral("24mp.jpg")).toStdString();
    const int W = 6000, H = 4000;
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) std::abort();
    jpeg_compress_struct C{};
    jpeg_error_mgr E{};
    C.err = jpeg_std_error(&E);
    jpeg_create_compress(&C);
    jpeg_stdio_dest(&C, F);
    C.image_width = W;
    C.image_height = H;
    C.input_components = 3;
    C.in_color_space = JCS_RGB;
    jpeg_set_defaults(&C);
    jpeg_set_quality(&C, 90, TRUE);
    jpeg_start_compress(&C, TRUE);
    std::vector<uint8_t> Row(static_cast<size_t>(W) * 3);
    while (C.next_scanline < C.image_height) {
        const auto Y = static_cast<int32_t>(C.next_scanline);
        for (int32_t X = 0; X < W; ++X)
            for (int Ch = 0; Ch < 3; ++Ch) Row[static_cast<size_t>(X) * 3 + Ch] = Sample(X, Y, Ch);
        JSAMPROW P = Row.data();
        jpeg_write_scanlines(&C, &P, 1);
    }
    jpeg_finish_compress(&C);
    jpeg_destroy_compress(&C);
    std::fclose(F);
    return Path;
}

void BM_OpenJpeg24MP_LoadPicture(benchmark::State& State) {
    const QString File = QString::fromStdString(Jpeg24MP());
    TfMain& M = WindowWithPicture(64, 64);
    for (auto _ : State) {
        M.LoadPicture(File);
        benchmark::DoNotOptimize(M.DisplayLayer().ScanLine(0));
    }
    State.SetLabel("decode, second layer, sizes, first DrawIt");
}

// A JPEG of a few hundred bytes whose header claims 32767 x 32767 pixels:
// decoding it takes many seconds (the data runs out at once, the rest is
// filled in). Made by libjpeg at 16 x 16, then the frame header changed.
std::string HugeJpeg() {
    static const std::string Path = [] {
        jpeg_compress_struct C{};
        jpeg_error_mgr E{};
        C.err = jpeg_std_error(&E);
        jpeg_create_compress(&C);
        unsigned char* Buffer = nullptr;
        unsigned long Size = 0;
        jpeg_mem_dest(&C, &Buffer, &Size);
        C.image_width = 16;
        C.image_height = 16;
        C.input_components = 3;
        C.in_color_space = JCS_RGB;
        jpeg_set_defaults(&C);
        jpeg_start_compress(&C, TRUE);
        std::vector<uint8_t> Row(16 * 3, 128);
        while (C.next_scanline < C.image_height) {
            JSAMPROW P = Row.data();
            jpeg_write_scanlines(&C, &P, 1);
        }
        jpeg_finish_compress(&C);
        jpeg_destroy_compress(&C);
        std::vector<uint8_t> Bytes(Buffer, Buffer + Size);
        std::free(Buffer);
        for (size_t I = 2; I + 9 < Bytes.size(); ++I)
            if (Bytes[I] == 0xFF && Bytes[I + 1] == 0xC0) {
                Bytes[I + 5] = Bytes[I + 7] = 0x7F;  // 32767
                Bytes[I + 6] = Bytes[I + 8] = 0xFF;
                break;
            }
        const std::string Name = QDir::tempPath().toStdString() + "/trosk-bench-huge.jpg";
        std::ofstream(Name, std::ios::binary)
            .write(reinterpret_cast<const char*>(Bytes.data()),
                   static_cast<std::streamsize>(Bytes.size()));
        return Name;
    }();
    return Path;
}

// While LoadPicture reads the huge JPEG, a 1 ms timer on the window's thread
// notes the longest pause between two of its events: how long the window
// cannot repaint or react. Needs memory for two 3.2 GB layers.
void BM_OpenHugeJpeg_LongestEventLoopGap(benchmark::State& State) {
    const QString File = QString::fromStdString(HugeJpeg());
    TfMain& M = WindowWithPicture(64, 64);
    double LongestMs = 0, LoadMs = 0;
    for (auto _ : State) {
        QElapsedTimer Clock, Load;
        int64_t Last = -1;
        QTimer Tick;
        QObject::connect(&Tick, &QTimer::timeout, [&] {
            const int64_t Now = Clock.nsecsElapsed();
            if (Last >= 0) LongestMs = std::max(LongestMs, (Now - Last) / 1e6);
            Last = Now;
        });
        Tick.start(1);
        Clock.start();
        Load.start();
        try {
            M.LoadPicture(File);
        } catch (const std::exception& Error) {
            State.SkipWithError(Error.what());
        }
        LoadMs = Load.nsecsElapsed() / 1e6;
        // The pause after the load (showing the picture) counts too.
        const int64_t End = Clock.nsecsElapsed();
        QApplication::processEvents();
        LongestMs =
            std::max(LongestMs, (Clock.nsecsElapsed() - std::max<int64_t>(Last, End)) / 1e6);
    }
    State.counters["longest_gap_ms"] = LongestMs;
    State.counters["load_ms"] = LoadMs;
    State.counters["picture_width"] = M.BaseLayer().Width();
    // The huge picture goes before the next benchmark.
    TBitmap24 Small;
    Fill(Small, 64, 64);
    M.UsePicture(Small);
}

void BM_OpenJpeg24MP_BareLibjpeg(benchmark::State& State) {
    const std::string File = Jpeg24MP();
    // The peer decodes into a buffer that exists and has been touched
    // already: the decoder's own cost, without the first-touch page faults
    // that a fresh picture pays.
    std::vector<uint8_t> Pixels;
    for (auto _ : State) {
        FILE* F = std::fopen(File.c_str(), "rb");
        jpeg_decompress_struct D{};
        jpeg_error_mgr E{};
        D.err = jpeg_std_error(&E);
        jpeg_create_decompress(&D);
        jpeg_stdio_src(&D, F);
        jpeg_read_header(&D, TRUE);
        D.dct_method = JDCT_ISLOW;
        D.do_fancy_upsampling = TRUE;
        D.do_block_smoothing = TRUE;
        D.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&D);
        const size_t Stride = static_cast<size_t>(D.output_width) * 3;
        if (Pixels.size() != Stride * D.output_height) {
            State.PauseTiming();
            Pixels.assign(Stride * D.output_height, 0);
            State.ResumeTiming();
        }
        while (D.output_scanline < D.output_height) {
            JSAMPROW P = Pixels.data() + Stride * D.output_scanline;
            jpeg_read_scanlines(&D, &P, 1);
        }
        jpeg_finish_decompress(&D);
        jpeg_destroy_decompress(&D);
        std::fclose(F);
        benchmark::DoNotOptimize(Pixels.data());
    }
    State.SetLabel("one decode into a buffer");
}

// --- memory -------------------------------------------------------------------

double StatusMB(const char* Key) {
    std::ifstream In("/proc/self/status");
    std::string Line;
    const size_t N = std::strlen(Key);
    while (std::getline(In, Line))
        if (Line.compare(0, N, Key) == 0) return std::atof(Line.c_str() + N + 1) / 1024.0;
    return 0.0;
}

void BM_MemoryAfterLoading24MP(benchmark::State& State) {
    const QString File = QString::fromStdString(Jpeg24MP());
    Shared().Window.reset();
    for (auto _ : State) {
        State.PauseTiming();
        auto M = std::make_unique<TfMain>();
        M->show();
        QApplication::processEvents();
        const double Before = StatusMB("VmRSS:");
        { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the peak
        State.ResumeTiming();
        M->LoadPicture(File);
        QApplication::processEvents();
        State.PauseTiming();
        State.counters["rss_after_MB"] = StatusMB("VmRSS:");
        State.counters["rss_growth_MB"] = StatusMB("VmRSS:") - Before;
        State.counters["peak_growth_MB"] = StatusMB("VmHWM:") - Before;
        State.counters["two_layers_MB"] =
            2.0 * static_cast<double>(M->BaseLayer().SizeBytes()) / (1024.0 * 1024.0);
        M.reset();
        State.ResumeTiming();
    }
}

// --- repaint --------------------------------------------------------------------

void BM_RepaintViewport(benchmark::State& State) {
    TfMain& M = WindowWithPicture(6000, 4000);
    TPaintCounter Counter;
    M.Image1->installEventFilter(&Counter);
    for (auto _ : State) M.Image1->repaint();
    M.Image1->removeEventFilter(&Counter);
    State.counters["painted_px"] =
        benchmark::Counter(static_cast<double>(Counter.Pixels), benchmark::Counter::kAvgIterations);
    State.counters["viewport_px"] =
        static_cast<double>(M.ScrollBox1->viewport()->width()) * M.ScrollBox1->viewport()->height();
}

// The peer: a third, already converted copy of the picture drawn as it is.
void BM_RepaintViewportFromConvertedCopy(benchmark::State& State) {
    TfMain& M = WindowWithPicture(6000, 4000);
    const QSize View = M.ScrollBox1->viewport()->size();
    QImage Converted(View, QImage::Format_RGB32);
    Converted.fill(Qt::darkGray);
    QImage Target(View, QImage::Format_RGB32);
    for (auto _ : State) {
        QPainter P(&Target);
        P.drawImage(0, 0, Converted);
    }
    benchmark::DoNotOptimize(Target.bits());
}

}  // namespace

BENCHMARK(BM_MemoryAfterLoading24MP)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveRedraw)->SIZES;
BENCHMARK(BM_MoveRedrawWholeCopy)->SIZES;
BENCHMARK(BM_MoveRedrawZoomed)
    ->ArgNames({"w", "h", "zoom_permille"})
    ->Args({12000, 8400, 0})
    ->Args({12000, 8400, 250})
    ->Args({12000, 8400, 1000})
    ->Args({12000, 8400, 4000})
    ->Args({12000, 8400, 16000})
    ->Args({12000, 8400, 32000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomStep)
    ->ArgNames({"w", "h", "from", "to"})
    ->Args({12000, 8400, 1000, 2000})
    ->Args({12000, 8400, 16000, 32000})
    ->Args({12000, 8400, 1000, 0})
    ->Args({12000, 8400, 250, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJpeg24MP_LoadPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenJpeg24MP_BareLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RepaintViewport)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_RepaintViewportFromConvertedCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (qEnvironmentVariableIsSet("TROSK_BENCH_HUGE"))
        benchmark::RegisterBenchmark("BM_OpenHugeJpeg_LongestEventLoopGap",
                                     BM_OpenHugeJpeg_LongestEventLoopGap)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    if (qEnvironmentVariableIsSet("TROSK_BENCH_HUGE")) std::remove(HugeJpeg().c_str());
    Shared().Window.reset();
    benchmark::Shutdown();
    return 0;
}
