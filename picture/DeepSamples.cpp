// Self
#include "picture/DeepSamples.h"

namespace trosk {

namespace {

struct TSixteenToEight {
    uint8_t Value[65536];
    TSixteenToEight() {
        for (uint32_t V = 0; V < 65536; ++V) Value[V] = SixteenToEight(V);
    }
};

}  // namespace

const uint8_t* SixteenToEightTable() {
    static const TSixteenToEight Table;  // thread-safe first use
    return Table.Value;
}

}  // namespace trosk
