// SER videos: opening the first frame of a 2 GB capture must cost no more
// than opening a file that holds only that frame (nothing may read or map
// the rest), and "Serie messen" over 200 frames of 640 × 480 must finish
// within 10 s. The big file is sparse: only its header and first frame are
// written, the rest is a hole. Run pinned to one CPU:
//   taskset -c 1 build/bench/bench_ser --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SyntheticDisc.h"
#include "measure/Series.h"
#include "picture/PictureFile.h"
#include "picture/SerReader.h"

namespace {

using namespace trosk;

constexpr int32_t BigW = 1920, BigH = 1080;  // 2 MB frames, 8-bit mono
constexpr int32_t BigFrames = 1024;           // 2.1 GB of frames
constexpr int32_t SeriesW = 640, SeriesH = 480, SeriesFrames = 200;

std::vector<char> Header(int32_t W, int32_t H, int32_t Frames) {
    std::vector<char> Bytes(SerHeaderSize, 0);
    std::memcpy(Bytes.data(), SerFileId, SerFileIdSize);
    const int32_t Fields[] = {0, 0, 0, W, H, 8, Frames};
    std::memcpy(Bytes.data() + 14, Fields, sizeof Fields);
    return Bytes;
}

std::vector<char> FirstFrame() {
    std::vector<char> Frame(size_t(BigW) * BigH);
    for (size_t I = 0; I < Frame.size(); ++I) Frame[I] = char((I * 7) % 251);
    return Frame;
}

// Header and first frame; the file then grows to Frames frames and their
// trailer without writing them (a hole).
std::string WriteVideo(const std::string& Folder, const char* Name, int32_t Frames) {
    const std::string Path = Folder + "/" + Name;
    {
        std::ofstream Out(Path, std::ios::binary);
        const std::vector<char> H = Header(BigW, BigH, Frames);
        const std::vector<char> F = FirstFrame();
        Out.write(H.data(), long(H.size()));
        Out.write(F.data(), long(F.size()));
    }
    const uint64_t Size = SerHeaderSize + uint64_t(Frames) * BigW * BigH + uint64_t(Frames) * SerStampSize;
    std::filesystem::resize_file(Path, Size);
    return Path;
}

struct TFiles {
    std::string Folder, Big, Single;
    TFiles() {
        Folder = bench::MakeTempFolder("trosk-bench-ser");
        Big = WriteVideo(Folder, "big.ser", BigFrames);
        Single = WriteVideo(Folder, "single.ser", 1);
    }
    ~TFiles() { std::filesystem::remove_all(Folder); }
};

TFiles& Files() {
    static TFiles F;
    return F;
}

void LoadFirstFrame(benchmark::State& State, const std::string& Path) {
    TBitmap24 Layer;
    for (auto _ : State) {
        LoadLayer(Layer, Path);
        benchmark::DoNotOptimize(Layer.ScanLine(0));
    }
    State.counters["file_MB"] = double(std::filesystem::file_size(Path)) / 1e6;
}

void FirstFrameOf2GBVideo(benchmark::State& State) { LoadFirstFrame(State, Files().Big); }
void FirstFrameOfOneFrameVideo(benchmark::State& State) { LoadFirstFrame(State, Files().Single); }

// The bare read of one frame's bytes, for scale.
void ReadOneFrameBytes(benchmark::State& State) {
    std::vector<char> Frame(size_t(BigW) * BigH);
    for (auto _ : State) {
        const int Handle = open(Files().Big.c_str(), O_RDONLY | O_CLOEXEC);
        if (Handle < 0 || pread(Handle, Frame.data(), Frame.size(), SerHeaderSize) != long(Frame.size()))
            State.SkipWithError("read failed");
        if (Handle >= 0) close(Handle);
        benchmark::DoNotOptimize(Frame.data());
    }
}

// 200 frames of a wandering, differently blurred disc, written for real.
struct TSeriesVideo {
    std::string Folder, Path;
    std::array<TPointD, 2> Stroke;
    TSeriesVideo() {
        Folder = bench::MakeTempFolder("trosk-bench-series");
        Path = Folder + "/jupiter.ser";
        std::vector<std::vector<char>> Looks;
        test::TDiscScene S;
        S.Width = SeriesW;
        S.Height = SeriesH;
        S.CentreX = 320;
        S.CentreY = 240;
        S.MajorPx = 260;
        S.MinorPx = 243;
        S.LimbDarkening = 0.5;
        S.NoiseGrey = 3;
        for (int K = 0; K < 4; ++K) {
            S.BlurPx = 1.5 + 0.5 * K;
            S.Seed = uint32_t(K + 1);
            TBitmap24 Picture;
            test::RenderDisc(S, Picture);
            std::vector<char> Mono(size_t(SeriesW) * SeriesH);
            for (int32_t Y = 0; Y < SeriesH; ++Y)
                for (int32_t X = 0; X < SeriesW; ++X)
                    Mono[size_t(Y) * SeriesW + size_t(X)] = char(Picture.ScanLine(Y)[3 * X + 1]);
            Looks.push_back(std::move(Mono));
        }
        std::ofstream Out(Path, std::ios::binary);
        const std::vector<char> H = Header(SeriesW, SeriesH, SeriesFrames);
        Out.write(H.data(), long(H.size()));
        std::vector<char> Frame(size_t(SeriesW) * SeriesH);
        for (int32_t I = 0; I < SeriesFrames; ++I) {
            // The disc drifts up to 6 pixels sideways.
            const int32_t Drift = int32_t(std::lround(6 * std::sin(I * 0.05)));
            const std::vector<char>& Look = Looks[size_t(I) % Looks.size()];
            for (int32_t Y = 0; Y < SeriesH; ++Y)
                for (int32_t X = 0; X < SeriesW; ++X) {
                    const int32_t From = std::clamp(X - Drift, 0, SeriesW - 1);
                    Frame[size_t(Y) * SeriesW + size_t(X)] = Look[size_t(Y) * SeriesW + size_t(From)];
                }
            Out.write(Frame.data(), long(Frame.size()));
        }
        Stroke = test::StrokeAcross(S, 0, 0, 1.5, -1.0);
    }
    ~TSeriesVideo() { std::filesystem::remove_all(Folder); }
};

void Series200Frames640x480(benchmark::State& State) {
    static TSeriesVideo Video;
    for (auto _ : State) {
        TSerVideo Ser(Video.Path);
        const TSeriesResult R = FitSeries(
            Ser.Frames(), [&Ser](int32_t I, TBitmap24& P) { Ser.ReadFrame(P, I); }, Video.Stroke[0],
            Video.Stroke[1]);
        if (R.End != TSeriesEnd::Done) State.SkipWithError(R.Message.c_str());
        State.counters["used"] = R.FramesUsed;
        State.counters["failed"] = R.FramesFailed;
        State.counters["outliers"] = R.FramesOutliers;
        State.counters["major_px"] = R.Major.Mean;
        State.counters["major_se_px"] = R.Major.StandardError;
    }
}

}  // namespace

BENCHMARK(FirstFrameOf2GBVideo)->Apply(trosk::bench::Timed);
BENCHMARK(FirstFrameOfOneFrameVideo)->Apply(trosk::bench::Timed);
BENCHMARK(ReadOneFrameBytes)->Apply(trosk::bench::Timed);
BENCHMARK(Series200Frames640x480)->Apply(trosk::bench::Timed)->Iterations(1);
BENCHMARK_MAIN();
