// The magnifier on a fake screen: which area it views, how it stretches it,
// where the crosshair goes, and when it draws.
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/widgets/ColorConstants.h"
#include "platform/widgets/JvZoom.h"

namespace trosk {
namespace {

// A screen whose every pixel tells where it is: red = x mod 256, green =
// y mod 256, blue = a "generation" that the test can change.
class TFakeScreen : public TZoomSource {
public:
    QRect Screen{0, 0, 400, 300};
    QPoint Cursor{200, 150};
    int Generation = 0x40;
    int Grabs = 0;

    QPoint CursorPos() override { return Cursor; }
    QRect ScreenRect(const QPoint&) override { return Screen; }
    QImage Grab(const QRect& Area) override {
        ++Grabs;
        QImage Image(Area.size(), QImage::Format_RGB32);
        for (int Y = 0; Y < Area.height(); ++Y)
            for (int X = 0; X < Area.width(); ++X)
                Image.setPixel(X, Y, PixelAt(Area.x() + X, Area.y() + Y));
        return Image;
    }
    QRgb PixelAt(int X, int Y) const { return qRgb(X & 0xFF, Y & 0xFF, Generation); }
};

const QRgb Fuchsia = qRgb(255, 0, 255);

struct TZoomSetup {
    std::unique_ptr<TJvZoom> Zoom;
    TFakeScreen* Screen;
};

// The magnifier as the window sets it up, timer off so that only the test
// refreshes it.
TZoomSetup MakeZoom(int Side = 135, int Level = 50) {
    TZoomSetup S;
    S.Zoom = std::make_unique<TJvZoom>();
    S.Zoom->SetActive(false);
    S.Zoom->resize(Side, Side);
    S.Zoom->SetZoomLevel(Level);
    S.Zoom->SetCrosshair(true);
    S.Zoom->SetCrosshairColor(clFuchsia);
    S.Zoom->SetCrosshairSize(10);
    auto Screen = std::make_unique<TFakeScreen>();
    S.Screen = Screen.get();
    S.Zoom->SetSource(std::move(Screen));
    return S;
}

bool OnCrosshair(const QPoint& Centre, int X, int Y) {
    return (X == Centre.x() && Y >= Centre.y() - 5 && Y <= Centre.y() + 4) ||
           (Y == Centre.y() && X >= Centre.x() - 5 && X <= Centre.x() + 4);
}

TEST(ZoomTest, SpecimenAtLevelFiftyViewsSixtySixPixelsWithTheCrosshairAt67) {
    TZoomSetup S = MakeZoom();
    S.Zoom->Refresh();
    const QImage& Face = S.Zoom->Face();
    ASSERT_EQ(Face.size(), QSize(135, 135));
    EXPECT_EQ(S.Zoom->ViewedArea(), QRect(167, 117, 66, 66));
    EXPECT_EQ(S.Zoom->CrosshairCentre(), QPoint(67, 67));
    for (int Y = 62; Y <= 71; ++Y) EXPECT_EQ(Face.pixel(67, Y), Fuchsia) << "y=" << Y;
    for (int X = 62; X <= 71; ++X) EXPECT_EQ(Face.pixel(X, 67), Fuchsia) << "x=" << X;
    for (const QPoint& Outside :
         {QPoint(67, 61), QPoint(67, 72), QPoint(61, 67), QPoint(72, 67), QPoint(66, 66)})
        EXPECT_NE(Face.pixel(Outside), Fuchsia) << Outside.x() << "," << Outside.y();
}

TEST(ZoomTest, EveryOtherFacePixelIsItsNearestScreenPixel) {
    TZoomSetup S = MakeZoom();
    S.Zoom->Refresh();
    const QImage& Face = S.Zoom->Face();
    const QRect Area = S.Zoom->ViewedArea();
    int Mismatches = 0;
    for (int Y = 0; Y < 135; ++Y)
        for (int X = 0; X < 135; ++X) {
            if (OnCrosshair(QPoint(67, 67), X, Y)) continue;
            const QRgb Want = S.Screen->PixelAt(Area.x() + X * 66 / 135, Area.y() + Y * 66 / 135);
            if (Face.pixel(X, Y) != Want && ++Mismatches < 5)
                ADD_FAILURE() << "face " << X << "," << Y;
        }
    EXPECT_EQ(Mismatches, 0);
    // No smoothing: only colours of the screen appear (red is x, green is y).
    EXPECT_EQ(qRed(Face.pixel(0, 0)), 167);
    EXPECT_EQ(qRed(Face.pixel(134, 134)), 167 + 65);
    EXPECT_EQ(qGreen(Face.pixel(134, 134)), 117 + 65);
}

struct TGeometryRow {
    const char* Name;
    QRect Screen;
    QPoint Cursor;
    int Level;
    QRect Area;
    QPoint Cross;
};

// Readable names in test listings instead of the row's bytes.
void PrintTo(const TGeometryRow& Row, std::ostream* Out) { *Out << Row.Name; }

class ZoomGeometryTest : public ::testing::TestWithParam<TGeometryRow> {};

TEST_P(ZoomGeometryTest, ViewedAreaAndCrosshair) {
    const TGeometryRow& Row = GetParam();
    TZoomSetup S = MakeZoom(135, Row.Level);
    S.Screen->Screen = Row.Screen;
    S.Screen->Cursor = Row.Cursor;
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->ViewedArea(), Row.Area);
    EXPECT_EQ(S.Zoom->CrosshairCentre(), Row.Cross);
    EXPECT_TRUE(Row.Screen.contains(S.Zoom->ViewedArea()));
    // The crosshair is drawn where the table says.
    const QRgb Under = S.Zoom->Face().pixel(Row.Cross);
    EXPECT_EQ(Under, Fuchsia);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomGeometryTest,
    ::testing::Values(
        TGeometryRow{"Level50", {0, 0, 400, 300}, {200, 150}, 50, {167, 117, 66, 66}, {67, 67}},
        TGeometryRow{"Level100", {0, 0, 400, 300}, {200, 150}, 100, {133, 83, 134, 134}, {67, 67}},
        TGeometryRow{"Level25", {0, 0, 400, 300}, {200, 150}, 25, {184, 134, 32, 32}, {67, 67}},
        TGeometryRow{
            "Level2SmallestArea", {0, 0, 400, 300}, {200, 150}, 2, {199, 149, 2, 2}, {67, 67}},
        TGeometryRow{"LeftEdge", {0, 0, 400, 300}, {5, 150}, 50, {0, 117, 66, 66}, {10, 67}},
        TGeometryRow{"TopLeftCorner", {0, 0, 400, 300}, {0, 0}, 50, {0, 0, 66, 66}, {0, 0}},
        TGeometryRow{
            "BottomRightCorner", {0, 0, 400, 300}, {399, 299}, 50, {334, 234, 66, 66}, {132, 132}},
        TGeometryRow{
            "ScreenSmallerThanArea", {0, 0, 40, 30}, {20, 15}, 100, {0, 0, 40, 30}, {67, 67}},
        TGeometryRow{"SecondMonitorLeftEdge",
                     {1920, 0, 1280, 1024},
                     {1925, 500},
                     50,
                     {1920, 467, 66, 66},
                     {10, 67}}),
    [](const ::testing::TestParamInfo<TGeometryRow>& Info) {
        return std::string(Info.param.Name);
    });

TEST(ZoomTest, CrosshairClippedAtTheFaceEdge) {
    TZoomSetup S = MakeZoom();
    S.Screen->Cursor = QPoint(0, 0);
    S.Zoom->Refresh();
    const QImage& Face = S.Zoom->Face();
    for (int I = 0; I <= 4; ++I) {
        EXPECT_EQ(Face.pixel(0, I), Fuchsia);
        EXPECT_EQ(Face.pixel(I, 0), Fuchsia);
    }
    EXPECT_NE(Face.pixel(0, 5), Fuchsia);
    EXPECT_NE(Face.pixel(5, 0), Fuchsia);
}

TEST(ZoomTest, DrawsOnlyWhenThePointerMovesOrTheLevelChanges) {
    TZoomSetup S = MakeZoom();
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->RedrawCount(), 1);

    // Pointer still, screen changed under it: the view stays as it was.
    const QImage Before = S.Zoom->Face();
    S.Screen->Generation = 0x99;
    S.Zoom->Refresh();
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->RedrawCount(), 1);
    EXPECT_EQ(S.Zoom->Face(), Before);
    EXPECT_EQ(S.Screen->Grabs, 1);

    // A move draws, and shows the screen as it is now.
    S.Screen->Cursor += QPoint(1, 0);
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->RedrawCount(), 2);
    EXPECT_EQ(qBlue(S.Zoom->Face().pixel(0, 0)), 0x99);

    // The same level again is no change; a new level draws without a move.
    S.Zoom->SetZoomLevel(50);
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->RedrawCount(), 2);
    S.Zoom->SetZoomLevel(60);
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->RedrawCount(), 3);
    EXPECT_EQ(S.Zoom->ViewedArea().width(), 2 * (135 * 60 / 200));
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->RedrawCount(), 3);
}

TEST(ZoomTest, LevelZeroShowsAnEmptyFaceWithoutGrabbing) {
    TZoomSetup S = MakeZoom(135, 0);
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->RedrawCount(), 1);
    EXPECT_TRUE(S.Zoom->ViewedArea().isEmpty());
    EXPECT_EQ(S.Screen->Grabs, 0);
    const QImage& Face = S.Zoom->Face();
    ASSERT_EQ(Face.size(), QSize(135, 135));
    const QRgb First = Face.pixel(0, 0);
    for (int Y = 0; Y < 135; ++Y)
        for (int X = 0; X < 135; ++X) ASSERT_EQ(Face.pixel(X, Y), First) << X << "," << Y;
    EXPECT_NE(First, Fuchsia);
    // Level 1 is just as empty at this size (half-side 135 / 200 = 0).
    S.Zoom->SetZoomLevel(1);
    S.Zoom->Refresh();
    EXPECT_TRUE(S.Zoom->ViewedArea().isEmpty());
    // And back to a real level shows the screen again.
    S.Zoom->SetZoomLevel(50);
    S.Zoom->Refresh();
    EXPECT_EQ(S.Zoom->ViewedArea().size(), QSize(66, 66));
}

TEST(ZoomTest, NegativeLevelReadsAsZero) {
    TZoomSetup S = MakeZoom();
    S.Zoom->SetZoomLevel(-5);
    EXPECT_EQ(S.Zoom->ZoomLevel(), 0);
    S.Zoom->Refresh();
    EXPECT_TRUE(S.Zoom->ViewedArea().isEmpty());
}

TEST(ZoomTest, TimerRefreshesWhileActiveAndHidden) {
    TZoomSetup S = MakeZoom();
    S.Zoom->SetDelay(20);
    S.Zoom->SetActive(true);
    ASSERT_FALSE(S.Zoom->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(S.Zoom->RedrawCount(), 1, 5000);
    S.Screen->Cursor = QPoint(10, 10);
    QTRY_COMPARE_WITH_TIMEOUT(S.Zoom->RedrawCount(), 2, 5000);
    S.Zoom->SetActive(false);
    S.Screen->Cursor = QPoint(20, 20);
    QTest::qWait(100);
    EXPECT_EQ(S.Zoom->RedrawCount(), 2);
}

// Where the desktop hands out no screen pixels (the offscreen platform here)
// the real source takes the area from the program's own window.
TEST(ZoomTest, DesktopSourceFallsBackToTheOwnWindow) {
    ASSERT_TRUE(TDesktopZoomSource::ScreenGrabRefused());
    QWidget Window;
    Window.setGeometry(100, 100, 200, 150);
    QPalette Pal;
    Pal.setColor(QPalette::Window, QColor(10, 200, 30));
    Window.setPalette(Pal);
    Window.setAutoFillBackground(true);
    auto* Zoom = new TJvZoom(&Window);
    Zoom->setGeometry(150, 100, 40, 40);
    Zoom->SetActive(false);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));

    TDesktopZoomSource Source(Zoom);
    // Partly outside the window: the outside is black, the inside green.
    const QImage Image = Source.Grab(QRect(90, 110, 20, 10));
    ASSERT_EQ(Image.size(), QSize(20, 10));
    EXPECT_EQ(Image.pixel(15, 5), qRgb(10, 200, 30));
    EXPECT_EQ(Image.pixel(5, 5), qRgb(0, 0, 0));

    QCursor::setPos(150, 150);
    EXPECT_EQ(Source.CursorPos(), QPoint(150, 150));
    EXPECT_FALSE(Source.ScreenRect(QPoint(150, 150)).isEmpty());
}

}  // namespace
}  // namespace trosk
