#include "platform/widgets/PictureControl.h"

// Qt
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QtMath>

namespace trosk {

namespace {

QPointer<TPictureControl>& CaptureHolder() {
    static QPointer<TPictureControl> Holder;
    return Holder;
}

QPoint PicturePoint(const QMouseEvent* Event) {
    const QPointF P = Event->position();
    return QPoint(qFloor(P.x()), qFloor(P.y()));
}

}  // namespace

TPictureControl::TPictureControl(QWidget* Parent) : QWidget(Parent) {
    // Hover moves are reported too, as the classic control does.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Bild"));
}

TPictureControl* TPictureControl::CaptureControl() { return CaptureHolder().data(); }

void TPictureControl::SetBitmap(TBitmap24* Bitmap) {
    FBitmap = Bitmap;
    update();
}

void TPictureControl::InvalidateRect(int X, int Y, int W, int H) {
    if (W <= 0 || H <= 0) return;
    update(QRect(X, Y, W, H));
}

void TPictureControl::InvalidateAll() { update(); }

void TPictureControl::paintEvent(QPaintEvent* Event) {
    if (FBitmap == nullptr || FBitmap->Empty()) return;
    const TBitmap24& Picture = *FBitmap;
    QPainter Painter(this);
    // Rectangle by rectangle: a diagonal line's strips, not their bounding box.
    for (const QRect& Exposed : Event->region()) {
        const QRect Area = Exposed & QRect(0, 0, Picture.Width(), Picture.Height());
        if (Area.isEmpty()) continue;
        // Wrap only the rows of the exposed part, without copying: the painter
        // converts just these pixels on their way to the screen.
        const uchar* First = Picture.ScanLine(Area.top()) + static_cast<size_t>(Area.left()) * 3;
        const QImage Part(First, Area.width(), Area.height(),
                          static_cast<qsizetype>(Picture.RowBytes()), QImage::Format_BGR888);
        Painter.drawImage(Area.topLeft(), Part);
    }
}

void TPictureControl::SetInside(bool Inside) {
    if (Inside == FInside) return;
    FInside = Inside;
    if (Inside)
        emit MouseEnter();
    else
        emit MouseLeave();
}

QRect TPictureControl::VisibleRect() const {
    // Each parent clips to its own rectangle: the scroll box's viewport cuts
    // a picture larger than itself.
    QRect Visible = rect();
    QPoint Offset;  // this control's origin in the coordinates of W
    for (const QWidget* W = this; W != nullptr && !W->isWindow(); W = W->parentWidget()) {
        Offset += W->pos();
        const QWidget* Parent = W->parentWidget();
        if (Parent == nullptr) break;
        Visible &= QRect(-Offset, Parent->size());
    }
    return Visible;
}

void TPictureControl::SetCaptured(bool Captured) {
    if (Captured == FCaptured) return;
    FCaptured = Captured;
    // While captured, the window tells when the pointer is taken away from
    // it (a modal dialog opened while the button is held).
    if (QWidget* Window = window(); Window != nullptr && Window != this) {
        if (Captured)
            Window->installEventFilter(this);
        else
            Window->removeEventFilter(this);
    }
    if (Captured)
        CaptureHolder() = this;
    else if (CaptureHolder() == this)
        CaptureHolder() = nullptr;
    emit CaptureChanged(Captured);
}

void TPictureControl::EndCaptureAsRelease() {
    if (!FCaptured) return;
    SetCaptured(false);
    emit MouseUp(FLastPoint.x(), FLastPoint.y());
}

bool TPictureControl::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == window()) {
        switch (Event->type()) {
            case QEvent::WindowBlocked:
            case QEvent::Hide:
                EndCaptureAsRelease();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TPictureControl::HandlePress(QMouseEvent* Event) {
    const QPoint P = PicturePoint(Event);
    // A press with no other button held while a capture is still on: the
    // last release never arrived. That stroke ends first.
    if (FCaptured && (Event->buttons() & ~Event->button()) == Qt::NoButton) EndCaptureAsRelease();
    FLastPoint = P;
    SetInside(VisibleRect().contains(P));
    // Qt's implicit grab sends every further move and release to this widget
    // until the last button is up; that is the capture.
    SetCaptured(true);
    emit MouseDown(P.x(), P.y());
}

void TPictureControl::mousePressEvent(QMouseEvent* Event) {
    HandlePress(Event);
    Event->accept();
}

void TPictureControl::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Qt replaces the second press of a double click by this event.
    HandlePress(Event);
    Event->accept();
}

void TPictureControl::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = PicturePoint(Event);
    // A move without a button while captured: the release went elsewhere.
    if (FCaptured && Event->buttons() == Qt::NoButton) EndCaptureAsRelease();
    if (FCaptured) FLastPoint = P;
    // During a capture Qt sends no enter/leave, so they follow the position
    // over the visible part (a drag past the viewport's edge is outside).
    SetInside(VisibleRect().contains(P));
    emit MouseMove(P.x(), P.y());
    Event->accept();
}

void TPictureControl::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint P = PicturePoint(Event);
    SetInside(VisibleRect().contains(P));
    // A stray release whose capture was already ended (as a release) must
    // not end the stroke a second time.
    if (!FCaptured) {
        Event->accept();
        return;
    }
    FLastPoint = P;
    if (Event->buttons() == Qt::NoButton) SetCaptured(false);
    emit MouseUp(P.x(), P.y());
    Event->accept();
}

void TPictureControl::enterEvent(QEnterEvent* Event) {
    SetInside(true);
    QWidget::enterEvent(Event);
}

void TPictureControl::leaveEvent(QEvent* Event) {
    // A leave that Qt delivers late, after a capture ended outside, finds the
    // state already outside and is not reported twice.
    if (!FCaptured) SetInside(false);
    QWidget::leaveEvent(Event);
}

void TPictureControl::hideEvent(QHideEvent* Event) {
    EndCaptureAsRelease();
    SetInside(false);
    QWidget::hideEvent(Event);
}

}  // namespace trosk
