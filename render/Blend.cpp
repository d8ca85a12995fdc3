// The sixteen pen-mode blends, per channel, per pixel and per run of pixels.
#include "render/Blend.h"

#include <algorithm>

namespace trosk {

namespace detail {

void BlendSpan(uint8_t* Pixels, const uint8_t* Alpha, size_t Count, TPenMode Mode,
               const uint8_t* Pen) {
    if (!IsKnownBlend(Mode)) return;
    if (Mode == pmCopy) {
        // The window's mode: the source byte is the pen's own.
        const int P0 = Pen[0], P1 = Pen[1], P2 = Pen[2];
        for (size_t I = 0; I < Count; ++I) {
            const int A = Alpha[I];
            if (A == 0) continue;
            uint8_t* P = Pixels + 3 * I;
            P[0] = Mix(P0, P[0], A);
            P[1] = Mix(P1, P[1], A);
            P[2] = Mix(P2, P[2], A);
        }
        return;
    }
    for (size_t I = 0; I < Count; ++I) {
        const int A = Alpha[I];
        if (A == 0) continue;
        uint8_t* P = Pixels + 3 * I;
        BlendPixel(static_cast<uint8_t>(A), Mode, P, P, Pen);  // channel by channel, in place
    }
}

void TRowWriter::Flush() {
    if (FCount == 0) return;
    if (FDir > 0) {
        BlendSpan(FRow + 3 * FX, FAlpha, FCount, FMode, FPen);
        FX += static_cast<int64_t>(FCount);
    } else {
        // Visited right to left: the run ends at the leftmost column.
        std::reverse(FAlpha, FAlpha + FCount);
        FX -= static_cast<int64_t>(FCount);
        BlendSpan(FRow + 3 * (FX + 1), FAlpha, FCount, FMode, FPen);
    }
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
