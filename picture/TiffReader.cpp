// TIFF reader on libtiff: the first image of the file, grey, RGB or palette,
// 8 or 16 bits unsigned or 32-bit float (grey and palette also 1, 2 and 4
// bits), in strips or tiles, uncompressed, LZW, Deflate or PackBits.
// Everything else is refused with a German reason.
//
// Deep samples become 8 bits as image viewers show them: 16-bit over the
// type's full range (SixteenToEight), float 0..1 clipped. A float picture
// with data outside 0..1 is decoded a second time over its own minimum to
// maximum, which the first pass found; so no deep copy of the picture is
// ever kept. Small strips are decoded whole by libtiff, strips of more than
// a few megabytes streamed from the file a chunk at a time (below), tiles a
// band of one tile's height at a time.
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

// zlib
#include <zlib.h>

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
    else if (Format == SAMPLEFORMAT_UINT &&
             (Image.Bits == 1 || Image.Bits == 2 || Image.Bits == 4) &&
             Image.Layout != TLayout::Rgb)
        Image.Type = TSampleType::Packed;
    else if (Format == SAMPLEFORMAT_UINT && Image.Bits < 8 && Image.Layout == TLayout::Rgb)
        Refuse("RGB-Farben mit " + Depth + " je Abtastwert");  // rows convert only a first sample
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
                MapFloatToBgr(Samples, Image.Width, Image.Layout == TLayout::Grey, FloatMap, Row,
                              Range.Low, Range.High);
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

// ---------------------------------------------------------------------------
// Strips too large to hold, decoded as a stream.
//
// libtiff reads a strip whole into memory before it decodes its first row,
// through TIFFReadScanline too (reading a strip piecewise is a build option
// that Debian's libtiff 4.5 is built without): a picture written as one
// Deflate strip of 300 MB cost that much on top of the picture, and seconds
// of reading before the first row. Such strips are read here from the file a
// chunk at a time and decoded with zlib or our own PackBits and LZW decoders
// a row at a time, the byte order and the horizontal predictor applied as
// libtiff applies them. Anything else (old-style LZW, a predictor on other
// depths) stays with libtiff.

// Bytes of a strip read from the file at a time.
constexpr size_t StreamChunk = size_t(256) << 10;

// The stored bytes of one strip, a chunk at a time. A memory source is read
// in place.
class TRawStrip {
public:
    TRawStrip(TTiffSource& Source, uint64_t Offset, uint64_t Count)
        : FSource(Source), FOffset(Offset), FLeft(Count) {}

    // The next piece of the strip; false at its end (or the file's).
    bool Next(const uint8_t*& Data, size_t& Size) {
        if (FLeft == 0) return false;
        const size_t Want = static_cast<size_t>(std::min<uint64_t>(FLeft, StreamChunk));
        if (FSource.File == nullptr) {
            if (FOffset >= FSource.Size) return false;
            Size = static_cast<size_t>(std::min<uint64_t>(Want, FSource.Size - FOffset));
            Data = FSource.Data + FOffset;
        } else {
            if (FOffset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
                fseeko(FSource.File, static_cast<off_t>(FOffset), SEEK_SET) != 0)
                return false;
            FBuffer.resize(StreamChunk);
            Size = std::fread(FBuffer.data(), 1, Want, FSource.File);
            if (Size == 0) return false;
            Data = FBuffer.data();
        }
        FOffset += Size;
        FLeft -= Size;
        return true;
    }

private:
    TTiffSource& FSource;
    uint64_t FOffset;
    uint64_t FLeft;
    std::vector<uint8_t> FBuffer;
};

// Decodes one strip's stored bytes into rows. Each Fill gives exactly
// the bytes asked for, or false with a message in Error (damaged or short
// data); the state carries over from row to row, as in libtiff's decoding
// of a whole strip.
class TStripDecoder {
public:
    TStripDecoder(uint16_t Compression, TRawStrip& Raw) : FCompression(Compression), FRaw(Raw) {}
    TStripDecoder(const TStripDecoder&) = delete;
    TStripDecoder& operator=(const TStripDecoder&) = delete;
    ~TStripDecoder() {
        if (FZlibOpen) inflateEnd(&FZlib);
    }

    bool Fill(uint8_t* Out, size_t Count) {
        switch (FCompression) {
            case COMPRESSION_NONE:
                return Copy(Out, Count);
            case COMPRESSION_PACKBITS:
                return PackBits(Out, Count);
            case COMPRESSION_LZW:
                return Lzw(Out, Count);
            default:
                return Inflate(Out, Count);
        }
    }

    std::string Error;

private:
    // Input: the current piece of the strip.
    bool More() {
        while (FAt == FSize)
            if (!FRaw.Next(FIn, FSize))
                return false;
            else
                FAt = 0;
        return true;
    }
    bool Short(size_t Count) {
        Error = "Not enough data (short " + std::to_string(Count) + " bytes)";
        return false;
    }

    bool Copy(uint8_t* Out, size_t Count) {
        while (Count > 0) {
            if (!More()) return Short(Count);
            const size_t N = std::min(Count, FSize - FAt);
            std::memcpy(Out, FIn + FAt, N);
            FAt += N;
            Out += N;
            Count -= N;
        }
        return true;
    }

    // A header byte n: 0..127 copies the next n + 1 bytes, -127..-1
    // repeats the next byte 1 - n times, -128 does nothing.
    bool PackBits(uint8_t* Out, size_t Count) {
        while (Count > 0) {
            if (FRunLeft > 0) {
                const size_t N = std::min(Count, FRunLeft);
                std::memset(Out, FRunValue, N);
                Out += N;
                Count -= N;
                FRunLeft -= N;
            } else if (FLiteralLeft > 0) {
                if (!More()) return Short(Count);
                const size_t N = std::min({Count, FLiteralLeft, FSize - FAt});
                std::memcpy(Out, FIn + FAt, N);
                FAt += N;
                Out += N;
                Count -= N;
                FLiteralLeft -= N;
            } else {
                if (!More()) return Short(Count);
                const auto Header = static_cast<int8_t>(FIn[FAt++]);
                if (Header >= 0) {
                    FLiteralLeft = size_t(Header) + 1;
                } else if (Header != -128) {
                    if (!More()) return Short(Count);
                    FRunValue = FIn[FAt++];
                    FRunLeft = size_t(1 - Header);
                }
            }
        }
        return true;
    }

    bool Inflate(uint8_t* Out, size_t Count) {
        if (!FZlibOpen) {
            FZlib = z_stream{};
            if (inflateInit(&FZlib) != Z_OK) ThrowOutOfMemory();
            FZlibOpen = true;
        }
        FZlib.next_out = Out;
        while (Count > 0) {
            if (FZlibEnded) return Short(Count);
            if (!More()) return Short(Count);
            const size_t In = std::min<size_t>(FSize - FAt, std::numeric_limits<uInt>::max());
            const auto Space =
                static_cast<uInt>(std::min<size_t>(Count, std::numeric_limits<uInt>::max()));
            FZlib.next_in = const_cast<Bytef*>(FIn + FAt);
            FZlib.avail_in = static_cast<uInt>(In);
            FZlib.avail_out = Space;
            const int Status = inflate(&FZlib, Z_NO_FLUSH);
            FAt += In - FZlib.avail_in;
            Count -= Space - FZlib.avail_out;
            if (Status == Z_STREAM_END)
                FZlibEnded = true;
            else if (Status == Z_MEM_ERROR)
                ThrowOutOfMemory();
            else if (Status != Z_OK && Status != Z_BUF_ERROR) {
                Error = std::string("Decoding error: ") +
                        (FZlib.msg != nullptr ? FZlib.msg : "damaged Deflate data");
                return false;
            }
        }
        return true;
    }

    // TIFF's LZW: codes of 9 to 12 bits, first bit the most significant,
    // 256 clears the table, 257 ends the strip; the code width grows one
    // code early (when the next free entry is 511, 1023, 2047).
    static constexpr unsigned LzwClear = 256, LzwEnd = 257, LzwFirst = 258, LzwSize = 4096;
    bool NextCode(unsigned& Code) {
        while (FBits < FWidth) {
            if (!More()) return false;
            FBitBuffer = (FBitBuffer << 8) | FIn[FAt++];
            FBits += 8;
        }
        FBits -= FWidth;
        Code = static_cast<unsigned>(FBitBuffer >> FBits) & ((1u << FWidth) - 1);
        return true;
    }
    bool Corrupt() {
        Error = "Corrupted LZW table";
        return false;
    }
    bool Lzw(uint8_t* Out, size_t Count) {
        if (FTable.empty()) {
            FTable.resize(LzwSize);
            for (unsigned I = 0; I < 256; ++I)
                FTable[I] = {0, static_cast<uint8_t>(I), static_cast<uint8_t>(I), 1};
            FString.resize(LzwSize);
        }
        // The rest of a string that did not fit into the last row.
        if (FPending < FStringLength) {
            const size_t N = std::min(Count, size_t(FStringLength - FPending));
            std::memcpy(Out, FString.data() + FPending, N);
            FPending = static_cast<uint16_t>(FPending + N);
            Out += N;
            Count -= N;
        }
        while (Count > 0) {
            unsigned Code = 0;
            if (FLzwEnded || !NextCode(Code) || Code == LzwEnd) {
                FLzwEnded = true;
                return Short(Count);
            }
            if (Code == LzwClear) {
                FFree = LzwFirst;
                FWidth = 9;
                FPrevious = -1;
                continue;
            }
            if (FPrevious < 0) {
                if (Code > 255) return Corrupt();
            } else {
                if (Code > FFree || (Code == FFree && FFree >= LzwSize)) return Corrupt();
                // Code == FFree: the previous string and its own first byte.
                const unsigned Known = Code < FFree ? Code : static_cast<unsigned>(FPrevious);
                if (FFree < LzwSize) {
                    const TLzwEntry& Prefix = FTable[static_cast<unsigned>(FPrevious)];
                    FTable[FFree] = {static_cast<uint16_t>(FPrevious), FTable[Known].First,
                                     Prefix.First, static_cast<uint16_t>(Prefix.Length + 1)};
                    ++FFree;
                    if (FFree >= (1u << FWidth) - 1 && FWidth < 12) ++FWidth;
                }
            }
            FPrevious = static_cast<int>(Code);
            // The string, last byte first: into the row when it fits there,
            // else kept for the next row.
            const uint16_t Length = FTable[Code].Length;
            uint8_t* Target = Length <= Count ? Out : FString.data();
            unsigned At = Code;
            for (uint16_t I = Length; I > 0; --I) {
                Target[I - 1] = FTable[At].Last;
                At = FTable[At].Prefix;
            }
            if (Target == Out) {
                Out += Length;
                Count -= Length;
            } else {
                std::memcpy(Out, FString.data(), Count);
                FStringLength = Length;
                FPending = static_cast<uint16_t>(Count);
                Count = 0;
            }
        }
        return true;
    }

    uint16_t FCompression;
    TRawStrip& FRaw;
    const uint8_t* FIn = nullptr;
    size_t FSize = 0;
    size_t FAt = 0;
    // PackBits
    size_t FLiteralLeft = 0;
    size_t FRunLeft = 0;
    uint8_t FRunValue = 0;
    // Deflate
    z_stream FZlib{};
    bool FZlibOpen = false;
    bool FZlibEnded = false;
    // LZW: each entry is its prefix's string and one byte more.
    struct TLzwEntry {
        uint16_t Prefix;
        uint8_t Last;
        uint8_t First;
        uint16_t Length;
    };
    std::vector<TLzwEntry> FTable;
    std::vector<uint8_t> FString;  // the last code's string, handed out from FPending on
    uint16_t FStringLength = 0;
    uint16_t FPending = 0;
    unsigned FFree = LzwFirst;
    unsigned FWidth = 9;
    int FPrevious = -1;
    uint32_t FBitBuffer = 0;
    unsigned FBits = 0;
    bool FLzwEnded = false;
};

template <class T>
void Accumulate(T* Samples, size_t Count, size_t Stride) {
    for (size_t I = Stride; I < Count; ++I)
        Samples[I] = static_cast<T>(Samples[I] + Samples[I - Stride]);
}

// The floating-point predictor: each row holds its samples' bytes in planes,
// most significant first, each plane differenced byte by byte across the
// pixel's samples; the file's byte order plays no part. Restored into
// Row's native floats; Plane is a row's worth of room.
void AccumulateFloatRow(uint8_t* Row, size_t Count, size_t Stride, std::vector<uint8_t>& Plane) {
    const size_t Bytes = Count * 4;
    for (size_t I = Stride; I < Bytes; ++I) Row[I] = static_cast<uint8_t>(Row[I] + Row[I - Stride]);
    Plane.assign(Row, Row + Bytes);
    for (size_t I = 0; I < Count; ++I) {
        uint32_t Word = 0;
        for (size_t B = 0; B < 4; ++B) Word = (Word << 8) | Plane[B * Count + I];
        std::memcpy(Row + I * 4, &Word, 4);
    }
}

// Old-style LZW (codes written least significant bit first, from libtiff
// before 5.0 of 1992) begins with bytes 0 and an odd one; libtiff reads it.
bool OldStyleLzw(TTiffSource& Source, uint64_t Offset, uint64_t Count) {
    TRawStrip Raw(Source, Offset, std::min<uint64_t>(Count, 2));
    uint8_t Head[2] = {};
    size_t Have = 0;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    while (Have < 2 && Raw.Next(Data, Size))
        for (size_t I = 0; I < Size && Have < 2; ++I) Head[Have++] = Data[I];
    return Have == 2 && Head[0] == 0 && (Head[1] & 1) != 0;
}

// Decodes every strip as a stream into Fresh (see above); false, with
// nothing read, when libtiff must decode them.
bool StreamStrips(TIFF* Tiff, TTiffSource& Source, const TTiffImage& Image, TBitmap24& Fresh,
                  const TLinearMap& FloatMap, TProgressPacer& Pacer, TFloatRange& Range) {
    uint16_t Predictor = PREDICTOR_NONE;
    switch (Image.Compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_PACKBITS:
            break;  // libtiff applies no predictor to these
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            TIFFGetFieldDefaulted(Tiff, TIFFTAG_PREDICTOR, &Predictor);
            break;
        default:
            return false;
    }
    const bool Horizontal = Predictor == PREDICTOR_HORIZONTAL &&
                            (Image.Bits == 8 || Image.Bits == 16 || Image.Bits == 32);
    const bool FloatPlanes =
        Predictor == PREDICTOR_FLOATINGPOINT && Image.Type == TSampleType::Float32;
    if (Predictor != PREDICTOR_NONE && !Horizontal && !FloatPlanes) return false;
    const uint32_t StripRows = RowsPerStrip(Tiff, Image);
    const uint32_t Strips = (Image.Height - 1) / StripRows + 1;
    if (TIFFNumberOfStrips(Tiff) < Strips) return false;
    if (Image.Compression == COMPRESSION_LZW)
        for (uint32_t S = 0; S < Strips; ++S)
            if (OldStyleLzw(Source, TIFFGetStrileOffset(Tiff, S), TIFFGetStrileByteCount(Tiff, S)))
                return false;

    const size_t RowBytes = static_cast<size_t>(RowBytesOf(Image));
    std::vector<uint32_t> Line((RowBytes + 3) / 4);  // 16- and 32-bit samples need their alignment
    auto* Bytes = reinterpret_cast<uint8_t*>(Line.data());
    const bool Swap = TIFFIsByteSwapped(Tiff) != 0 && Image.Bits >= 16 && !FloatPlanes;
    std::vector<uint8_t> Plane;
    const size_t Samples = size_t(Image.Width) * Image.Samples;
    for (uint32_t Y0 = 0; Y0 < Image.Height; Y0 += StripRows) {
        const uint32_t Strip = Y0 / StripRows;
        TRawStrip Raw(Source, TIFFGetStrileOffset(Tiff, Strip),
                      TIFFGetStrileByteCount(Tiff, Strip));
        TStripDecoder Decoder(Image.Compression, Raw);
        const uint32_t Rows = std::min(StripRows, Image.Height - Y0);
        for (uint32_t Y = Y0; Y < Y0 + Rows; ++Y) {
            if (!Decoder.Fill(Bytes, RowBytes)) {
                Source.Error = Decoder.Error + " at scanline " + std::to_string(Y);
                ThrowLibraryError(Source, Y);
            }
            if (Image.Bits == 16) {
                auto* Words = reinterpret_cast<uint16_t*>(Bytes);
                if (Swap) TIFFSwabArrayOfShort(Words, static_cast<tmsize_t>(Samples));
                if (Predictor == PREDICTOR_HORIZONTAL) Accumulate(Words, Samples, Image.Samples);
            } else if (FloatPlanes) {
                AccumulateFloatRow(Bytes, Samples, Image.Samples, Plane);
            } else if (Image.Bits == 32) {
                auto* Words = reinterpret_cast<uint32_t*>(Bytes);
                if (Swap) TIFFSwabArrayOfLong(Words, static_cast<tmsize_t>(Samples));
                if (Predictor == PREDICTOR_HORIZONTAL) Accumulate(Words, Samples, Image.Samples);
            } else if (Predictor == PREDICTOR_HORIZONTAL) {
                Accumulate(Bytes, Samples, Image.Samples);
            }
            ConvertRow(Bytes, Image, FloatMap, Fresh.ScanLine(static_cast<int32_t>(Y)), Range);
            Pacer.Step();
        }
    }
    return true;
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
        if (StreamStrips(Tiff, Source, Image, Fresh, FloatMap, Pacer, Range)) return Range;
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
    AllocatePictureToFill(Fresh, static_cast<int32_t>(Image.Width), static_cast<int32_t>(Image.Height));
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
