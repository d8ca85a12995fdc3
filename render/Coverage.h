// The coverage byte of a pixel and the table that answers it without a sine
// at most pixels. Internal to render/.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/AaLines.h"

namespace trosk::detail {

// Coverage byte as a function of C = PaddedWidth - TwiceDist.
inline uint8_t CoverageOfC(double C) {
    if (C >= 3.0) return 255;
    if (!(C >= 0.0)) return 0;
    const double S = std::sin(C / 2.0);
    return static_cast<uint8_t>(RoundDown(255.0 * (S * S)));
}

// The coverage byte changes at only 254 values of C in [0, 3). The table
// splits C from -0.5 to 3.5 into bins of 1/4096; a bin whose byte is the
// same a little beyond both its ends (by QuickMargin) holds that byte, the
// others hold NoByte and send the pixel to the exact formula. The margin is
// far larger than any error of the quick distance, so a looked-up byte is
// always the exact one. The first bin also stands for everything below -0.5
// and the last for everything above 3.5.
constexpr double CoverageScale = 4096.0;  // bins per unit of C
constexpr double CoverageLow = -0.5;      // C at the start of bin 0
constexpr int CoverageBins = 4 * 4096;    // up to C = 3.5
constexpr double QuickMargin = 1e-9;
constexpr uint16_t NoByte = 0xFFFF;
constexpr uint16_t InBinStep = 0x400;
// How close to a whole pixel an estimated threshold crossing may come before
// the pixels beside it are checked one by one (the estimate's error is below
// 1e-5 pixels for the coordinates and widths the quick scans take).
constexpr double EstimateSlack = 1e-3;

struct TCoverageTable {
    // Each bin either holds its byte, or (InBinStep | k) when the byte steps
    // from k - 1 to k inside the bin, at the bin position StepAt[k]; only a C
    // within QuickMargin of that step needs the exact formula. NoByte marks
    // the jump to 255 at C = 3.
    std::array<uint16_t, CoverageBins> Bin{};
    std::array<double, 256> StepAt{};

    TCoverageTable();

    // The entry for a bin position F = (C - CoverageLow) * CoverageScale.
    static size_t Index(double F) {
        F = F > 0 ? F : 0;
        F = F < CoverageBins - 1 ? F : CoverageBins - 1;
        return static_cast<size_t>(static_cast<int>(F));
    }
    // The coverage byte at bin position F, or -1 when only the exact
    // formula can tell.
    int At(double F) const {
        const uint16_t E = Bin[Index(F)];
        if (E < 256) return E;
        if (E == NoByte) return -1;
        const int Byte = E & 0xFF;
        const double Step = StepAt[static_cast<size_t>(Byte)];
        if (F > Step + QuickMargin * CoverageScale) return Byte;
        if (F < Step - QuickMargin * CoverageScale) return Byte - 1;
        return -1;
    }
};

const TCoverageTable& CoverageTable();

}  // namespace trosk::detail
