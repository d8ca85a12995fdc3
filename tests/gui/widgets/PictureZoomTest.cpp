/*
 * Checks how a picture is shown at different zoom factors: what is painted, which picture pixel a
 * pointer position stands for, and how zooming, scrolling and centring work together in a scroll
 * box. The painting tests fill a bitmap with a known pattern, hand its address to a control, draw
 * the control into an image and compare that with the bitmap's own bytes. The ZoomTest cases share
 * one bitmap, scroll box, control and zoom object; they change factor or scroll position and read
 * the result back through the control's own mapping. When such a test resizes the shared bitmap,
 * it calls Reset before going on, so that control and scroll box take up the new size. The
 * brightest-disc search is tested on bare bitmaps, without widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/widgets/BrightestDisc.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/PictureZoom.h"
#include "platform/widgets/ScrollBox.h"

using namespace trosk;

namespace {

// Every pixel differs from its neighbours in every channel, so an offset, a
// smoothed edge or an unequal enlargement shows.
void FillPattern(TBitmap24& Bitmap) {
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t* Row = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X) {
            // The casts wrap modulo 256, and neighbours still differ because no step (37, 5, 97
            // across; 11, 71, 29 down) is a multiple of 256. In row 0, blue at X = 7 is 259,
            // stored as 3, and at X = 8 it is 296, stored as 40.
            Row[X * 3 + 0] = static_cast<uint8_t>(X * 37 + Y * 11);
            Row[X * 3 + 1] = static_cast<uint8_t>(X * 5 + Y * 71);
            Row[X * 3 + 2] = static_cast<uint8_t>(X * 97 + Y * 29 + 3);
        }
    }
}

// Bytes lie in the order blue, green, red, so they are turned round for qRgb. Pixel (1, 0) of the
// pattern holds 37, 5, 100 and comes back as qRgb(100, 5, 37). The coordinates are not checked
// against the bitmap's size.
QRgb PixelOf(const TBitmap24& Bitmap, int X, int Y) {
    const uint8_t* P = Bitmap.ScanLine(Y) + X * 3;
    return qRgb(P[2], P[1], P[0]);
}

// The image takes the control's current size, so the zoom must be set before the call.
// DrawChildren without the window background leaves the fill colour wherever the control paints
// nothing, which makes a gap show up as (1, 2, 3).
QImage Rendered(TPictureControl& Control) {
    QImage Target(Control.size(), QImage::Format_RGB32);
    Target.fill(qRgb(1, 2, 3));
    Control.render(&Target, QPoint(), QRegion(), QWidget::DrawChildren);
    return Target;
}

class EnlargedPaint : public ::testing::TestWithParam<int> {};

TEST_P(EnlargedPaint, EachPicturePixelIsASquareOfZoomScreenPixels) {
    const int Zoom = GetParam();
    TBitmap24 Bitmap;
    Bitmap.SetSize(9, 7);
    FillPattern(Bitmap);
    TPictureControl Control;
    Control.SetBitmap(&Bitmap);
    Control.SetZoom(Zoom);
    ASSERT_EQ(Control.size(), QSize(9 * Zoom, 7 * Zoom));
    const QImage Target = Rendered(Control);
    // Mismatches are counted and reported once, since at zoom 32 the image has 288 x 224 = 64512
    // pixels and one expectation for each could flood the output. The integer division picks the
    // source pixel: at zoom 3, screen columns 6 to 8 belong to picture column 2.
    int Wrong = 0;
    for (int Y = 0; Y < Target.height(); ++Y)
        for (int X = 0; X < Target.width(); ++X)
            if (Target.pixel(X, Y) != PixelOf(Bitmap, X / Zoom, Y / Zoom)) ++Wrong;
    EXPECT_EQ(Wrong, 0) << "at zoom " << Zoom;
}

INSTANTIATE_TEST_SUITE_P(Zooms, EnlargedPaint, ::testing::Values(2, 3, 4, 16, 32));

TEST(ReducedPaint, AScreenPixelIsTheMeanOfItsFootprint) {
    // At 1/2 each screen pixel shows the rounded mean of 2 x 2 picture pixels.
    TBitmap24 Bitmap;
    Bitmap.SetSize(8, 6);
    FillPattern(Bitmap);
    TPictureControl Control;
    Control.SetBitmap(&Bitmap);
    Control.SetZoom(0.5);
    ASSERT_EQ(Control.size(), QSize(4, 3));
    const QImage Target = Rendered(Control);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 4; ++X) {
            int Sum[3] = {0, 0, 0};
            for (int DY = 0; DY < 2; ++DY)
                for (int DX = 0; DX < 2; ++DX) {
                    const QRgb P = PixelOf(Bitmap, 2 * X + DX, 2 * Y + DY);
                    Sum[0] += qRed(P);
                    Sum[1] += qGreen(P);
                    Sum[2] += qBlue(P);
                }
            // Adding 2, half the divisor, before dividing rounds to the nearest value: a sum of 9
            // gives 2 and a sum of 10 gives 3. Plain truncation in the painting would differ by
            // one in many pixels.
            EXPECT_EQ(Target.pixel(X, Y), qRgb((Sum[0] + 2) / 4, (Sum[1] + 2) / 4, (Sum[2] + 2) / 4))
                << X << "," << Y;
        }
}

TEST(ReducedPaint, AThinLineStaysVisibleAtEveryReducedZoomAndOnlyThere) {
    // A grey picture with a one-pixel lime line drawn into it, as the window
    // draws a stroke; the same line handed over for reduced views.
    TBitmap24 Bitmap;
    Bitmap.SetSize(640, 480);
    for (int Y = 0; Y < Bitmap.Height(); ++Y)
        std::memset(Bitmap.ScanLine(Y), 128, static_cast<size_t>(Bitmap.Width()) * 3);
    // Row 302 lies between the rows that 1/8 and 1/32 sample.
    const int LineY = 302;
    for (int X = 20; X <= 620; ++X) {
        uint8_t* P = Bitmap.ScanLine(LineY) + X * 3;
        P[0] = 0, P[1] = 255, P[2] = 0;
    }
    // Green must lead both other channels by more than 60, so a line blended with grey still
    // counts. At 1/2 the mean of two line pixels and two grey ones is (64, 192, 64), which passes;
    // that is why the check for a missing line is limited to zooms below 0.2.
    const auto Lime = [](QRgb P) { return qGreen(P) > qRed(P) + 60 && qGreen(P) > qBlue(P) + 60; };
    for (const double Zoom : {1.0 / 2, 1.0 / 8, 1.0 / 32}) {
        TPictureControl Control;
        Control.SetBitmap(&Bitmap);
        Control.SetZoom(Zoom);
        // The screen row that holds the centre of the picture row: 302.5 / 8 gives row 37, which
        // covers picture rows 296 to 303, and 302.5 / 32 gives row 9.
        const int Row = static_cast<int>(std::floor((LineY + 0.5) * Zoom));
        // The screen columns well inside the line's ends.
        const int From = static_cast<int>(std::ceil(40 * Zoom)) + 1;
        // Together with From this keeps clear of the line's blurred or partly covered ends at 20
        // and 620. At 1/8 columns 6 to 74 are tested, 69 in number; at 1/32 columns 3 to 17
        // remain.
        const int To = static_cast<int>(std::floor(600 * Zoom)) - 1;
        const auto LimeColumns = [&](const QImage& Shot) {
            int N = 0;
            for (int X = From; X <= To; ++X)
                if (Lime(Shot.pixel(X, Row))) ++N;
            return N;
        };
        const int Columns = To - From + 1;
        // The samples of the footprint alone miss the line there.
        if (Zoom < 0.2) EXPECT_EQ(LimeColumns(Rendered(Control)), 0) << "at " << Zoom;
        // The line is given in picture pixels, whatever the zoom. After this call each tested
        // column has to be lime, so a broken or dashed line fails as well.
        Control.SetReducedLines({QLineF(20, LineY, 620, LineY)}, QColor(0, 255, 0));
        EXPECT_EQ(LimeColumns(Rendered(Control)), Columns) << "at " << Zoom;
    }
    // At 1:1 and enlarged the picture's own pixels show, nothing over them.
    TPictureControl Control;
    Control.SetBitmap(&Bitmap);
    // Row 100 is plain grey in the bitmap, whose own line lies in row 302. Lime at the probed
    // point could therefore come only from the line handed over here.
    Control.SetReducedLines({QLineF(20, 100, 620, 100)}, QColor(0, 255, 0));
    for (const double Zoom : {1.0, 2.0}) {
        Control.SetZoom(Zoom);
        const QImage Shot = Rendered(Control);
        EXPECT_EQ(Shot.pixel(static_cast<int>(300 * Zoom), static_cast<int>(100 * Zoom)),
                  qRgb(128, 128, 128))
            << "at " << Zoom;
    }
}

// The pointer's device pixel, its centre taken: whole pixels for the stroke
// meter, the precise position (pixel centres at whole numbers) beside them.
struct MapRow {
    const char* Name;
    double Zoom;
    QPoint Local;
    QPoint Pixel;
    // The expected values follow from (Local + 0.5) / Zoom: its floor is Pixel, and subtracting
    // 0.5 gives Precise. For Local 13 at zoom 4 that is 3.375, hence pixel 3 and precise 2.875. At
    // zoom 0.5, Local 5 gives 11, hence pixel 11 and precise 10.5.
    QPointF Precise;
};

class PointerMapping : public ::testing::TestWithParam<MapRow> {};

TEST_P(PointerMapping, PressReportsThePicturePixelAndThePrecisePoint) {
    const MapRow& R = GetParam();
    TBitmap24 Bitmap;
    Bitmap.SetSize(64, 48);
    TPictureControl Control;
    Control.SetBitmap(&Bitmap);
    Control.SetZoom(R.Zoom);
    Control.show();
    // Starts at a position outside the picture, so a press that is not reported fails the
    // comparison instead of matching by chance.
    QPoint Down(-1, -1);
    QPointF Precise;
    QObject::connect(&Control, &TPictureControl::PrecisePointChanged,
                     [&](QPointF P) { Precise = P; });
    QObject::connect(&Control, &TPictureControl::MouseDown, [&](int X, int Y) { Down = {X, Y}; });
    QTest::mousePress(&Control, Qt::LeftButton, {}, R.Local);
    QTest::mouseRelease(&Control, Qt::LeftButton, {}, R.Local);
    EXPECT_EQ(Down, R.Pixel);
    EXPECT_NEAR(Precise.x(), R.Precise.x(), 1e-9);
    EXPECT_NEAR(Precise.y(), R.Precise.y(), 1e-9);
    EXPECT_EQ(Control.PrecisePoint(), Precise);
    // And back: the precise point lies on the pointer's pixel centre.
    const QPointF Back = Control.FromPicture(Precise);
    EXPECT_NEAR(Back.x(), R.Local.x(), 1e-9);
    EXPECT_NEAR(Back.y(), R.Local.y(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, PointerMapping,
    ::testing::Values(MapRow{"OneToOne", 1.0, {13, 9}, {13, 9}, {13, 9}},
                      // Pixel 3 covers screen pixels 12 to 15; 13's centre is 3/8 into it.
                      MapRow{"Four", 4.0, {13, 9}, {3, 2}, {2.875, 1.875}},
                      MapRow{"FourLastOfPixel", 4.0, {15, 12}, {3, 3}, {3.375, 2.625}},
                      // Reduced: the picture pixel under the screen pixel's centre.
                      MapRow{"Half", 0.5, {5, 2}, {11, 5}, {10.5, 4.5}}),
    [](const ::testing::TestParamInfo<MapRow>& Info) { return std::string(Info.param.Name); });

// A 400 x 300 picture in a viewport of about 200 x 150.
class ZoomTest : public ::testing::Test {
protected:
    // Reset waits until the window is exposed, because the viewport has its laid-out size only
    // then. If the wait fails, the assertion ends SetUp and the test body is not run.
    void SetUp() override {
        Bitmap.SetSize(400, 300);
        FillPattern(Bitmap);
        Box.resize(204, 154);
        Picture = new TPictureControl(Box.Content());
        Picture->SetBitmap(&Bitmap);
        Picture->resize(400, 300);
        Zoom = new TPictureZoom(&Box, {Picture}, &Box);
        Box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
        Zoom->Reset();
    }
    // The picture position under a point of the viewport.
    QPointF Under(const QPointF& ViewPoint) const {
        // The control's origin in the viewport is negative once scrolled, so subtracting it turns
        // a view point into a point on the control. Scrolled by 100 at 1:1, the origin is at -100
        // and view point 37 lies over picture column 137.
        return Picture->ToPicture(ViewPoint - QPointF(Picture->mapTo(Box.viewport(), QPoint(0, 0))));
    }
    // Declared before the box, and so destroyed after it: the control holds a pointer to this
    // bitmap and must be gone first.
    TBitmap24 Bitmap;
    TScrollBox Box;
    TPictureControl* Picture = nullptr;
    TPictureZoom* Zoom = nullptr;
};

TEST_F(ZoomTest, StepsInAndOutStopAtTheFittedView) {
    QSignalSpy Changed(Zoom, &TPictureZoom::FactorChanged);
    std::vector<double> Seen;
    for (int I = 0; I < 3; ++I) {
        Zoom->ZoomIn();
        Seen.push_back(Zoom->Factor());
    }
    EXPECT_EQ(Seen, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(Picture->size(), QSize(1600, 1200));
    // More steps than the range needs, here and in the zooming out below, so the surplus ones run
    // against the limits and have to leave the factor there.
    for (int I = 0; I < 20; ++I) Zoom->ZoomIn();
    EXPECT_EQ(Zoom->Factor(), TPictureZoom::MaxZoom);
    for (int I = 0; I < 40; ++I) Zoom->ZoomOut();
    // As far out as it goes is the whole picture, nothing further.
    EXPECT_TRUE(Zoom->Fitted());
    EXPECT_DOUBLE_EQ(Zoom->Factor(), Zoom->FitFactor());
    EXPECT_LT(Zoom->Factor(), 1.0);
    // Scroll bars are shown or hidden by layout work that may still be queued, so it is processed
    // before they are checked.
    QApplication::processEvents();
    EXPECT_FALSE(Box.HorzBarShown());
    EXPECT_FALSE(Box.VertBarShown());
    EXPECT_LE(Picture->width(), Box.viewport()->width());
    EXPECT_LE(Picture->height(), Box.viewport()->height());
    EXPECT_FALSE(Changed.isEmpty());
    const QList<QVariant> Last = Changed.takeLast();
    EXPECT_TRUE(Last.at(1).toBool());
}

TEST_F(ZoomTest, ASmallPictureFitsAtAWholeFactor) {
    // Only the size matters here, so the pattern is not filled in again. The width decides the
    // fit: the height alone would allow 150 / 20 = 7.5. Six times 30 x 20 gives the expected 180 x
    // 120.
    Bitmap.SetSize(30, 20);
    Zoom->Reset();
    Zoom->Fit();
    // 200 / 30 = 6.7: pixels stay equal squares of 6.
    EXPECT_EQ(Zoom->Factor(), 6.0);
    EXPECT_EQ(Picture->size(), QSize(180, 120));
}

TEST_F(ZoomTest, ZoomAboutAPointKeepsThePicturePointUnderIt) {
    // The factors run on from one another, so jumps both in and out are covered. For the second
    // and third anchor the factor is already set, and the view must then stay where it is.
    for (const double Factor : {2.0, 8.0, 3.0, 1.0 / 3, 16.0, 1.0}) {
        for (const QPointF Anchor : {QPointF(37, 29), QPointF(150, 110), QPointF(3, 140)}) {
            const QPointF Before = Under(Anchor);
            const double Old = Zoom->Factor();
            Zoom->ZoomTo(Factor, Anchor);
            const QPointF After = Under(Anchor);
            // Within one screen pixel, where the scroll range allows.
            if (Box.HorzPosition() > 0 && Box.HorzPosition() < Box.horizontalScrollBar()->maximum())
                EXPECT_LE(std::abs(After.x() - Before.x()) * Factor, 1.0)
                    << Old << " -> " << Factor << " at " << Anchor.x();
            // As with the width, the height counts only while the scroll position is strictly
            // inside its range; at either end it is clamped and the point has to shift. The
            // difference times the factor is in screen pixels: 0.1 picture pixel at factor 8 is
            // 0.8.
            if (Box.VertPosition() > 0 && Box.VertPosition() < Box.verticalScrollBar()->maximum())
                EXPECT_LE(std::abs(After.y() - Before.y()) * Factor, 1.0)
                    << Old << " -> " << Factor << " at " << Anchor.y();
        }
    }
}

TEST_F(ZoomTest, CentreOnBringsAPointToTheMiddle) {
    Zoom->ZoomTo(4);
    Zoom->CentreOn(QPointF(250, 170));
    const QPointF Middle = Under(Zoom->ViewCentre());
    // Scroll positions are whole screen pixels, so the middle is met only approximately. Half a
    // picture pixel at factor 4 allows two screen pixels. The target is far enough from the edges
    // for the scroll range not to cut it off.
    EXPECT_NEAR(Middle.x(), 250, 0.5);
    EXPECT_NEAR(Middle.y(), 170, 0.5);
}

TEST_F(ZoomTest, APictureSmallerThanTheViewSitsInItsMiddleAndMapsExactly) {
    struct TCase {
        const char* Name;
        int PictureW, PictureH;
        double Factor;  // 0: fitted
    };
    const TCase Cases[] = {{"fitted", 400, 200, 0},
                           {"zoomed out", 400, 300, 1.0 / 3},
                           {"small picture fitted", 30, 20, 0},
                           {"wide: scrolls sideways, centred in height", 400, 60, 1}};
    std::vector<QPoint> Downs;
    QObject::connect(Picture, &TPictureControl::MouseDown,
                     [&](int X, int Y) { Downs.push_back({X, Y}); });
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Bitmap.SetSize(C.PictureW, C.PictureH);
        FillPattern(Bitmap);
        Zoom->Reset();
        if (C.Factor > 0)
            Zoom->ZoomTo(C.Factor);
        else
            Zoom->Fit();
        QApplication::processEvents();
        const QSize View = Box.viewport()->size();
        const QRect Shown(Picture->mapTo(Box.viewport(), QPoint(0, 0)), Picture->size());
        // Where the picture is smaller the gaps on either side differ by the
        // odd unit at most; where it is larger it starts at the scroll position.
        if (Shown.width() < View.width()) {
            // QRect::right() is the last column inside, hence the extra 1. In a view of 200 a
            // picture 180 wide has 10 free on both sides; one 181 wide leaves 19, split into 9 and
            // 10.
            EXPECT_LE(std::abs(Shown.left() - (View.width() - 1 - Shown.right())), 1) << Shown.left();
        } else {
            EXPECT_EQ(Shown.left(), -Box.HorzPosition());
        }
        // All four cases are lower than the view, even the wide one that scrolls sideways, so the
        // vertical centring below is checked without a condition.
        ASSERT_LT(Shown.height(), View.height());
        EXPECT_LE(std::abs(Shown.top() - (View.height() - 1 - Shown.bottom())), 1) << Shown.top();
        // The pointer maps to the picture pixel shown under it: the centring
        // offset does not enter a stroke's picture coordinates.
        const double Z = Zoom->Factor();
        // Off the centre and at different fractions of width and height, so a swapped axis or a
        // stray centring offset cannot cancel out. For 400 x 200 this is pixel (266, 66).
        const QPoint Pixel(C.PictureW * 2 / 3, C.PictureH / 3);
        const QPointF At = Picture->FromPicture(QPointF(Pixel));
        EXPECT_EQ(Picture->PicturePixel(At), Pixel);
        const QImage Seen = Rendered(*Picture);
        const QPoint Screen(static_cast<int>(std::floor(At.x())), static_cast<int>(std::floor(At.y())));
        // Below 1:1 a screen pixel blends several picture pixels and has no single source colour
        // to compare with.
        if (Z >= 1.0) {
            EXPECT_EQ(Seen.pixel(Screen), PixelOf(Bitmap, Pixel.x(), Pixel.y()));
        }
        Downs.clear();
        QTest::mousePress(Picture, Qt::LeftButton, {}, Screen);
        QTest::mouseRelease(Picture, Qt::LeftButton, {}, Screen);
        ASSERT_EQ(Downs.size(), 1u);
        // One screen pixel spans 1 / Z picture pixels, so cutting At to a whole position can shift
        // the reported pixel by that much: 3 at one third, and 1 when enlarged.
        EXPECT_LE(std::abs(Downs[0].x() - Pixel.x()), std::ceil(1 / Z)) << Downs[0].x();
        EXPECT_LE(std::abs(Downs[0].y() - Pixel.y()), std::ceil(1 / Z)) << Downs[0].y();
        // The viewport's middle shows the picture's middle.
        const QPointF Middle = Under(Zoom->ViewCentre());
        if (Shown.width() < View.width()) {
            // Pixel centres lie at whole numbers, so 400 columns run from -0.5 to 399.5 and their
            // middle is 199.5, not 200.
            EXPECT_NEAR(Middle.x(), (C.PictureW - 1) / 2.0, 1 / Z);
        }
        EXPECT_NEAR(Middle.y(), (C.PictureH - 1) / 2.0, 1 / Z);
    }
}

TEST_F(ZoomTest, StrokeMeterViewInPicturePixels) {
    Zoom->ZoomTo(4);
    Box.SetHorzPosition(400);
    Box.SetVertPosition(200);
    // Scroll positions are in screen pixels and are divided by the factor: 400 / 4 = 100 and 200 /
    // 4 = 50. The view size is taken from the box's full width, not from the viewport.
    EXPECT_EQ(Zoom->PicturePosition(Qt::Horizontal), 100);
    EXPECT_EQ(Zoom->PicturePosition(Qt::Vertical), 50);
    EXPECT_EQ(Zoom->PictureViewSize(Qt::Horizontal), Box.width() / 4);
    // A scroll step is that many screen pixels.
    Zoom->ScrollScreenPixels(Qt::Horizontal, 10);
    Zoom->ScrollScreenPixels(Qt::Vertical, -10);
    EXPECT_EQ(Box.HorzPosition(), 410);
    EXPECT_EQ(Box.VertPosition(), 190);
}

TEST_F(ZoomTest, CtrlWheelZoomsShiftWheelScrollsSideways) {
    const QPointF At(60, 50);
    const auto Wheel = [&](int Delta, Qt::KeyboardModifiers Mods) {
        // The wheel turn is given as a vertical angle, 120 being one notch, also for the sideways
        // scroll. sendEvent delivers it before returning, so the effect can be read straight after
        // the call.
        QWheelEvent E(At, Box.viewport()->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Box.viewport(), &E);
    };
    Wheel(120, Qt::ControlModifier);
    EXPECT_EQ(Zoom->Factor(), 2.0);
    Wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(Zoom->Factor(), 1.0);
    const int Vert = Box.VertPosition();
    Wheel(-120, Qt::ShiftModifier);
    EXPECT_GT(Box.HorzPosition(), 0);
    EXPECT_EQ(Box.VertPosition(), Vert);
}

TEST_F(ZoomTest, MiddleButtonDragsThePictureWhereItCanMove) {
    std::vector<QPoint> Downs;
    QObject::connect(Picture, &TPictureControl::MouseDown,
                     [&](int X, int Y) { Downs.push_back({X, Y}); });
    Box.SetHorzPosition(100);
    Box.SetVertPosition(80);
    // The point is in the control's own coordinates. Scrolled by (100, 80), it lies at (50, 50) in
    // the viewport. The press has to be taken as a drag, so neither a MouseDown nor a capture may
    // result.
    QTest::mousePress(Picture, Qt::MiddleButton, {}, QPoint(150, 130));
    QTest::mouseMove(Picture, QPoint(170, 120));
    QTest::mouseRelease(Picture, Qt::MiddleButton, {}, QPoint(170, 120));
    EXPECT_TRUE(Downs.empty());
    EXPECT_FALSE(Picture->Captured());
    // QTest's move reaches the widget at its new place: the drag moved it.
    EXPECT_NE(QPoint(Box.HorzPosition(), Box.VertPosition()), QPoint(100, 80));
    // Fitted, nothing moves: the middle button starts a stroke as always.
    Zoom->Fit();
    QTest::mousePress(Picture, Qt::MiddleButton, {}, QPoint(10, 10));
    QTest::mouseRelease(Picture, Qt::MiddleButton, {}, QPoint(10, 10));
    EXPECT_EQ(Downs.size(), 1u);
}

TEST_F(ZoomTest, ANewPictureStartsAtOneToOneFromTheTopLeft) {
    Zoom->ZoomTo(6, QPointF(100, 70));
    // Makes sure the view really was scrolled, since otherwise the zero positions after Reset
    // would prove nothing.
    ASSERT_GT(Box.HorzPosition(), 0);
    Zoom->Reset();
    EXPECT_EQ(Zoom->Factor(), 1.0);
    EXPECT_FALSE(Zoom->Fitted());
    EXPECT_EQ(Box.HorzPosition(), 0);
    EXPECT_EQ(Box.VertPosition(), 0);
    EXPECT_EQ(Picture->size(), QSize(400, 300));
}

TEST(BrightestDisc, FindsThePlanetNotTheHotPixelOrTheStar) {
    TBitmap24 Picture;
    Picture.SetSize(1200, 800);
    // Writes one grey value to all three channels; the coordinates must lie inside the picture.
    const auto Put = [&](int X, int Y, uint8_t V) {
        uint8_t* P = Picture.ScanLine(Y) + X * 3;
        P[0] = P[1] = P[2] = V;
    };
    for (int Y = 0; Y < 800; ++Y)
        for (int X = 0; X < 1200; ++X) Put(X, Y, static_cast<uint8_t>(12 + (X * 7 + Y * 3) % 5));
    for (int Y = 0; Y < 800; ++Y)
        for (int X = 0; X < 1200; ++X)
            if (std::hypot(X - 830.0, Y - 270.0) <= 60) Put(X, Y, 190);
    // This pixel and the 4 x 4 star below are brighter than the disc's 190, so a search for the
    // highest value alone would land on one of them. The disc wins by its extent, against a
    // background that varies between 12 and 16.
    Put(100, 700, 255);  // a hot pixel
    for (int Y = 500; Y < 504; ++Y)
        for (int X = 300; X < 304; ++X) Put(X, Y, 255);  // a star
    const TDiscSpot Spot = FindBrightestDisc(Picture);
    ASSERT_TRUE(Spot.Found);
    EXPECT_NEAR(Spot.X, 830, 3);
    EXPECT_NEAR(Spot.Y, 270, 3);
    EXPECT_NEAR(Spot.Radius, 60, 8);

    TBitmap24 Flat;
    Flat.SetSize(300, 200);
    // Without a disc, or without pixels at all, the search has to report that nothing was found;
    // callers look at Found before they use the position, as the assertion above does.
    EXPECT_FALSE(FindBrightestDisc(Flat).Found);
    EXPECT_FALSE(FindBrightestDisc(TBitmap24()).Found);
}

}  // namespace
