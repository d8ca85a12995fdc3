// The picture control: shows a TBitmap24 from the top-left corner at a zoom
// factor counted in the screen's own pixels (1 = one picture pixel on one
// device pixel, whatever the desktop's scale), hard pixels when enlarged,
// and reports the mouse in picture pixels.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QWidget>

#include <vector>

#include "platform/Graphics.h"

class QEnterEvent;
class QPainter;
class QTimer;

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

    // Device pixels per picture pixel. Resizes the control to hold the
    // whole picture at that factor. 1 is the natural size on the screen.
    void SetZoom(double Zoom);
    double Zoom() const { return FZoom; }
    // The control's size (in Qt's units) that holds the picture at Zoom.
    QSize ScaledSize(double Zoom) const;
    // Sizes the control to hold the picture at the present zoom (after a new
    // picture, or when the screen's scale changes).
    void FitSizeToZoom();

    // A point of the control (Qt's units) as a picture position: pixel (x, y)
    // has its centre at (x, y). Continuous, for sub-pixel ends.
    QPointF ToPicture(const QPointF& Local) const;
    // The picture pixel that a point of the control shows.
    QPoint PicturePixel(const QPointF& Local) const;
    // Where a picture position (pixel centres at whole numbers) lies on the
    // control, in Qt's units.
    QPointF FromPicture(const QPointF& Picture) const;
    // The picture's left and top edge in the window's device pixels (a
    // whole device pixel, so that no picture pixel is split).
    QPoint DeviceOrigin() const;
    // The window's device pixels per unit of Qt's.
    double DeviceRatio() const;
    // Lines (picture positions, pixel centres at whole numbers) drawn over
    // a reduced view, one screen pixel wide, in Colour: a line thinner than
    // the picture pixels that one screen pixel shows would otherwise fade
    // into their mean. Enlarged and at 1:1 the picture shows its own pixels
    // and these are not drawn. Repaints nothing by itself: the caller
    // invalidates where the lines were and are.
    void SetReducedLines(std::vector<QLineF> Lines, const QColor& Colour);
    // A ring of Radius screen pixels around a picture position, drawn over a
    // reduced view like the lines (one screen pixel wide, in Colour): the
    // stroke's start marker, which drawn into the picture would shrink to a
    // speck there. Enlarged and at 1:1 it is not drawn. Unlike the lines it
    // repaints where it was and is: only the control knows its screen size.
    void SetReducedMarker(const QPointF& Picture, double Radius, const QColor& Colour);
    void ClearReducedMarker();
    bool HasReducedMarker() const { return FMarkerShown; }
    // The precise position of the last press, move or release.
    QPointF PrecisePoint() const { return FPrecisePoint; }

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

    // While a button is held with the pointer outside the visible part, the
    // last move is repeated this often (milliseconds), as long as each
    // repeat scrolls the view on: a stroke dragged past the viewport's edge
    // goes on scrolling while the pointer rests there.
    static constexpr int DragRepeatInterval = 40;
    // Switches that repeat on or off (on by default); off, only real moves
    // report, as for a model that replays the stroke meter step by step.
    void SetDragRepeat(bool On);

signals:
    // The pointer's precise picture position, sent just before each
    // MouseDown, MouseMove and MouseUp (the whole-pixel reports stay the
    // stroke meter's; this one is for a precise length when zoomed in).
    void PrecisePointChanged(QPointF Picture);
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
    QPoint TakePoint(const QMouseEvent* Event);
    void PaintPart(QPainter& Painter, const QRect& Area, const QRect& Shown);
    QRect MarkerRect() const;
    void NoteDrag(const QMouseEvent* Event);
    void RepeatDrag();

    TBitmap24* FBitmap = nullptr;
    bool FCaptured = false;
    bool FInside = false;
    QPoint FLastPoint;  // the last picture point a press, move or release gave
    QPointF FPrecisePoint;
    double FZoom = 1.0;
    // Scratch for enlarged and reduced parts, kept between repaints.
    std::vector<int32_t> FColumns, FRows;
    std::vector<QLineF> FReducedLines;
    QColor FReducedColour;
    bool FMarkerShown = false;
    QPointF FMarkerCentre;  // picture position
    double FMarkerRadius = 0;  // screen pixels
    QColor FMarkerColour;
    // The last move during a capture, to repeat it while the pointer rests
    // outside: its position on the control and the control's place in the
    // window then (the view scrolls the control away under the pointer).
    QTimer* FDragRepeat = nullptr;
    bool FDragRepeatOn = true;
    QPointF FDragLocal, FDragGlobal;
    QPoint FDragOffset;
    Qt::MouseButtons FDragButtons;
    Qt::KeyboardModifiers FDragModifiers;
};

}  // namespace trosk
