#include "platform/widgets/BrightestDisc.h"

// Standard
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace trosk {

namespace {

// The grid's longer side: coarse enough to be quick on 100 megapixels, fine
// enough that a planet of 20 pixels still covers a cell.
constexpr int32_t GridSide = 512;
// Samples per block side at most: a block's mean needs no more.
constexpr int32_t SamplesPerSide = 4;
// A blob fainter than this above the background (of 255) is no disc.
constexpr double MinContrast = 8.0;

}  // namespace

TDiscSpot FindBrightestDisc(const TBitmap24& Picture) {
    TDiscSpot Spot;
    if (Picture.Empty()) return Spot;
    const int32_t W = Picture.Width(), H = Picture.Height();
    const int32_t Block = std::max<int32_t>(1, (std::max(W, H) + GridSide - 1) / GridSide);
    const int32_t Step = std::max<int32_t>(1, Block / SamplesPerSide);
    const int32_t GW = (W + Block - 1) / Block, GH = (H + Block - 1) / Block;
    std::vector<double> Grid(static_cast<size_t>(GW) * GH, 0.0);
    std::vector<int32_t> Count(Grid.size(), 0);
    for (int32_t Y = 0; Y < H; Y += Step) {
        const uint8_t* Row = Picture.ScanLine(Y);
        const size_t GridRow = static_cast<size_t>(Y / Block) * GW;
        for (int32_t X = 0; X < W; X += Step) {
            const uint8_t* P = Row + static_cast<size_t>(X) * 3;
            // Luminance with the usual weights, blue, green, red bytes.
            Grid[GridRow + X / Block] += 0.114 * P[0] + 0.587 * P[1] + 0.299 * P[2];
            ++Count[GridRow + X / Block];
        }
    }
    for (size_t I = 0; I < Grid.size(); ++I)
        if (Count[I] > 0) Grid[I] /= Count[I];

    std::vector<double> Sorted(Grid);
    std::nth_element(Sorted.begin(), Sorted.begin() + Sorted.size() / 2, Sorted.end());
    const double Background = Sorted[Sorted.size() / 2];

    // The peak of the grid smoothed over 3 x 3 cells: an extended disc wins
    // over a single hot pixel or a star.
    double Peak = -1;
    int32_t PeakX = 0, PeakY = 0;
    for (int32_t GY = 0; GY < GH; ++GY)
        for (int32_t GX = 0; GX < GW; ++GX) {
            double Sum = 0;
            int N = 0;
            for (int32_t DY = -1; DY <= 1; ++DY)
                for (int32_t DX = -1; DX <= 1; ++DX) {
                    const int32_t X = GX + DX, Y = GY + DY;
                    if (X < 0 || Y < 0 || X >= GW || Y >= GH) continue;
                    Sum += Grid[static_cast<size_t>(Y) * GW + X];
                    ++N;
                }
            if (Sum / N > Peak) {
                Peak = Sum / N;
                PeakX = GX;
                PeakY = GY;
            }
        }
    // The peak cell itself may be a dark one beside the blob's core.
    {
        double Best = -1;
        for (int32_t DY = -1; DY <= 1; ++DY)
            for (int32_t DX = -1; DX <= 1; ++DX) {
                const int32_t X = PeakX + DX, Y = PeakY + DY;
                if (X < 0 || Y < 0 || X >= GW || Y >= GH) continue;
                if (Grid[static_cast<size_t>(Y) * GW + X] > Best) {
                    Best = Grid[static_cast<size_t>(Y) * GW + X];
                    PeakX = X;
                    PeakY = Y;
                }
            }
        Peak = std::max(Peak, Best);
    }
    if (Peak - Background < MinContrast) return Spot;

    // The blob: the connected cells brighter than half-way between the
    // background and the peak, weighted by their brightness above it.
    const double Threshold = Background + (Peak - Background) / 2;
    std::vector<uint8_t> Seen(Grid.size(), 0);
    std::vector<int32_t> Stack{PeakY * GW + PeakX};
    Seen[static_cast<size_t>(Stack.back())] = 1;
    double SumW = 0, SumX = 0, SumY = 0;
    int64_t Cells = 0;
    while (!Stack.empty()) {
        const int32_t I = Stack.back();
        Stack.pop_back();
        const int32_t X = I % GW, Y = I / GW;
        const double Weight = Grid[static_cast<size_t>(I)] - Background;
        SumW += Weight;
        SumX += Weight * X;
        SumY += Weight * Y;
        ++Cells;
        const int32_t Next[4][2] = {{X - 1, Y}, {X + 1, Y}, {X, Y - 1}, {X, Y + 1}};
        for (const auto& N : Next) {
            if (N[0] < 0 || N[1] < 0 || N[0] >= GW || N[1] >= GH) continue;
            const size_t J = static_cast<size_t>(N[1]) * GW + N[0];
            if (Seen[J] || Grid[J] < Threshold) continue;
            Seen[J] = 1;
            Stack.push_back(static_cast<int32_t>(J));
        }
    }
    if (SumW <= 0) return Spot;
    // A cell's centre in picture pixels; the last column or row of cells
    // may be narrower, which a rough centre need not mind.
    Spot.Found = true;
    Spot.X = std::min<double>(W - 1, (SumX / SumW + 0.5) * Block - 0.5);
    Spot.Y = std::min<double>(H - 1, (SumY / SumW + 0.5) * Block - 0.5);
    Spot.Radius = std::sqrt(static_cast<double>(Cells) / 3.141592653589793) * Block;
    return Spot;
}

}  // namespace trosk
