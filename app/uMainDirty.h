// The part of the display layer that the measuring line and the start marker
// may have changed since the display layer was last made equal to the base
// layer. Restoring only these rows instead of the whole picture keeps a mouse
// move during a stroke proportional to the line, not to the picture.
// Which pixels a drawing may change is the renderer's answer (DrawLineRows,
// DrawCircleBounds), asked with the style the drawing used; this class only
// records it, restores it and groups it for repainting.
// Pure C++: the benchmarks and tests use it without a window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Graphics.h"
#include "render/AaLines.h"
#include "render/LineRows.h"

namespace trosk {

// A rectangle in picture pixels, X/Y its top-left corner.
struct TPixelRect {
    int32_t X;
    int32_t Y;
    int32_t W;
    int32_t H;
};

// Bounding rectangles of the spans in bands of BandRows rows (at least one),
// top down: what the screen must repaint, without one huge box for a
// diagonal line.
std::vector<TPixelRect> RowBands(const std::vector<TRowSpan>& Spans, int32_t BandRows);

class TDirtyRows {
public:
    void Clear() { FSpans.clear(); }
    bool Empty() const { return FSpans.empty(); }
    const std::vector<TRowSpan>& Spans() const { return FSpans; }

    // The pixels that Line.DrawLine(X1, Y1, X2, Y2, &Picture) with Line's
    // current style may change.
    void AddLine(const TAaLine& Line, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                 const TBitmap24& Picture);
    // The pixels that Line.DrawCircle(CX, CY, X2, Y2, &Picture) with Line's
    // current style may change; returns their box (empty when none).
    TRect32 AddCircle(const TAaLine& Line, int32_t CX, int32_t CY, int32_t X2, int32_t Y2,
                      const TBitmap24& Picture);

    // Copies the recorded pixels from Source into Target (both the same size).
    void Restore(TBitmap24& Target, const TBitmap24& Source) const;

    // RowBands of the recorded pixels.
    std::vector<TPixelRect> Bands(int32_t BandRows) const { return RowBands(FSpans, BandRows); }

    // Number of recorded pixels (overlaps counted twice).
    int64_t PixelCount() const;

private:
    std::vector<TRowSpan> FSpans;
};

}  // namespace trosk
