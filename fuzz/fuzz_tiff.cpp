// Fuzz target: the TIFF reader on libtiff, from memory, as LoadLayer uses it
// for a ".tif" or ".tiff" file. See FuzzReaders.h for the checks.
#include <cstddef>
#include <cstdint>

#include "picture/PictureReaders.h"
#include "fuzz/FuzzReaders.h"

namespace {

struct TReader {
    const uint8_t* Data;
    size_t Size;
    bool Little;
    uint64_t Get(uint64_t At, int Bytes) const {
        if (At > Size || Size - At < uint64_t(Bytes)) return 0;
        uint64_t V = 0;
        for (int I = 0; I < Bytes; ++I) {
            const uint64_t B = Data[At + uint64_t(Little ? I : Bytes - 1 - I)];
            V |= B << (8 * I);
        }
        return V;
    }
};

// Width and height from the first directory (classic TIFF or BigTIFF), as
// libtiff reads them; false when the data is too short to say.
bool ClaimedSize(const uint8_t* Data, size_t Size, int64_t& W, int64_t& H) {
    if (Size < 8) return false;
    const TReader R{Data, Size, Data[0] == 'I'};
    const bool Big = R.Get(2, 2) == 43;
    const uint64_t Directory = Big ? R.Get(8, 8) : R.Get(4, 4);
    const uint64_t Count = Big ? R.Get(Directory, 8) : R.Get(Directory, 2);
    const uint64_t EntrySize = Big ? 20 : 12;
    const uint64_t First = Directory + (Big ? 8 : 2);
    bool Found = false;
    for (uint64_t I = 0; I < Count && I < 4096; ++I) {
        const uint64_t At = First + I * EntrySize;
        if (At + EntrySize > Size) break;
        const uint64_t Tag = R.Get(At, 2);
        const uint64_t Type = R.Get(At + 2, 2);
        const uint64_t ValueAt = At + (Big ? 12 : 8);
        const int64_t Value = static_cast<int64_t>(Type == 3 ? R.Get(ValueAt, 2)
                                                             : R.Get(ValueAt, Type == 16 ? 8 : 4));
        if (Tag == 256) W = Value, Found = true;
        if (Tag == 257) H = Value, Found = true;
    }
    return Found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    int64_t W = 1, H = 1;
    // SkipClaim multiplies: keep both below 2^31 (larger ones are refused anyway).
    if (ClaimedSize(Data, Size, W, H) && W < (int64_t(1) << 31) && H < (int64_t(1) << 31) &&
        trosk::fuzz::SkipClaim(W, H))
        return -1;
    trosk::fuzz::CheckLoad("fuzz_tiff", [&](trosk::TBitmap24& Picture) {
        trosk::LoadTiffFromMemory(Picture, Data, Size);
    });
    return 0;
}
