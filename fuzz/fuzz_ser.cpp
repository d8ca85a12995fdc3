// Fuzz target: the SER reader from memory: the header, the first frame as
// LoadLayer reads it, the last frame as the frame slider reaches it, and
// the trailer's stamps. See FuzzReaders.h for the checks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzReaders.h"
#include "picture/SerReader.h"

namespace {

int64_t Le32(const uint8_t* P) {
    int32_t V;
    std::memcpy(&V, P, sizeof V);  // little-endian machines only, as the fuzz build
    return V;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size >= 34 && trosk::fuzz::SkipClaim(Le32(Data + 26), Le32(Data + 30))) return -1;
    trosk::fuzz::CheckLoad("fuzz_ser", [&](trosk::TBitmap24& Picture) {
        trosk::LoadSerFromMemory(Picture, Data, Size);
    });
    try {
        auto Source = trosk::SerMemorySource(Data, Size);
        const trosk::TSerHeader Header = trosk::ReadSerHeader(*Source);
        trosk::fuzz::CheckLoad("fuzz_ser", [&](trosk::TBitmap24& Picture) {
            trosk::ReadSerFrame(Picture, *Source, Header, Header.Frames - 1);
        });
        for (int32_t I = -1; I <= Header.Frames && I < 64; ++I)
            (void)trosk::SerFrameTimeUtc(*Source, Header, I);
        (void)trosk::SerStartTimeUtc(Header);
    } catch (const trosk::EPictureFile&) {
        // A refused header was checked above.
    }
    return 0;
}
