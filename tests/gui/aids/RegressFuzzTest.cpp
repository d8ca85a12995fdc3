// Faults found by the soak test of the measuring window, kept closed.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "platform/widgets/JvZoom.h"

namespace trosk {
namespace {

// A plain grey screen whose pointer the test puts anywhere.
class TFarPointerScreen : public TZoomSource {
public:
    QPoint Cursor;
    QPoint CursorPos() override { return Cursor; }
    QRect ScreenRect(const QPoint&) override { return QRect(0, 0, 1920, 1080); }
    QImage Grab(const QRect& Area) override {
        QImage Image(Area.size(), QImage::Format_RGB32);
        Image.fill(qRgb(128, 128, 128));
        return Image;
    }
};

// A pointer reported far off the screen (a drag that the test sends to
// +-2^30) made the crosshair's position overflow: the offset from the viewed
// area times the face size did not fit an int. The crosshair must end up in
// the face's corner nearest to the pointer.
TEST(RegressFuzz, ZoomCrosshairOfAFarPointerOverflowed) {
    struct TCase {
        QPoint Pointer;
        QPoint Centre;
    };
    const TCase Cases[] = {
        {{1 << 30, -(1 << 30)}, {134, 0}}, {{-(1 << 30), 1 << 30}, {0, 134}},
        {{INT_MAX, INT_MAX}, {134, 134}},  {{INT_MIN, INT_MIN}, {0, 0}},
        {{INT_MAX - 30, 540}, {134, 67}},
    };
    for (const TCase& C : Cases) {
        TJvZoom Zoom;
        Zoom.SetActive(false);
        Zoom.resize(135, 135);
        Zoom.SetZoomLevel(50);
        auto Screen = std::make_unique<TFarPointerScreen>();
        Screen->Cursor = C.Pointer;
        Zoom.SetSource(std::move(Screen));
        Zoom.Refresh();
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(Zoom.ViewedArea()))
            << C.Pointer.x() << "," << C.Pointer.y();
        EXPECT_EQ(Zoom.CrosshairCentre(), C.Centre) << C.Pointer.x() << "," << C.Pointer.y();
    }
}

}  // namespace
}  // namespace trosk
