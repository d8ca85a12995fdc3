// What the two reader fuzz targets share: a picture that stands for the
// layer's previous contents, and the checks after each load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "picture/PictureFile.h"
#include "platform/Graphics.h"

namespace trosk::fuzz {

// Pictures larger than this are real (if huge) pictures, not faults: a file
// of a few bytes may legitimately claim one and make the reader allocate
// gigabytes, which only slows the fuzzer down. Claims beyond MaxPixels still
// go through, since the reader must refuse them before allocating.
constexpr int64_t SkipPixelsAbove = int64_t(1) << 22;

inline bool SkipClaim(int64_t Width, int64_t Height) {
    // A header field may claim anything; beyond 2^32 on either side there is
    // no picture to skip, and the product below could overflow.
    constexpr int64_t NoPicture = int64_t(1) << 32;
    if (Width <= -NoPicture || Width >= NoPicture || Height <= -NoPicture || Height >= NoPicture)
        return false;
    const int64_t W = Width < 0 ? -Width : Width;
    const int64_t H = Height < 0 ? -Height : Height;
    const int64_t Pixels = W * H;  // both below 2^32: no overflow
    return Pixels > SkipPixelsAbove && Pixels <= TBitmap24::MaxPixels;
}

[[noreturn]] inline void Fail(const char* Target, const std::string& What) {
    std::fprintf(stderr, "%s: %s\n", Target, What.c_str());
    std::abort();
}

// A small picture with a recognisable pattern: the layer before the load.
inline void MakePrevious(TBitmap24& Picture) {
    Picture.SetSize(3, 2);
    for (int32_t Y = 0; Y < 2; ++Y)
        for (size_t I = 0; I < Picture.RowBytes(); ++I)
            Picture.ScanLine(Y)[I] = static_cast<uint8_t>(17 * I + 5 * static_cast<size_t>(Y) + 1);
}

inline bool IsPrevious(TBitmap24& Picture) {
    TBitmap24 Want;
    MakePrevious(Want);
    return Picture.Width() == Want.Width() && Picture.Height() == Want.Height() &&
           std::memcmp(Picture.ScanLine(0), Want.ScanLine(0), Want.SizeBytes()) == 0;
}

// Runs one load. A refusal must be an EPictureFile with a message and must
// leave the picture as it was; a success must give a picture with pixels.
// Any other exception escapes and is reported by libFuzzer.
template <class TLoad>
void CheckLoad(const char* Target, TLoad Load) {
    TBitmap24 Picture;
    MakePrevious(Picture);
    try {
        Load(Picture);
    } catch (const EPictureFile& E) {
        if (std::strlen(E.what()) == 0) Fail(Target, "refused without a message");
        if (!IsPrevious(Picture))
            Fail(Target, std::string("refusal changed the picture: ") + E.what());
        return;
    }
    if (Picture.Empty()) Fail(Target, "accepted, but the picture is empty");
    if (int64_t(Picture.Width()) * Picture.Height() > TBitmap24::MaxPixels)
        Fail(Target, "accepted a picture above the pixel limit");
    // Touch every pixel once so that a buffer shorter than its size shows.
    unsigned Sum = 0;
    for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
        const uint8_t* Row = Picture.ScanLine(Y);
        Sum += Row[0] + Row[Picture.RowBytes() - 1];
    }
    if (Sum == 0xFFFFFFFFu) std::fputc(' ', stderr);  // keeps the reads alive
}

}  // namespace trosk::fuzz
