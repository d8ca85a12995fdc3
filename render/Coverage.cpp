// The coverage ramp: a sine squared over one and a half pixels either side
// of the padded edge, and its lookup table.
#include "render/Coverage.h"

namespace trosk {

namespace detail {

TCoverageTable::TCoverageTable() {
    for (int I = 0; I < CoverageBins; ++I) {
        const double Lo = CoverageLow + I / CoverageScale - QuickMargin;
        const double Hi = CoverageLow + (I + 1) / CoverageScale + QuickMargin;
        const uint8_t A = CoverageOfC(Lo);
        const uint8_t B = CoverageOfC(Hi);
        if (A == B) {
            Bin[static_cast<size_t>(I)] = A;
        } else if (B == A + 1 && B < 255) {
            // Bisect for the step: below it the byte is A, above it B.
            double L = Lo, H = Hi;
            while (true) {
                const double M = L + (H - L) / 2;
                if (!(M > L && M < H)) break;
                (CoverageOfC(M) >= B ? H : L) = M;
            }
            StepAt[B] = (H - CoverageLow) * CoverageScale;
            Bin[static_cast<size_t>(I)] = static_cast<uint16_t>(InBinStep | B);
        } else {
            Bin[static_cast<size_t>(I)] = NoByte;  // the jump to 255 at C = 3
        }
    }
}

const TCoverageTable& CoverageTable() {
    static const TCoverageTable Table;
    return Table;
}

}  // namespace detail

uint8_t Coverage(double TwiceDist, double PaddedWidth) {
    return detail::CoverageOfC(PaddedWidth - TwiceDist);
}

}  // namespace trosk
