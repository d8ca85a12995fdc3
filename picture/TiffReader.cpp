// TIFF reader on libtiff: the first image of the file, grey, RGB or palette,
// 8 or 16 bits unsigned or 32-bit float (grey and palette also 1, 2 and 4
// bits), in strips or tiles, uncompressed, LZW, Deflate or PackBits.
// Everything else is refused with a German reason.
//
// Deep samples become 8 bits as image viewers show them: 16-bit over the
// type's full range (SixteenToEight), float 0..1 clipped. A float picture
// with data outside 0..1 is decoded a second time over its own minimum to
// maximum, which the first pass found; so no deep copy of the picture is
// ever kept. Strips are read a row at a time (libtiff then reads compressed
// strips piecewise too), tiles a band of one tile's height at a time.
//
// libtiff reports errors through a handler per file; the first message is
// kept and thrown after libtiff has returned.

// Self
#include "picture/PictureReaders.h"

// Local
#include "picture/DeepSamples.h"

// System
#include <sys/types.h>

// Standard
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// libtiff
#include <tiffio.h>

namespace trosk {

namespace {

// libtiff refuses any single allocation above this, whatever the file claims
// (a tag with billions of entries, a strip of gigabytes).
constexpr tmsize_t MaxLibraryAllocation = tmsize_t(256) << 20;
// Samples a pixel we read: grey, RGB or a palette index and a few extra
// samples (alpha, masks) that are skipped. A header claiming thousands
// would make one row of samples gigabytes long for a picture of a few
// pixels.
constexpr uint16_t MaxSamples = 16;
// A tile larger than this and than the whole picture is no real file's.
constexpr uint64_t MaxTileBytes = uint64_t(16) << 20;

// ---------------------------------------------------------------------------
// Input: a FILE* or a memory buffer behind libtiff's client procedures.

struct TTiffSource {
    std::FILE* File = nullptr;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    size_t Position = 0;
    std::string Error;  // libtiff's first error message
};

tmsize_t SourceRead(thandle_t Handle, void* Buffer, tmsize_t Count) {
    auto* S = static_cast<TTiffSource*>(Handle);
    if (Count <= 0) return 0;
    if (S->File != nullptr)
        return static_cast<tmsize_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), S->File));
    const size_t Left = S->Position < S->Size ? S->Size - S->Position : 0;
    const size_t N = std::min(Left, static_cast<size_t>(Count));
    if (N > 0) std::memcpy(Buffer, S->Data + S->Position, N);
    S->Position += N;
    return static_cast<tmsize_t>(N);
}

tmsize_t SourceWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SourceSeek(thandle_t Handle, toff_t Offset, int Whence) {
    auto* S = static_cast<TTiffSource*>(Handle);
    constexpr toff_t Failed = static_cast<toff_t>(-1);
    if (S->File != nullptr) {
        if (Offset > static_cast<toff_t>(std::numeric_limits<off_t>::max())) return Failed;
        if (fseeko(S->File, static_cast<off_t>(Offset), Whence) != 0) return Failed;
        const off_t At = ftello(S->File);
        return At < 0 ? Failed : static_cast<toff_t>(At);
    }
    // libtiff passes negative SEEK_CUR/SEEK_END offsets as large unsigned
    // values; two's-complement arithmetic on 64 bits gives the right place.
    uint64_t Base = 0;
    if (Whence == SEEK_CUR)
        Base = S->Position;
    else if (Whence == SEEK_END)
        Base = S->Size;
    const uint64_t Target = Base + Offset;
    if (Target > S->Size && Whence != SEEK_SET) return Failed;
    S->Position = static_cast<size_t>(std::min<uint64_t>(Target, S->Size));
    return Target;
}

int SourceClose(thandle_t) { return 0; }

toff_t SourceSize(thandle_t Handle) {
    auto* S = static_cast<TTiffSource*>(Handle);
    if (S->File == nullptr) return S->Size;
    const off_t Here = ftello(S->File);
    if (Here < 0 || fseeko(S->File, 0, SEEK_END) != 0) return 0;
    const off_t End = ftello(S->File);
    if (fseeko(S->File, Here, SEEK_SET) != 0 || End < 0) return 0;
    return static_cast<toff_t>(End);
}

// libtiff's messages are printf formats with their arguments.
__attribute__((format(printf, 4, 0))) int OnError(TIFF*, void* User, const char* /*Module*/,
                                                  const char* Format, va_list Arguments) {
    auto* S = static_cast<TTiffSource*>(User);
    if (S->Error.empty()) {
        char Text[512];
        std::vsnprintf(Text, sizeof Text, Format, Arguments);
        S->Error = Text[0] != '\0' ? Text : "unbekannter Fehler";
    }
    return 1;  // handled: libtiff's global handler stays silent
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffClose {
    void operator()(TIFF* Tiff) const noexcept { TIFFClose(Tiff); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffClose>;

struct TOptionsFree {
    void operator()(TIFFOpenOptions* Options) const noexcept { TIFFOpenOptionsFree(Options); }
};

// Row: the picture row being decoded, or -1 while the file is opened.
[[noreturn]] void ThrowLibraryError(const TTiffSource& Source, int64_t Row = -1) {
    throw EPictureFile::TiffError(Source.Error, Row);
}

[[noreturn]] void Refuse(const std::string& Reason) {
    throw EPictureFile::Unsupported("TIFF", Reason);
}

TTiffHandle Open(TTiffSource& Source) {
    if (Source.File != nullptr && fseeko(Source.File, 0, SEEK_SET) != 0)
        throw EPictureFile::TiffError("Seek error", -1);
    Source.Position = 0;
    std::unique_ptr<TIFFOpenOptions, TOptionsFree> Options(TIFFOpenOptionsAlloc());
    if (!Options) ThrowOutOfMemory();
    TIFFOpenOptionsSetMaxSingleMemAlloc(Options.get(), MaxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), OnError, &Source);
    TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), OnWarning, &Source);
    // "r": read; "m": no memory mapping (our procedures cannot map).
    TTiffHandle Tiff(TIFFClientOpenExt("TIFF", "rm", &Source, SourceRead, SourceWrite, SourceSeek,
                                       SourceClose, SourceSize, nullptr, nullptr, Options.get()));
    if (!Tiff) ThrowLibraryError(Source);
    return Tiff;
}

// ---------------------------------------------------------------------------
// What the first image holds, and whether we show it.

enum class TLayout { Grey, Rgb, Palette };
enum class TSampleType { Packed, UInt8, UInt16, Float32 };

struct TTiffImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint16_t Bits = 1;
    uint16_t Samples = 1;  // samples a pixel, extra (alpha) samples included
    TLayout Layout = TLayout::Grey;
    TSampleType Type = TSampleType::UInt8;
    bool Tiled = false;
    uint16_t Compression = COMPRESSION_NONE;
    uint32_t TileWidth = 0;
    uint32_t TileLength = 0;
    uint8_t Palette[256][3] = {};  // B, G, R
};

std::string CompressionName(uint16_t Compression) {
    switch (Compression) {
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            return "JPEG";
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            return "CCITT-Fax";
        case COMPRESSION_LZMA:
            return "LZMA";
        case COMPRESSION_ZSTD:
            return "Zstandard";
        case COMPRESSION_WEBP:
            return "WebP";
        case COMPRESSION_JBIG:
            return "JBIG";
        default:
            return "Nr. " + std::to_string(Compression);
    }
}

void ReadPalette(TIFF* Tiff, TTiffImage& Image) {
    uint16_t* Red = nullptr;
    uint16_t* Green = nullptr;
    uint16_t* Blue = nullptr;
    if (TIFFGetField(Tiff, TIFFTAG_COLORMAP, &Red, &Green, &Blue) != 1 || !Red || !Green || !Blue)
        Refuse("Palettenbild ohne Farbtabelle");
    const size_t Count = size_t(1) << Image.Bits;
    // Some old writers put 8-bit values into the 16-bit table; libtiff's
    // own RGBA reader takes a table without any value above 255 as such.
    bool Eight = true;
    for (size_t I = 0; I < Count && Eight; ++I)
        Eight = Red[I] < 256 && Green[I] < 256 && Blue[I] < 256;
    for (size_t I = 0; I < Count; ++I) {
        Image.Palette[I][0] = Eight ? static_cast<uint8_t>(Blue[I]) : SixteenToEight(Blue[I]);
        Image.Palette[I][1] = Eight ? static_cast<uint8_t>(Green[I]) : SixteenToEight(Green[I]);
        Image.Palette[I][2] = Eight ? static_cast<uint8_t>(Red[I]) : SixteenToEight(Red[I]);
    }
}

TTiffImage Describe(TIFF* Tiff) {
    TTiffImage Image;
    uint16_t Photometric = 0, Format = SAMPLEFORMAT_UINT, Planar = PLANARCONFIG_CONTIG;
    uint16_t Compression = COMPRESSION_NONE;
    TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &Image.Width);
    TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &Image.Height);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_BITSPERSAMPLE, &Image.Bits);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLESPERPIXEL, &Image.Samples);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLEFORMAT, &Format);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_PLANARCONFIG, &Planar);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_COMPRESSION, &Compression);
    if (TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &Photometric) != 1)
        Refuse("die Farbdarstellung (Photometric) fehlt");
    if (Image.Width == 0 || Image.Height == 0) Refuse("das Bild hat keine Pixel");

    switch (Compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_PACKBITS:
            break;
        default:
            Refuse("Kompression " + CompressionName(Compression));
    }

    const std::string Depth = std::to_string(Image.Bits) + " Bit";
    switch (Photometric) {
        case PHOTOMETRIC_MINISBLACK:
            Image.Layout = TLayout::Grey;
            break;
        case PHOTOMETRIC_RGB:
            Image.Layout = TLayout::Rgb;
            break;
        case PHOTOMETRIC_PALETTE:
            Image.Layout = TLayout::Palette;
            break;
        case PHOTOMETRIC_MINISWHITE:
            Refuse("Graustufen mit Weiß als null");
        case PHOTOMETRIC_SEPARATED:
            Refuse("CMYK-Farben");
        case PHOTOMETRIC_YCBCR:
            Refuse("YCbCr-Farben");
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            Refuse("Lab-Farben");
        default:
            Refuse("Farbdarstellung Nr. " + std::to_string(Photometric));
    }
    const uint16_t Needed = Image.Layout == TLayout::Rgb ? 3 : 1;
    if (Image.Samples < Needed || Image.Samples > MaxSamples)
        Refuse(std::to_string(Image.Samples) + " Abtastwerte je Pixel");
    if (Planar != PLANARCONFIG_CONTIG && Image.Samples > 1)
        Refuse("getrennt gespeicherte Farbebenen");

    if (Format == SAMPLEFORMAT_UINT && Image.Bits == 8)
        Image.Type = TSampleType::UInt8;
    else if (Format == SAMPLEFORMAT_UINT && Image.Bits == 16 && Image.Layout != TLayout::Palette)
        Image.Type = TSampleType::UInt16;
    else if (Format == SAMPLEFORMAT_IEEEFP && Image.Bits == 32 && Image.Layout != TLayout::Palette)
        Image.Type = TSampleType::Float32;
    else if (Format == SAMPLEFORMAT_UINT && (Image.Bits == 1 || Image.Bits == 2 || Image.Bits == 4))
        Image.Type = TSampleType::Packed;
    else if (Format == SAMPLEFORMAT_IEEEFP)
        Refuse("Gleitkommawerte mit " + Depth);
    else if (Format == SAMPLEFORMAT_INT)
        Refuse("vorzeichenbehaftete Werte mit " + Depth);
    else if (Format == SAMPLEFORMAT_UINT)
        Refuse(Depth + " je Abtastwert");
    else
        Refuse("Abtastwert-Format Nr. " + std::to_string(Format));

    if (Image.Layout == TLayout::Palette) ReadPalette(Tiff, Image);
    Image.Compression = Compression;
    Image.Tiled = TIFFIsTiled(Tiff) != 0;
    if (Image.Tiled) {
        TIFFGetField(Tiff, TIFFTAG_TILEWIDTH, &Image.TileWidth);
        TIFFGetField(Tiff, TIFFTAG_TILELENGTH, &Image.TileLength);
        if (Image.TileWidth == 0 || Image.TileLength == 0) Refuse("Kacheln ohne Größe");
    }
    return Image;
}

// ---------------------------------------------------------------------------
// Rows of samples onto B, G, R.

// Bits of one pixel's contiguous samples (at most 16 x 32).
uint64_t PixelBits(const TTiffImage& Image) { return uint64_t(Image.Samples) * Image.Bits; }

// Bytes of one row of contiguous samples.
uint64_t RowBytesOf(const TTiffImage& Image) {
    return (uint64_t(Image.Width) * PixelBits(Image) + 7) / 8;
}

// Copies Count bits from the start of Source into Target from bit TargetBit
// on, first bit the most significant, as TIFF packs samples. Tiles of
// packed samples need not hold whole bytes a row (a width of 17 pixels of
// 1 bit), so a tile's rows may start inside a byte of the band's rows.
void CopyBits(const uint8_t* Source, uint64_t Count, uint8_t* Target, uint64_t TargetBit) {
    if (TargetBit % 8 == 0) {
        uint8_t* To = Target + TargetBit / 8;
        std::memcpy(To, Source, static_cast<size_t>(Count / 8));
        if (const unsigned Rest = Count % 8; Rest != 0) {
            const auto Keep = static_cast<uint8_t>(0xFFu >> Rest);
            To[Count / 8] = static_cast<uint8_t>((To[Count / 8] & Keep) | (Source[Count / 8] & ~Keep));
        }
        return;
    }
    for (uint64_t I = 0; I < Count; ++I) {
        const unsigned Bit = (Source[I / 8] >> (7 - I % 8)) & 1u;
        const uint64_t At = TargetBit + I;
        const auto Mask = static_cast<uint8_t>(0x80u >> (At % 8));
        Target[At / 8] = static_cast<uint8_t>(Bit != 0 ? Target[At / 8] | Mask : Target[At / 8] & ~Mask);
    }
}

struct TFloatRange {
    float Low = std::numeric_limits<float>::infinity();
    float High = -std::numeric_limits<float>::infinity();
};

// Grey without alpha or RGB without alpha: converted in one loop a row.
bool Plain(const TTiffImage& Image) {
    return Image.Samples == (Image.Layout == TLayout::Grey ? 1 : 3);
}

// Other layouts onto B, G, R a piece of the row at a time, through bytes on the
// stack: Convert(First, Count, Bytes) puts samples First to First + Count - 1
// of the row onto 8 bits, then the pixels are assembled from those bytes.
constexpr size_t PiecePixels = 512;

template <class TConvert>
void StorePieces(const TTiffImage& Image, uint8_t* Row, TConvert Convert) {
    uint8_t Bytes[PiecePixels * MaxSamples];
    const size_t Step = Image.Samples;
    for (size_t X = 0; X < Image.Width; X += PiecePixels) {
        const size_t Pixels = std::min<size_t>(PiecePixels, Image.Width - X);
        Convert(X * Step, Pixels * Step, Bytes);
        if (Image.Layout == TLayout::Grey)
            GreyToBgr(Bytes, Pixels, Step, Row + 3 * X);
        else
            RgbToBgr(Bytes, Pixels, Step, Row + 3 * X);
    }
}

// One row of the file (Image.Width pixels of contiguous samples) into Row.
// Float rows widen Range by their finite values.
void ConvertRow(const uint8_t* Source, const TTiffImage& Image, const TLinearMap& FloatMap,
                uint8_t* Row, TFloatRange& Range) {
    if (Image.Layout == TLayout::Palette || Image.Type == TSampleType::Packed) {
        const unsigned Bits = Image.Bits;
        const unsigned Mask = (1u << Bits) - 1;
        const unsigned Spread = 255 / Mask;  // 255, 85, 17 or 1
        // The index or grey value is a pixel's first sample; an alpha
        // sample after it is skipped.
        const uint64_t Step = PixelBits(Image);
        for (uint32_t X = 0; X < Image.Width; ++X, Row += 3) {
            const uint64_t Bit = uint64_t(X) * Step;
            const unsigned V = (Source[Bit / 8] >> (8 - Bits - Bit % 8)) & Mask;
            if (Image.Layout == TLayout::Palette) {
                Row[0] = Image.Palette[V][0];
                Row[1] = Image.Palette[V][1];
                Row[2] = Image.Palette[V][2];
            } else {
                const auto G = static_cast<uint8_t>(V * Spread);
                Row[0] = G;
                Row[1] = G;
                Row[2] = G;
            }
        }
        return;
    }
    switch (Image.Type) {
        case TSampleType::UInt8:
            if (Image.Layout == TLayout::Grey)
                GreyToBgr(Source, Image.Width, Image.Samples, Row);
            else
                RgbToBgr(Source, Image.Width, Image.Samples, Row);
            break;
        case TSampleType::UInt16: {
            const auto* Samples = reinterpret_cast<const uint16_t*>(Source);
            if (Plain(Image)) {
                SixteenToBgr(Samples, Image.Width, Image.Layout == TLayout::Grey, Row);
                break;
            }
            StorePieces(Image, Row, [Samples](size_t First, size_t Count, uint8_t* Bytes) {
                SixteenToEightRow(Samples + First, Count, Bytes);
            });
            break;
        }
        case TSampleType::Float32: {
            // Every sample widens the range, extra ones (alpha) too.
            const auto* Samples = reinterpret_cast<const float*>(Source);
            if (Plain(Image)) {
                WidenFiniteRange(Samples, size_t(Image.Width) * Image.Samples, Range.Low,
                                 Range.High);
                MapFloatToBgr(Samples, Image.Width, Image.Layout == TLayout::Grey, FloatMap, Row);
                break;
            }
            StorePieces(Image, Row, [&](size_t First, size_t Count, uint8_t* Bytes) {
                MapFloatRow(Samples + First, Count, FloatMap, Bytes, Range.Low, Range.High);
            });
            break;
        }
        case TSampleType::Packed:
            break;  // handled above
    }
}

// Strips up to this size are decoded whole; larger ones (a whole picture in
// one strip, as some writers do) a row at a time, so that no strip-sized
// copy of deep data is held.
constexpr uint64_t MaxWholeStrip = uint64_t(4) << 20;

uint32_t RowsPerStrip(TIFF* Tiff, const TTiffImage& Image) {
    uint32_t Rows = 0;
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_ROWSPERSTRIP, &Rows);
    return Rows == 0 || Rows > Image.Height ? Image.Height : Rows;
}

bool StripsWhole(TIFF* Tiff, const TTiffImage& Image) {
    const tmsize_t StripBytes = TIFFStripSize(Tiff);
    return StripBytes > 0 && uint64_t(StripBytes) <= MaxWholeStrip &&
           uint64_t(StripBytes) >= uint64_t(RowsPerStrip(Tiff, Image)) * RowBytesOf(Image);
}

// Decodes the whole image into Fresh; returns the range of float samples.
TFloatRange Decode(TIFF* Tiff, TTiffSource& Source, const TTiffImage& Image, TBitmap24& Fresh,
                   const TLinearMap& FloatMap, TProgressPacer& Pacer) {
    TFloatRange Range;
    const uint64_t RowBytes = RowBytesOf(Image);
    if (!Image.Tiled && StripsWhole(Tiff, Image)) {
        // A strip at a time, as libtiff decodes best.
        const tmsize_t StripBytes = TIFFStripSize(Tiff);
        std::vector<uint32_t> Strip((static_cast<size_t>(StripBytes) + 3) / 4);
        const auto* Bytes = reinterpret_cast<const uint8_t*>(Strip.data());
        const uint32_t StripRows = RowsPerStrip(Tiff, Image);
        for (uint32_t Y0 = 0; Y0 < Image.Height; Y0 += StripRows) {
            const uint32_t Rows = std::min(StripRows, Image.Height - Y0);
            const tmsize_t Want = static_cast<tmsize_t>(uint64_t(Rows) * RowBytes);
            if (TIFFReadEncodedStrip(Tiff, TIFFComputeStrip(Tiff, Y0, 0), Strip.data(), Want) !=
                Want)
                ThrowLibraryError(Source, Y0);
            for (uint32_t R = 0; R < Rows; ++R) {
                ConvertRow(Bytes + size_t(R) * RowBytes, Image, FloatMap,
                           Fresh.ScanLine(static_cast<int32_t>(Y0 + R)), Range);
                Pacer.Step();
            }
        }
        return Range;
    }
    if (!Image.Tiled) {
        const tmsize_t LineSize = TIFFScanlineSize(Tiff);
        if (LineSize <= 0 || uint64_t(LineSize) < RowBytes) ThrowLibraryError(Source);
        // float and 16-bit samples need their alignment
        std::vector<uint32_t> Line((static_cast<size_t>(LineSize) + 3) / 4);
        for (uint32_t Y = 0; Y < Image.Height; ++Y) {
            if (TIFFReadScanline(Tiff, Line.data(), Y, 0) != 1) ThrowLibraryError(Source, Y);
            ConvertRow(reinterpret_cast<const uint8_t*>(Line.data()), Image, FloatMap,
                       Fresh.ScanLine(static_cast<int32_t>(Y)), Range);
            Pacer.Step();
        }
        return Range;
    }
    const tmsize_t TileBytes = TIFFTileSize(Tiff);
    const tmsize_t TileRowBytes = TIFFTileRowSize(Tiff);
    const uint64_t TileRowBits = uint64_t(Image.TileWidth) * PixelBits(Image);
    if (TileBytes <= 0 || TileRowBytes <= 0 || uint64_t(TileRowBytes) * 8 < TileRowBits ||
        uint64_t(TileBytes) < uint64_t(TileRowBytes) * Image.TileLength)
        ThrowLibraryError(Source);
    std::vector<uint32_t> Tile((static_cast<size_t>(TileBytes) + 3) / 4);
    const auto* TileData = reinterpret_cast<const uint8_t*>(Tile.data());
    // A band of one tile's height across the picture, rows padded to 4 bytes.
    const size_t BandStride = static_cast<size_t>((RowBytes + 3) / 4);
    const uint32_t BandRows = std::min(Image.TileLength, Image.Height);
    std::vector<uint32_t> Band(BandStride * BandRows);
    auto* BandBytes = reinterpret_cast<uint8_t*>(Band.data());
    for (uint32_t Y0 = 0; Y0 < Image.Height; Y0 += Image.TileLength) {
        const uint32_t Rows = std::min(Image.TileLength, Image.Height - Y0);
        for (uint32_t X0 = 0; X0 < Image.Width; X0 += Image.TileWidth) {
            if (TIFFReadEncodedTile(Tiff, TIFFComputeTile(Tiff, X0, Y0, 0, 0), Tile.data(),
                                    TileBytes) < 0)
                ThrowLibraryError(Source, Y0);
            // The tile's pixels inside the picture, in bits: its columns
            // start at bit X0 of a band row. Tiles of 1, 2 or 4 bits whose
            // width is no multiple of 8 start inside a byte.
            const uint64_t Columns = std::min(Image.TileWidth, Image.Width - X0);
            const uint64_t First = uint64_t(X0) * PixelBits(Image);
            const uint64_t Count = Columns * PixelBits(Image);
            for (uint32_t R = 0; R < Rows; ++R)
                CopyBits(TileData + size_t(R) * static_cast<size_t>(TileRowBytes), Count,
                         BandBytes + size_t(R) * BandStride * 4, First);
        }
        for (uint32_t R = 0; R < Rows; ++R) {
            ConvertRow(BandBytes + size_t(R) * BandStride * 4, Image, FloatMap,
                       Fresh.ScanLine(static_cast<int32_t>(Y0 + R)), Range);
            Pacer.Step();
        }
    }
    return Range;
}

uint64_t TileBytesOf(const TTiffImage& Image) {
    const uint64_t TileRowBytes = (uint64_t(Image.TileWidth) * PixelBits(Image) + 7) / 8;
    return SaturatingProduct({TileRowBytes, Image.TileLength});
}

// Our working memory beyond the picture: a row, or a tile and a band.
uint64_t WorkingMemory(const TTiffImage& Image) {
    const uint64_t RowBytes = RowBytesOf(Image);
    if (!Image.Tiled) return SaturatingSum({MaxWholeStrip, 2 * RowBytes, uint64_t(64) << 10});
    const uint64_t BandRows = std::min(Image.TileLength, Image.Height);
    return SaturatingSum({TileBytesOf(Image), SaturatingProduct({RowBytes + 4, BandRows})});
}

// The most bytes of samples one byte of the file can give: plain 1, PackBits
// 64 (a run of 128 in two bytes), Deflate 1032 (zlib's limit), LZW 4096 (a
// code of at least 9 bits stands for at most 4096 bytes) rounded up.
uint64_t MaxExpansion(uint16_t Compression) {
    switch (Compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 64;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;
        default:
            return 4096;
    }
}

// A header claiming more samples than the whole file could hold: the file
// is cut off (or the header damaged). Refused before the picture is
// allocated, so that a file of a few bytes cannot make us allocate and
// clear gigabytes before libtiff finds the data missing.
void CheckClaimFitsFile(const TTiffImage& Image, uint64_t FileBytes) {
    if (FileBytes == 0) return;  // size unknown: libtiff will tell
    const uint64_t Samples = SaturatingProduct({RowBytesOf(Image), Image.Height});
    if (Samples <= SaturatingProduct({FileBytes, MaxExpansion(Image.Compression)})) return;
    throw EPictureFile::TiffError("", -2);
}

void ReadTiff(TBitmap24& Picture, TTiffSource& Source, ILoadProgress* Progress) {
    TTiffHandle Tiff = Open(Source);
    const TTiffImage Image = Describe(Tiff.get());
    if (Image.Tiled && TileBytesOf(Image) > MaxTileBytes &&
        TileBytesOf(Image) > SaturatingProduct({RowBytesOf(Image), Image.Height}))
        Refuse("Kacheln von " + std::to_string(Image.TileWidth) + " × " +
               std::to_string(Image.TileLength) + " Pixel");
    CheckPictureSize(Image.Width, Image.Height, WorkingMemory(Image));
    CheckClaimFitsFile(Image, SourceSize(&Source));
    TBitmap24 Fresh;
    AllocatePicture(Fresh, static_cast<int32_t>(Image.Width), static_cast<int32_t>(Image.Height));
    // A float picture may be decoded twice (below): its fraction counts both
    // passes, so that it never runs backwards.
    const bool Float = Image.Type == TSampleType::Float32;
    TProgressPacer Pacer(Progress, int64_t(Image.Height) * (Float ? 2 : 1));
    const TFloatRange Range = Decode(Tiff.get(), Source, Image, Fresh, TLinearMap(0, 1), Pacer);
    if (Image.Type == TSampleType::Float32 && Range.Low <= Range.High &&
        (Range.Low < 0 || Range.High > 1)) {
        // The data is not 0..1: show its own range, decoding once more.
        Tiff.reset();
        Tiff = Open(Source);
        Describe(Tiff.get());
        Decode(Tiff.get(), Source, Image, Fresh,
               TLinearMap(static_cast<double>(Range.Low), static_cast<double>(Range.High)),
               Pacer);
    }
    Picture.Swap(Fresh);
}

}  // namespace

void ReadTiffFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress) {
    TTiffSource Source;
    Source.File = File;
    WithMemoryGuard([&] { ReadTiff(Picture, Source, Progress); });
}

void LoadTiffFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                        ILoadProgress* Progress) {
    TTiffSource Source;
    Source.Data = Data;
    Source.Size = Size;
    WithMemoryGuard([&] { ReadTiff(Picture, Source, Progress); });
}

}  // namespace trosk
