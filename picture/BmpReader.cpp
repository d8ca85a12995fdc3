// Windows bitmap reader: file header "BM", core header (12 bytes) or an
// information header of 40 bytes or more (the fields its size covers are
// read, the rest skipped), one plane, 1/4/8/16/24/32 bits per pixel,
// uncompressed, RLE8, RLE4 or bit fields, bottom-up or top-down rows.
//
// Every read is bounds-checked: the end of the data anywhere before the last
// pixel is "Stream-Read-Fehler", every inconsistency of the headers or the
// pixel data is "Bitmap ist ungültig". Nothing is allocated before the
// picture's size has passed CheckPictureSize. Run-length data that reaches
// past its row or past the last row is cut off there: several common writers
// encode the row padding too, and what falls inside the picture is shown.

// Self
#include "picture/PicturePreview.h"
#include "picture/PictureReaders.h"

// Standard
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace trosk {

namespace {

// ---------------------------------------------------------------------------
// Input

// Bytes from a file or from memory. Reads past the end throw
// "Stream-Read-Fehler"; large reads bypass the buffer and land in the
// caller's memory directly.
class TBmpInput {
public:
    virtual ~TBmpInput() = default;

    void Read(void* Destination, size_t Count) {
        auto* Dst = static_cast<uint8_t*>(Destination);
        size_t Available = static_cast<size_t>(FEnd - FCur);
        if (Count <= Available) {
            if (Count > 0) std::memcpy(Dst, FCur, Count);  // FCur may be null before the first fill
            FCur += Count;
            return;
        }
        if (Available > 0) std::memcpy(Dst, FCur, Available);
        FCur = FEnd;
        Dst += Available;
        Count -= Available;
        if (Count >= DirectReadSize) {
            if (ReadDirect(Dst, Count) != Count) throw EPictureFile::StreamRead();
            return;
        }
        while (Count > 0) {
            if (!Refill()) throw EPictureFile::StreamRead();
            Available = std::min(Count, static_cast<size_t>(FEnd - FCur));
            std::memcpy(Dst, FCur, Available);
            FCur += Available;
            Dst += Available;
            Count -= Available;
        }
    }

    // Count bytes: a pointer into the buffer when they lie there whole, else
    // a copy in Scratch (Count bytes long).
    const uint8_t* Take(size_t Count, uint8_t* Scratch) {
        if (static_cast<size_t>(FEnd - FCur) >= Count) {
            const uint8_t* Start = FCur;
            FCur += Count;
            return Start;
        }
        Read(Scratch, Count);
        return Scratch;
    }

    uint8_t Byte() {
        if (FCur == FEnd && !Refill()) throw EPictureFile::StreamRead();
        return *FCur++;
    }

    // -1 at the end of the data.
    int32_t TryByte() {
        if (FCur == FEnd && !Refill()) return -1;
        return *FCur++;
    }

    // Skipping past the end is noticed by the next read.
    void Skip(uint64_t Count) {
        const auto Available = static_cast<uint64_t>(FEnd - FCur);
        if (Count <= Available) {
            FCur += Count;
            return;
        }
        FCur = FEnd;
        SkipDirect(Count - Available);
    }

protected:
    static constexpr size_t DirectReadSize = 256 * 1024;

    // Makes FCur < FEnd, or returns false at the end of the data.
    virtual bool Refill() = 0;
    // Reads with the buffer empty; returns the bytes read.
    virtual size_t ReadDirect(uint8_t* Destination, size_t Count) = 0;
    virtual void SkipDirect(uint64_t Count) = 0;

    const uint8_t* FCur = nullptr;
    const uint8_t* FEnd = nullptr;
};

class TMemoryInput final : public TBmpInput {
public:
    TMemoryInput(const uint8_t* Data, size_t Size) {
        FCur = Data;
        FEnd = Data == nullptr ? Data : Data + Size;
    }

protected:
    bool Refill() override { return false; }
    size_t ReadDirect(uint8_t*, size_t) override { return 0; }
    void SkipDirect(uint64_t) override {}
};

class TFileInput final : public TBmpInput {
public:
    explicit TFileInput(std::FILE* File) : FFile(File), FBuffer(DirectReadSize) {
        // Our own buffer does the buffering; stdio's would only copy once more.
        std::setvbuf(FFile, nullptr, _IONBF, 0);
    }

protected:
    bool Refill() override {
        if (FAtEnd) return false;
        const size_t Got = std::fread(FBuffer.data(), 1, FBuffer.size(), FFile);
        if (Got == 0) {
            FAtEnd = true;
            return false;
        }
        FCur = FBuffer.data();
        FEnd = FCur + Got;
        return true;
    }

    size_t ReadDirect(uint8_t* Destination, size_t Count) override {
        if (FAtEnd) return 0;
        const size_t Got = std::fread(Destination, 1, Count, FFile);
        if (Got < Count) FAtEnd = true;
        return Got;
    }

    void SkipDirect(uint64_t Count) override {
        if (FAtEnd) return;
        if (Count <= static_cast<uint64_t>(INT64_MAX) &&
            fseeko(FFile, static_cast<off_t>(Count), SEEK_CUR) == 0)
            return;
        // Not seekable (a pipe): read and drop.
        while (Count > 0) {
            if (!Refill()) return;
            const auto Available = static_cast<uint64_t>(FEnd - FCur);
            const uint64_t Step = std::min(Count, Available);
            FCur += Step;
            Count -= Step;
        }
    }

private:
    std::FILE* FFile;
    std::vector<uint8_t> FBuffer;
    bool FAtEnd = false;
};

// ---------------------------------------------------------------------------
// Headers

uint16_t U16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

uint32_t U32(const uint8_t* P) {
    return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
           (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}

int32_t I32(const uint8_t* P) { return static_cast<int32_t>(U32(P)); }

// The file header: "BM", file size, two reserved words, pixel offset.
constexpr size_t FileHeaderSize = 14;
constexpr size_t SignatureSize = 2;
constexpr size_t PixelOffsetAt = 10;

// The core header (BITMAPCOREHEADER): size, 16-bit width, height, planes and
// bit count.
constexpr uint32_t CoreHeaderSize = 12;
constexpr size_t CoreWidthAt = 4;
constexpr size_t CoreHeightAt = 6;
constexpr size_t CorePlanesAt = 8;
constexpr size_t CoreBitCountAt = 10;

// The information header (BITMAPINFOHEADER) and its longer versions: each
// adds fields at the end, so a header of any size of 40 bytes or more holds
// the fields that its size covers.
constexpr uint32_t InfoHeaderSize = 40;
constexpr size_t SizeFieldBytes = 4;
constexpr size_t InfoWidthAt = 4;
constexpr size_t InfoHeightAt = 8;
constexpr size_t InfoPlanesAt = 12;
constexpr size_t InfoBitCountAt = 14;
constexpr size_t InfoCompressionAt = 16;
constexpr size_t InfoColorsUsedAt = 32;
constexpr size_t RedMaskAt = 40;
constexpr size_t GreenMaskAt = 44;
constexpr size_t BlueMaskAt = 48;
constexpr uint32_t RgbMasksEnd = 52;         // the red, green and blue masks are inside
constexpr uint32_t Os2InfoHeaderSize = 64;   // OS/2 2.x: compression 3 and 4 mean other things
constexpr uint32_t LargestHeaderSize = 124;  // BITMAPV5HEADER; longer ones are read this far
constexpr uint32_t MaskBytes = 12;           // red, green, blue masks after a shorter header

// Colour table entries: B, G, R after a core header, B, G, R, reserved after
// an information header.
constexpr uint32_t CoreEntrySize = 3;
constexpr uint32_t InfoEntrySize = 4;

// Run-length escapes: a first byte of 0 followed by one of these; a second
// byte of 3 or more starts an absolute run of that many pixels.
constexpr uint8_t RleEndOfLine = 0;
constexpr uint8_t RleEndOfBitmap = 1;
constexpr uint8_t RleDelta = 2;
// Absolute runs are padded to a whole number of 16-bit words.
constexpr uint32_t RleRunAlignment = 2;

enum TCompression : uint32_t { biRgb = 0, biRle8 = 1, biRle4 = 2, biBitFields = 3 };

// From 52 bytes on the header holds the bit-field masks; a shorter one is
// followed by them. The OS/2 header of 64 bytes has other fields there.
bool MasksInHeader(uint32_t HeaderSize) {
    return HeaderSize >= RgbMasksEnd && HeaderSize != Os2InfoHeaderSize;
}

struct TBmpHeader {
    uint32_t PixelOffset = 0;
    uint32_t HeaderSize = 0;
    bool Core = false;
    int64_t Width = 0;
    int64_t Height = 0;  // always positive
    bool TopDown = false;
    uint32_t BitCount = 0;
    uint32_t Compression = biRgb;
    uint32_t ColorsUsed = 0;
    std::array<uint32_t, 3> Masks{};  // red, green, blue
};

// Bit fields must be non-empty, contiguous, inside the pixel and disjoint.
bool ValidMasks(const std::array<uint32_t, 3>& Masks, uint32_t BitCount) {
    const uint32_t PixelBits = BitCount == 32 ? 0xFFFFFFFFu : (1u << BitCount) - 1;
    for (size_t I = 0; I < Masks.size(); ++I) {
        const uint32_t M = Masks[I];
        if (M == 0 || (M & ~PixelBits) != 0) return false;
        const uint32_t Low = M >> __builtin_ctz(M);
        if ((Low & (Low + 1)) != 0) return false;
        for (size_t J = I + 1; J < Masks.size(); ++J)
            if ((M & Masks[J]) != 0) return false;
    }
    return true;
}

TBmpHeader ReadHeaders(TBmpInput& In) {
    TBmpHeader H;
    uint8_t File[FileHeaderSize];
    In.Read(File, SignatureSize);
    if (File[0] != 'B' || File[1] != 'M') throw EPictureFile::InvalidBitmap();
    In.Read(File + SignatureSize, FileHeaderSize - SignatureSize);
    H.PixelOffset = U32(File + PixelOffsetAt);  // bfSize and the reserved words are not needed

    uint8_t Info[LargestHeaderSize] = {};
    In.Read(Info, SizeFieldBytes);
    H.HeaderSize = U32(Info);
    uint32_t Planes = 0;
    if (H.HeaderSize == CoreHeaderSize) {
        In.Read(Info + SizeFieldBytes, CoreHeaderSize - SizeFieldBytes);
        H.Core = true;
        H.Width = U16(Info + CoreWidthAt);
        H.Height = U16(Info + CoreHeightAt);  // unsigned: core bitmaps are always bottom-up
        Planes = U16(Info + CorePlanesAt);
        H.BitCount = U16(Info + CoreBitCountAt);
    } else if (H.HeaderSize >= InfoHeaderSize) {
        // The header cannot reach into the pixel data; this also refuses a
        // size field of gigabytes before anything is skipped.
        if (uint64_t(FileHeaderSize) + H.HeaderSize > H.PixelOffset)
            throw EPictureFile::InvalidBitmap();
        const uint32_t Known = std::min(H.HeaderSize, LargestHeaderSize);
        In.Read(Info + SizeFieldBytes, Known - SizeFieldBytes);
        // Fields of later versions that we do not use (colour space, gamma,
        // profile); a header that claims more than the file holds is
        // caught by the pixel offset check or the next read.
        In.Skip(H.HeaderSize - Known);
        H.Width = I32(Info + InfoWidthAt);
        const int32_t Height = I32(Info + InfoHeightAt);
        Planes = U16(Info + InfoPlanesAt);
        H.BitCount = U16(Info + InfoBitCountAt);
        H.Compression = U32(Info + InfoCompressionAt);
        H.ColorsUsed = U32(Info + InfoColorsUsedAt);
        // INT32_MIN has no positive counterpart.
        if (Height == INT32_MIN) throw EPictureFile::InvalidBitmap();
        H.TopDown = Height < 0;
        H.Height = H.TopDown ? -static_cast<int64_t>(Height) : Height;
        if (MasksInHeader(H.HeaderSize))
            H.Masks = {U32(Info + RedMaskAt), U32(Info + GreenMaskAt), U32(Info + BlueMaskAt)};
    } else {
        throw EPictureFile::InvalidBitmap();
    }

    if (Planes != 1 || H.Width <= 0 || H.Height <= 0) throw EPictureFile::InvalidBitmap();
    switch (H.BitCount) {
        case 1:
        case 4:
        case 8:
        case 24:
            break;
        case 16:
        case 32:
            if (H.Core) throw EPictureFile::InvalidBitmap();
            break;
        default:
            throw EPictureFile::InvalidBitmap();
    }
    switch (H.Compression) {
        case biRgb:
            break;
        case biRle8:
        case biRle4:
            if (H.BitCount != (H.Compression == biRle8 ? 8u : 4u) || H.TopDown)
                throw EPictureFile::InvalidBitmap();
            break;
        case biBitFields:
            if ((H.BitCount != 16 && H.BitCount != 32) || H.HeaderSize == Os2InfoHeaderSize)
                throw EPictureFile::InvalidBitmap();
            break;
        default:
            throw EPictureFile::InvalidBitmap();
    }
    return H;
}

// ---------------------------------------------------------------------------
// Bit fields

// One colour channel of a bit-field pixel, widened to 8 bits by bit
// replication: a field of n < 8 bits repeats its bits from the top, a field
// of n > 8 bits keeps its top 8.
class TChannel {
public:
    explicit TChannel(uint32_t Mask)
        : FMask(Mask), FShift(__builtin_ctz(Mask)), FBits(__builtin_popcount(Mask)) {
        if (FBits > 8) return;
        const uint32_t Count = 1u << FBits;
        for (uint32_t V = 0; V < Count; ++V) {
            uint32_t Wide = 0;
            for (int32_t Shift = 8 - FBits; Shift > -FBits; Shift -= FBits)
                Wide |= Shift >= 0 ? V << Shift : V >> -Shift;
            FWiden[V] = static_cast<uint8_t>(Wide);
        }
    }

    uint8_t operator()(uint32_t Pixel) const {
        const uint32_t V = (Pixel & FMask) >> FShift;
        return FBits > 8 ? static_cast<uint8_t>(V >> (FBits - 8)) : FWiden[V];
    }

private:
    uint32_t FMask;
    int32_t FShift;
    int32_t FBits;
    std::array<uint8_t, 256> FWiden{};
};

// ---------------------------------------------------------------------------
// Pixels

struct TPalette {
    std::array<std::array<uint8_t, 3>, 256> Colors{};  // B, G, R; unused entries black
    uint32_t Count = 0;                                // usable entries
};

// Palette entries as B | G << 8 | R << 16; entries beyond the file's palette
// carry this mark in their top byte.
constexpr uint32_t OutsidePalette = 0xFF000000u;

// One row of 8-bit indices to B, G, R: four pixels at a time as three
// 32-bit words, which is most of the speed of an 8-bit bitmap. Returns the OR
// of all entries used, so that one test per row finds an index outside the
// palette (the row is then thrown away with the picture).
uint32_t ExpandIndexed8(const uint8_t* S, uint8_t* D, size_t Width,
                        const std::array<uint32_t, 256>& Quads) {
    uint32_t Used = 0;
    size_t X = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; X + 4 <= Width; X += 4, D += 12) {
        const uint32_t P0 = Quads[S[X]], P1 = Quads[S[X + 1]], P2 = Quads[S[X + 2]],
                       P3 = Quads[S[X + 3]];
        Used |= P0 | P1 | P2 | P3;
        const uint32_t W0 = P0 | P1 << 24, W1 = P1 >> 8 | P2 << 16, W2 = P2 >> 16 | P3 << 8;
        std::memcpy(D, &W0, 4);
        std::memcpy(D + 4, &W1, 4);
        std::memcpy(D + 8, &W2, 4);
    }
#endif
    for (; X < Width; ++X, D += 3) {
        const uint32_t P = Quads[S[X]];
        Used |= P;
        D[0] = static_cast<uint8_t>(P);
        D[1] = static_cast<uint8_t>(P >> 8);
        D[2] = static_cast<uint8_t>(P >> 16);
    }
    return Used;
}

class TBmpDecoder {
public:
    // RowStep > 1: Picture holds every RowStep-th row (from the top) only,
    // at full width.
    TBmpDecoder(TBmpInput& In, const TBmpHeader& H, const TPalette& Palette, TBitmap24& Picture,
                ILoadProgress* Progress, int64_t RowStep = 1)
        : FIn(In),
          FH(H),
          FPalette(Palette),
          FPicture(Picture),
          FProgress(Progress),
          // About a megabyte of picture between two questions to the watcher.
          FRowBatch(std::max<int64_t>(1, (int64_t(1) << 20) / (H.Width * 3))),
          FRowStep(RowStep) {
        if (FRowStep > 1) FScratchRow.resize(static_cast<size_t>(H.Width) * 3);
    }

    void Decode() {
        if (FH.Compression == biRle8 || FH.Compression == biRle4)
            DecodeRle();
        else
            DecodeRows();
    }

private:
    int64_t TopDownRow(int64_t FileRow) const {
        return FH.TopDown ? FileRow : FH.Height - 1 - FileRow;
    }

    // Where a file row goes: its row of the picture, or for a row that a
    // preview leaves out, a scratch row.
    uint8_t* Row(int64_t FileRow) {
        const int64_t Y = TopDownRow(FileRow);
        if (FRowStep == 1) return FPicture.ScanLine(static_cast<int32_t>(Y));
        if (Y % FRowStep != 0) return FScratchRow.data();
        return FPicture.ScanLine(static_cast<int32_t>(Y / FRowStep));
    }

    void BadIndex() const { throw EPictureFile::InvalidBitmap(); }

    void DecodeRows() {
        const auto W = static_cast<size_t>(FH.Width);
        const uint64_t Bits = uint64_t(FH.Width) * FH.BitCount;
        const auto Stride = static_cast<size_t>((Bits + 31) / 32 * 4);
        const auto Used = static_cast<size_t>((Bits + 7) / 8);
        // The padding of the last row is not needed: some writers leave it out.
        auto SkipPadding = [&](int64_t I) {
            if (I + 1 < FH.Height) FIn.Skip(Stride - Used);
            if ((I + 1) % FRowBatch == 0) Tick(I + 1);
        };
        // A row that a preview leaves out is not even read.
        auto SkipRow = [&](int64_t I) {
            if (FRowStep == 1 || TopDownRow(I) % FRowStep == 0) return false;
            FIn.Skip(Used);
            SkipPadding(I);
            return true;
        };

        if (FH.BitCount == 24) {
            for (int64_t I = 0; I < FH.Height; ++I) {
                if (SkipRow(I)) continue;
                FIn.Read(Row(I), Used);
                SkipPadding(I);
            }
            return;
        }

        // A row's file bytes, from the input buffer where they lie there whole.
        std::vector<uint8_t> Scratch(Used);
        auto TakeRow = [&](int64_t I) {
            const uint8_t* S = FIn.Take(Used, Scratch.data());
            SkipPadding(I);
            return S;
        };

        if (FH.BitCount <= 8) {
            const uint32_t PerByte = 8 / FH.BitCount;
            const uint32_t IndexMask = (1u << FH.BitCount) - 1;
            const bool CheckIndex = FPalette.Count < (1u << FH.BitCount);
            std::array<uint32_t, 256> Quads{};
            for (size_t I = 0; I < Quads.size(); ++I) {
                const auto& C = FPalette.Colors[I];
                Quads[I] = I < FPalette.Count
                               ? uint32_t(C[0]) | uint32_t(C[1]) << 8 | uint32_t(C[2]) << 16
                               : OutsidePalette;
            }
            for (int64_t I = 0; I < FH.Height; ++I) {
                if (SkipRow(I)) continue;
                const uint8_t* S = TakeRow(I);
                uint8_t* D = Row(I);
                uint32_t MaxIndex = 0;
                if (FH.BitCount == 8) {
                    if ((ExpandIndexed8(S, D, W, Quads) & OutsidePalette) != 0) BadIndex();
                } else {
                    for (size_t X = 0; X < W; ++X, D += 3) {
                        const uint32_t Shift = 8 - FH.BitCount * (1 + X % PerByte);
                        const uint32_t Index = (S[X / PerByte] >> Shift) & IndexMask;
                        MaxIndex = std::max(MaxIndex, Index);
                        std::memcpy(D, FPalette.Colors[Index].data(), 3);
                    }
                }
                if (CheckIndex && MaxIndex >= FPalette.Count) BadIndex();
            }
            return;
        }

        std::array<uint32_t, 3> Masks = FH.Masks;
        if (FH.Compression == biRgb)
            Masks = FH.BitCount == 16 ? std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                      : std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};

        if (FH.BitCount == 16) {
            // Every 16-bit value once through the channels, then one lookup per pixel.
            const TChannel Red(Masks[0]), Green(Masks[1]), Blue(Masks[2]);
            std::vector<uint8_t> Table(65536 * 3);
            for (uint32_t V = 0; V < 65536; ++V) {
                Table[V * 3 + 0] = Blue(V);
                Table[V * 3 + 1] = Green(V);
                Table[V * 3 + 2] = Red(V);
            }
            for (int64_t I = 0; I < FH.Height; ++I) {
                if (SkipRow(I)) continue;
                const uint8_t* S = TakeRow(I);
                uint8_t* D = Row(I);
                for (size_t X = 0; X < W; ++X, D += 3)
                    std::memcpy(D, &Table[U16(S + 2 * X) * size_t(3)], 3);
            }
            return;
        }

        if (Masks == std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}) {
            // B, G, R, x in the file: drop the fourth byte.
            for (int64_t I = 0; I < FH.Height; ++I) {
                if (SkipRow(I)) continue;
                const uint8_t* S = TakeRow(I);
                uint8_t* D = Row(I);
                for (size_t X = 0; X < W; ++X, D += 3) std::memcpy(D, S + 4 * X, 3);
            }
            return;
        }

        const TChannel Red(Masks[0]), Green(Masks[1]), Blue(Masks[2]);
        for (int64_t I = 0; I < FH.Height; ++I) {
            if (SkipRow(I)) continue;
            const uint8_t* S = TakeRow(I);
            uint8_t* D = Row(I);
            for (size_t X = 0; X < W; ++X, D += 3) {
                const uint32_t V = U32(S + 4 * X);
                D[0] = Blue(V);
                D[1] = Green(V);
                D[2] = Red(V);
            }
        }
    }

    // RLE8 and RLE4. Pixels that the stream skips (delta, early end of line
    // or of bitmap) keep the fresh picture's black. Pixels of a run that fall
    // past the end of their row or past the last row are dropped; a delta
    // may move to the row just past the last one but not beyond the picture.
    // Data that ends before the last pixel and without an end-of-bitmap is a
    // read error.
    void DecodeRle() {
        const bool Four = FH.Compression == biRle4;
        const int64_t W = FH.Width, H = FH.Height;
        int64_t X = 0, Y = 0;  // Y counts file rows, from the bottom; X may pass W
        uint8_t* Line = Row(0);
        auto MoveTo = [&](int64_t NewY) {
            if (NewY != Y && NewY < H) Line = Row(NewY);
            if (NewY / FRowBatch != Y / FRowBatch) Tick(NewY);
            Y = NewY;
        };
        auto Put = [&](uint32_t Index) {
            if (Y < H && X < W) {
                if (Index >= FPalette.Count) BadIndex();
                std::memcpy(Line + X * 3, FPalette.Colors[Index].data(), 3);
            }
            ++X;
        };
        // Every op reads at least two bytes; a long stream on one row still
        // asks the watcher now and then.
        uint32_t Ops = 0;
        for (;;) {
            if (++Ops % OpsBetweenTicks == 0) Tick(std::min(Y, H));
            const int32_t First = FIn.TryByte();
            if (First < 0) {
                // Accept a stream that ends after its last pixel without the marker.
                if (Y >= H || (Y == H - 1 && X >= W)) return;
                throw EPictureFile::StreamRead();
            }
            const uint8_t Second = FIn.Byte();
            if (First > 0) {
                if (Y >= H || X >= W) {
                    X += First;  // wholly outside: nothing to draw
                } else if (Four) {
                    for (int32_t I = 0; I < First; ++I) Put(I % 2 == 0 ? Second >> 4 : Second & 15);
                } else {
                    for (int32_t I = 0; I < First; ++I) Put(Second);
                }
                continue;
            }
            switch (Second) {
                case RleEndOfLine:
                    X = 0;
                    MoveTo(std::min(Y + 1, H));
                    break;
                case RleEndOfBitmap:
                    return;
                case RleDelta: {  // move right and up
                    const uint8_t DX = FIn.Byte();
                    const uint8_t DY = FIn.Byte();
                    if ((DX > 0 && X + DX > W) || Y + DY > H) throw EPictureFile::InvalidBitmap();
                    X += DX;
                    MoveTo(Y + DY);
                    break;
                }
                default: {  // absolute run of Second pixels
                    const uint32_t Count = Second;
                    const uint32_t Bytes = Four ? (Count + 1) / 2 : Count;
                    const uint32_t Padded =
                        (Bytes + RleRunAlignment - 1) / RleRunAlignment * RleRunAlignment;
                    uint8_t Scratch[256];
                    const uint8_t* Data = FIn.Take(Padded, Scratch);
                    if (Four) {
                        for (uint32_t I = 0; I < Count; ++I)
                            Put(I % 2 == 0 ? Data[I / 2] >> 4 : Data[I / 2] & 15);
                    } else {
                        for (uint32_t I = 0; I < Count; ++I) Put(Data[I]);
                    }
                    break;
                }
            }
        }
    }

    // Asks the watcher whether to go on, with the share of rows done.
    void Tick(int64_t RowsDone) const {
        ContinueLoading(FProgress, static_cast<double>(RowsDone) / static_cast<double>(FH.Height));
    }

    static constexpr uint32_t OpsBetweenTicks = 1u << 18;

    TBmpInput& FIn;
    const TBmpHeader& FH;
    const TPalette& FPalette;
    TBitmap24& FPicture;
    ILoadProgress* FProgress;
    int64_t FRowBatch;
    int64_t FRowStep;
    std::vector<uint8_t> FScratchRow;
};

// ---------------------------------------------------------------------------

// Step > 1: a preview of every Step-th row and pixel, from the top-left one.
void ReadBmp(TBitmap24& Picture, TBmpInput& In, ILoadProgress* Progress, int32_t RoomWidth = 0,
             int32_t RoomHeight = 0, TPictureSize* FullSize = nullptr) {
    TBmpHeader H = ReadHeaders(In);
    const uint64_t RowBytes = (uint64_t(H.Width) * H.BitCount + 31) / 32 * 4;
    CheckPictureSize(H.Width, H.Height, RowBytes);

    uint64_t Position = FileHeaderSize + uint64_t(H.HeaderSize);
    if (H.Compression == biBitFields && !MasksInHeader(H.HeaderSize)) {
        uint8_t Masks[MaskBytes];
        In.Read(Masks, MaskBytes);
        H.Masks = {U32(Masks), U32(Masks + 4), U32(Masks + 8)};
        Position += MaskBytes;
    }
    if (H.Compression == biBitFields && !ValidMasks(H.Masks, H.BitCount))
        throw EPictureFile::InvalidBitmap();
    // The colour table lies between the headers and the pixel data.
    if (H.PixelOffset < Position) throw EPictureFile::InvalidBitmap();
    const uint64_t TableRoom = H.PixelOffset - Position;

    TPalette Palette;
    if (H.BitCount <= 8) {
        const uint32_t EntrySize = H.Core ? CoreEntrySize : InfoEntrySize;
        const uint32_t Implied = 1u << H.BitCount;
        const uint64_t Fits = TableRoom / EntrySize;
        uint64_t Entries;
        if (H.Core || H.ColorsUsed == 0) {
            // Core headers have no count: a short table ends at the pixel data.
            Entries = std::min<uint64_t>(Implied, Fits);
        } else {
            if (H.ColorsUsed > Fits) throw EPictureFile::InvalidBitmap();
            Entries = H.ColorsUsed;
        }
        // Entries beyond 2^bits cannot be addressed by any pixel.
        Palette.Count = static_cast<uint32_t>(std::min<uint64_t>(Entries, Implied));
        uint8_t Entry[4];
        for (uint32_t I = 0; I < Palette.Count; ++I) {
            In.Read(Entry, EntrySize);
            Palette.Colors[I] = {Entry[0], Entry[1], Entry[2]};
        }
        Position += uint64_t(Palette.Count) * EntrySize;
    }
    In.Skip(H.PixelOffset - Position);

    if (FullSize != nullptr)
        *FullSize = {static_cast<int32_t>(H.Width), static_cast<int32_t>(H.Height)};
    const int32_t Step = PreviewStep(static_cast<int32_t>(H.Width), static_cast<int32_t>(H.Height),
                                     RoomWidth, RoomHeight);
    TBitmap24 Fresh;
    AllocatePicture(Fresh, static_cast<int32_t>(H.Width),
                    static_cast<int32_t>((H.Height + Step - 1) / Step));
    TBmpDecoder(In, H, Palette, Fresh, Progress, Step).Decode();
    if (Step > 1) {
        TBitmap24 Small;
        SubsamplePicture(Small, Fresh, Step, 1);
        Fresh.Swap(Small);
    }
    Picture.Swap(Fresh);
}

}  // namespace

void ReadBmpFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress) {
    WithMemoryGuard([&] {
        TFileInput In(File);
        ReadBmp(Picture, In, Progress);
    });
}

void ReadBmpPreview(TBitmap24& Picture, TPictureSize& FullSize, std::FILE* File, int32_t RoomWidth,
                    int32_t RoomHeight, ILoadProgress* Progress) {
    WithMemoryGuard([&] {
        TFileInput In(File);
        ReadBmp(Picture, In, Progress, std::max(RoomWidth, 1), std::max(RoomHeight, 1), &FullSize);
    });
}

void LoadBmpFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                       ILoadProgress* Progress) {
    WithMemoryGuard([&] {
        TMemoryInput In(Data, Size);
        ReadBmp(Picture, In, Progress);
    });
}

}  // namespace trosk
