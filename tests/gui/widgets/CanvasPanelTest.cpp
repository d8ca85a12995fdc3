#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

#include "platform/widgets/CanvasPanel.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"

using namespace trosk;

namespace {

using Log = std::vector<std::string>;

void Enter(QWidget* W) {
    QEnterEvent Event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(W, &Event);
}

void Leave(QWidget* W) {
    QEvent Event(QEvent::Leave);
    QCoreApplication::sendEvent(W, &Event);
}

// A window with the picture area as the main window builds it: the panel, a
// scroll box filling it, a picture control on the scroll box's content, and
// a widget outside the panel.
class CanvasPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window.resize(400, 300);
        Panel = new TCanvasPanel(&Window);
        Panel->setGeometry(0, 0, 300, 300);
        Box = new TScrollBox(Panel);
        Box->setGeometry(1, 1, 298, 298);
        Picture = new TPictureControl(Box->Content());  // added after the panel exists
        Picture->setGeometry(0, 0, 100, 80);
        Outside = new QWidget(&Window);
        Outside->setGeometry(300, 0, 100, 300);
        QObject::connect(Panel, &TCanvasPanel::MouseEnter, [this] { Events.push_back("enter"); });
        QObject::connect(Panel, &TCanvasPanel::MouseLeave, [this] { Events.push_back("leave"); });
    }
    // Delivers what is pending and returns the signals since the last call.
    Log Take() {
        QCoreApplication::processEvents();
        Log Result;
        Result.swap(Events);
        return Result;
    }
    QWidget Window;
    TCanvasPanel* Panel = nullptr;
    TScrollBox* Box = nullptr;
    TPictureControl* Picture = nullptr;
    QWidget* Outside = nullptr;
    Log Events;
};

// Enter/Leave as Qt sends them: leaves from the widget left up to (not
// including) the common ancestor, then enters down to the widget reached.
TEST_F(CanvasPanelTest, PassingBetweenInnerControlsIsLeaveThenEnter) {
    QWidget* Viewport = Box->viewport();
    Enter(Panel);
    EXPECT_EQ(Take(), (Log{"enter"}));
    Enter(Box);
    Enter(Viewport);
    Enter(Box->Content());
    Enter(Picture);
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));  // panel -> picture
    EXPECT_EQ(Panel->PointerControl(), Picture);
    Leave(Picture);  // to the free area beside it
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));
    EXPECT_EQ(Panel->PointerControl(), Box->Content());
    Enter(Picture);
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));
    Leave(Picture);  // to a scroll bar
    Leave(Box->Content());
    Leave(Viewport);
    Enter(Box->horizontalScrollBar());
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));
    Leave(Box->horizontalScrollBar());  // out of the window
    Leave(Box);
    Leave(Panel);
    EXPECT_EQ(Take(), (Log{"leave"}));
    EXPECT_EQ(Panel->PointerControl(), nullptr);
}

TEST_F(CanvasPanelTest, LeavingToTheOutsideIsOneLeave) {
    Enter(Panel);
    Enter(Box);
    Enter(Box->viewport());
    Enter(Box->Content());
    Enter(Picture);
    Take();
    Leave(Picture);
    Leave(Box->Content());
    Leave(Box->viewport());
    Leave(Box);
    Leave(Panel);
    Enter(Outside);
    EXPECT_EQ(Take(), (Log{"leave"}));
    Leave(Outside);
    Enter(Panel);
    EXPECT_EQ(Take(), (Log{"enter"}));
}

TEST_F(CanvasPanelTest, SettleReportsAtOnce) {
    Enter(Panel);
    Panel->Settle();
    EXPECT_EQ(Events, (Log{"enter"}));
}

TEST_F(CanvasPanelTest, ControlsAddedLaterAreWatched) {
    auto* Late = new QWidget(Box->Content());
    auto* Inner = new QWidget(Late);
    Enter(Panel);
    Take();
    Enter(Box);
    Enter(Box->viewport());
    Enter(Box->Content());
    Enter(Late);
    Enter(Inner);
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));
    EXPECT_EQ(Panel->PointerControl(), Inner);
    delete Late;  // the control under the pointer goes away
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));
    EXPECT_EQ(Panel->PointerControl(), Box->Content());
}

// During a stroke only the picture control's own enter and leave count.
TEST_F(CanvasPanelTest, CapturedDragCountsOnlyThePictureControl) {
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Enter(Panel);
    Enter(Box);
    Enter(Box->viewport());
    Enter(Box->Content());
    Enter(Picture);
    Take();
    QTest::mousePress(Picture, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Take(), Log{});
    QTest::mouseMove(Picture, QPoint(150, 10));  // off the picture, over the scroll box
    EXPECT_EQ(Take(), (Log{"leave"}));
    Enter(Box->horizontalScrollBar());  // would count without the capture
    Leave(Box->horizontalScrollBar());
    EXPECT_EQ(Take(), Log{});
    QTest::mouseMove(Picture, QPoint(50, 40));  // back onto the picture
    EXPECT_EQ(Take(), (Log{"enter"}));
    QTest::mouseMove(Picture, QPoint(150, 10));
    EXPECT_EQ(Take(), (Log{"leave"}));
    // Released over the scroll box: from now on the box's area counts again.
    QTest::mouseRelease(Picture, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(Take(), (Log{"enter"}));
    EXPECT_EQ(Panel->PointerControl(), Box->Content());
}

// The same through Qt's own delivery of real pointer moves.
TEST_F(CanvasPanelTest, RealPointerMovesThroughTheWindow) {
    Picture->resize(100, 80);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QWindow* Handle = Window.windowHandle();
    QTest::mouseMove(Handle, QPoint(350, 100));  // right-hand column
    Take();
    const QPoint OnPicture = Picture->mapTo(&Window, QPoint(20, 20));
    const QPoint BesidePicture = Picture->mapTo(&Window, QPoint(150, 20));
    QTest::mouseMove(Handle, OnPicture);
    EXPECT_EQ(Take(), (Log{"enter"}));
    QTest::mouseMove(Handle, BesidePicture);
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));
    QTest::mouseMove(Handle, OnPicture);
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));
    // A stroke dragged off the picture and back, released beside it.
    QTest::mousePress(Handle, Qt::LeftButton, {}, OnPicture);
    QTest::mouseMove(Handle, BesidePicture);
    EXPECT_EQ(Take(), (Log{"leave"}));
    QTest::mouseMove(Handle, OnPicture + QPoint(5, 5));
    EXPECT_EQ(Take(), (Log{"enter"}));
    QTest::mouseMove(Handle, BesidePicture);
    QTest::mouseRelease(Handle, Qt::LeftButton, {}, BesidePicture);
    EXPECT_EQ(Take(), (Log{"leave", "enter"}));
    QTest::mouseMove(Handle, QPoint(350, 100));
    EXPECT_EQ(Take(), (Log{"leave"}));
}

TEST(CanvasPanel, DoesNotEraseItsBackground) {
    TCanvasPanel Panel;
    EXPECT_TRUE(Panel.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(Panel.autoFillBackground());
    EXPECT_FALSE(Panel.accessibleName().isEmpty());
}

}  // namespace
