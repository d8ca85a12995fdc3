// Small helpers for the renderer's tests: bitmaps filled with one colour,
// pixel access, and pixel maps drawn as text so that a failing test shows
// the picture it got.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Graphics.h"
#include "render/AaLines.h"

namespace trosk::test {

using TPixel = std::array<uint8_t, 3>;  // blue, green, red

inline void Fill(TBitmap24& B, uint8_t Blue, uint8_t Green, uint8_t Red) {
    for (int32_t Y = 0; Y < B.Height(); ++Y) {
        uint8_t* P = B.ScanLine(Y);
        for (int32_t X = 0; X < B.Width(); ++X, P += 3) {
            P[0] = Blue;
            P[1] = Green;
            P[2] = Red;
        }
    }
}

inline void MakeBitmap(TBitmap24& B, int32_t W, int32_t H, uint8_t Blue = 255, uint8_t Green = 255,
                       uint8_t Red = 255) {
    B.SetSize(W, H);
    Fill(B, Blue, Green, Red);
}

inline TPixel Pixel(TBitmap24& B, int32_t X, int32_t Y) {
    const uint8_t* P = B.ScanLine(Y) + 3 * X;
    return TPixel{P[0], P[1], P[2]};
}

inline bool SamePixels(const TBitmap24& A, const TBitmap24& B) {
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           (A.SizeBytes() == 0 || std::memcmp(A.ScanLine(0), B.ScanLine(0), A.SizeBytes()) == 0);
}

// The bitmap's rows as text, one character a pixel, by a legend of pixel
// values; a pixel not in the legend shows as '?'.
template <size_t N>
std::string PixelMap(TBitmap24& B, const std::array<std::pair<char, TPixel>, N>& Legend) {
    std::string S;
    for (int32_t Y = 0; Y < B.Height(); ++Y) {
        for (int32_t X = 0; X < B.Width(); ++X) {
            char C = '?';
            for (const auto& L : Legend)
                if (L.second == Pixel(B, X, Y)) C = L.first;
            S += C;
        }
        S += '\n';
    }
    return S;
}

// The byte that a blend with Alpha leaves; Alpha 0 means "not blended".
inline uint8_t After(uint8_t Dest, uint8_t Pen, int Alpha, TPenMode Mode = pmCopy) {
    return Alpha == 0 ? Dest : BlendChannel(Dest, Pen, static_cast<uint8_t>(Alpha), Mode);
}

}  // namespace trosk::test
