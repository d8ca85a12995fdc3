// The measuring stroke through real mouse events on the display layer, the
// line drawn into it, the redraw on a style change, and the fast redraw
// compared with the literal one over a long random session.
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include <cmath>
#include <random>
#include <sstream>
#include <utility>

#include "WindowTestSupport.h"
#include "app/ZoomBar.h"
#include "picture/PictureFile.h"
#include "platform/widgets/ColorConstants.h"
#include "platform/widgets/JvColorComboBox.h"
#include "platform/widgets/JvSpinEdit.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/PictureZoom.h"
#include "platform/widgets/ScrollBox.h"
#include "platform/widgets/SystemColors.h"

namespace trosk::test {
namespace {

using WindowStrokeTest = WindowTest;

// B, G, R of a pixel of the display layer.
uint32_t RgbAt(TBitmap24& B, int32_t X, int32_t Y) {
    // Each pixel takes three bytes, so column X starts at byte X * 3 of its row. X and Y are used
    // without a range check here, so the caller must pass a point inside the picture.
    const uint8_t* P = B.ScanLine(Y) + X * 3;
    // The bytes lie blue first and come out as 0xRRGGBB, the same order as the constants handed to
    // Landed, so the two results can be compared directly.
    return uint32_t{P[2]} << 16 | uint32_t{P[1]} << 8 | P[0];
}

// A pen colour as a fully covered, fully opaque pixel of it comes out: the
// blend divides by 256, so every channel loses a little.
uint32_t Landed(uint32_t Rgb) {
    uint32_t Out = 0;
    // Each channel is cut out, scaled and put back on its own, so nothing carries into its
    // neighbour. 0xFF gives 255 * 255 >> 8 = 254, and 0 stays 0, so 0x00FF00 lands as 0x00FE00.
    // Comparing a drawn pixel with the plain pen colour would therefore fail.
    for (int Shift : {0, 8, 16}) Out |= ((((Rgb >> Shift) & 0xFF) * 255) >> 8) << Shift;
    return Out;
}

// One stroke and the texts it must leave behind. The texts are UTF-8, because "Länge" is not
// ASCII, and are compared through QString::fromUtf8.
struct StrokeRow {
    const char* Name;
    Qt::MouseButton Button;
    // Positions count from the top-left corner of Image1 and may lie outside it, as in the row
    // that ends at x = -7. Move and Release may differ, which shows whether the release position
    // itself is used.
    QPoint Press, Move, Release;
    const char* Start;
    const char* Current;  // after the move
    const char* Stop;
    const char* Length;
    // The focal length follows from the whole-pixel length, not from the exact distance. The
    // stroke from 10,10 to 11,11 is 1.41 pixels long, shows as 1 px and gives 52; the exact
    // distance would give about 74.
    const char* Focal;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in its
// messages in place of the raw bytes of the struct.
void PrintTo(const StrokeRow& Row, std::ostream* Out) { *Out << Row.Name; }

class StrokeTest : public WindowTest, public ::testing::WithParamInterface<StrokeRow> {};

// The texts are checked between the events, not just at the end: the press fills only Label2, the
// move fills Label3, and the release rewrites Label3 and adds the length and the focal length.
// Adding a check means putting it after the event that produces its text.
TEST_P(StrokeTest, RealMouseEventsGiveTheTextsAndTheFocalLength) {
    const StrokeRow& R = GetParam();
    W().LoadPicture(DataFile("planet.jpg"));
    QTest::mousePress(W().Image1, R.Button, {}, R.Press);
    EXPECT_EQ(W().Label2->text(), QString::fromUtf8(R.Start));
    EXPECT_TRUE(W().Label3->text().isEmpty());
    EXPECT_TRUE(W().Label4->text().isEmpty());
    QTest::mouseMove(W().Image1, R.Move);
    EXPECT_EQ(W().Label3->text(), QString::fromUtf8(R.Current));
    QTest::mouseRelease(W().Image1, R.Button, {}, R.Release);
    EXPECT_EQ(W().Label2->text(), QString::fromUtf8(R.Start));
    // The release replaces the text of the move in the same label. In the RightButton row it goes
    // from 150 to 200 although no move to 200 was sent, so the stop point comes from the release
    // event.
    EXPECT_EQ(W().Label3->text(), QString::fromUtf8(R.Stop));
    EXPECT_EQ(W().Label4->text(), QString::fromUtf8(R.Length));
    EXPECT_EQ(W().Edit3->text(), QString::fromUtf8(R.Focal));
    EXPECT_TRUE(ErrorBoxes.empty());
}

// The rows cover a length that is plain to see, a 3-4-5 triangle for the distance formula, the
// other two mouse buttons, a length that is not whole, and an end left of the picture, where 10 -
// (-7) gives 17 px.
INSTANTIATE_TEST_SUITE_P(Strokes, StrokeTest,
                         ::testing::Values(StrokeRow{"Horizontal",
                                                     Qt::LeftButton,
                                                     {100, 50},
                                                     {200, 50},
                                                     {200, 50},
                                                     "Start: 100 / 50 px",
                                                     "Aktuell: 200 / 50 px",
                                                     "Stopp: 200 / 50 px",
                                                     "Länge: 100 px",
                                                     "5243"},
                                           StrokeRow{"ThreeFourFive",
                                                     Qt::LeftButton,
                                                     {1, 1},
                                                     {4, 5},
                                                     {4, 5},
                                                     "Start: 1 / 1 px",
                                                     "Aktuell: 4 / 5 px",
                                                     "Stopp: 4 / 5 px",
                                                     "Länge: 5 px",
                                                     "262"},
                                           StrokeRow{"RightButton",
                                                     Qt::RightButton,
                                                     {100, 50},
                                                     {150, 50},
                                                     {200, 50},
                                                     "Start: 100 / 50 px",
                                                     "Aktuell: 150 / 50 px",
                                                     "Stopp: 200 / 50 px",
                                                     "Länge: 100 px",
                                                     "5243"},
                                           StrokeRow{"MiddleButton",
                                                     Qt::MiddleButton,
                                                     {10, 10},
                                                     {11, 11},
                                                     {11, 11},
                                                     "Start: 10 / 10 px",
                                                     "Aktuell: 11 / 11 px",
                                                     "Stopp: 11 / 11 px",
                                                     "Länge: 1 px",
                                                     "52"},
                                           StrokeRow{"PastTheLeftEdge",
                                                     Qt::LeftButton,
                                                     {10, 12},
                                                     {-7, 12},
                                                     {-7, 12},
                                                     "Start: 10 / 12 px",
                                                     "Aktuell: -7 / 12 px",
                                                     "Stopp: -7 / 12 px",
                                                     "Länge: 17 px",
                                                     "891"}),
                         [](const ::testing::TestParamInfo<StrokeRow>& Info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters, digits and underscores only.
                             return std::string(Info.param.Name);
                         });

TEST_F(WindowStrokeTest, LineIsDrawnIntoTheDisplayLayerOnly) {
    W().LoadPicture(DataFile("planet.jpg"));
    // A second decoding of the file, independent of the window, is what lets the test notice a
    // change in the base layer itself.
    TBitmap24 Decoded;
    LoadLayer(Decoded, DataFile("planet.jpg").toStdString());
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {100, 50});
    QTest::mouseMove(W().Image1, {200, 50});
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {200, 50});
    // Eleven samples from one end of the line to the other, both included. They expect the full
    // pen colour, so the check rests on the window starting with an opaque lime pen.
    for (int32_t X = 100; X <= 200; X += 10)
        EXPECT_EQ(RgbAt(W().DisplayLayer(), X, 50), Landed(0x00FF00)) << X;
    // Ten rows above the line the display layer must still equal the base layer.
    EXPECT_EQ(RgbAt(W().DisplayLayer(), 150, 40), RgbAt(W().BaseLayer(), 150, 40));
    EXPECT_EQ(CompareBitmaps(W().BaseLayer(), Decoded), "");
    TBitmap24 Expected;
    // The samples would miss stray pixels, such as a start marker left behind, so the whole layer
    // is also compared with the reference drawing.
    ReferenceDrawIt(Expected, Decoded, StyleOf(W()), 100, 50, 200, 50);
    EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "");
}

// A style change has to redraw without any mouse event, from the end points the finished stroke
// left in StrokeMeter.
TEST_F(WindowStrokeTest, StyleChangeRedrawsTheFinishedLineAtOnce) {
    W().LoadPicture(DataFile("planet.jpg"));
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(W().Image1, {200, 120});
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {200, 120});
    struct Change {
        const char* Name;
        std::function<void()> Apply;
    };
    // The changes add up: opacity 30 applies to the line of width 50, and the last step draws a
    // red line of width 1 at opacity 30. Going from 50 to 1 is the hard case, because what the
    // wide line covered must be restored. Keep a narrowing step after a wide one when changing
    // this list.
    const Change Changes[] = {
        {"width 50", [this] { W().SpinEdit9->SetValue(50); }},
        {"opacity 30", [this] { W().SpinEdit1->SetValue(30); }},
        {"colour red", [this] { W().JvColorComboBox1->SetColorValue(clRed); }},
        {"width 1", [this] { W().SpinEdit9->SetValue(1); }},
    };
    TBitmap24 Expected;
    for (const Change& C : Changes) {
        C.Apply();
        ReferenceDrawIt(Expected, W().BaseLayer(), StyleOf(W()), 10, 10, 200, 120);
        EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "") << C.Name;
    }
}

// A load sets both ends of the stroke to 0,0, so the redraw paints a line of no length. It still
// covers the corner pixel, where white lands as 0xFEFEFE.
TEST_F(WindowStrokeTest, StyleChangeRightAfterALoadDrawsTheLineAtTheOrigin) {
    W().LoadPicture(DataFile("planet.jpg"));
    W().JvColorComboBox1->SetColorValue(clWhite);
    TBitmap24 Expected;
    ReferenceDrawIt(Expected, W().BaseLayer(), StyleOf(W()), 0, 0, 0, 0);
    EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "");
    EXPECT_EQ(RgbAt(W().DisplayLayer(), 0, 0), Landed(0xFFFFFF));
}

// Without a load there is no layer to draw into and no renderer, so the handlers have to return
// early. The empty texts show that the stroke was not even measured, and the null LineRenderer
// that a style change does not create one.
TEST_F(WindowStrokeTest, WithoutAPictureMouseAndStyleDoNothing) {
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {30, 40});
    QTest::mouseMove(W().Image1, {60, 40});
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {60, 40});
    W().SpinEdit9->SetValue(20);
    W().JvColorComboBox1->SetColorValue(clRed);
    EXPECT_TRUE(W().Label2->text().isEmpty());
    EXPECT_TRUE(W().Label3->text().isEmpty());
    EXPECT_TRUE(W().Label4->text().isEmpty());
    EXPECT_TRUE(W().Edit3->text().isEmpty());
    EXPECT_TRUE(W().DisplayLayer().Empty());
    EXPECT_EQ(W().LineRenderer, nullptr);
}

TEST_F(WindowStrokeTest, ButtonFaceDrawsInTheDesktopsButtonColour) {
    QPalette Desk = QApplication::palette();
    Desk.setColor(QPalette::Button, QColor(0x12, 0x9A, 0x3C));
    // The system colours are held outside the window, so this call reaches beyond this test and
    // has to be undone at its end.
    InstallSystemColorsFromPalette(Desk);
    W().LoadPicture(DataFile("planet.jpg"));
    W().JvColorComboBox1->SetColorValue(clBtnFace);
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {20, 100});
    QTest::mouseMove(W().Image1, {120, 100});
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {120, 100});
    // Column 70 is halfway along the line from 20 to 120. The button colour 0x129A3C lands as
    // 0x11993B, each channel one lower.
    EXPECT_EQ(RgbAt(W().DisplayLayer(), 70, 100), Landed(0x129A3C));
    // Puts the application's own palette back for the tests that follow. The check above is an
    // EXPECT so that this line still runs when it fails; an ASSERT would leave the test before it.
    InstallSystemColorsFromPalette(QApplication::palette());
}

TEST_F(WindowStrokeTest, DraggingPastTheViewportScrollsByTenAndClampsAtZero) {
    const QString Big = TempDir.filePath(QStringLiteral("big.bmp"));
    WriteFileBytes(Big.toStdString(), Bmp24(2000, 1500, NoisePixel));
    W().LoadPicture(Big);
    // Both bars must be there, or the positions below would stay at 0 whatever the drag did.
    ASSERT_TRUE(W().ScrollBox1->HorzBarShown());
    ASSERT_TRUE(W().ScrollBox1->VertBarShown());
    const int ViewW = W().ScrollBox1->width();
    const int ViewH = W().ScrollBox1->height();
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(W().Image1, {ViewW, 100});
    // The edge itself does not count as past it: x = ViewW leaves the view alone, and ViewW + 1 in
    // the next move scrolls.
    EXPECT_EQ(W().ScrollBox1->HorzPosition(), 0);
    QTest::mouseMove(W().Image1, {ViewW + 1, ViewH + 1});
    EXPECT_EQ(W().ScrollBox1->HorzPosition(), 10);
    EXPECT_EQ(W().ScrollBox1->VertPosition(), 10);
    // The control really has moved: scrolled by 10, its corner lies 10 pixels left of the
    // viewport. Mouse positions are relative to this control, so the same numbers mean another
    // place on the screen after each scroll.
    EXPECT_EQ(W().Image1->mapTo(W().ScrollBox1->viewport(), QPoint(0, 0)).x(), -10);
    // With the view scrolled to 10,10 the point 5,5 lies beyond its top-left edge, so the same
    // step works backwards, from 10 to 0.
    QTest::mouseMove(W().Image1, {5, 5});
    EXPECT_EQ(W().ScrollBox1->HorzPosition(), 0);
    EXPECT_EQ(W().ScrollBox1->VertPosition(), 0);
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {5, 5});
    // Loading again returns to the top-left corner and keeps the texts.
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(W().Image1, {ViewW + 20, 100});
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {ViewW + 20, 100});
    ASSERT_GT(W().ScrollBox1->HorzPosition(), 0);
    // Taken before the load, since the point is that loading resets the scroll position and the
    // control's size but leaves this text alone.
    const QString Length = W().Label4->text();
    W().LoadPicture(DataFile("planet.jpg"));
    EXPECT_EQ(W().ScrollBox1->HorzPosition(), 0);
    EXPECT_EQ(W().Label4->text(), Length);
    EXPECT_EQ(W().Image1->size(), QSize(320, 240));
}

// A stroke dragged past the viewport's edge scrolls on while the pointer
// rests outside with the button held, and its end follows the picture pixel
// under the pointer; back inside, or released, the view stays.
TEST_F(WindowStrokeTest, DragHeldPastTheEdgeKeepsScrollingAndTheEndFollows) {
    const QString Big = TempDir.filePath(QStringLiteral("big.bmp"));
    WriteFileBytes(Big.toStdString(), Bmp24(2000, 1500, NoisePixel));
    W().LoadPicture(Big);
    const int ViewW = W().ScrollBox1->width();
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {100, 100});
    const QPoint Outside(ViewW + 5, 100);
    QTest::mouseMove(W().Image1, Outside);
    ASSERT_EQ(W().ScrollBox1->HorzPosition(), 10);
    // No further move: the repeats alone scroll.
    QTest::qWait(10 * TPictureControl::DragRepeatInterval);
    const int Scrolled = W().ScrollBox1->HorzPosition();
    // The move gave 10 and ten intervals could give about 100 more. Asking for 50, four repeats,
    // leaves room for late timers on a busy machine.
    EXPECT_GE(Scrolled, 50);
    // The pointer is past the right edge only, at row 100 of the view, so the other direction must
    // not scroll.
    EXPECT_EQ(W().ScrollBox1->VertPosition(), 0);
    // The end is the pixel the pointer showed when the last repeat came,
    // one scroll step before the view moved on.
    EXPECT_EQ(W().StrokeMeter.CurrentX(), Outside.x() + Scrolled - 10);
    EXPECT_EQ(W().StrokeMeter.CurrentY(), 100);
    EXPECT_TRUE(W().Label3->text().contains(QString::number(W().StrokeMeter.CurrentX())));
    // Back inside the view: no more scrolling.
    const QPoint Inside(Scrolled + 300, 100);
    QTest::mouseMove(W().Image1, Inside);
    const int Stopped = W().ScrollBox1->HorzPosition();
    QTest::qWait(5 * TPictureControl::DragRepeatInterval);
    EXPECT_EQ(W().ScrollBox1->HorzPosition(), Stopped);
    // Outside again, then released there: the view stays where it was.
    QTest::mouseMove(W().Image1, {Stopped + ViewW + 5, 100});
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {Stopped + ViewW + 5, 100});
    // Read after the release, because the move outside may have scrolled one more step. Only a
    // change from here on would mean that the repeats outlived the button.
    const int Released = W().ScrollBox1->HorzPosition();
    QTest::qWait(5 * TPictureControl::DragRepeatInterval);
    EXPECT_EQ(W().ScrollBox1->HorzPosition(), Released);
    // The end is the point given with the release; later scrolling must not carry it on.
    EXPECT_EQ(W().StrokeMeter.CurrentX(), Stopped + ViewW + 5);
}

// Zoomed out, the start marker shows as a ring of a few screen pixels around
// the press, one screen pixel wide, until the first move takes it away, as
// at 1:1.
TEST_F(WindowStrokeTest, StartMarkerShowsOnAReducedView) {
    // A plain grey picture has equal channels everywhere, so a greenish pixel can only come from
    // the marker or the line.
    const QString Grey = TempDir.filePath(QStringLiteral("grey.bmp"));
    WriteFileBytes(Grey.toStdString(), Bmp24(2400, 1800, [](int32_t, int32_t) { return 0x808080u; }));
    W().LoadPicture(Grey);
    W().ZoomBar->Zoom()->Fit();
    QApplication::processEvents();
    // Guards the premise: at less than half size, a ring drawn one picture pixel wide could get
    // lost in the scaling.
    ASSERT_LT(W().Image1->Zoom(), 0.5);
    // The margin of 60 accepts smoothed edges. Lime mixed half and half with the grey is about 64,
    // 191, 64 and still passes, while the grey itself does not.
    const auto Lime = [](QRgb P) { return qGreen(P) > qRed(P) + 60 && qGreen(P) > qBlue(P) + 60; };
    const QPoint At(150, 120);
    // The screen pixels around the press: how many of the ring's are lime,
    // and whether the middle stays the picture's.
    const auto Ring = [&](int Dx) {
        // The shot is 21 pixels square with the press in its middle, at column 10 and row 10.
        const QImage Shot = W().Image1->grab(QRect(At - QPoint(10, 10), QSize(21, 21))).toImage();
        int OnRing = 0, Samples = 0;
        for (int Y = 0; Y < Shot.height(); ++Y)
            for (int X = 0; X < Shot.width(); ++X) {
                const double R = std::hypot(X - 10 - Dx, Y - 10);
                // Keeps a band one pixel wide around radius 4: the pixel at 14,10 has distance 4
                // and counts, the middle with distance 0 does not.
                if (R < 3.5 || R > 4.5) continue;
                ++Samples;
                if (Lime(Shot.pixel(X, Y))) ++OnRing;
            }
        return std::make_pair(OnRing, Samples);
    };
    // Taken before the press, so that the lime found afterwards is known to come from it.
    EXPECT_EQ(Ring(0).first, 0);
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, At);
    const auto [OnRing, Samples] = Ring(0);
    // Half is enough, because rounding and smoothing leave parts of a thin ring too faint or just
    // outside the band.
    EXPECT_GE(OnRing, Samples / 2) << OnRing << " of " << Samples;
    const QImage Shot = W().Image1->grab(QRect(At, QSize(1, 1))).toImage();
    // The middle must stay grey, which tells a ring from a filled dot.
    EXPECT_FALSE(Lime(Shot.pixel(0, 0)));
    // The first move: the marker goes, the line runs to the right.
    QTest::mouseMove(W().Image1, At + QPoint(60, 0));
    // The ring reaches column 10 - 4 = 6, so the columns 0 to 6 hold its left side. The line
    // starts at column 10 and runs right, so lime found here would be a leftover of the marker.
    int Left = 0;
    const QImage After = W().Image1->grab(QRect(At - QPoint(10, 10), QSize(21, 21))).toImage();
    for (int Y = 0; Y < After.height(); ++Y)
        for (int X = 0; X < 7; ++X)
            if (Lime(After.pixel(X, Y))) ++Left;
    EXPECT_EQ(Left, 0);
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, At + QPoint(60, 0));
}

// The window closed for good while a stroke is held (the program ends with
// the button down): the capture ends without reaching the window's parts
// that are already gone.
TEST(WindowTeardown, WindowGoesWhileAStrokeIsHeld) {
    auto Window = std::make_unique<TfMain>();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->LoadPicture(DataFile("planet.jpg"));
    QTest::mousePress(Window->Image1, Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(Window->Image1, {50, 20});
    // Without the capture the rest would prove nothing, so the test stops here if the press did
    // not take it.
    ASSERT_TRUE(Window->Image1->Captured());
    Window.reset();
    // The capture is recorded outside the window and would otherwise still point at the destroyed
    // control.
    EXPECT_EQ(TPictureControl::CaptureControl(), nullptr);
}

// The window restores only what the last line and marker touched; after any
// sequence of events the display layer must be what copying the whole base
// layer and drawing would give.
TEST_F(WindowStrokeTest, FastRedrawMatchesTheWholeCopyOverARandomSession) {
    const QString Big = TempDir.filePath(QStringLiteral("noise.bmp"));
    const int32_t PicW = 900, PicH = 700;
    WriteFileBytes(Big.toStdString(), Bmp24(PicW, PicH, NoisePixel));
    W().LoadPicture(Big);
    const auto& Colours = TJvColorComboBox::Entries();

    // The reference is carried along from step to step, not rebuilt each time, since a press adds
    // its marker on top of the line that is already there.
    TBitmap24 Reference;
    Reference.Assign(W().BaseLayer());
    TLineStyle Last = StyleOf(W());
    // Takes the style and both ends from the window at the moment of the call, so it must run
    // after the event it mirrors. Last keeps that style for the next marker.
    auto DrawIt = [&] {
        Last = StyleOf(W());
        ReferenceDrawIt(Reference, W().BaseLayer(), Last, W().StrokeMeter.StartX(),
                        W().StrokeMeter.StartY(), W().StrokeMeter.CurrentX(),
                        W().StrokeMeter.CurrentY());
    };
    DrawIt();
    ASSERT_EQ(CompareBitmaps(W().DisplayLayer(), Reference), "");

    // A fixed seed repeats the same session on each run with the same standard library, so a
    // failing step can be reached again.
    std::mt19937 Rng(20240611);
    // Points reach up to 60 pixels beyond each side, for a width of 900 from -60 to 960, so
    // clipping at the edges is exercised too.
    auto Coord = [&](int32_t Size) {
        return std::uniform_int_distribution<int32_t>(-60, Size + 60)(Rng);
    };
    Qt::MouseButtons Held;
    std::ostringstream Log;
    for (int Step = 0; Step < 400; ++Step) {
        const int Kind = std::uniform_int_distribution<int>(0, 9)(Rng);
        // With no button held, kinds 0 to 5 press one, so strokes start often. With one held, only
        // 0 and 1 touch the buttons, which leaves 2 to 7 for moves and makes strokes several moves
        // long.
        if (Kind <= 1 || (Held == Qt::NoButton && Kind <= 5)) {
            const Qt::MouseButton B = Kind == 0 ? Qt::RightButton : Qt::LeftButton;
            const QPoint P(Coord(PicW), Coord(PicH));
            // The same button toggles, while the other one can go down during a stroke, so
            // overlapping presses occur as well. A release adds nothing to the reference, because
            // it must not change the display layer.
            if (Held & B) {
                QTest::mouseRelease(W().Image1, B, {}, P);
                Held &= ~B;
                Log << "release " << P.x() << "," << P.y() << "; ";
            } else {
                QTest::mousePress(W().Image1, B, {}, P);
                Held |= B;
                ReferenceMarker(Reference, Last, P.x(), P.y());
                Log << "press " << P.x() << "," << P.y() << "; ";
            }
        } else if (Kind <= 7) {
            const QPoint P(Coord(PicW), Coord(PicH));
            // Asked of the window before the move, so the test needs no model of its own for which
            // release ends a stroke.
            const bool Drawing = W().StrokeMeter.Drawing();
            QTest::mouseMove(W().Image1, P);
            if (Drawing) DrawIt();
            Log << "move " << P.x() << "," << P.y() << "; ";
        } else if (Kind == 8) {
            const int Which = std::uniform_int_distribution<int>(0, 2)(Rng);
            if (Which == 0)
                W().SpinEdit9->SetValue(std::uniform_int_distribution<int>(1, 100)(Rng));
            if (Which == 1)
                W().SpinEdit1->SetValue(std::uniform_int_distribution<int>(1, 100)(Rng));
            if (Which == 2)
                W().JvColorComboBox1->SetColorValue(
                    Colours[std::uniform_int_distribution<size_t>(0, Colours.size() - 1)(Rng)]
                        .first);
            // A style change redraws whether or not a stroke is running, and this also takes a
            // marker away.
            DrawIt();
            Log << "style " << Last.Color << "/" << Last.Width << "/" << Last.Opacity << "; ";
        } else {
            for (Qt::MouseButton B : {Qt::LeftButton, Qt::RightButton})
                if (Held & B) QTest::mouseRelease(W().Image1, B, {}, {0, 0});
            Held = Qt::NoButton;
            Log << "release all; ";
        }
        // Comparing after each step stops the session at the first difference, and the log then
        // holds the events that led to it.
        const std::string Diff = CompareBitmaps(W().DisplayLayer(), Reference);
        ASSERT_EQ(Diff, "") << "after step " << Step << ": " << Log.str();
    }
    // No button may stay down when the test ends, or the held stroke would reach into the
    // teardown.
    for (Qt::MouseButton B : {Qt::LeftButton, Qt::RightButton})
        if (Held & B) QTest::mouseRelease(W().Image1, B, {}, {0, 0});
}

TEST_F(WindowStrokeTest, RepaintCoversOnlyTheLinesNeighbourhood) {
    const QString Big = TempDir.filePath(QStringLiteral("noise.bmp"));
    WriteFileBytes(Big.toStdString(), Bmp24(3000, 3000, NoisePixel));
    W().LoadPicture(Big);
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(W().Image1, {600, 400});
    // The rows kept for the next restore hug the line: a band a few pixels
    // wide along its length, never its bounding box.
    const int64_t Pixels = W().DirtyRows().PixelCount();
    // The line spans 501 columns and must touch each of them, so fewer pixels would mean that part
    // of it is not going to be restored.
    EXPECT_GT(Pixels, 500);
    // The line is about 583 pixels long, so 12000 allows a band of some 20 pixels. Its bounding
    // box, 500 by 300, would be 150000.
    EXPECT_LT(Pixels, 600 * 20);
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {600, 400});
}

}  // namespace
}  // namespace trosk::test
