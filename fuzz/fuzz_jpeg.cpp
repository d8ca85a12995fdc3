// Fuzz target: the JPEG reader with its libjpeg error manager, from memory,
// as LoadLayer uses it for every name that does not end in ".bmp". See
// FuzzReaders.h for the checks.
#include <cstddef>
#include <cstdint>

#include "picture/PictureReaders.h"
#include "fuzz/FuzzReaders.h"

namespace {

// Whether any start-of-frame marker in the data claims a size that is a
// real but huge picture. libjpeg skips junk between markers, so every
// FF Cn anywhere counts, not only those a marker walk would reach.
bool ClaimsHugePicture(const uint8_t* Data, size_t Size) {
    for (size_t I = 0; I + 9 <= Size; ++I) {
        if (Data[I] != 0xFF) continue;
        const uint8_t M = Data[I + 1];
        if (M < 0xC0 || M > 0xCF || M == 0xC4 || M == 0xC8 || M == 0xCC) continue;
        const int64_t H = Data[I + 5] << 8 | Data[I + 6];
        const int64_t W = Data[I + 7] << 8 | Data[I + 8];
        if (trosk::fuzz::SkipClaim(W, H)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (ClaimsHugePicture(Data, Size)) return -1;
    trosk::fuzz::CheckLoad("fuzz_jpeg", [&](trosk::TBitmap24& Picture) {
        trosk::LoadJpegFromMemory(Picture, Data, Size);
    });
    return 0;
}
