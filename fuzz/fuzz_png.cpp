// Fuzz target: the PNG reader on libspng, from memory, as LoadLayer uses it
// for a ".png" file. See FuzzReaders.h for the checks.
#include <cstddef>
#include <cstdint>

#include "picture/PictureReaders.h"
#include "fuzz/FuzzReaders.h"

namespace {

int64_t Be32(const uint8_t* P) {
    return int64_t(P[0]) << 24 | int64_t(P[1]) << 16 | int64_t(P[2]) << 8 | int64_t(P[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // libspng reads the size only from the header chunk right after the
    // signature: width at byte 16, height at byte 20.
    // Sizes of 2^31 and more are invalid PNG: libspng refuses them.
    if (Size >= 24 && Be32(Data + 16) < (int64_t(1) << 31) &&
        Be32(Data + 20) < (int64_t(1) << 31) &&
        trosk::fuzz::SkipClaim(Be32(Data + 16), Be32(Data + 20)))
        return -1;
    trosk::fuzz::CheckLoad("fuzz_png", [&](trosk::TBitmap24& Picture) {
        trosk::LoadPngFromMemory(Picture, Data, Size);
    });
    return 0;
}
