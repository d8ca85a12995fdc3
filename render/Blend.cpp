// The sixteen pen-mode blends, per channel, per pixel and per run of pixels.
#include "render/Blend.h"

#include <algorithm>
#include <cstring>

namespace trosk {

namespace detail {

namespace {

// One chunk of the copy blend, byte by byte; written for the compiler to
// turn into a few vector instructions (no branch, no aliasing).
inline void CopyChunk(uint8_t* __restrict D, const uint8_t* __restrict A,
                      const uint8_t* __restrict P) {
    // The sum never exceeds 255 * 255, so 16-bit lanes hold it.
    for (size_t K = 0; K < BlendChunk; ++K) {
        const uint16_t Alpha = A[K];
        const auto Sum = static_cast<uint16_t>(P[K] * Alpha + D[K] * (255 - Alpha));
        const auto Mixed = static_cast<uint8_t>(Sum >> 8);
        D[K] = Alpha != 0 ? Mixed : D[K];
    }
}

}  // namespace

void BlendSpan(uint8_t* Pixels, const uint8_t* Alpha, size_t Count, TPenMode Mode,
               const TPenRun& Pen) {
    if (!IsKnownBlend(Mode)) return;
    if (Mode == pmCopy) {
        // The window's mode: the source byte is the pen's own, the same
        // formula as Mix for every byte of the run.
        const size_t Bytes = 3 * Count;
        for (size_t J = 0; J < Bytes; J += BlendChunk)
            CopyChunk(Pixels + J, Alpha + J, Pen.Bytes + J % (3 * BlendChunk));
        return;
    }
    for (size_t I = 0; I < Count; ++I) {
        const uint8_t A = Alpha[3 * I];
        if (A == 0) continue;
        uint8_t* P = Pixels + 3 * I;
        BlendPixel(A, Mode, P, P, Pen.Bytes);  // channel by channel, in place
    }
}

void TRowWriter::Flush() {
    if (FCount == 0) return;
    const size_t Bytes = 3 * FCount;
    if (FDir < 0) {
        // Visited right to left: the run ends at the leftmost column. The
        // three bytes of a pixel are equal, so reversing the bytes reverses
        // the pixels.
        std::reverse(FAlpha, FAlpha + Bytes);
        FX -= static_cast<int64_t>(FCount) - 1;
    }
    std::memset(FAlpha + Bytes, 0, BlendChunk);  // the round-up leaves those pixels alone
    BlendSpan(FRow + 3 * FX, FAlpha, FCount, FMode, FPen);
    FX = FDir > 0 ? FX + static_cast<int64_t>(FCount) : FX - 1;
    FCount = 0;
}

}  // namespace detail

uint8_t BlendChannel(uint8_t Dest, uint8_t Pen, uint8_t Alpha, TPenMode Mode) {
    if (!detail::IsKnownBlend(Mode)) return Dest;
    return detail::Mix(RasterOp(Mode, Pen, Dest), Dest, Alpha);
}

void BlendPixel(uint8_t Alpha, TPenMode Mode, uint8_t* Out, const uint8_t* Dest,
                const uint8_t* Pen) {
    for (int I = 0; I < 3; ++I) Out[I] = BlendChannel(Dest[I], Pen[I], Alpha, Mode);
}

}  // namespace trosk
