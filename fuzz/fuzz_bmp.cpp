// Fuzz target: the Windows bitmap reader, from memory, as LoadLayer uses it
// for a ".bmp" file. See FuzzReaders.h for the checks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "picture/PictureReaders.h"
#include "fuzz/FuzzReaders.h"

namespace {

int32_t Le32(const uint8_t* P) {
    const uint32_t V =
        uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
    int32_t Out;
    std::memcpy(&Out, &V, sizeof Out);
    return Out;
}

// The size that the headers claim, or false when they are too short to say.
bool ClaimedSize(const uint8_t* Data, size_t Size, int64_t& W, int64_t& H) {
    if (Size < 26) return false;
    const int32_t HeaderSize = Le32(Data + 14);
    if (HeaderSize == 12) {  // core header: 16-bit width and height
        W = Data[18] | Data[19] << 8;
        H = Data[20] | Data[21] << 8;
    } else {
        W = Le32(Data + 18);
        H = Le32(Data + 22);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    int64_t W = 0, H = 0;
    if (ClaimedSize(Data, Size, W, H) && trosk::fuzz::SkipClaim(W, H)) return -1;
    trosk::fuzz::CheckLoad("fuzz_bmp", [&](trosk::TBitmap24& Picture) {
        trosk::LoadBmpFromMemory(Picture, Data, Size);
    });
    return 0;
}
