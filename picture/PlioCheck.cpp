// Self
#include "picture/PlioCheck.h"

namespace trosk {

namespace {

// Words counted from 0 here (the decoder counts from 1).
constexpr size_t HeaderLength = 1;  // long header: instructions start after it
constexpr size_t LengthWord = 2;    // short header: the list's length; 0 or less: long header
constexpr size_t LongLengthLow = 3;
constexpr size_t LongLengthHigh = 4;
constexpr size_t FirstInstruction = 3;
constexpr int OpcodeSetHigh = 1;  // pixel value := next word << 12 + data
constexpr int DataBits = 12;

}  // namespace

bool PlioListFits(const int16_t* List, size_t Count, int64_t Pixels) {
    // The decoder reads the length word before anything else.
    if (Count <= LengthWord) return false;
    int64_t Length = List[LengthWord];
    size_t First = FirstInstruction;
    if (Length <= 0) {
        // IRAF's long header: the length in words 3 and 4, the first
        // instruction after word 1's count. CFITSIO's decoder takes both
        // from the words as they are, a negative start included (found by
        // fuzzing: it read before the tile).
        if (Count <= LongLengthHigh) return false;
        Length = int64_t(List[LongLengthHigh]) * (int64_t(1) << 15) + List[LongLengthLow];
        if (Pixels <= 0 || Length <= 0) return true;  // it stops there
        if (List[HeaderLength] < 0) return false;
        First = size_t(List[HeaderLength]);
    }
    if (Pixels <= 0 || Length <= 0) return true;  // it stops there
    // It walks words FirstInstruction .. Length - 1 and stops once the
    // instructions have covered all pixels; the run lengths below follow
    // its own arithmetic.
    int64_t X = 1;  // next pixel, from 1
    bool SkipWord = false;
    for (size_t Word = First; Word < size_t(Length); ++Word) {
        if (SkipWord) {
            SkipWord = false;
            continue;
        }
        if (Word >= Count) return false;
        const int Opcode = List[Word] / (1 << DataBits);  // negative words: no opcode
        const int Data = List[Word] & ((1 << DataBits) - 1);
        switch (Opcode) {
            case 0:
            case 4:
            case 5:
                X += Data;  // a run of Data pixels
                break;
            case OpcodeSetHigh:
                if (Word + 1 >= Count) return false;
                SkipWord = true;
                break;
            case 6:
            case 7:
                X += 1;  // one pixel
                break;
            default:
                break;  // 2, 3: the value changes, no pixel
        }
        if (X > Pixels) break;
    }
    return true;
}

}  // namespace trosk
