/*
 * Checks the drawn button pictures by counting pixels of a colour instead of comparing them with
 * stored images, so small changes in drawing do not break the tests. Each picture must be 24 x 24
 * with clear corners and enough of its main colours.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "platform/widgets/ButtonGlyphs.h"

using namespace trosk;

namespace {

// Half-transparent pixels, such as smoothed edges, are left out, so the count covers solid areas
// only.
int CountOpaque(const QImage& Picture, const std::function<bool(QColor)>& Kind) {
    int Count = 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            const QColor C = Picture.pixelColor(X, Y);
            if (C.alpha() == 255 && Kind(C)) ++Count;
        }
    return Count;
}

void ExpectTransparentCorners(const QImage& Picture) {
    // 23 is the last row and column of a 24 x 24 picture, so callers must check the size first.
    for (const QPoint& P : {QPoint(0, 0), QPoint(23, 0), QPoint(0, 23), QPoint(23, 23)})
        EXPECT_EQ(qAlpha(Picture.pixel(P)), 0) << P.x() << "," << P.y();
}

TEST(Glyphs, OpenFolderIsAYellowFolderOnTransparency) {
    const QImage Picture = OpenFolderGlyphImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(Picture.size(), QSize(24, 24));
    EXPECT_EQ(OpenFolderGlyph().size(), QSize(24, 24));
    ExpectTransparentCorners(Picture);
    const int Yellow = CountOpaque(
        Picture, [](QColor C) { return C.red() > 200 && C.green() > 150 && C.blue() < 100; });
    EXPECT_GT(Yellow, 60);
}

TEST(Glyphs, AboutIsABlueDiscWithAWhiteMark) {
    const QImage Picture = AboutGlyphImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(Picture.size(), QSize(24, 24));
    EXPECT_EQ(AboutGlyph().size(), QSize(24, 24));
    ExpectTransparentCorners(Picture);
    // The margin of 60 over red keeps the white mark out: for white, 255 > 255 + 60 fails.
    const int Blue =
        CountOpaque(Picture, [](QColor C) { return C.blue() > 150 && C.blue() > C.red() + 60; });
    const int White = CountOpaque(
        Picture, [](QColor C) { return C.red() > 230 && C.green() > 230 && C.blue() > 230; });
    EXPECT_GT(Blue, 150);
    EXPECT_GT(White, 10);
    // The mark sits inside the disc: its centre column is white somewhere.
    bool WhiteInMiddle = false;
    for (int Y = 4; Y < 20; ++Y) WhiteInMiddle |= qRed(Picture.pixel(12, Y)) > 230;
    EXPECT_TRUE(WhiteInMiddle);
}

}  // namespace
