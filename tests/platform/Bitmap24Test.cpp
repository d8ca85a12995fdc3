// TBitmap24: size changes, copies and the failure of an oversized picture.
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace trosk {
namespace {

// A recognisable value for every byte of the picture.
void FillPattern(TBitmap24& Bitmap, uint8_t Seed) {
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        for (size_t I = 0; I < Bitmap.RowBytes(); ++I)
            Bitmap.ScanLine(Y)[I] = static_cast<uint8_t>(Seed + Y * 31 + I * 7);
}

std::vector<uint8_t> Bytes(const TBitmap24& Bitmap) {
    std::vector<uint8_t> Result;
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        Result.insert(Result.end(), Bitmap.ScanLine(Y), Bitmap.ScanLine(Y) + Bitmap.RowBytes());
    return Result;
}

TEST(Bitmap24, StartsEmpty) {
    TBitmap24 Bitmap;
    EXPECT_TRUE(Bitmap.Empty());
    EXPECT_EQ(Bitmap.Width(), 0);
    EXPECT_EQ(Bitmap.Height(), 0);
}

TEST(Bitmap24, EmptyWhenEitherSideIsZeroOrNegative) {
    struct Row {
        int32_t W, H;
        bool Empty;
    };
    for (const Row& R : {Row{0, 5, true}, Row{5, 0, true}, Row{-3, 4, true}, Row{4, -3, true},
                         Row{1, 1, false}, Row{7, 3, false}}) {
        TBitmap24 Bitmap;
        Bitmap.SetSize(R.W, R.H);
        EXPECT_EQ(Bitmap.Empty(), R.Empty) << R.W << " x " << R.H;
        EXPECT_GE(Bitmap.Width(), 0);
        EXPECT_GE(Bitmap.Height(), 0);
    }
}

TEST(Bitmap24, NewPictureIsBlackWithPackedTopDownRows) {
    TBitmap24 Bitmap;
    Bitmap.SetSize(5, 4);
    EXPECT_EQ(Bitmap.RowBytes(), 15u);
    EXPECT_EQ(Bitmap.ScanLine(1) - Bitmap.ScanLine(0), 15);
    EXPECT_EQ(Bitmap.ScanLine(3) - Bitmap.ScanLine(0), 45);
    for (uint8_t B : Bytes(Bitmap)) EXPECT_EQ(B, 0);
}

TEST(Bitmap24, ResizeKeepsTheOverlapAndBlackensTheRest) {
    struct Row {
        const char* Name;
        int32_t W, H;
    };
    for (const Row& R : {Row{"wider and taller", 6, 5}, Row{"narrower and shorter", 2, 2},
                         Row{"wider, shorter", 7, 1}, Row{"narrower, taller", 1, 6}}) {
        TBitmap24 Bitmap;
        Bitmap.SetSize(4, 3);
        FillPattern(Bitmap, 11);
        TBitmap24 Old;
        Old.Assign(Bitmap);
        Bitmap.SetSize(R.W, R.H);
        ASSERT_EQ(Bitmap.Width(), R.W) << R.Name;
        ASSERT_EQ(Bitmap.Height(), R.H) << R.Name;
        for (int32_t Y = 0; Y < R.H; ++Y)
            for (int32_t X = 0; X < R.W; ++X)
                for (int C = 0; C < 3; ++C) {
                    const bool Kept = X < 4 && Y < 3;
                    const uint8_t Expected = Kept ? Old.ScanLine(Y)[X * 3 + C] : 0;
                    ASSERT_EQ(Bitmap.ScanLine(Y)[X * 3 + C], Expected)
                        << R.Name << " at " << X << "," << Y;
                }
    }
}

TEST(Bitmap24, AssignCopiesSizeAndPixelsIndependently) {
    TBitmap24 Source, Target;
    Source.SetSize(3, 2);
    FillPattern(Source, 5);
    Target.SetSize(9, 9);
    FillPattern(Target, 77);
    Target.Assign(Source);
    EXPECT_EQ(Target.Width(), 3);
    EXPECT_EQ(Target.Height(), 2);
    EXPECT_EQ(Bytes(Target), Bytes(Source));
    Source.ScanLine(0)[0] ^= 0xFF;  // a whole copy, not a shared one
    EXPECT_NE(Bytes(Target), Bytes(Source));

    // Same size: pixels replaced.
    TBitmap24 Same;
    Same.SetSize(3, 2);
    Same.Assign(Source);
    EXPECT_EQ(Bytes(Same), Bytes(Source));

    // From an empty bitmap: empty.
    TBitmap24 Empty;
    Target.Assign(Empty);
    EXPECT_TRUE(Target.Empty());

    // Onto itself: unchanged.
    const auto Before = Bytes(Source);
    Source.Assign(Source);
    EXPECT_EQ(Bytes(Source), Before);
}

TEST(Bitmap24, TooLargeThrowsAndLeavesTheBitmapUnchanged) {
    TBitmap24 Bitmap;
    Bitmap.SetSize(4, 3);
    FillPattern(Bitmap, 3);
    const auto Before = Bytes(Bitmap);
    struct Row {
        int32_t W, H;
    };
    for (const Row& R : {Row{65536, 65536}, Row{INT32_MAX, INT32_MAX}, Row{INT32_MAX, 2},
                         Row{1 << 15, (1 << 15) + 1}}) {
        EXPECT_THROW(Bitmap.SetSize(R.W, R.H), EOutOfPictureMemory) << R.W << " x " << R.H;
        EXPECT_EQ(Bitmap.Width(), 4);
        EXPECT_EQ(Bitmap.Height(), 3);
        EXPECT_EQ(Bytes(Bitmap), Before);
    }
    try {
        Bitmap.SetSize(INT32_MAX, INT32_MAX);
    } catch (const EOutOfPictureMemory& E) {
        EXPECT_STREQ(E.what(), "Das Bild ist zu groß: nicht genug Arbeitsspeicher");
    }
}

TEST(Bitmap24, SwapExchangesPicturesButNotCanvases) {
    TBitmap24 A, B;
    A.SetSize(2, 1);
    FillPattern(A, 1);
    B.SetSize(1, 3);
    FillPattern(B, 9);
    const auto BytesA = Bytes(A), BytesB = Bytes(B);
    TCanvas* CanvasA = &A.Canvas();
    A.Swap(B);
    EXPECT_EQ(A.Width(), 1);
    EXPECT_EQ(A.Height(), 3);
    EXPECT_EQ(Bytes(A), BytesB);
    EXPECT_EQ(Bytes(B), BytesA);
    EXPECT_EQ(&A.Canvas(), CanvasA);
}

// A picture that replaces one of its size (the readers' next file) takes
// over the memory of the one let go of, while a new black picture never
// gets those old pixels; a much smaller picture does not hold on to it.
TEST(Bitmap24, OverwrittenPictureReusesTheMemoryOfOneLetGoOf) {
    constexpr int32_t W = 3000, H = 2000;  // 18 MB: large enough to be kept
    const uint8_t* Old = nullptr;
    {
        TBitmap24 Gone;
        Gone.SetSizeForOverwrite(W, H);
        FillPattern(Gone, 200);
        Old = Gone.ScanLine(0);
    }
    TBitmap24 Black;
    Black.SetSize(W, H);
    EXPECT_NE(Black.ScanLine(0), Old);
    for (int32_t Y = 0; Y < H; Y += 499)
        for (size_t I = 0; I < Black.RowBytes(); I += 97) ASSERT_EQ(Black.ScanLine(Y)[I], 0);

    TBitmap24 Small;
    Small.SetSizeForOverwrite(W / 2, H);  // half the size: not worth the old block
    EXPECT_NE(Small.ScanLine(0), Old);

    TBitmap24 Next;
    Next.SetSizeForOverwrite(W, H);
    EXPECT_EQ(Next.ScanLine(0), Old);
    EXPECT_EQ(Next.Width(), W);
    EXPECT_EQ(Next.Height(), H);
    FillPattern(Next, 1);  // all of it is ours to write
    EXPECT_EQ(Next.ScanLine(H - 1)[Next.RowBytes() - 1],
              static_cast<uint8_t>(1 + (H - 1) * 31 + (Next.RowBytes() - 1) * 7));

    // Assign into a bitmap of another size takes it over too.
    TBitmap24 Copy;
    {
        TBitmap24 Gone;
        Gone.SetSizeForOverwrite(W, H);
        Old = Gone.ScanLine(0);
    }
    Copy.Assign(Next);
    EXPECT_EQ(Copy.ScanLine(0), Old);
    EXPECT_EQ(Bytes(Copy), Bytes(Next));
}

}  // namespace
}  // namespace trosk
