// The pixels that a line may change, row by row: what a caller that puts
// back the picture under a line restores, without the line's whole bounding
// box (which for a diagonal is most of the picture).
#pragma once

#include <cstdint>
#include <vector>

#include "render/AaLines.h"

namespace trosk {

// One row's run of pixels, X0 to X1 inclusive.
struct TRowSpan {
    int32_t Y;
    int32_t X0;
    int32_t X1;
};

// Appends, row by row from the top, the pixels that Line.DrawLine(X1, Y1,
// X2, Y2, Bitmap) with Line's current style may change: the rows of
// DrawLineBounds, each cut to the pixels within reach of the line. Nothing
// for a null or empty bitmap or a line that draws nothing.
void DrawLineRows(const TAaLine& Line, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                  const TBitmap24* Bitmap, std::vector<TRowSpan>& Rows);

}  // namespace trosk
