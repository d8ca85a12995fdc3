#include "platform/widgets/PictureControl.h"

// Local
#include "platform/widgets/NativePointer.h"

// Qt
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QTimer>
#include <QtMath>

// Standard
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace trosk {

namespace {

QPointer<TPictureControl>& CaptureHolder() {
    static QPointer<TPictureControl> Holder;
    return Holder;
}

// Room for the rounding of device positions that Qt computes in floating
// point (a position of 2.5 must not become 2.4999999 in one place and 2.5 in
// another).
constexpr double Slack = 1e-7;

// A whole device pixel: positions that Qt gives in fractions of a device
// pixel (a control at 3 units on a 1.25 screen starts at 3.75) round so.
int RoundDevice(double V) { return static_cast<int>(std::floor(V + 0.5 + Slack)); }

int ClampToInt(double V) {
    if (!(V > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (!(V < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(V);
}

// Reduced views average up to this many samples along each axis of the
// screen pixel's footprint: enough against aliasing of stars and noise,
// little enough that a 100-megapixel picture fits the view in a few ms.
constexpr int MaxSamples = 4;

bool IsWhole(double V) { return std::abs(V - std::round(V)) < 1e-9; }

// The picture indices (column or row) behind device pixels From .. From +
// Count - 1, Samples of them per device pixel, each clamped to the picture.
void SourceIndices(std::vector<int32_t>& Out, int From, int Count, double Zoom, int Samples,
                   int32_t Size) {
    Out.resize(static_cast<size_t>(Count) * Samples);
    size_t I = 0;
    for (int D = 0; D < Count; ++D)
        for (int S = 0; S < Samples; ++S) {
            const double At = (From + D + (S + 0.5) / Samples) / Zoom;
            Out[I++] = std::clamp<int32_t>(static_cast<int32_t>(std::floor(At + Slack)), 0, Size - 1);
        }
}

}  // namespace

TPictureControl::TPictureControl(QWidget* Parent) : QWidget(Parent) {
    // Hover moves are reported too, as the classic control does.
    setMouseTracking(true);
    // A click on the picture takes the focus from the input fields, so that
    // the view's keys (zoom) work; it is no tab stop.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Bild"));
    FDragRepeat = new QTimer(this);
    FDragRepeat->setInterval(DragRepeatInterval);
    connect(FDragRepeat, &QTimer::timeout, this, &TPictureControl::RepeatDrag);
}

TPictureControl* TPictureControl::CaptureControl() { return CaptureHolder().data(); }

void TPictureControl::SetBitmap(TBitmap24* Bitmap) {
    FBitmap = Bitmap;
    update();
}

void TPictureControl::InvalidateRect(int X, int Y, int W, int H) {
    if (W <= 0 || H <= 0) return;
    const double Ratio = DeviceRatio();
    if (FZoom == 1.0 && Ratio == 1.0) {
        update(QRect(X, Y, W, H));
        return;
    }
    // The picture rectangle in device pixels, then in Qt's units, outward.
    // (FromPicture's arithmetic with the control's place looked up once: a
    // line across a reduced picture invalidates many small rectangles.)
    const QPoint Offset = mapTo(window(), QPoint(0, 0));
    const QPoint Origin(RoundDevice(Offset.x() * Ratio), RoundDevice(Offset.y() * Ratio));
    const auto Unit = [&](double Picture, int OriginAt, int OffsetAt) {
        return ((Picture + 0.5) * FZoom - 0.5 + OriginAt) / Ratio - OffsetAt;
    };
    const int Left = ClampToInt(std::floor(Unit(X - 0.5, Origin.x(), Offset.x()))) - 1;
    const int Top = ClampToInt(std::floor(Unit(Y - 0.5, Origin.y(), Offset.y()))) - 1;
    const int Right = ClampToInt(std::ceil(Unit(X + W - 0.5, Origin.x(), Offset.x()))) + 1;
    const int Bottom = ClampToInt(std::ceil(Unit(Y + H - 0.5, Origin.y(), Offset.y()))) + 1;
    update(QRect(QPoint(Left, Top), QPoint(Right, Bottom)) & rect());
}

double TPictureControl::DeviceRatio() const {
    const double Ratio = devicePixelRatioF();
    return Ratio > 0 ? Ratio : 1.0;
}

QPoint TPictureControl::DeviceOrigin() const {
    const QPoint Offset = mapTo(window(), QPoint(0, 0));
    const double Ratio = DeviceRatio();
    return QPoint(RoundDevice(Offset.x() * Ratio), RoundDevice(Offset.y() * Ratio));
}

QPointF TPictureControl::ToPicture(const QPointF& Local) const {
    // The pointer stands on a device pixel; its centre is what it points at.
    const QPoint Offset = mapTo(window(), QPoint(0, 0));
    const QPoint Origin = DeviceOrigin();
    const double Ratio = DeviceRatio();
    const double Dx = (Offset.x() + Local.x()) * Ratio - Origin.x();
    const double Dy = (Offset.y() + Local.y()) * Ratio - Origin.y();
    return QPointF((Dx + 0.5) / FZoom - 0.5, (Dy + 0.5) / FZoom - 0.5);
}

QPoint TPictureControl::PicturePixel(const QPointF& Local) const {
    const QPointF P = ToPicture(Local);
    return QPoint(ClampToInt(std::floor(P.x() + 0.5 + Slack)),
                  ClampToInt(std::floor(P.y() + 0.5 + Slack)));
}

QPointF TPictureControl::FromPicture(const QPointF& Picture) const {
    const QPoint Offset = mapTo(window(), QPoint(0, 0));
    const QPoint Origin = DeviceOrigin();
    const double Ratio = DeviceRatio();
    const double Dx = (Picture.x() + 0.5) * FZoom - 0.5;
    const double Dy = (Picture.y() + 0.5) * FZoom - 0.5;
    return QPointF((Dx + Origin.x()) / Ratio - Offset.x(), (Dy + Origin.y()) / Ratio - Offset.y());
}

QSize TPictureControl::ScaledSize(double Zoom) const {
    if (FBitmap == nullptr || FBitmap->Empty()) return size();
    const double Ratio = DeviceRatio();
    // On a screen with a fractional scale the picture starts up to half a
    // device pixel right of the control's edge: one unit more holds it.
    const int Extra = IsWhole(Ratio) ? 0 : 1;
    const auto Side = [&](int32_t Pixels) {
        return ClampToInt(std::ceil(Pixels * Zoom / Ratio - 1e-9)) + Extra;
    };
    return QSize(Side(FBitmap->Width()), Side(FBitmap->Height()));
}

void TPictureControl::FitSizeToZoom() {
    if (FBitmap == nullptr || FBitmap->Empty()) return;
    const QSize Size = ScaledSize(FZoom);
    if (size() != Size) resize(Size);
}

void TPictureControl::SetZoom(double Zoom) {
    if (!(Zoom > 0) || !std::isfinite(Zoom)) return;
    FZoom = Zoom;
    FitSizeToZoom();
    update();
}

void TPictureControl::InvalidateAll() { update(); }

void TPictureControl::SetReducedLines(std::vector<QLineF> Lines, const QColor& Colour) {
    FReducedLines = std::move(Lines);
    FReducedColour = Colour;
}

QRect TPictureControl::MarkerRect() const {
    // The ring's box in the painter's device pixels (a picture position P
    // lies at (P + 0.5) * zoom), then in Qt's units, outward, with room for
    // the pen and its smoothing.
    const QPoint Offset = mapTo(window(), QPoint(0, 0));
    const QPoint Origin = DeviceOrigin();
    const double Ratio = DeviceRatio();
    const double Reach = FMarkerRadius + 1.0;
    const auto Unit = [&](double Device, int OriginAt, int OffsetAt) {
        return (Device + OriginAt) / Ratio - OffsetAt;
    };
    const double Cx = (FMarkerCentre.x() + 0.5) * FZoom;
    const double Cy = (FMarkerCentre.y() + 0.5) * FZoom;
    const int Left = ClampToInt(std::floor(Unit(Cx - Reach, Origin.x(), Offset.x()))) - 1;
    const int Top = ClampToInt(std::floor(Unit(Cy - Reach, Origin.y(), Offset.y()))) - 1;
    const int Right = ClampToInt(std::ceil(Unit(Cx + Reach, Origin.x(), Offset.x()))) + 1;
    const int Bottom = ClampToInt(std::ceil(Unit(Cy + Reach, Origin.y(), Offset.y()))) + 1;
    return QRect(QPoint(Left, Top), QPoint(Right, Bottom)) & rect();
}

void TPictureControl::SetReducedMarker(const QPointF& Picture, double Radius, const QColor& Colour) {
    ClearReducedMarker();
    FMarkerShown = true;
    FMarkerCentre = Picture;
    FMarkerRadius = std::max(0.0, Radius);
    FMarkerColour = Colour;
    if (FZoom < 1.0) update(MarkerRect());
}

void TPictureControl::ClearReducedMarker() {
    if (!FMarkerShown) return;
    if (FZoom < 1.0) update(MarkerRect());
    FMarkerShown = false;
}

void TPictureControl::paintEvent(QPaintEvent* Event) {
    if (FBitmap == nullptr || FBitmap->Empty()) return;
    const TBitmap24& Picture = *FBitmap;
    QPainter Painter(this);
    // Drawn in the target's own pixels from a whole device pixel: at 1:1 one
    // picture pixel is one screen pixel on a scaled desktop too, and an
    // enlarged picture pixel is a square of whole screen pixels.
    const QTransform Device = Painter.deviceTransform();
    const QPoint Origin(RoundDevice(Device.dx()), RoundDevice(Device.dy()));
    Painter.setWorldTransform(QTransform::fromTranslate(Origin.x(), Origin.y()) *
                              Device.inverted());
    const QRect Shown(0, 0, ClampToInt(std::ceil(Picture.Width() * FZoom - 1e-9)),
                      ClampToInt(std::ceil(Picture.Height() * FZoom - 1e-9)));
    // Where the control covers what lies below completely, the sliver beside
    // the picture that the rounding leaves is painted too.
    const bool Opaque = testAttribute(Qt::WA_OpaquePaintEvent);
    // Rectangle by rectangle: a diagonal line's strips, not their bounding box.
    for (const QRect& Exposed : Event->region()) {
        const QRectF Mapped = Device.mapRect(QRectF(Exposed));
        const QRect Part(QPoint(ClampToInt(std::floor(Mapped.left() + Slack)) - Origin.x(),
                                ClampToInt(std::floor(Mapped.top() + Slack)) - Origin.y()),
                         QPoint(ClampToInt(std::ceil(Mapped.right() - Slack)) - Origin.x() - 1,
                                ClampToInt(std::ceil(Mapped.bottom() - Slack)) - Origin.y() - 1));
        const QRect Area = Part & Shown;
        if (Opaque && Area != Part) {
            for (const QRect& Beside : QRegion(Part).subtracted(QRegion(Area)))
                Painter.fillRect(Beside, palette().color(QPalette::Window));
        }
        if (Area.isEmpty()) continue;
        PaintPart(Painter, Area, Shown);
    }
    if (FZoom < 1.0 && (!FReducedLines.empty() || FMarkerShown)) {
        // In the painter's device pixels a picture position P lies at
        // (P + 0.5) * zoom; the painter keeps to the exposed region.
        Painter.setClipRect(Shown);
        Painter.setRenderHint(QPainter::Antialiasing, true);
        Painter.setPen(QPen(FReducedColour, 1.0, Qt::SolidLine, Qt::RoundCap));
        const QPointF Half(0.5, 0.5);
        for (const QLineF& L : FReducedLines)
            Painter.drawLine(QLineF((L.p1() + Half) * FZoom, (L.p2() + Half) * FZoom));
        if (FMarkerShown) {
            Painter.setPen(QPen(FMarkerColour, 1.0));
            Painter.setBrush(Qt::NoBrush);
            Painter.drawEllipse((FMarkerCentre + Half) * FZoom, FMarkerRadius, FMarkerRadius);
        }
    }
}

void TPictureControl::PaintPart(QPainter& Painter, const QRect& Area, const QRect&) {
    const TBitmap24& Picture = *FBitmap;
    if (FZoom == 1.0) {
        // Wrap only the rows of the exposed part, without copying: the
        // painter converts just these pixels on their way to the screen.
        const uchar* First = Picture.ScanLine(Area.top()) + static_cast<size_t>(Area.left()) * 3;
        const QImage Part(First, Area.width(), Area.height(),
                          static_cast<qsizetype>(Picture.RowBytes()), QImage::Format_BGR888);
        Painter.drawImage(Area.topLeft(), Part);
        return;
    }
    // Enlarged: each device pixel takes the picture pixel under its centre
    // (hard pixels). Reduced: the mean of a few samples over its footprint.
    const int Samples =
        FZoom > 1.0 ? 1 : std::min(MaxSamples, static_cast<int>(std::ceil(1.0 / FZoom - 1e-9)));
    SourceIndices(FColumns, Area.left(), Area.width(), FZoom, Samples, Picture.Width());
    std::vector<int32_t>& Rows = FRows;
    SourceIndices(Rows, Area.top(), Area.height(), FZoom, Samples, Picture.Height());
    QImage Out(Area.size(), QImage::Format_RGB32);
    const int W = Area.width();
    const int N = Samples * Samples;
    for (int Y = 0; Y < Area.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Out.scanLine(Y));
        if (Samples == 1) {
            // Rows of one picture row repeat: copy the one above.
            if (Y > 0 && Rows[static_cast<size_t>(Y)] == Rows[static_cast<size_t>(Y) - 1]) {
                std::memcpy(Line, Out.constScanLine(Y - 1), static_cast<size_t>(W) * 4);
                continue;
            }
            const uint8_t* Src = Picture.ScanLine(Rows[static_cast<size_t>(Y)]);
            for (int X = 0; X < W; ++X) {
                const uint8_t* P = Src + static_cast<size_t>(FColumns[static_cast<size_t>(X)]) * 3;
                Line[X] = qRgb(P[2], P[1], P[0]);
            }
            continue;
        }
        for (int X = 0; X < W; ++X) {
            uint32_t B = 0, G = 0, R = 0;
            for (int SY = 0; SY < Samples; ++SY) {
                const uint8_t* Src =
                    Picture.ScanLine(Rows[static_cast<size_t>(Y) * Samples + SY]);
                for (int SX = 0; SX < Samples; ++SX) {
                    const uint8_t* P =
                        Src + static_cast<size_t>(FColumns[static_cast<size_t>(X) * Samples + SX]) * 3;
                    B += P[0];
                    G += P[1];
                    R += P[2];
                }
            }
            const uint32_t Half = static_cast<uint32_t>(N) / 2;
            Line[X] = qRgb(static_cast<int>((R + Half) / N), static_cast<int>((G + Half) / N),
                           static_cast<int>((B + Half) / N));
        }
    }
    Painter.drawImage(Area.topLeft(), Out);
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
    if (!Captured) FDragRepeat->stop();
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

QPoint TPictureControl::TakePoint(const QMouseEvent* Event) {
    const QPointF Local = ExactLocalPosition(this, Event->position(), Event->globalPosition());
    FPrecisePoint = ToPicture(Local);
    emit PrecisePointChanged(FPrecisePoint);
    return PicturePixel(Local);
}

namespace {

// The point of the control under the pointer, for the visible part.
QPoint LocalPoint(const QMouseEvent* Event) {
    const QPointF P = Event->position();
    return QPoint(qFloor(P.x()), qFloor(P.y()));
}

}  // namespace

void TPictureControl::HandlePress(QMouseEvent* Event) {
    const QPoint P = TakePoint(Event);
    // A press with no other button held while a capture is still on: the
    // last release never arrived. That stroke ends first.
    if (FCaptured && (Event->buttons() & ~Event->button()) == Qt::NoButton) EndCaptureAsRelease();
    FLastPoint = P;
    SetInside(VisibleRect().contains(LocalPoint(Event)));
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

void TPictureControl::SetDragRepeat(bool On) {
    FDragRepeatOn = On;
    if (!On) FDragRepeat->stop();
}

void TPictureControl::NoteDrag(const QMouseEvent* Event) {
    FDragLocal = Event->position();
    FDragGlobal = Event->globalPosition();
    FDragOffset = mapTo(window(), QPoint(0, 0));
    FDragButtons = Event->buttons();
    FDragModifiers = Event->modifiers();
}

void TPictureControl::RepeatDrag() {
    if (!FCaptured) {
        FDragRepeat->stop();
        return;
    }
    // The pointer rests; the control has moved under it by the scrolling.
    const QPoint Before = mapTo(window(), QPoint(0, 0));
    const QPointF Local = FDragLocal + QPointF(FDragOffset - Before);
    QMouseEvent Move(QEvent::MouseMove, Local, FDragGlobal, Qt::NoButton, FDragButtons,
                     FDragModifiers);
    QCoreApplication::sendEvent(this, &Move);
    // Nothing scrolled: the view is at its end or cannot scroll. The next
    // real move starts the repeat again.
    if (mapTo(window(), QPoint(0, 0)) == Before) FDragRepeat->stop();
}

void TPictureControl::mouseMoveEvent(QMouseEvent* Event) {
    NoteDrag(Event);
    const QPoint P = TakePoint(Event);
    // A move without a button while captured: the release went elsewhere.
    if (FCaptured && Event->buttons() == Qt::NoButton) EndCaptureAsRelease();
    if (FCaptured) FLastPoint = P;
    // During a capture Qt sends no enter/leave, so they follow the position
    // over the visible part (a drag past the viewport's edge is outside).
    SetInside(VisibleRect().contains(LocalPoint(Event)));
    emit MouseMove(P.x(), P.y());
    if (FCaptured && !FInside && FDragRepeatOn) {
        if (!FDragRepeat->isActive()) FDragRepeat->start();
    } else {
        FDragRepeat->stop();
    }
    Event->accept();
}

void TPictureControl::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint P = TakePoint(Event);
    SetInside(VisibleRect().contains(LocalPoint(Event)));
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
