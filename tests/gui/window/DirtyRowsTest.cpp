// The window's record of what the line and the start marker changed: it
// asks the renderer, so putting the recorded pixels back must leave the
// display layer equal to the base layer, and the record must hug the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "app/uMainDirty.h"

namespace trosk::test {
namespace {

// The fixed seed gives the same picture in each run. On noise a pixel put back from the wrong
// place shows, where a plain ground would hide it.
void Noise(TBitmap24& B, int32_t W, int32_t H) {
    B.SetSize(W, H);
    std::mt19937 Rng(4711);
    for (int32_t Y = 0; Y < H; ++Y) {
        uint8_t* P = B.ScanLine(Y);
        for (size_t I = 0; I < B.RowBytes(); ++I) P[I] = static_cast<uint8_t>(Rng());
    }
}

// Sizes are compared first, as memcmp reads A's size from both bitmaps. The single call relies on
// the rows lying in one block that starts at row 0.
bool Same(const TBitmap24& A, const TBitmap24& B) {
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           std::memcmp(A.ScanLine(0), B.ScanLine(0), A.SizeBytes()) == 0;
}

enum class TShape { Line, Circle };

struct TDirtyCase {
    const char* Name;
    TShape Shape;
    double Width;  // as the window passes it: 0.01 .. 1.0
    int32_t X1, Y1, X2, Y2;
    // Zero as the upper bound also says that the record must be empty.
    int64_t MinPixels, MaxPixels;  // of the record, picture 300 x 200
};

// The window's styles: pmCopy, solid, no join cuts, widths and opacities
// from its spin edits.
TEST(DirtyRows, RestoringTheRecordUndoesTheDrawing) {
    // The line bounds are rows or columns times a stroke width. The widest diagonal crosses 160
    // rows and 280 columns: 640 to 2520 pixels, where its whole bounding box would hold about
    // 44800. A record that merely took the box would fail.
    const TDirtyCase Cases[] = {
        {"diagonal, widest", TShape::Line, 1.0, 10, 20, 290, 180, 160 * 4, 280 * 9},
        {"diagonal, thinnest", TShape::Line, 0.01, 290, 180, 10, 20, 160 * 2, 280 * 9},
        {"steep", TShape::Line, 0.5, 150, 0, 160, 199, 200 * 2, 200 * 8},
        {"horizontal", TShape::Line, 1.0, 5, 100, 295, 100, 290 * 3, 300 * 6},
        {"from far outside", TShape::Line, 1.0, -100000, -100000, 150, 100, 100 * 2, 300 * 9},
        {"single point", TShape::Line, 1.0, 40, 40, 40, 40, 4, 64},
        {"wholly outside", TShape::Line, 1.0, -50, -50, -10, -40, 0, 0},
        {"marker inside", TShape::Circle, 1.0, 100, 100, 104, 104, 40, 225},
        {"marker at the corner", TShape::Circle, 0.3, 0, 0, 4, 4, 10, 100},
        {"marker off the picture", TShape::Circle, 1.0, -40, -40, -36, -36, 0, 0},
    };
    TBitmap24 Base;
    Noise(Base, 300, 200);
    for (const TDirtyCase& C : Cases) {
        for (double Opacity : {0.01, 0.5, 1.0}) {
            TAaLine Line;
            Line.SetStyle(0x3399FF, true, C.Width, Opacity, 0.0, false, psSolid, pmCopy);
            TBitmap24 Display;
            Display.Assign(Base);
            TDirtyRows Dirty;
            if (C.Shape == TShape::Line) {
                // The record must get the same line object and coordinates as the drawing, or it
                // would describe other pixels.
                Line.DrawLine(C.X1, C.Y1, C.X2, C.Y2, &Display);
                Dirty.AddLine(Line, C.X1, C.Y1, C.X2, C.Y2, Display);
            } else {
                Line.DrawCircle(C.X1, C.Y1, C.X2, C.Y2, &Display);
                Dirty.AddCircle(Line, C.X1, C.Y1, C.X2, C.Y2, Display);
            }
            // At opacity 0.01 the drawing may round away to nothing, so a visible change is asked
            // for at full opacity alone. Without this check the comparison after Restore() would
            // also pass with nothing drawn.
            if (C.MinPixels > 0 && Opacity == 1.0) {
                EXPECT_FALSE(Same(Display, Base)) << C.Name << ": nothing was drawn";
            }
            for (const TRowSpan& S : Dirty.Spans()) {
                EXPECT_TRUE(S.Y >= 0 && S.Y < 200 && S.X0 >= 0 && S.X0 <= S.X1 && S.X1 < 300)
                    << C.Name << ": span " << S.Y << " " << S.X0 << ".." << S.X1;
            }
            EXPECT_GE(Dirty.PixelCount(), C.MinPixels) << C.Name;
            EXPECT_LE(Dirty.PixelCount(), C.MaxPixels) << C.Name;
            EXPECT_EQ(Dirty.Empty(), C.MaxPixels == 0) << C.Name;
            Dirty.Restore(Display, Base);
            EXPECT_TRUE(Same(Display, Base))
                << C.Name << ", opacity " << Opacity << ": a changed pixel was not recorded";
        }
    }
}

TEST(DirtyRows, LineAndMarkerTogetherAndClear) {
    TBitmap24 Base, Display;
    Noise(Base, 120, 90);
    Display.Assign(Base);
    TAaLine Line;
    Line.SetStyle(255, true, 0.8, 1.0, 0.0, false, psSolid, pmCopy);
    TDirtyRows Dirty;
    Line.DrawCircle(30, 30, 34, 34, &Display);
    const TRect32 Box = Dirty.AddCircle(Line, 30, 30, 34, 34, Display);
    EXPECT_FALSE(Box.Empty());
    // The box reaches beyond the given corners 30 and 34: row 25 and column 35 belong to it.
    EXPECT_TRUE(Box.Contains(30, 25) && Box.Contains(35, 30));
    // The second shape joins the record of the first, so a single Restore() takes both back.
    Line.DrawLine(30, 30, 100, 70, &Display);
    Dirty.AddLine(Line, 30, 30, 100, 70, Display);
    Dirty.Restore(Display, Base);
    EXPECT_TRUE(Same(Display, Base));
    Dirty.Clear();
    EXPECT_TRUE(Dirty.Empty());
    EXPECT_EQ(Dirty.PixelCount(), 0);
}

TEST(DirtyRows, RestoreNeedsPicturesOfTheSameSize) {
    TBitmap24 Base, Display;
    Noise(Base, 40, 30);
    // Same height as the base but 10 columns narrower, so comparing heights alone would not catch
    // it.
    Display.SetSize(30, 30);
    TAaLine Line;
    Line.SetStyle(255, true, 1.0, 1.0, 0.0, false, psSolid, pmCopy);
    TDirtyRows Dirty;
    // Recorded without being drawn: Display stays as SetSize() left it, and a byte copied from the
    // base would show at (0, 0), where the line starts.
    Dirty.AddLine(Line, 0, 0, 29, 29, Display);
    ASSERT_FALSE(Dirty.Empty());
    Dirty.Restore(Display, Base);  // sizes differ: nothing is copied
    EXPECT_EQ(Display.ScanLine(0)[0], 0);
}

struct TBandCase {
    const char* Name;
    std::vector<TRowSpan> Spans;
    int32_t BandRows;
    std::vector<TPixelRect> Rects;
};

// A span is {Y, first X, last X}, both ends included, and a rectangle {X, Y, W, H}: {7, 3, 9}
// gives width 9 - 3 + 1 = 7. With bands of 4 rows, rows 0 and 1 share a band and row 5 falls into
// the next; its rectangle starts at row 5 with height 1, not at the band's edge. Spans 10..12 and
// 1..4 of one row become 1..12, gap included.
TEST(DirtyRows, BandsAreTheBoxesOfTheirRows) {
    const TBandCase Cases[] = {
        {"none", {}, 4, {}},
        {"one span", {{7, 3, 9}}, 4, {{3, 7, 7, 1}}},
        {"two rows in one band", {{0, 2, 5}, {1, 3, 6}}, 4, {{2, 0, 5, 2}}},
        {"rows in two bands", {{0, 2, 5}, {1, 3, 6}, {5, 0, 1}}, 4, {{2, 0, 5, 2}, {0, 5, 2, 1}}},
        {"overlapping spans of one row", {{3, 10, 12}, {3, 1, 4}}, 8, {{1, 3, 12, 1}}},
        {"band height below one counts as one",
         {{0, 0, 0}, {1, 5, 5}},
         0,
         {{0, 0, 1, 1}, {5, 1, 1, 1}}},
    };
    for (const TBandCase& C : Cases) {
        const std::vector<TPixelRect> Rects = RowBands(C.Spans, C.BandRows);
        ASSERT_EQ(Rects.size(), C.Rects.size()) << C.Name;
        for (size_t I = 0; I < Rects.size(); ++I) {
            EXPECT_EQ(Rects[I].X, C.Rects[I].X) << C.Name << " " << I;
            EXPECT_EQ(Rects[I].Y, C.Rects[I].Y) << C.Name << " " << I;
            EXPECT_EQ(Rects[I].W, C.Rects[I].W) << C.Name << " " << I;
            EXPECT_EQ(Rects[I].H, C.Rects[I].H) << C.Name << " " << I;
        }
    }
}

}  // namespace
}  // namespace trosk::test
