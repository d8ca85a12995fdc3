// The walk counts bits only. CFITSIO's decoder fetches a byte exactly when
// it needs a bit it does not yet hold (after the one byte it takes before
// the first block), so it stays inside the stream exactly when the bits the
// codes use fit into the bytes after the first pixel. That makes a
// byte-by-byte copy of its loops unnecessary: a 64-bit window and a count
// of leading zeros settle each code.

// Self
#include "picture/RiceCheck.h"

// Standard
#include <algorithm>
#include <cstring>

namespace trosk {

namespace {

constexpr int WindowBits = 64;
// A window loaded at any bit offset holds at least this many bits of the
// stream (the rest are zero fill).
constexpr int SureBits = WindowBits - 7;

class TBitWalk {
public:
    TBitWalk(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size), FLimit(Size * 8) {}

    // Passes Count bits; false when they run past the end.
    bool Skip(uint64_t Count) {
        if (Count > FLimit - FAt) return false;
        FAt += Count;
        return true;
    }

    // The next Count (1..32) bits as a number; false past the end.
    bool Take(int Count, uint32_t& Value) {
        if (uint64_t(Count) > FLimit - FAt) return false;
        Value = static_cast<uint32_t>(Window() >> (WindowBits - Count));
        FAt += uint64_t(Count);
        return true;
    }

    // Passes a run of zero bits and the one bit that ends it; false when
    // the stream ends first.
    bool SkipUnary() {
        for (;;) {
            const uint64_t W = Window();
            if ((W >> (WindowBits - SureBits)) != 0) {
                // The zero fill past the end holds no one bit, so this one
                // lies inside the stream.
                FAt += uint64_t(__builtin_clzll(W)) + 1;
                return true;
            }
            if (uint64_t(SureBits) >= FLimit - FAt) return false;
            FAt += SureBits;
        }
    }

    // Passes Count codes of a unary part and Fs low bits each; false when
    // the stream ends first. As many codes as one window holds are settled
    // from it; a code longer than that goes bit run by bit run.
    bool SkipCodes(int64_t Count, int Fs) {
        while (Count > 0) {
            const uint64_t W = Window();
            const uint64_t Avail = std::min<uint64_t>(SureBits, FLimit - FAt);
            uint64_t Used = 0;
            while (Count > 0) {
                const uint64_t Rest = W << Used;  // Used < SureBits
                if (Rest == 0) break;
                const uint64_t Need = uint64_t(__builtin_clzll(Rest)) + 1 + uint64_t(Fs);
                if (Used + Need > Avail) break;
                Used += Need;
                --Count;
            }
            if (Used == 0) {
                if (!SkipUnary() || !Skip(uint64_t(Fs))) return false;
                --Count;
            }
            FAt += Used;
        }
        return true;
    }

private:
    // 64 bits from the current bit on, zero past the end.
    uint64_t Window() const {
        const size_t Byte = static_cast<size_t>(FAt / 8);
        uint64_t W = 0;
        if (FSize - Byte >= 8) {
            std::memcpy(&W, FData + Byte, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            W = __builtin_bswap64(W);  // the stream is big-endian
#endif
        } else {
            for (size_t I = 0; I < 8; ++I) W = W << 8 | (Byte + I < FSize ? FData[Byte + I] : 0);
        }
        return W << (FAt % 8);
    }

    const uint8_t* FData;
    size_t FSize;
    uint64_t FLimit;  // bits in the stream
    uint64_t FAt = 0;
};

}  // namespace

TRiceCode TRiceCode::ForBytePix(int BytePix) {
    if (BytePix == 1) return TRiceCode{1, 3, 6, 8};
    if (BytePix == 2) return TRiceCode{2, 4, 14, 16};
    return TRiceCode{4, 5, 25, 32};
}

bool RiceStreamFits(const uint8_t* Data, size_t Size, int64_t Pixels, int BlockSize, int BytePix) {
    const TRiceCode Code = TRiceCode::ForBytePix(BytePix);
    // The decoder takes the first pixel and one byte of bits before it
    // looks at anything else.
    if (Pixels < 1 || BlockSize < 1 || Size < size_t(Code.FirstBytes) + 1) return false;
    TBitWalk Bits(Data + Code.FirstBytes, Size - size_t(Code.FirstBytes));
    for (int64_t Done = 0; Done < Pixels;) {
        uint32_t Split = 0;
        if (!Bits.Take(Code.FsBits, Split)) return false;
        const int Fs = static_cast<int>(Split) - 1;
        const int64_t Block = std::min<int64_t>(BlockSize, Pixels - Done);
        if (Fs == Code.FsMax) {
            // Plain differences, PlainBits each.
            if (!Bits.Skip(uint64_t(Block) * uint64_t(Code.PlainBits))) return false;
        } else if (Fs >= 0) {
            // Each difference: a unary high part, then Fs low bits. The
            // 32-bit decoder takes split levels above FsMax here too.
            if (!Bits.SkipCodes(Block, Fs)) return false;
        }
        // Fs < 0: a block of equal pixels, no bits.
        Done += Block;
    }
    return true;
}

}  // namespace trosk
