// The renderer's one write path: pixel alphas in, blended pixels out.
// Internal to render/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/AaLines.h"

namespace trosk::detail {

// The blend of a source byte S over Dest: the weights are Alpha and
// 255 - Alpha, the sum is divided by 256 (so a full-alpha 255 lands as 254).
inline uint8_t Mix(int S, int Dest, int Alpha) {
    return static_cast<uint8_t>((S * Alpha + Dest * (255 - Alpha)) >> 8);
}

inline bool IsKnownBlend(TPenMode Mode) {
    return Mode >= pmBlack && Mode <= pmNotXor && Mode != pmNop;
}

// Alpha byte from the product of pattern, coverage and opacity. Values
// outside 0..255 (an opacity above 1 or below 0) are clamped, never wrapped.
inline uint8_t AlphaOf(double V) {
    if (!(V >= 0.0)) return 0;          // negative or NaN
    if (V >= 255.0) return 255;
    return static_cast<uint8_t>(RoundDown(V));  // RoundDown(254.999...) is 255 at most
}

// Blends the pen into Count neighbouring pixels from Pixels on (three bytes
// each, blue, green, red), pixel I with Alpha[I]. A pixel of alpha 0 stays
// as it is. Every pixel that any scan draws goes through here.
void BlendSpan(uint8_t* Pixels, const uint8_t* Alpha, size_t Count, TPenMode Mode,
               const uint8_t* Pen);

// Collects the alphas of one row's visits, in the order the scan makes them
// (columns ascending or descending), and hands them to BlendSpan in runs.
// A scan never reads a pixel it has written, so holding the writes of a
// row back changes no byte.
class TRowWriter {
public:
    TRowWriter(TPenMode Mode, const uint8_t* Pen) : FMode(Mode), FPen{Pen[0], Pen[1], Pen[2]} {}
    TRowWriter(const TRowWriter&) = delete;
    TRowWriter& operator=(const TRowWriter&) = delete;

    // The next visits start at column X of Row and step by Dir (+1 or -1).
    void Begin(uint8_t* Row, int64_t X, int Dir) {
        FRow = Row;
        FX = X;
        FDir = Dir;
        FCount = 0;
    }
    // The alpha of the next visited pixel (0: left as it is).
    void Put(uint8_t Alpha) {
        if (FCount == Capacity) Flush();
        FAlpha[FCount++] = Alpha;
    }
    // Writes what was put since Begin or the last flush.
    void Flush();

private:
    static constexpr size_t Capacity = 512;
    TPenMode FMode;
    uint8_t FPen[3];
    uint8_t* FRow = nullptr;
    int64_t FX = 0;
    int FDir = 1;
    size_t FCount = 0;
    uint8_t FAlpha[Capacity];
};

}  // namespace trosk::detail
