// Loading a 24-megapixel picture: LoadLayer against its peers, in one run.
//
//   JPEG  6000 x 4000, 4:2:0, quality 92, made at start-up from a synthetic
//         photograph (smooth gradients, texture and sensor-like noise):
//         LoadLayer, one bare libjpeg-turbo decode with the same settings into
//         a buffer that already exists, and Qt's QImageReader.
//   BMP   the same picture as a 24-bit and as an 8-bit palette bitmap:
//         LoadLayer and QImageReader.
//
// The files live in a temporary folder for the run and are read from the
// page cache, so the figures are decoding, not disk. After the table, a line
// gives the JPEG LoadLayer's CPU time over the bare decode's.

// Qt
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

// libjpeg
#include <cstdio>
#include <jpeglib.h>

// System
#include <unistd.h>

// Benchmark
#include <benchmark/benchmark.h>

// Standard
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// Local
#include "BenchSupport.h"
#include "picture/PictureFile.h"
#include "support/BmpWriter.h"

namespace {

namespace bench = trosk::bench;

constexpr int Width = 6000;
constexpr int Height = 4000;
constexpr int Quality = 92;

struct TFiles {
    std::string Folder;
    std::string Jpeg;
    std::string Bmp24;
    std::string Bmp8;
};

TFiles& Files() {
    static TFiles F;
    return F;
}

// R, G, B rows, top-down.
std::vector<uint8_t> MakePhotograph() {
    std::vector<uint8_t> Rgb(size_t(Width) * Height * 3);
    std::mt19937 Random(7);
    std::normal_distribution<float> Noise(0.0f, 6.0f);
    // Texture: a coarse random field, bilinearly interpolated (clouds, ground).
    constexpr int Cell = 48;
    const int GW = Width / Cell + 2, GH = Height / Cell + 2;
    std::vector<float> Field(size_t(GW) * GH);
    std::uniform_real_distribution<float> Uniform(-28.0f, 28.0f);
    for (float& V : Field) V = Uniform(Random);
    for (int Y = 0; Y < Height; ++Y) {
        const float Fy = float(Y) / Cell;
        const int Gy = int(Fy);
        const float Ty = Fy - float(Gy);
        uint8_t* Row = &Rgb[size_t(Y) * Width * 3];
        for (int X = 0; X < Width; ++X) {
            const float Fx = float(X) / Cell;
            const int Gx = int(Fx);
            const float Tx = Fx - float(Gx);
            const float* F0 = &Field[size_t(Gy) * GW + Gx];
            const float* F1 = F0 + GW;
            const float Texture =
                (F0[0] * (1 - Tx) + F0[1] * Tx) * (1 - Ty) + (F1[0] * (1 - Tx) + F1[1] * Tx) * Ty;
            const float Sky = 40.0f + 150.0f * float(Y) / Height;
            const float Glow = 60.0f * std::sin(float(X) * 0.0011f) * std::cos(float(Y) * 0.0017f);
            const float Base[3] = {Sky + Glow + Texture, Sky * 0.8f + Texture * 0.7f + 20,
                                   200.0f - Sky * 0.6f + Glow * 0.5f};
            for (int C = 0; C < 3; ++C) {
                const float V = Base[C] + Noise(Random);
                Row[X * 3 + C] =
                    static_cast<uint8_t>(std::lround(std::fmin(255.0f, std::fmax(0.0f, V))));
            }
        }
    }
    return Rgb;
}

void WriteJpeg(const std::string& Path, const std::vector<uint8_t>& Rgb) {
    std::FILE* File = std::fopen(Path.c_str(), "wb");
    if (File == nullptr) throw std::runtime_error("cannot write " + Path);
    jpeg_compress_struct Info;
    jpeg_error_mgr Error;
    Info.err = jpeg_std_error(&Error);
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, File);
    Info.image_width = Width;
    Info.image_height = Height;
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);  // YCbCr 4:2:0
    jpeg_set_quality(&Info, Quality, TRUE);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(&Rgb[size_t(Info.next_scanline) * Width * 3]);
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::fclose(File);
}

// 6 x 7 x 6 colour cube: 252 entries.
void WriteBmp8(const std::string& Path, const std::vector<uint8_t>& Rgb) {
    std::vector<uint32_t> Palette;
    for (int R = 0; R < 6; ++R)
        for (int G = 0; G < 7; ++G)
            for (int B = 0; B < 6; ++B)
                Palette.push_back(uint32_t(R * 51) << 16 | uint32_t(G * 255 / 6) << 8 |
                                  uint32_t(B * 51));
    std::vector<uint8_t> Indices(size_t(Width) * Height);
    for (size_t I = 0; I < Indices.size(); ++I) {
        const uint8_t* S = &Rgb[I * 3];
        const int R = (S[0] * 5 + 127) / 255, G = (S[1] * 6 + 127) / 255,
                  B = (S[2] * 5 + 127) / 255;
        Indices[I] = uint8_t((R * 7 + G) * 6 + B);
    }
    trosk::test::WriteFileBytes(Path, trosk::test::Bmp8(Width, Height, Palette, Indices));
}

void MakeFiles() {
    const std::string Folder = bench::MakeTempFolder("trosk-bench-picture");
    TFiles& F = Files();
    F.Folder = Folder;
    F.Jpeg = Folder + "/photo.jpg";
    F.Bmp24 = Folder + "/photo24.bmp";
    F.Bmp8 = Folder + "/photo8.bmp";
    const std::vector<uint8_t> Rgb = MakePhotograph();
    WriteJpeg(F.Jpeg, Rgb);
    trosk::test::WriteFileBytes(F.Bmp24, trosk::test::Bmp24(Width, Height, Rgb));
    WriteBmp8(F.Bmp8, Rgb);
}

// ---------------------------------------------------------------------------

// As the window loads: with a watcher that notes the progress and is asked
// whether to go on (two atomics, as the window's loader has).
struct TWatcher final : trosk::ILoadProgress {
    std::atomic<bool> Stop{false};
    std::atomic<double> Fraction{0.0};
    bool Progress(double Done) override {
        Fraction.store(Done, std::memory_order_relaxed);
        return !Stop.load(std::memory_order_relaxed);
    }
};

void LoadLayerWatched(benchmark::State& State, const std::string& Path) {
    trosk::TBitmap24 Layer;
    TWatcher Watcher;
    for (auto _ : State) {
        trosk::LoadLayer(Layer, Path, &Watcher);
        benchmark::DoNotOptimize(Layer.ScanLine(0));
        benchmark::ClobberMemory();
    }
    if (Layer.Width() != Width || Layer.Height() != Height) State.SkipWithError("wrong size");
}

// The floor: libjpeg-turbo alone with LoadLayer's settings, decoding into a
// buffer that is allocated and touched once, outside the timing.
void BareLibjpeg(benchmark::State& State) {
    std::vector<uint8_t> Buffer(size_t(Width) * Height * 3, 1);
    for (auto _ : State) {
        std::FILE* File = std::fopen(Files().Jpeg.c_str(), "rb");
        jpeg_decompress_struct Info;
        jpeg_error_mgr Error;
        Info.err = jpeg_std_error(&Error);
        jpeg_create_decompress(&Info);
        jpeg_stdio_src(&Info, File);
        jpeg_read_header(&Info, TRUE);
        Info.dct_method = JDCT_ISLOW;
        Info.do_fancy_upsampling = TRUE;
        Info.do_block_smoothing = TRUE;
        Info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&Info);
        JSAMPROW Rows[4];
        while (Info.output_scanline < Info.output_height) {
            const JDIMENSION Count = std::min<JDIMENSION>(
                JDIMENSION(Info.rec_outbuf_height), Info.output_height - Info.output_scanline);
            for (JDIMENSION I = 0; I < Count; ++I)
                Rows[I] = &Buffer[size_t(Info.output_scanline + I) * Width * 3];
            jpeg_read_scanlines(&Info, Rows, Count);
        }
        jpeg_finish_decompress(&Info);
        jpeg_destroy_decompress(&Info);
        std::fclose(File);
        benchmark::DoNotOptimize(Buffer.data());
        benchmark::ClobberMemory();
    }
}

void Jpeg_LoadLayer(benchmark::State& S) { bench::LoadLayerFile(S, Files().Jpeg, Width, Height); }
void Jpeg_LoadLayerWatched(benchmark::State& S) { LoadLayerWatched(S, Files().Jpeg); }
void Jpeg_BareLibjpeg(benchmark::State& S) { BareLibjpeg(S); }
void Jpeg_QImageReader(benchmark::State& S) { bench::QtReadFile(S, Files().Jpeg, Width, Height); }
void Bmp24_LoadLayer(benchmark::State& S) { bench::LoadLayerFile(S, Files().Bmp24, Width, Height); }
void Bmp24_QImageReader(benchmark::State& S) { bench::QtReadFile(S, Files().Bmp24, Width, Height); }
void Bmp8_LoadLayer(benchmark::State& S) { bench::LoadLayerFile(S, Files().Bmp8, Width, Height); }
void Bmp8_QImageReader(benchmark::State& S) { bench::QtReadFile(S, Files().Bmp8, Width, Height); }
// Qt leaves an 8-bit bitmap indexed; the program needs B, G, R bytes.
void Bmp8_QImageReaderToBgr888(benchmark::State& State) {
    QImage Image;
    for (auto _ : State) {
        QImageReader Reader(QString::fromStdString(Files().Bmp8));
        Image = Reader.read().convertToFormat(QImage::Format_BGR888);
        benchmark::DoNotOptimize(Image.constBits());
        benchmark::ClobberMemory();
    }
    if (Image.width() != Width || Image.height() != Height) State.SkipWithError("Qt failed");
}

BENCHMARK(Jpeg_LoadLayer)->Apply(bench::Timed);
BENCHMARK(Jpeg_LoadLayerWatched)->Apply(bench::Timed);
BENCHMARK(Jpeg_BareLibjpeg)->Apply(bench::Timed);
BENCHMARK(Jpeg_QImageReader)->Apply(bench::Timed);
BENCHMARK(Bmp24_LoadLayer)->Apply(bench::Timed);
BENCHMARK(Bmp24_QImageReader)->Apply(bench::Timed);
BENCHMARK(Bmp8_LoadLayer)->Apply(bench::Timed);
BENCHMARK(Bmp8_QImageReader)->Apply(bench::Timed);
BENCHMARK(Bmp8_QImageReaderToBgr888)->Apply(bench::Timed);

}  // namespace

int main(int argc, char** argv) {
    // QImageReader finds its JPEG plug-in through the application object.
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MakeFiles();
    // Written back before any timing: reading pages still being written out
    // costs more, and the first formats timed would pay it.
    sync();
    benchmark::AddCustomContext("jpeg_bytes",
                                std::to_string(std::filesystem::file_size(Files().Jpeg)));
    bench::TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(Files().Folder);
    return 0;
}
