// Fuzz target: the FITS reader on CFITSIO, from memory (through an anonymous
// file, as the reader does it), as LoadLayer uses it for a ".fit", ".fits"
// or ".fts" file. See FuzzReaders.h for the checks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "picture/PictureReaders.h"
#include "fuzz/FuzzReaders.h"

namespace {

// The largest value any header card of the data gives Key (NAXIS1,
// ZNAXIS2, ...), searched at every 80-byte card start; 0 when none.
int64_t LargestCard(const uint8_t* Data, size_t Size, const char* Key) {
    const size_t KeyLength = std::strlen(Key);
    int64_t Largest = 0;
    for (size_t At = 0; At + 80 <= Size; At += 80) {
        const char* Card = reinterpret_cast<const char*>(Data + At);
        if (std::memcmp(Card, Key, KeyLength) != 0 || Card[KeyLength] != ' ') continue;
        const std::string Value(Card + 10, 70);
        const long long V = std::strtoll(Value.c_str(), nullptr, 10);
        if (V > Largest) Largest = V;
    }
    return Largest;
}

}  // namespace

// CFITSIO 4.2 does not free all it allocated when a tile fails to
// decompress (imcomp_decompress_tile: a GZIP tile's compressed bytes, a
// few bytes of an HCOMPRESS tile's decoder): a few bytes a failed load,
// inside the system library. LeakSanitizer is told to let those pass so
// that the rest stays checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:imcomp_decompress_tile\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // Any pairing of the largest claims counts: skipping a few more files
    // than needed costs nothing.
    const int64_t W =
        std::max(LargestCard(Data, Size, "NAXIS1"), LargestCard(Data, Size, "ZNAXIS1"));
    const int64_t H =
        std::max(LargestCard(Data, Size, "NAXIS2"), LargestCard(Data, Size, "ZNAXIS2"));
    if (W > 0 && H > 0 && W < (int64_t(1) << 31) && H < (int64_t(1) << 31)) {
        if (trosk::fuzz::SkipClaim(W, H)) return -1;
        // A compressed tile may reach through further axes (planes that are
        // not shown): CFITSIO decodes it whole, a large real allocation.
        int64_t Cube = W * H;
        for (int Axis = 3; Axis <= 9 && Cube <= trosk::fuzz::SkipPixelsAbove; ++Axis) {
            const std::string N = std::to_string(Axis);
            const int64_t Extent = std::max(LargestCard(Data, Size, ("NAXIS" + N).c_str()),
                                            LargestCard(Data, Size, ("ZNAXIS" + N).c_str()));
            if (Extent > 1) Cube = Extent > trosk::fuzz::SkipPixelsAbove ? Extent : Cube * Extent;
        }
        if (Cube > trosk::fuzz::SkipPixelsAbove && W * H <= trosk::TBitmap24::MaxPixels) return -1;
    }
    trosk::fuzz::CheckLoad("fuzz_fits", [&](trosk::TBitmap24& Picture) {
        trosk::LoadFitsFromMemory(Picture, Data, Size);
    });
    return 0;
}
