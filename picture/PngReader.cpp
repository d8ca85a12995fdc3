// PNG reader on libspng: every colour type and bit depth, interlaced or not,
// row by row into the picture's B, G, R rows.
//
// Samples are shown as the file stores them: no gamma correction, and alpha
// or tRNS transparency ignored (the colour under a transparent pixel shows).
// Files of up to 8 bits a sample come from libspng as 8-bit RGB (grey of 1, 2
// and 4 bits spread over 0..255, palettes looked up); 16-bit files come in
// their own layout and go through SixteenToEight. Only one row of decoded
// samples exists at a time, also for interlaced files: each pass row is
// decoded into the row buffer and its pixels are copied to their places.

// Self
#include "picture/PictureReaders.h"

// System
#include <sys/stat.h>
#include <sys/types.h>

// Local
#include "picture/DeepSamples.h"

// Standard
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// libspng
#include <spng.h>

namespace trosk {

namespace {

// Only critical chunks reach libspng (TCriticalChunks); a palette is the
// largest of them besides the image data, which libspng streams.
constexpr size_t ChunkSizeLimit = size_t(64) << 20;
constexpr size_t ChunkCacheLimit = size_t(64) << 20;

// zlib's deflate gives at most 258 bytes for two bits.
constexpr uint64_t MaxDeflateRatio = 1032;

constexpr size_t SignatureBytes = 8;
constexpr size_t ChunkHeaderBytes = 8;  // length, type
constexpr size_t ChunkCrcBytes = 4;
constexpr uint32_t MaxChunkLength = 0x7FFFFFFFu;
constexpr uint8_t AncillaryBit = 0x20;  // in the first letter of a chunk's type

// The file as libspng reads it, with every ancillary chunk left out. The
// picture needs none of them (we apply no gamma, transparency or colour
// profile), and libspng refuses a whole file for a damaged one (a text
// chunk with a bad keyword, more text than its limits): a picture must not
// be lost for a damaged comment. A chunk with a length beyond the format's
// limit is handed on, so that libspng names the damage.
class TCriticalChunks {
public:
    TCriticalChunks(std::FILE* File, const uint8_t* Data, size_t Size)
        : FFile(File), FData(Data), FSize(Size) {}

    static int Read(spng_ctx*, void* User, void* Out, size_t Length) {
        return static_cast<TCriticalChunks*>(User)->Fill(static_cast<uint8_t*>(Out), Length);
    }

private:
    int Fill(uint8_t* Out, size_t Length) {
        while (Length > 0) {
            if (FPendingAt < FPendingEnd) {
                const size_t N = std::min(Length, FPendingEnd - FPendingAt);
                std::memcpy(Out, FPending + FPendingAt, N);
                FPendingAt += N;
                Out += N;
                Length -= N;
                continue;
            }
            if (FPass > 0) {
                const size_t N = static_cast<size_t>(std::min<uint64_t>(Length, FPass));
                if (!Take(Out, N)) return SPNG_IO_EOF;
                FPass -= N;
                Out += N;
                Length -= N;
                continue;
            }
            if (!FSignatureDone) {
                FSignatureDone = true;
                FPass = SignatureBytes;
                continue;
            }
            // At a chunk's start.
            if (!Take(FPending, ChunkHeaderBytes)) return SPNG_IO_EOF;
            const uint32_t ChunkLength = uint32_t(FPending[0]) << 24 | uint32_t(FPending[1]) << 16 |
                                         uint32_t(FPending[2]) << 8 | FPending[3];
            const bool Ancillary = (FPending[4] & AncillaryBit) != 0;
            if (Ancillary && ChunkLength <= MaxChunkLength) {
                if (!Skip(uint64_t(ChunkLength) + ChunkCrcBytes)) return SPNG_IO_EOF;
                continue;
            }
            FPendingAt = 0;
            FPendingEnd = ChunkHeaderBytes;
            FPass = ChunkLength <= MaxChunkLength ? uint64_t(ChunkLength) + ChunkCrcBytes : 0;
        }
        return 0;
    }

    bool Take(uint8_t* Out, size_t N) {
        if (FFile != nullptr) return std::fread(Out, 1, N, FFile) == N;
        if (FSize - FAt < N) return false;
        std::memcpy(Out, FData + FAt, N);
        FAt += N;
        return true;
    }

    bool Skip(uint64_t N) {
        if (FFile != nullptr) {
            // Past the end is no error for fseeko; the next read finds it.
            return N <= uint64_t(INT64_MAX) && fseeko(FFile, static_cast<off_t>(N), SEEK_CUR) == 0;
        }
        if (FSize - FAt < N) return false;
        FAt += static_cast<size_t>(N);
        return true;
    }

    std::FILE* FFile;
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
    bool FSignatureDone = false;
    uint64_t FPass = 0;  // bytes to hand on unchanged
    uint8_t FPending[ChunkHeaderBytes] = {};
    size_t FPendingAt = 0, FPendingEnd = 0;
};

// Adam7: first column and column step of each pass.
constexpr uint32_t PassFirstX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint32_t PassStepX[7] = {8, 8, 4, 4, 2, 2, 1};

struct TSpngFree {
    void operator()(spng_ctx* Context) const noexcept { spng_ctx_free(Context); }
};
using TSpngContext = std::unique_ptr<spng_ctx, TSpngFree>;

void Check(int Error) {
    if (Error != 0) throw EPictureFile::PngError(Error);
}

// The file's size in bytes, 0 when unknown.
uint64_t FileSize(std::FILE* File) {
    struct stat Info {};
    if (fstat(fileno(File), &Info) != 0 || Info.st_size < 0) return 0;
    return uint64_t(Info.st_size);
}

// Channels of a 16-bit row in the file's own layout.
int Channels16(uint8_t ColorType) {
    switch (ColorType) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            return 1;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        default:
            return 4;  // SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
    }
}

// Copies the pixels First, First + Step, ... of a decoded row into the
// picture row. Source: R, G, B bytes.
void StoreRgb8(const uint8_t* Source, uint8_t* Row, uint32_t Width, uint32_t First, uint32_t Step) {
    if (First == 0 && Step == 1) {  // a whole row
        RgbToBgr(Source, Width, 3, Row);
        return;
    }
    for (uint32_t X = First; X < Width; X += Step) {
        const uint8_t* S = Source + size_t(X) * 3;
        uint8_t* D = Row + size_t(X) * 3;
        D[0] = S[2];
        D[1] = S[1];
        D[2] = S[0];
    }
}

// Source: Channels host-endian 16-bit samples a pixel, grey first or R, G, B
// first; a second or fourth channel is alpha and is ignored.
void Store16(const uint16_t* Source, int Channels, uint8_t* Row, uint32_t Width, uint32_t First,
             uint32_t Step) {
    if (First == 0 && Step == 1 && (Channels == 1 || Channels == 3)) {
        SixteenToBgr(Source, Width, Channels == 1, Row);
        return;
    }
    if (First == 0 && Step == 1) {
        // A whole row with alpha: a piece at a time onto bytes on the stack, then
        // into pixels.
        constexpr uint32_t PiecePixels = 512;
        uint8_t Bytes[PiecePixels * 4];
        const auto Samples = static_cast<size_t>(Channels);
        for (uint32_t X = 0; X < Width; X += PiecePixels) {
            const uint32_t Pixels = std::min(PiecePixels, Width - X);
            SixteenToEightRow(Source + size_t(X) * Samples, Pixels * Samples, Bytes);
            if (Channels <= 2)
                GreyToBgr(Bytes, Pixels, Samples, Row + size_t(X) * 3);
            else
                RgbToBgr(Bytes, Pixels, Samples, Row + size_t(X) * 3);
        }
        return;
    }
    const uint8_t* Table = SixteenToEightTable();
    if (Channels <= 2) {
        for (uint32_t X = First; X < Width; X += Step) {
            const uint8_t G = Table[Source[size_t(X) * Channels]];
            uint8_t* D = Row + size_t(X) * 3;
            D[0] = G;
            D[1] = G;
            D[2] = G;
        }
        return;
    }
    for (uint32_t X = First; X < Width; X += Step) {
        const uint16_t* S = Source + size_t(X) * Channels;
        uint8_t* D = Row + size_t(X) * 3;
        D[0] = Table[S[2]];
        D[1] = Table[S[1]];
        D[2] = Table[S[0]];
    }
}

void ReadPng(TBitmap24& Picture, std::FILE* File, const uint8_t* Data, size_t Size,
             ILoadProgress* Progress) {
    TSpngContext Context(spng_ctx_new(0));
    if (!Context) ThrowOutOfMemory();
    spng_ctx* Ctx = Context.get();
    Check(spng_set_chunk_limits(Ctx, ChunkSizeLimit, ChunkCacheLimit));
    // A damaged critical chunk refuses the file; ancillary ones never get
    // there.
    Check(spng_set_crc_action(Ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD));
    TCriticalChunks Source(File, Data, Size);
    Check(spng_set_png_stream(Ctx, TCriticalChunks::Read, &Source));

    spng_ihdr Header{};
    Check(spng_get_ihdr(Ctx, &Header));
    const bool Deep = Header.bit_depth == 16;
    const int Format = Deep ? SPNG_FMT_PNG : SPNG_FMT_RGB8;
    size_t ImageBytes = 0;
    Check(spng_decoded_image_size(Ctx, Format, &ImageBytes));
    const size_t RowBytes = ImageBytes / Header.height;
    // libspng keeps two rows of the file's own samples besides our row.
    CheckPictureSize(Header.width, Header.height, uint64_t(RowBytes) * 3 + (uint64_t(64) << 10));
    // A header claiming more pixels than the file could hold even at
    // zlib's best ratio: refused before the picture is allocated (a file of
    // a few bytes could make us allocate and clear gigabytes).
    const uint64_t FileBytes = File != nullptr ? FileSize(File) : Size;
    const uint64_t SampleBits =
        uint64_t(Header.bit_depth) *
        (Header.color_type == SPNG_COLOR_TYPE_INDEXED ? 1 : Channels16(Header.color_type));
    const uint64_t Filtered = SaturatingProduct(
        {uint64_t(Header.height),
         1 + (SaturatingProduct({uint64_t(Header.width), SampleBits}) + 7) / 8});
    if (FileBytes > 0 && Filtered > SaturatingProduct({FileBytes, MaxDeflateRatio}))
        throw EPictureFile::PngError(SPNG_IO_EOF, -2);

    TBitmap24 Fresh;
    AllocatePictureToFill(Fresh, static_cast<int32_t>(Header.width), static_cast<int32_t>(Header.height));
    // 16-bit samples need their alignment.
    std::vector<uint16_t> RowBuffer((RowBytes + 1) / 2);
    uint8_t* Buffer = reinterpret_cast<uint8_t*>(RowBuffer.data());
    const int Channels = Channels16(Header.color_type);
    const bool Interlaced = Header.interlace_method == SPNG_INTERLACE_ADAM7;

    Check(spng_decode_image(Ctx, nullptr, 0, Format, SPNG_DECODE_PROGRESSIVE));
    // Interlaced files have up to seven passes of rows; the count is only
    // for the fraction shown.
    TProgressPacer Pacer(Progress, int64_t(Header.height) * (Interlaced ? 2 : 1));
    int Status = 0;
    int64_t At = 0;  // the row being decoded, for a message
    do {
        spng_row_info Info{};
        Status = spng_get_row_info(Ctx, &Info);
        if (Status == SPNG_EOI) break;
        if (Status != 0) throw EPictureFile::PngError(Status, At);
        At = Info.row_num;
        Status = spng_decode_row(Ctx, Buffer, RowBytes);
        if (Status != 0 && Status != SPNG_EOI) throw EPictureFile::PngError(Status, At);
        if (Info.row_num >= Header.height) throw EPictureFile::PngError(SPNG_EINTERNAL);
        const int Pass = Interlaced && Info.pass >= 0 && Info.pass < 7 ? Info.pass : 6;
        uint8_t* Row = Fresh.ScanLine(static_cast<int32_t>(Info.row_num));
        if (Deep)
            Store16(RowBuffer.data(), Channels, Row, Header.width, PassFirstX[Pass],
                    PassStepX[Pass]);
        else
            StoreRgb8(Buffer, Row, Header.width, PassFirstX[Pass], PassStepX[Pass]);
        Pacer.Step();
    } while (Status != SPNG_EOI);
    // The checksum of the last image data chunk is only read after its
    // last row: a file whose pixel data is damaged there must not pass.
    Check(spng_decode_chunks(Ctx));
    Picture.Swap(Fresh);
}

}  // namespace

void ReadPngFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress) {
    WithMemoryGuard([&] { ReadPng(Picture, File, nullptr, 0, Progress); });
}

void LoadPngFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                       ILoadProgress* Progress) {
    WithMemoryGuard([&] { ReadPng(Picture, nullptr, Data, Size, Progress); });
}

}  // namespace trosk
