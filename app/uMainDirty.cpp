#include "app/uMainDirty.h"

#include <algorithm>
#include <cstring>

namespace trosk {

void TDirtyRows::AddLine(const TAaLine& Line, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                         const TBitmap24& Picture) {
    DrawLineRows(Line, X1, Y1, X2, Y2, &Picture, FSpans);
}

TRect32 TDirtyRows::AddCircle(const TAaLine& Line, int32_t CX, int32_t CY, int32_t X2, int32_t Y2,
                              const TBitmap24& Picture) {
    // The start marker is small: its box is as good as its rows.
    const TRect32 Box = Line.DrawCircleBounds(CX, CY, X2, Y2, &Picture);
    if (Box.Empty()) return Box;
    for (int32_t Y = Box.Top; Y < Box.Bottom; ++Y) FSpans.push_back({Y, Box.Left, Box.Right - 1});
    return Box;
}

void TDirtyRows::Restore(TBitmap24& Target, const TBitmap24& Source) const {
    if (Target.Width() != Source.Width() || Target.Height() != Source.Height()) return;
    for (const TRowSpan& S : FSpans) {
        const size_t Offset = static_cast<size_t>(S.X0) * 3;
        const size_t Bytes = static_cast<size_t>(S.X1 - S.X0 + 1) * 3;
        std::memcpy(Target.ScanLine(S.Y) + Offset, Source.ScanLine(S.Y) + Offset, Bytes);
    }
}

std::vector<TPixelRect> RowBands(const std::vector<TRowSpan>& Spans, int32_t BandRows) {
    BandRows = std::max(BandRows, 1);
    if (Spans.empty()) return {};
    // The bands lie within the picture's height: a table indexed by band,
    // not a search tree, since a line across a large picture has thousands
    // of rows and this runs on every mouse move.
    int32_t First = Spans.front().Y / BandRows, Last = First;
    for (const TRowSpan& S : Spans) {
        First = std::min(First, S.Y / BandRows);
        Last = std::max(Last, S.Y / BandRows);
    }
    struct TBox {
        int32_t X0, Y0, X1, Y1;
        bool Used;
    };
    std::vector<TBox> Boxes(static_cast<size_t>(Last - First) + 1, TBox{0, 0, 0, 0, false});
    for (const TRowSpan& S : Spans) {
        TBox& B = Boxes[static_cast<size_t>(S.Y / BandRows - First)];
        if (!B.Used) {
            B = TBox{S.X0, S.Y, S.X1, S.Y, true};
            continue;
        }
        B.X0 = std::min(B.X0, S.X0);
        B.X1 = std::max(B.X1, S.X1);
        B.Y0 = std::min(B.Y0, S.Y);
        B.Y1 = std::max(B.Y1, S.Y);
    }
    std::vector<TPixelRect> Rects;
    Rects.reserve(Boxes.size());
    for (const TBox& B : Boxes)
        if (B.Used) Rects.push_back({B.X0, B.Y0, B.X1 - B.X0 + 1, B.Y1 - B.Y0 + 1});
    return Rects;
}

int64_t TDirtyRows::PixelCount() const {
    int64_t N = 0;
    for (const TRowSpan& S : FSpans) N += S.X1 - S.X0 + 1;
    return N;
}

}  // namespace trosk
