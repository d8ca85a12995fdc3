// Every one of the 2^32 floats through the readers' row map against
// TLinearMap's plain per-sample form, for the maps given on the command
// line (pairs of black and white points, rounded to floats as the readers'
// are). The single-precision path must give the same byte everywhere; this
// is too slow for a test (about a minute a map), so it is a tool:
//
//   build/bench/exhaustive_float_map 0 1 -3.75 1234.5 100 40000
//
// Prints the first differences and their count; exits 1 if there are any.

// Standard
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Local
#include "picture/DeepSamples.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s LOW HIGH [LOW HIGH ...]\n", argv[0]);
        return 2;
    }
    bool AllSame = true;
    for (int A = 1; A + 1 < argc; A += 2) {
        const auto Low = static_cast<double>(static_cast<float>(std::atof(argv[A])));
        const auto High = static_cast<double>(static_cast<float>(std::atof(argv[A + 1])));
        const trosk::TLinearMap Map(Low, High);
        constexpr size_t Block = size_t(1) << 20;
        std::vector<float> Values(Block);
        std::vector<uint8_t> Row(Block);
        uint64_t Differing = 0;
        for (uint64_t Start = 0; Start < (uint64_t(1) << 32); Start += Block) {
            for (size_t I = 0; I < Block; ++I) {
                const auto Bits = static_cast<uint32_t>(Start + I);
                std::memcpy(&Values[I], &Bits, sizeof Bits);
            }
            trosk::MapFloatRow(Values.data(), Block, Map, Row.data());
            for (size_t I = 0; I < Block; ++I) {
                if (Row[I] == Map(Values[I])) continue;
                if (Differing < 5)
                    std::printf("  %a: %d, one at a time %d\n", static_cast<double>(Values[I]),
                                Row[I], Map(Values[I]));
                ++Differing;
            }
        }
        std::printf("map %g .. %g: %llu of 2^32 floats differ\n", Low, High,
                    static_cast<unsigned long long>(Differing));
        AllSame = AllSame && Differing == 0;
    }
    return AllSame ? 0 : 1;
}
