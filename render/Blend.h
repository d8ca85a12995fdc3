// The renderer's one write path: pixel alphas in, blended pixels out.
// Internal to render/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    if (!(V >= 0.0)) return 0;  // negative or NaN
    if (V >= 255.0) return 255;
    return static_cast<uint8_t>(RoundDown(V));  // RoundDown(254.999...) is 255 at most
}

// Blends the pen into Count neighbouring pixels from Pixels on (three bytes
// each, blue, green, red). Alpha holds one byte per pixel byte, the three of
// a pixel equal; a pixel of alpha 0 stays as it is. Every pixel that any scan
// draws goes through here. The copy mode is worked in whole runs of
// BlendChunk bytes: Alpha must hold zeros up to the next multiple of it, and
// the bytes after the run up to there are read and written back unchanged,
// which the slack after every picture's last row allows
// (TBitmap24::WriteSlack).
constexpr size_t BlendChunk = 16;
static_assert(BlendChunk <= TBitmap24::WriteSlack, "the blend may round a run up to whole chunks");

// The pen's blue, green and red repeated, so that a chunk starting at any
// byte of a run finds its pen bytes from Bytes[Offset % (3 * BlendChunk)] on.
struct TPenRun {
    uint8_t Bytes[4 * BlendChunk];
    explicit TPenRun(const uint8_t* Pen) {
        for (size_t I = 0; I < sizeof Bytes; ++I) Bytes[I] = Pen[I % 3];
    }
};

void BlendSpan(uint8_t* Pixels, const uint8_t* Alpha, size_t Count, TPenMode Mode,
               const TPenRun& Pen);

// Collects the alphas of one row's visits, in the order the scan makes them
// (columns ascending or descending), and hands them to BlendSpan in runs.
// A scan never reads a pixel it has written, so holding the writes of a
// row back changes no byte.
class TRowWriter {
public:
    TRowWriter(TPenMode Mode, const uint8_t* Pen) : FMode(Mode), FPen(Pen) {}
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
        // The three bytes in one store; its fourth byte is the next pixel's
        // first, overwritten by it or cleared before the blend.
        const uint32_t Bytes = Alpha * 0x01010101u;
        std::memcpy(FAlpha + 3 * FCount++, &Bytes, sizeof Bytes);
    }
    // Writes what was put since Begin or the last flush.
    void Flush();

private:
    static constexpr size_t Capacity = 512;  // pixels
    TPenMode FMode;
    TPenRun FPen;
    uint8_t* FRow = nullptr;
    int64_t FX = 0;
    int FDir = 1;
    size_t FCount = 0;
    uint8_t FAlpha[3 * Capacity + BlendChunk];
};

}  // namespace trosk::detail
