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

// Local
#include "picture/DeepSamples.h"

// Standard
#include <cstdio>
#include <memory>
#include <vector>

// libspng
#include <spng.h>

namespace trosk {

namespace {

// Ancillary chunks (text, ICC profiles, ...) are skipped, but libspng would
// still hold each in memory while it reads it: a few bytes of file could
// make it ask for gigabytes.
constexpr size_t ChunkSizeLimit = size_t(64) << 20;
constexpr size_t ChunkCacheLimit = size_t(64) << 20;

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
    // A damaged critical chunk refuses the file; a damaged ancillary one is
    // skipped, since we use none of them.
    Check(spng_set_crc_action(Ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD));
    if (File != nullptr)
        Check(spng_set_png_file(Ctx, File));
    else
        Check(spng_set_png_buffer(Ctx, Data, Size));

    spng_ihdr Header{};
    Check(spng_get_ihdr(Ctx, &Header));
    const bool Deep = Header.bit_depth == 16;
    const int Format = Deep ? SPNG_FMT_PNG : SPNG_FMT_RGB8;
    size_t ImageBytes = 0;
    Check(spng_decoded_image_size(Ctx, Format, &ImageBytes));
    const size_t RowBytes = ImageBytes / Header.height;
    // libspng keeps two rows of the file's own samples besides our row.
    CheckPictureSize(Header.width, Header.height, uint64_t(RowBytes) * 3 + (uint64_t(64) << 10));

    TBitmap24 Fresh;
    AllocatePicture(Fresh, static_cast<int32_t>(Header.width), static_cast<int32_t>(Header.height));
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
    do {
        spng_row_info Info{};
        Status = spng_get_row_info(Ctx, &Info);
        if (Status == SPNG_EOI) break;
        Check(Status);
        Status = spng_decode_row(Ctx, Buffer, RowBytes);
        if (Status != 0 && Status != SPNG_EOI) throw EPictureFile::PngError(Status);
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
