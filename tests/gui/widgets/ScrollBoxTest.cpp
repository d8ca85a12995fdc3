/*
 * Drives a TScrollBox shown on screen with a TPictureControl inside its content and checks the box
 * against Qt's own scroll bars. Resizing the picture is what sets things moving: the content takes
 * the new size, the bars come or go and the scroll range changes. Positions set afterwards are
 * held to that range and shift the content.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"

using namespace trosk;

namespace {

class ScrollBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Box.resize(200, 150);
        // The content widget is the parent and deletes the picture with itself; the test keeps a
        // bare pointer.
        Picture = new TPictureControl(Box.Content());
        Picture->setGeometry(0, 0, 100, 80);
        Box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    }
    TScrollBox Box;
    TPictureControl* Picture = nullptr;
};

TEST_F(ScrollBoxTest, SmallPictureNeedsNoBars) {
    EXPECT_FALSE(Box.HorzBarShown());
    EXPECT_FALSE(Box.VertBarShown());
    // With 100 x 80 inside 200 x 150 there is nothing to scroll, so the asked 30 falls back to 0.
    Box.SetHorzPosition(30);
    EXPECT_EQ(Box.HorzPosition(), 0);
}

TEST_F(ScrollBoxTest, ContentFollowsThePictureSize) {
    Picture->resize(1000, 700);
    EXPECT_EQ(Box.Content()->size(), QSize(1000, 700));
    EXPECT_TRUE(Box.HorzBarShown());
    EXPECT_TRUE(Box.VertBarShown());
    // Qt shows the bar itself a moment later, from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Box.horizontalScrollBar()->isVisible(); }, 1000));
    Picture->resize(50, 40);
    EXPECT_FALSE(Box.HorzBarShown());
    EXPECT_FALSE(Box.VertBarShown());
}

// Expected counts only where ToMax is false; the largest position depends on the viewport and is
// read at run time.
struct PositionCase {
    int Asked;
    bool ToMax;  // expect the largest position
    int Expected;
};

TEST_F(ScrollBoxTest, PositionsAreClampedAndMoveThePicture) {
    Picture->resize(1000, 700);
    const int MaxH = Box.horizontalScrollBar()->maximum();
    const int MaxV = Box.verticalScrollBar()->maximum();
    ASSERT_GT(MaxH, 0);
    ASSERT_GT(MaxV, 0);
    const PositionCase Cases[] = {
        {120, false, 120}, {-5, false, 0}, {100000, true, 0}, {0, false, 0}};
    for (const PositionCase& C : Cases) {
        SCOPED_TRACE(C.Asked);
        Box.SetHorzPosition(C.Asked);
        Box.SetVertPosition(C.Asked);
        EXPECT_EQ(Box.HorzPosition(), C.ToMax ? MaxH : C.Expected);
        EXPECT_EQ(Box.VertPosition(), C.ToMax ? MaxV : C.Expected);
        // The content is scrolled by the position: picture pixel (h, v)
        // sits at the viewport's top-left corner.
        EXPECT_EQ(Box.Content()->pos(), QPoint(-Box.HorzPosition(), -Box.VertPosition()));
    }
}

TEST_F(ScrollBoxTest, HasAccessibleNames) {
    EXPECT_FALSE(Box.accessibleName().isEmpty());
    EXPECT_FALSE(Box.horizontalScrollBar()->accessibleName().isEmpty());
    EXPECT_FALSE(Box.verticalScrollBar()->accessibleName().isEmpty());
}

}  // namespace
