// Loading a 24-megapixel deep picture: LoadLayer against the bare library
// decode of the same file into a buffer that already exists, in one run.
//
//   PNG   6000 x 4000, 16-bit RGB (libspng, compression level 1)
//   TIFF  the same picture, 16-bit RGB, uncompressed and Deflate, and as
//         32-bit float RGB from 0 to 1, uncompressed (libtiff, strips of
//         about 64 KiB)
//   FITS  6000 x 4000 mono, BITPIX 16 (BZERO 32768) and BITPIX -32 (CFITSIO),
//         and BITPIX 16 tile-compressed with Rice, one tile a row; there the
//         reader's walk over every tile before CFITSIO decodes is timed
//         alone too; and with GZIP, one tile a row (the reader inflates
//         each tile once before CFITSIO does)
//
// PNG and TIFF also against Qt's QImageReader (Qt's TIFF plug-in comes with
// qt6-image-formats-plugins). The files live in a temporary folder for the
// run and are read from the page cache, so the figures are decoding, not
// disk. Before the timings, each file is loaded into two layers, as the
// window does, in a child process whose peak memory is reported beside the
// two layers' size ("<format>_peak_over_layers"). After the table, one line
// a format gives LoadLayer's CPU time over the bare decode's.

// Qt
#include <QCoreApplication>
#include <QImageReader>

// Libraries
#include <fitsio.h>
#include <spng.h>
#include <tiffio.h>

// Benchmark
#include <benchmark/benchmark.h>

// System
#include <sys/wait.h>
#include <unistd.h>

// Standard
#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "picture/RiceCheck.h"

namespace {

namespace bench = trosk::bench;

constexpr int Width = 6000;
constexpr int Height = 4000;

struct TFiles {
    std::string Folder;
    std::string Png16;
    std::string Tiff16;
    std::string Tiff16Deflate;
    std::string TiffFloat;
    std::string Fits16;
    std::string FitsFloat;
    std::string FitsRice;
    std::string FitsGzip;
};

TFiles& Files() {
    static TFiles F;
    return F;
}

// A planetary stack as the programs write it: a bright disc with banding on
// a dark sky, smooth, with a little noise. Channels R, G, B interleaved.
std::vector<uint16_t> MakeDeepPicture(int Channels) {
    std::vector<uint16_t> Samples(size_t(Width) * Height * size_t(Channels));
    std::mt19937 Random(11);
    std::normal_distribution<float> Noise(0.0f, 90.0f);
    const float CX = Width * 0.5f, CY = Height * 0.5f, R = Height * 0.35f;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const float DX = (float(X) - CX) / R, DY = (float(Y) - CY) / R;
            const float D2 = DX * DX + DY * DY;
            const float Disc = D2 < 1 ? std::sqrt(1 - D2) : 0.0f;
            const float Band = 0.75f + 0.25f * std::sin(DY * 19.0f);
            for (int C = 0; C < Channels; ++C) {
                const float Tint = 1.0f - 0.15f * float(C);
                float V = 1500 + 42000 * Disc * Band * Tint + Noise(Random);
                V = std::min(65535.0f, std::max(0.0f, V));
                Samples[(size_t(Y) * Width + size_t(X)) * size_t(Channels) + size_t(C)] =
                    uint16_t(V);
            }
        }
    return Samples;
}

void WritePng16(const std::string& Path, const std::vector<uint16_t>& Rgb) {
    std::FILE* File = std::fopen(Path.c_str(), "wb");
    spng_ctx* Ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(Ctx, File);
    spng_set_option(Ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_ihdr Header{};
    Header.width = Width;
    Header.height = Height;
    Header.bit_depth = 16;
    Header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(Ctx, &Header);
    const int Error =
        spng_encode_image(Ctx, Rgb.data(), Rgb.size() * 2, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(Ctx);
    std::fclose(File);
    if (Error != 0) throw std::runtime_error(std::string("PNG: ") + spng_strerror(Error));
}

void WriteTiff16(const std::string& Path, const std::vector<uint16_t>& Rgb, bool Deflate) {
    TIFF* Tiff = TIFFOpen(Path.c_str(), "w");
    TIFFSetField(Tiff, TIFFTAG_IMAGEWIDTH, uint32_t(Width));
    TIFFSetField(Tiff, TIFFTAG_IMAGELENGTH, uint32_t(Height));
    TIFFSetField(Tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tiff, TIFFTAG_COMPRESSION, Deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    if (Deflate) TIFFSetField(Tiff, TIFFTAG_ZIPQUALITY, 1);
    const uint32_t RowsPerStrip = 65536 / (Width * 6) + 1;
    TIFFSetField(Tiff, TIFFTAG_ROWSPERSTRIP, RowsPerStrip);
    for (uint32_t Y = 0; Y < uint32_t(Height); ++Y)
        if (TIFFWriteScanline(Tiff, const_cast<uint16_t*>(&Rgb[size_t(Y) * Width * 3]), Y, 0) != 1)
            throw std::runtime_error("TIFF write failed");
    TIFFClose(Tiff);
}

// The picture as a stacking program saves it in floating point: 0 to 1.
void WriteTiffFloat(const std::string& Path, const std::vector<uint16_t>& Rgb) {
    TIFF* Tiff = TIFFOpen(Path.c_str(), "w");
    TIFFSetField(Tiff, TIFFTAG_IMAGEWIDTH, uint32_t(Width));
    TIFFSetField(Tiff, TIFFTAG_IMAGELENGTH, uint32_t(Height));
    TIFFSetField(Tiff, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(Tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(Tiff, TIFFTAG_ROWSPERSTRIP, 65536 / (Width * 12) + 1);
    std::vector<float> Row(size_t(Width) * 3);
    for (uint32_t Y = 0; Y < uint32_t(Height); ++Y) {
        for (size_t I = 0; I < Row.size(); ++I)
            Row[I] = float(Rgb[size_t(Y) * Width * 3 + I]) / 65535.0f;
        if (TIFFWriteScanline(Tiff, Row.data(), Y, 0) != 1)
            throw std::runtime_error("TIFF write failed");
    }
    TIFFClose(Tiff);
}

void WriteFits(const std::string& Path, const std::vector<uint16_t>& Rgb, bool Float,
               int Compression = 0) {
    fitsfile* File = nullptr;
    int Status = 0;
    long Axes[2] = {Width, Height};
    fits_create_diskfile(&File, Path.c_str(), &Status);
    if (Compression != 0) fits_set_compression_type(File, Compression, &Status);
    fits_create_img(File, Float ? FLOAT_IMG : USHORT_IMG, 2, Axes, &Status);
    const size_t Count = size_t(Width) * Height;
    if (Float) {
        std::vector<float> Mono(Count);
        for (size_t I = 0; I < Count; ++I) Mono[I] = float(Rgb[I * 3]) / 65535.0f;
        fits_write_img(File, TFLOAT, 1, LONGLONG(Count), Mono.data(), &Status);
    } else {
        std::vector<uint16_t> Mono(Count);
        for (size_t I = 0; I < Count; ++I) Mono[I] = Rgb[I * 3];
        fits_write_img(File, TUSHORT, 1, LONGLONG(Count), Mono.data(), &Status);
    }
    fits_close_file(File, &Status);
    if (Status != 0) throw std::runtime_error("FITS write failed: " + std::to_string(Status));
}

void MakeFiles() {
    const std::string Folder = bench::MakeTempFolder("trosk-bench-formats");
    TFiles& F = Files();
    F.Folder = Folder;
    F.Png16 = Folder + "/stack16.png";
    F.Tiff16 = Folder + "/stack16.tif";
    F.Tiff16Deflate = Folder + "/stack16_deflate.tif";
    F.TiffFloat = Folder + "/stack32f.tif";
    F.Fits16 = Folder + "/mono16.fits";
    F.FitsFloat = Folder + "/mono32f.fits";
    F.FitsRice = Folder + "/mono16_rice.fits";
    F.FitsGzip = Folder + "/mono16_gzip.fits";
    const std::vector<uint16_t> Rgb = MakeDeepPicture(3);
    WritePng16(F.Png16, Rgb);
    WriteTiff16(F.Tiff16, Rgb, false);
    WriteTiff16(F.Tiff16Deflate, Rgb, true);
    WriteTiffFloat(F.TiffFloat, Rgb);
    WriteFits(F.Fits16, Rgb, false);
    WriteFits(F.FitsFloat, Rgb, true);
    WriteFits(F.FitsRice, Rgb, false, RICE_1);
    WriteFits(F.FitsGzip, Rgb, false, GZIP_1);
}

// ---------------------------------------------------------------------------
// Peak memory of loading one file into two layers, in a child process.

uint64_t StatusKiB(const char* Key) {
    std::ifstream In("/proc/self/status");
    std::string Line;
    while (std::getline(In, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::strtoull(Line.c_str() + std::strlen(Key), nullptr, 10);
    return 0;
}

// Peak resident memory while loading, above the memory before it, as a
// share of the two layers' bytes (1.0 = exactly the two layers); -1 when it
// could not be measured.
double PeakOverLayers(const std::string& Path) {
    int Pipe[2];
    if (pipe(Pipe) != 0) return -1;
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        double Share = -1;
        {
            std::ofstream Reset("/proc/self/clear_refs");
            Reset << "5";  // resets the peak to the present size
        }
        const uint64_t Before = StatusKiB("VmRSS:");
        {
            trosk::TBitmap24 Display, Base;
            trosk::LoadLayer(Display, Path);
            trosk::LoadLayer(Base, Path);
            const uint64_t Peak = StatusKiB("VmHWM:");
            const double Layers = 2.0 * Width * Height * 3 / 1024.0;
            Share = double(Peak - Before) / Layers;
        }
        if (write(Pipe[1], &Share, sizeof Share) != sizeof Share) _exit(1);
        _exit(0);
    }
    close(Pipe[1]);
    double Share = -1;
    if (read(Pipe[0], &Share, sizeof Share) != sizeof Share) Share = -1;
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    return Share;
}

// ---------------------------------------------------------------------------

// The floors: each library alone, decoding the file's own samples into a
// buffer that is allocated and touched once, outside the timing. One decode
// runs before the timing too: on this kind of machine the first pass over a
// fresh buffer costs several times the others (a single timed iteration
// then measured the buffer, not the library), and LoadLayer's own figures
// come from several iterations.
template <class TDecode>
void TimeBare(benchmark::State& State, TDecode Decode) {
    if (!Decode()) {
        State.SkipWithError("the library failed");
        return;
    }
    for (auto _ : State) {
        if (!Decode()) State.SkipWithError("the library failed");
        benchmark::ClobberMemory();
    }
}

void BareSpng(benchmark::State& State) {
    std::vector<uint8_t> Buffer(size_t(Width) * Height * 6, 1);
    TimeBare(State, [&Buffer] {
        std::FILE* File = std::fopen(Files().Png16.c_str(), "rb");
        spng_ctx* Ctx = spng_ctx_new(0);
        spng_set_png_file(Ctx, File);
        const int Error = spng_decode_image(Ctx, Buffer.data(), Buffer.size(), SPNG_FMT_PNG, 0);
        spng_ctx_free(Ctx);
        std::fclose(File);
        benchmark::DoNotOptimize(Buffer.data());
        return Error == 0;
    });
}

void BareLibtiff(benchmark::State& State, const std::string& Path, size_t PixelBytes = 6) {
    std::vector<uint8_t> Buffer(size_t(Width) * Height * PixelBytes, 1);
    TimeBare(State, [&Buffer, &Path] {
        TIFF* Tiff = TIFFOpen(Path.c_str(), "rm");
        const tstrip_t Strips = TIFFNumberOfStrips(Tiff);
        const tmsize_t StripBytes = TIFFStripSize(Tiff);
        bool Fine = true;
        for (tstrip_t S = 0; S < Strips; ++S) {
            const size_t At = size_t(S) * size_t(StripBytes);
            Fine = TIFFReadEncodedStrip(
                       Tiff, S, Buffer.data() + At,
                       tmsize_t(std::min(Buffer.size() - At, size_t(StripBytes)))) > 0 &&
                   Fine;
        }
        TIFFClose(Tiff);
        benchmark::DoNotOptimize(Buffer.data());
        return Fine;
    });
}

// Hdu: 2 for a compressed image, which sits in a table extension.
void BareCfitsio(benchmark::State& State, const std::string& Path, int Type, size_t SampleBytes,
                 int Hdu = 1) {
    std::vector<uint8_t> Buffer(size_t(Width) * Height * SampleBytes, 1);
    TimeBare(State, [&] {
        fitsfile* File = nullptr;
        int Status = 0, AnyNull = 0;
        fits_open_diskfile(&File, Path.c_str(), READONLY, &Status);
        int HduType = 0;
        fits_movabs_hdu(File, Hdu, &HduType, &Status);
        fits_read_img(File, Type, 1, LONGLONG(Width) * Height, nullptr, Buffer.data(), &AnyNull,
                      &Status);
        fits_close_file(File, &Status);
        benchmark::DoNotOptimize(Buffer.data());
        return Status == 0;
    });
}

// The reader's check of a Rice file on its own: every tile's bytes read
// through CFITSIO and walked, as the reader does before the decode.
void RiceTileWalk(benchmark::State& State, const std::string& Path) {
    std::vector<uint8_t> Bytes;
    for (auto _ : State) {
        fitsfile* File = nullptr;
        int Status = 0, Type = 0, AnyNull = 0;
        fits_open_diskfile(&File, Path.c_str(), READONLY, &Status);
        fits_movabs_hdu(File, 2, &Type, &Status);
        const FITSfile& Hdu = *File->Fptr;
        bool Fits = Status == 0;
        for (LONGLONG Row = 1; Fits && Row <= Height; ++Row) {
            LONGLONG Length = 0, Offset = 0;
            unsigned char Null = 0;
            fits_read_descriptll(File, Hdu.cn_compressed, Row, &Length, &Offset, &Status);
            Bytes.resize(size_t(Length));
            fits_read_col(File, TBYTE, Hdu.cn_compressed, Row, 1, Length, &Null, Bytes.data(),
                          &AnyNull, &Status);
            Fits = Status == 0 && trosk::RiceStreamFits(Bytes.data(), Bytes.size(), Width,
                                                        Hdu.rice_blocksize, Hdu.rice_bytepix);
        }
        fits_close_file(File, &Status);
        if (!Fits) State.SkipWithError("walk refused the file");
        benchmark::DoNotOptimize(Bytes.data());
    }
}

void Png16_LoadLayer(benchmark::State& S) { bench::LoadLayerFile(S, Files().Png16, Width, Height); }
void Png16_BareLibspng(benchmark::State& S) { BareSpng(S); }
void Png16_QImageReader(benchmark::State& S) { bench::QtReadFile(S, Files().Png16, Width, Height); }
void Tiff16_LoadLayer(benchmark::State& S) {
    bench::LoadLayerFile(S, Files().Tiff16, Width, Height);
}
void Tiff16_BareLibtiff(benchmark::State& S) { BareLibtiff(S, Files().Tiff16); }
void Tiff16_QImageReader(benchmark::State& S) {
    bench::QtReadFile(S, Files().Tiff16, Width, Height);
}
void Tiff16Deflate_LoadLayer(benchmark::State& S) {
    bench::LoadLayerFile(S, Files().Tiff16Deflate, Width, Height);
}
void Tiff16Deflate_BareLibtiff(benchmark::State& S) { BareLibtiff(S, Files().Tiff16Deflate); }
void Tiff16Deflate_QImageReader(benchmark::State& S) {
    bench::QtReadFile(S, Files().Tiff16Deflate, Width, Height);
}
void TiffFloat_LoadLayer(benchmark::State& S) {
    bench::LoadLayerFile(S, Files().TiffFloat, Width, Height);
}
void TiffFloat_BareLibtiff(benchmark::State& S) { BareLibtiff(S, Files().TiffFloat, 12); }
void Fits16_LoadLayer(benchmark::State& S) {
    bench::LoadLayerFile(S, Files().Fits16, Width, Height);
}
void Fits16_BareCfitsio(benchmark::State& S) { BareCfitsio(S, Files().Fits16, TUSHORT, 2); }
void FitsFloat_LoadLayer(benchmark::State& S) {
    bench::LoadLayerFile(S, Files().FitsFloat, Width, Height);
}
void FitsFloat_BareCfitsio(benchmark::State& S) { BareCfitsio(S, Files().FitsFloat, TFLOAT, 4); }
void FitsRice_LoadLayer(benchmark::State& S) {
    bench::LoadLayerFile(S, Files().FitsRice, Width, Height);
}
void FitsRice_BareCfitsio(benchmark::State& S) { BareCfitsio(S, Files().FitsRice, TUSHORT, 2, 2); }
void FitsRice_TileWalk(benchmark::State& S) { RiceTileWalk(S, Files().FitsRice); }
void FitsGzip_LoadLayer(benchmark::State& S) {
    bench::LoadLayerFile(S, Files().FitsGzip, Width, Height);
}
void FitsGzip_BareCfitsio(benchmark::State& S) { BareCfitsio(S, Files().FitsGzip, TUSHORT, 2, 2); }

BENCHMARK(Png16_LoadLayer)->Apply(bench::Timed);
BENCHMARK(Png16_BareLibspng)->Apply(bench::Timed);
BENCHMARK(Png16_QImageReader)->Apply(bench::Timed);
BENCHMARK(Tiff16_LoadLayer)->Apply(bench::Timed);
BENCHMARK(Tiff16_BareLibtiff)->Apply(bench::Timed);
BENCHMARK(Tiff16_QImageReader)->Apply(bench::Timed);
BENCHMARK(Tiff16Deflate_LoadLayer)->Apply(bench::Timed);
BENCHMARK(Tiff16Deflate_BareLibtiff)->Apply(bench::Timed);
BENCHMARK(Tiff16Deflate_QImageReader)->Apply(bench::Timed);
BENCHMARK(TiffFloat_LoadLayer)->Apply(bench::Timed);
BENCHMARK(TiffFloat_BareLibtiff)->Apply(bench::Timed);
BENCHMARK(Fits16_LoadLayer)->Apply(bench::Timed);
BENCHMARK(Fits16_BareCfitsio)->Apply(bench::Timed);
BENCHMARK(FitsFloat_LoadLayer)->Apply(bench::Timed);
BENCHMARK(FitsFloat_BareCfitsio)->Apply(bench::Timed);
BENCHMARK(FitsRice_LoadLayer)->Apply(bench::Timed);
BENCHMARK(FitsRice_BareCfitsio)->Apply(bench::Timed);
BENCHMARK(FitsRice_TileWalk)->Apply(bench::Timed);
BENCHMARK(FitsGzip_LoadLayer)->Apply(bench::Timed);
BENCHMARK(FitsGzip_BareCfitsio)->Apply(bench::Timed);

}  // namespace

int main(int argc, char** argv) {
    // QImageReader finds its plug-ins through the application object.
    QCoreApplication App(argc, argv);
    // Qt refuses pictures above 128 MB by default; a 16-bit picture of 24
    // megapixels needs 192 MB as QImage.
    QImageReader::setAllocationLimit(0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MakeFiles();
    // Written back before any timing: reading pages still being written out
    // costs more, and the first formats timed would pay it.
    sync();
    const TFiles& F = Files();
    for (const auto& [Name, Path] : {std::pair<const char*, std::string>{"png16", F.Png16},
                                     {"tiff16", F.Tiff16},
                                     {"tiff16_deflate", F.Tiff16Deflate},
                                     {"tiff_float", F.TiffFloat},
                                     {"fits16", F.Fits16},
                                     {"fits_float", F.FitsFloat},
                                     {"fits_rice", F.FitsRice}}) {
        char Share[32];
        std::snprintf(Share, sizeof Share, "%.3f", PeakOverLayers(Path));
        benchmark::AddCustomContext(std::string(Name) + "_peak_over_layers", Share);
    }
    bench::TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(Files().Folder);
    return 0;
}
