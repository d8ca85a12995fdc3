// The picture control: shows a TBitmap24 at its natural size from the
// top-left corner and reports the mouse in picture pixels.
#pragma once

#include <QWidget>

#include "platform/Graphics.h"

class QEnterEvent;

namespace trosk {

class TPictureControl : public QWidget {
    Q_OBJECT

public:
    explicit TPictureControl(QWidget* Parent = nullptr);

    // Shows Bitmap (not owned). Null or empty paints nothing, so whatever
    // lies below shows through. Repaints the whole control.
    void SetBitmap(TBitmap24* Bitmap);
    TBitmap24* Bitmap() const { return FBitmap; }

    // Marks a part of the picture (picture coordinates) or all of it for
    // repainting; the repaint follows from the event loop.
    void InvalidateRect(int X, int Y, int W, int H);
    void InvalidateAll();

    // True while a mouse button pressed on this control is held: moves and
    // releases anywhere reach this control.
    bool Captured() const { return FCaptured; }
    // Whether the pointer is over this control as far as its enter and leave
    // notifications go (during a capture this follows the pointer's position
    // over the part of the control that is visible, not hidden by a scrolling
    // viewport's edges).
    bool PointerInside() const { return FInside; }
    // The part of the control that its parents leave visible, in its own
    // coordinates.
    QRect VisibleRect() const;
    // The capture ended without its release reaching this control (another
    // window took the pointer, the button went up while a dialog held it):
    // the capture ends as a release at the last point the control saw.
    void EndCaptureAsRelease();

    // The control that holds the pointer captured right now, or null.
    static TPictureControl* CaptureControl();

signals:
    void MouseDown(int X, int Y);
    void MouseMove(int X, int Y);
    void MouseUp(int X, int Y);
    void MouseEnter();
    void MouseLeave();
    void CaptureChanged(bool Captured);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetInside(bool Inside);
    void SetCaptured(bool Captured);
    void HandlePress(QMouseEvent* Event);

    TBitmap24* FBitmap = nullptr;
    bool FCaptured = false;
    bool FInside = false;
    QPoint FLastPoint;  // the last picture point a press, move or release gave
};

}  // namespace trosk
