#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/widgets/PictureControl.h"

using namespace trosk;

namespace {

// Pixel (x, y) of the test picture: blue, green, red bytes that differ
// everywhere, so any offset or channel swap shows.
void FillPattern(TBitmap24& Bitmap) {
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t* Row = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X) {
            Row[X * 3 + 0] = static_cast<uint8_t>(10 + X);       // blue
            Row[X * 3 + 1] = static_cast<uint8_t>(100 + Y);      // green
            Row[X * 3 + 2] = static_cast<uint8_t>(200 + X + Y);  // red
        }
    }
}

QRgb Expected(int X, int Y) { return qRgb(200 + X + Y, 100 + Y, 10 + X); }

TEST(PictureControl, PaintsTheBitmapUnscaledFromTheTopLeft) {
    TBitmap24 Bitmap;
    Bitmap.SetSize(7, 5);
    FillPattern(Bitmap);
    TPictureControl Control;
    Control.resize(12, 9);
    Control.SetBitmap(&Bitmap);
    // Rendered without the window background: only what the control paints.
    QImage Target(12, 9, QImage::Format_RGB32);
    Target.fill(qRgb(1, 2, 3));
    Control.render(&Target, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int Y = 0; Y < 9; ++Y)
        for (int X = 0; X < 12; ++X) {
            SCOPED_TRACE(testing::Message() << X << "," << Y);
            // Outside the picture nothing is painted: what lies below shows.
            EXPECT_EQ(Target.pixel(X, Y), X < 7 && Y < 5 ? Expected(X, Y) : qRgb(1, 2, 3));
        }
}

TEST(PictureControl, PaintsOnlyTheExposedPart) {
    TBitmap24 Bitmap;
    Bitmap.SetSize(20, 10);
    FillPattern(Bitmap);
    TPictureControl Control;
    Control.resize(20, 10);
    Control.SetBitmap(&Bitmap);
    QImage Target(20, 10, QImage::Format_RGB32);
    Target.fill(qRgb(1, 2, 3));
    const QRect Part(5, 2, 4, 3);
    Control.render(&Target, Part.topLeft(), QRegion(Part), QWidget::DrawChildren);
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 20; ++X)
            EXPECT_EQ(Target.pixel(X, Y), Part.contains(X, Y) ? Expected(X, Y) : qRgb(1, 2, 3))
                << X << "," << Y;
}

// Two strips along a diagonal line: each shows its own pixels, the rest of
// their bounding box stays as it was.
TEST(PictureControl, PaintsEachExposedRectangleOnly) {
    TBitmap24 Bitmap;
    Bitmap.SetSize(20, 10);
    FillPattern(Bitmap);
    TPictureControl Control;
    Control.resize(20, 10);
    Control.SetBitmap(&Bitmap);
    QImage Target(20, 10, QImage::Format_RGB32);
    Target.fill(qRgb(1, 2, 3));
    const QRegion Strips = QRegion(1, 1, 4, 2) + QRegion(12, 6, 5, 3);
    Control.render(&Target, Strips.boundingRect().topLeft(), Strips, QWidget::DrawChildren);
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 20; ++X)
            EXPECT_EQ(Target.pixel(X, Y),
                      Strips.contains(QPoint(X, Y)) ? Expected(X, Y) : qRgb(1, 2, 3))
                << X << "," << Y;
}

TEST(PictureControl, NullOrEmptyBitmapPaintsNothing) {
    TBitmap24 Empty;
    for (TBitmap24* Bitmap : {static_cast<TBitmap24*>(nullptr), &Empty}) {
        TPictureControl Control;
        Control.resize(4, 4);
        Control.SetBitmap(Bitmap);
        QImage Target(4, 4, QImage::Format_RGB32);
        Target.fill(qRgb(9, 8, 7));
        Control.render(&Target, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(Target.pixel(2, 2), qRgb(9, 8, 7));
    }
}

// Records the control's signals as one readable sequence.
class Recorder {
public:
    explicit Recorder(TPictureControl& Control) {
        FConnections = {
            QObject::connect(&Control, &TPictureControl::MouseDown,
                             [this](int X, int Y) { Add("down", X, Y); }),
            QObject::connect(&Control, &TPictureControl::MouseMove,
                             [this](int X, int Y) { Add("move", X, Y); }),
            QObject::connect(&Control, &TPictureControl::MouseUp,
                             [this](int X, int Y) { Add("up", X, Y); }),
            QObject::connect(&Control, &TPictureControl::MouseEnter,
                             [this] { Log.push_back("enter"); }),
            QObject::connect(&Control, &TPictureControl::MouseLeave,
                             [this] { Log.push_back("leave"); })};
    }
    // A control that outlives the recorder (declared before it in a test)
    // still signals while it is hidden and destroyed.
    ~Recorder() {
        for (const QMetaObject::Connection& C : FConnections) QObject::disconnect(C);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    std::vector<std::string> Log;

private:
    std::vector<QMetaObject::Connection> FConnections;

    void Add(const char* What, int X, int Y) {
        Log.push_back(std::string(What) + " " + std::to_string(X) + "," + std::to_string(Y));
    }
};

using Log = std::vector<std::string>;

TEST(PictureControl, ReportsPressMoveReleaseInPicturePixels) {
    TPictureControl Control;
    Control.resize(50, 40);
    Control.show();
    Recorder R(Control);
    QTest::mousePress(&Control, Qt::LeftButton, {}, QPoint(5, 7));
    EXPECT_TRUE(Control.Captured());
    EXPECT_EQ(TPictureControl::CaptureControl(), &Control);
    QTest::mouseMove(&Control, QPoint(30, 20));
    QTest::mouseRelease(&Control, Qt::LeftButton, {}, QPoint(31, 21));
    EXPECT_FALSE(Control.Captured());
    EXPECT_EQ(TPictureControl::CaptureControl(), nullptr);
    EXPECT_EQ(R.Log, (Log{"enter", "down 5,7", "move 30,20", "up 31,21"}));
}

TEST(PictureControl, AnyButtonPressesAndDoubleClickCountsAsPress) {
    TPictureControl Control;
    Control.resize(50, 40);
    Control.show();
    Recorder R(Control);
    QTest::mouseClick(&Control, Qt::RightButton, {}, QPoint(1, 2));
    QTest::mouseClick(&Control, Qt::MiddleButton, {}, QPoint(3, 4));
    // A double click as Qt delivers it: press, release, double click, release.
    QTest::mouseClick(&Control, Qt::LeftButton, {}, QPoint(5, 6));
    QMouseEvent Double(QEvent::MouseButtonDblClick, QPointF(5, 6),
                       Control.mapToGlobal(QPointF(5, 6)), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(&Control, &Double);
    EXPECT_TRUE(Control.Captured());
    QTest::mouseRelease(&Control, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(R.Log, (Log{"enter", "down 1,2", "up 1,2", "down 3,4", "up 3,4", "down 5,6", "up 5,6",
                          "down 5,6", "up 5,6"}));
    EXPECT_FALSE(Control.Captured());
}

// Real delivery through the window: Qt's implicit grab keeps sending moves
// and the release to the control after the pointer has left it.
TEST(PictureControl, CaptureFollowsThePointerOutsideTheControl) {
    QWidget Window;
    Window.resize(200, 150);
    auto* Control = new TPictureControl(&Window);
    Control->setGeometry(50, 40, 60, 50);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QWindow* Handle = Window.windowHandle();
    ASSERT_NE(Handle, nullptr);
    QTest::mouseMove(Handle, QPoint(60, 50));
    QTest::qWait(10);
    ASSERT_TRUE(Control->PointerInside());
    Recorder R(*Control);
    QTest::mousePress(Handle, Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mouseMove(Handle, QPoint(20, 10));    // left of and above the control
    QTest::mouseMove(Handle, QPoint(190, 140));  // beyond its right and bottom
    QTest::mouseMove(Handle, QPoint(70, 60));    // back on it
    QTest::mouseMove(Handle, QPoint(5, 5));
    QTest::mouseRelease(Handle, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(R.Log, (Log{"down 10,10", "leave", "move -30,-30", "move 140,100", "enter",
                          "move 20,20", "leave", "move -45,-35", "up -45,-35"}));
    EXPECT_FALSE(Control->Captured());
    EXPECT_FALSE(Control->PointerInside());
}

TEST(PictureControl, SecondButtonWhileHeldIsAnotherPress) {
    TPictureControl Control;
    Control.resize(50, 40);
    Control.show();
    Recorder R(Control);
    QTest::mousePress(&Control, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(&Control, Qt::RightButton, {}, QPoint(6, 6));
    QTest::mouseRelease(&Control, Qt::RightButton, {}, QPoint(7, 7));
    EXPECT_TRUE(Control.Captured());
    QTest::mouseRelease(&Control, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(Control.Captured());
    EXPECT_EQ(R.Log, (Log{"enter", "down 5,5", "down 6,6", "up 7,7", "up 8,8"}));
}

TEST(PictureControl, EnterAndLeaveWithoutButtons) {
    TPictureControl Control;
    Control.resize(50, 40);
    Recorder R(Control);
    QEnterEvent Enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&Control, &Enter);
    QCoreApplication::sendEvent(&Control, &Enter);  // no second report
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(&Control, &Leave);
    QCoreApplication::sendEvent(&Control, &Leave);
    EXPECT_EQ(R.Log, (Log{"enter", "leave"}));
}

// A picture larger than its viewport: dragging past the viewport's edge is
// off the picture, although the pointer is still over the control's
// rectangle (the part scrolled out of view).
TEST(PictureControl, DragPastTheViewportEdgeLeavesThePicture) {
    QWidget Window;
    Window.resize(300, 200);
    auto* Viewport = new QWidget(&Window);
    Viewport->setGeometry(10, 10, 100, 80);
    auto* Control = new TPictureControl(Viewport);
    Control->setGeometry(0, 0, 400, 300);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QWindow* Handle = Window.windowHandle();
    ASSERT_NE(Handle, nullptr);
    EXPECT_EQ(Control->VisibleRect(), QRect(0, 0, 100, 80));
    QTest::mouseMove(Handle, QPoint(30, 30));
    QTest::qWait(10);
    ASSERT_TRUE(Control->PointerInside());
    Recorder R(*Control);
    QTest::mousePress(Handle, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(Handle, QPoint(150, 50));  // right of the viewport, on the hidden part
    EXPECT_FALSE(Control->PointerInside());
    QTest::mouseMove(Handle, QPoint(60, 60));  // back on the visible part
    EXPECT_TRUE(Control->PointerInside());
    QTest::mouseMove(Handle, QPoint(60, 150));  // below the viewport
    EXPECT_FALSE(Control->PointerInside());
    QTest::mouseRelease(Handle, Qt::LeftButton, {}, QPoint(60, 150));
    EXPECT_EQ(R.Log, (Log{"down 20,20", "leave", "move 140,40", "enter", "move 50,50", "leave",
                          "move 50,140", "up 50,140"}));
    // Scrolled: the visible part moves with the viewport's offset.
    Control->move(-200, -100);
    EXPECT_EQ(Control->VisibleRect(), QRect(200, 100, 100, 80));
}

// The release never reaches the control when a modal dialog takes the
// pointer while the button is held: the stroke ends as a release at the
// last point seen, and a late release does not end it twice.
TEST(PictureControl, ModalDialogWhileHeldEndsTheCaptureAsARelease) {
    QWidget Window;
    Window.resize(200, 150);
    auto* Control = new TPictureControl(&Window);
    Control->setGeometry(0, 0, 200, 150);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Recorder R(*Control);
    QTest::mousePress(Control, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(Control, QPoint(40, 30));
    ASSERT_TRUE(Control->Captured());
    QDialog Dialog(&Window);
    Dialog.setModal(true);
    Dialog.show();
    QTest::qWait(10);
    EXPECT_FALSE(Control->Captured());
    EXPECT_EQ(TPictureControl::CaptureControl(), nullptr);
    Dialog.hide();
    QMouseEvent Late(QEvent::MouseButtonRelease, QPointF(90, 90),
                     Control->mapToGlobal(QPointF(90, 90)), Qt::LeftButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(Control, &Late);
    Log Strokes;  // the pointer's entering depends on where earlier tests left it
    for (const std::string& Entry : R.Log)
        if (Entry != "enter" && Entry != "leave") Strokes.push_back(Entry);
    EXPECT_EQ(Strokes, (Log{"down 5,5", "move 40,30", "up 40,30"}));
}

// However the release was lost, the first move without a button ends the
// capture at the last point seen before it; the move is then a plain hover.
TEST(PictureControl, MoveWithoutButtonWhileCapturedEndsTheCapture) {
    TPictureControl Control;
    Control.resize(50, 40);
    Control.show();
    Recorder R(Control);
    QTest::mousePress(&Control, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&Control, QPoint(20, 10));
    QMouseEvent Bare(QEvent::MouseMove, QPointF(30, 30), Control.mapToGlobal(QPointF(30, 30)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Control, &Bare);
    EXPECT_FALSE(Control.Captured());
    EXPECT_EQ(R.Log, (Log{"enter", "down 5,5", "move 20,10", "up 20,10", "move 30,30"}));
}

// Hidden while captured (the window closed under a held button): the same.
TEST(PictureControl, HiddenWhileCapturedEndsTheCaptureAsARelease) {
    TPictureControl Control;
    Control.resize(50, 40);
    Control.show();
    Recorder R(Control);
    QTest::mousePress(&Control, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&Control, QPoint(7, 8));
    Control.hide();
    EXPECT_FALSE(Control.Captured());
    EXPECT_EQ(R.Log, (Log{"enter", "down 5,5", "move 7,8", "up 7,8", "leave"}));
}

}  // namespace
