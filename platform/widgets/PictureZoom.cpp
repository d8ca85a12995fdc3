#include "platform/widgets/PictureZoom.h"

// Qt
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

// Standard
#include <algorithm>
#include <cmath>
#include <limits>

// Local
#include "platform/widgets/NativePointer.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"

namespace trosk {

namespace {

// Factors compare as equal within this relative difference.
constexpr double Same = 1e-9;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int WheelNotch = 120;

int RoundDevice(double V) { return static_cast<int>(std::floor(V + 0.5 + 1e-7)); }

QScrollBar* Bar(const TScrollBox* Box, Qt::Orientation Axis) {
    return Axis == Qt::Horizontal ? Box->horizontalScrollBar() : Box->verticalScrollBar();
}

double Along(const QPointF& P, Qt::Orientation Axis) {
    return Axis == Qt::Horizontal ? P.x() : P.y();
}

}  // namespace

TPictureZoom::TPictureZoom(TScrollBox* Box, std::vector<TPictureControl*> Layers, QObject* Parent)
    : QObject(Parent), FBox(Box), FLayers(std::move(Layers)) {
    FBox->viewport()->installEventFilter(this);
    if (!FLayers.empty()) FLayers.front()->installEventFilter(this);
}

const std::vector<double>& TPictureZoom::Steps() {
    // Halves and thirds between the powers of two: small enough steps that
    // the picture point under the pointer is easy to follow.
    static const std::vector<double> List = {1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8,
                                             1.0 / 6,  1.0 / 4,  1.0 / 3,  1.0 / 2,  2.0 / 3,
                                             1.0,      2.0,      3.0,      4.0,      6.0,
                                             8.0,      12.0,     16.0,     24.0,     MaxZoom};
    return List;
}

double TPictureZoom::Factor() const { return FLayers.empty() ? 1.0 : FLayers.front()->Zoom(); }

double TPictureZoom::Ratio() const {
    const double R = FBox->viewport()->devicePixelRatioF();
    return R > 0 ? R : 1.0;
}

QPoint TPictureZoom::ViewportOffset() const {
    return FBox->viewport()->mapTo(FBox->window(), QPoint(0, 0));
}

double TPictureZoom::FitFactor() const {
    if (FLayers.empty() || FLayers.front()->Bitmap() == nullptr ||
        FLayers.front()->Bitmap()->Empty())
        return 1.0;
    const TBitmap24& Picture = *FLayers.front()->Bitmap();
    const double R = Ratio();
    // The control is one unit wider than the picture on a fractional scale.
    const int Extra = std::abs(R - std::round(R)) < Same ? 0 : 1;
    const QSize Room = FBox->FullViewportSize();
    const double Fx = std::max(0, Room.width() - Extra) * R / Picture.Width();
    const double Fy = std::max(0, Room.height() - Extra) * R / Picture.Height();
    double F = std::min(Fx, Fy);
    if (F >= 1.0) F = std::min(std::floor(F + Same), MaxZoom);
    return std::max(F, Steps().front() / 4);
}

void TPictureZoom::Apply(double Factor) {
    for (TPictureControl* Layer : FLayers) Layer->SetZoom(Factor);
    FBox->UpdateContentSize();
}

void TPictureZoom::ScrollSoThat(Qt::Orientation Axis, double PictureEdge, double AnchorDevice) {
    // The scroll position whose whole-device-pixel origin puts PictureEdge
    // (picture pixels from the picture's edge) nearest to AnchorDevice.
    QScrollBar* B = Bar(FBox, Axis);
    const double R = Ratio();
    const double Z = Factor();
    const double V = Along(QPointF(ViewportOffset()), Axis);
    const double Want = AnchorDevice - PictureEdge * Z;
    const double Guess = V - Want / R;
    int Best = B->value();
    double BestMiss = std::numeric_limits<double>::infinity();
    for (const double C : {std::floor(Guess) - 1, std::floor(Guess), std::ceil(Guess), std::ceil(Guess) + 1}) {
        const int S = static_cast<int>(std::clamp<double>(C, B->minimum(), B->maximum()));
        const double Miss = std::abs(RoundDevice((V - S) * R) - Want);
        if (Miss < BestMiss - 1e-9) {
            BestMiss = Miss;
            Best = S;
        }
    }
    B->setValue(Best);
}

void TPictureZoom::ZoomTo(double Factor, const QPointF& Anchor) {
    if (FLayers.empty() || !(Factor > 0)) return;
    Factor = std::clamp(Factor, std::min(FitFactor(), Steps().front()), MaxZoom);
    TPictureControl* Layer = FLayers.front();
    const double R = Ratio();
    // The anchor names a device pixel (where the pointer stands); the point
    // kept in place is that pixel's centre.
    const QPointF AnchorDevice = (QPointF(ViewportOffset()) + Anchor) * R + QPointF(0.5, 0.5);
    // The picture point under the anchor, from the picture's edge.
    const QPoint Origin = Layer->DeviceOrigin();
    const double Z = this->Factor();
    const QPointF Edge((AnchorDevice.x() - Origin.x()) / Z, (AnchorDevice.y() - Origin.y()) / Z);
    const bool Changed = std::abs(Factor - Z) > Same * Z;
    FFitted = false;
    Apply(Factor);
    ScrollSoThat(Qt::Horizontal, Edge.x(), AnchorDevice.x());
    ScrollSoThat(Qt::Vertical, Edge.y(), AnchorDevice.y());
    if (Changed) emit FactorChanged(Factor, FFitted);
}

void TPictureZoom::ZoomTo(double Factor) { ZoomTo(Factor, ViewCentre()); }

QPointF TPictureZoom::ViewCentre() const {
    const QSize S = FBox->viewport()->size();
    return QPointF(S.width() / 2.0, S.height() / 2.0);
}

void TPictureZoom::ZoomIn() { ZoomIn(ViewCentre()); }
void TPictureZoom::ZoomOut() { ZoomOut(ViewCentre()); }

void TPictureZoom::ZoomIn(const QPointF& Anchor) {
    const double Z = Factor();
    for (const double Step : Steps())
        if (Step > Z * (1 + Same)) {
            ZoomTo(Step, Anchor);
            return;
        }
}

void TPictureZoom::ZoomOut(const QPointF& Anchor) {
    const double Z = Factor();
    const double Fitting = FitFactor();
    const double Floor = std::min(Fitting, 1.0);
    double Next = 0;
    for (const double Step : Steps())
        if (Step < Z * (1 - Same)) Next = Step;
    if (Next >= Floor * (1 - Same)) {
        ZoomTo(Next, Anchor);
        return;
    }
    if (Z <= Floor * (1 + Same)) return;  // as far out as it goes
    if (Floor == Fitting)
        Fit();
    else
        ZoomTo(Floor, Anchor);
}

void TPictureZoom::Fit() {
    if (FLayers.empty()) return;
    const double F = FitFactor();
    const bool Changed = std::abs(F - Factor()) > Same * F || !FFitted;
    Apply(F);
    FBox->SetHorzPosition(0);
    FBox->SetVertPosition(0);
    FFitted = true;
    if (Changed) emit FactorChanged(F, true);
}

void TPictureZoom::OneToOne() { ZoomTo(1.0); }

void TPictureZoom::CentreOn(const QPointF& Picture) {
    if (FLayers.empty()) return;
    const double R = Ratio();
    const QPointF AnchorDevice = (QPointF(ViewportOffset()) + ViewCentre()) * R;
    ScrollSoThat(Qt::Horizontal, Picture.x() + 0.5, AnchorDevice.x());
    ScrollSoThat(Qt::Vertical, Picture.y() + 0.5, AnchorDevice.y());
}

void TPictureZoom::Reset() {
    const bool Changed = Factor() != 1.0 || FFitted;
    FFitted = false;
    FPanning = false;
    Apply(1.0);
    FBox->SetHorzPosition(0);
    FBox->SetVertPosition(0);
    if (Changed) emit FactorChanged(1.0, false);
}

int TPictureZoom::PicturePosition(Qt::Orientation Axis) const {
    if (FLayers.empty()) return Bar(FBox, Axis)->value();
    const double Edge = Along(QPointF(ViewportOffset()), Axis) * Ratio();
    const double Origin = Along(QPointF(FLayers.front()->DeviceOrigin()), Axis);
    return static_cast<int>(std::floor((Edge - Origin) / Factor() + 1e-7));
}

int TPictureZoom::PictureViewSize(Qt::Orientation Axis) const {
    const int Outer = Axis == Qt::Horizontal ? FBox->width() : FBox->height();
    return static_cast<int>(std::floor(Outer * Ratio() / Factor() + 1e-7));
}

bool TPictureZoom::CanScroll(Qt::Orientation Axis) const {
    return Axis == Qt::Horizontal ? FBox->HorzBarShown() : FBox->VertBarShown();
}

void TPictureZoom::ScrollScreenPixels(Qt::Orientation Axis, int Pixels) {
    if (Pixels == 0) return;
    const double Units = Pixels / Ratio();
    // At least one unit, so that a step never stalls.
    const int Step = Units > 0 ? std::max(1, static_cast<int>(std::lround(Units)))
                               : std::min(-1, static_cast<int>(std::lround(Units)));
    QScrollBar* B = Bar(FBox, Axis);
    B->setValue(static_cast<int>(std::clamp<long long>(
        static_cast<long long>(B->value()) + Step, B->minimum(), B->maximum())));
}

bool TPictureZoom::CanPan() const { return FBox->HorzBarShown() || FBox->VertBarShown(); }

bool TPictureZoom::Wheel(QWheelEvent* Event) {
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    if (Mods & Qt::ControlModifier) {
        FWheelRest += Event->angleDelta().y() != 0 ? Event->angleDelta().y() : Event->angleDelta().x();
        // The position Qt passes along is exact; one mapped from the global
        // position is not on a scaled screen (the window's place is rounded).
        const QPointF Anchor =
            ExactLocalPosition(FBox->viewport(), Event->position(), Event->globalPosition());
        while (FWheelRest >= WheelNotch) {
            FWheelRest -= WheelNotch;
            ZoomIn(Anchor);
        }
        while (FWheelRest <= -WheelNotch) {
            FWheelRest += WheelNotch;
            ZoomOut(Anchor);
        }
        Event->accept();
        return true;
    }
    if (Mods & Qt::ShiftModifier) {
        // Sideways, as on the desktop's other viewers.
        const int Delta = Event->angleDelta().y() != 0 ? Event->angleDelta().y() : Event->angleDelta().x();
        QScrollBar* B = FBox->horizontalScrollBar();
        const int Lines = QApplication::wheelScrollLines();
        B->setValue(B->value() - Delta * Lines * B->singleStep() / WheelNotch);
        Event->accept();
        return true;
    }
    return false;
}

bool TPictureZoom::Pan(QEvent* Event) {
    auto* Mouse = static_cast<QMouseEvent*>(Event);
    switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Only outside a stroke and with something to move; otherwise the
            // middle button starts a stroke as it always did.
            if (FPanning) return true;
            if (Mouse->button() != Qt::MiddleButton || !CanPan() || FLayers.empty() ||
                FLayers.front()->Captured())
                return false;
            FPanning = true;
            FPanStart = Mouse->globalPosition();
            FPanScroll = QPoint(FBox->HorzPosition(), FBox->VertPosition());
            FBox->viewport()->setCursor(Qt::ClosedHandCursor);
            FLayers.front()->setCursor(Qt::ClosedHandCursor);
            return true;
        case QEvent::MouseMove: {
            if (!FPanning) return false;
            if (!(Mouse->buttons() & Qt::MiddleButton)) break;  // the release went elsewhere
            const QPointF D = Mouse->globalPosition() - FPanStart;
            FBox->SetHorzPosition(FPanScroll.x() - static_cast<int>(std::lround(D.x())));
            FBox->SetVertPosition(FPanScroll.y() - static_cast<int>(std::lround(D.y())));
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!FPanning) return false;
            if (Mouse->button() != Qt::MiddleButton) return true;
            break;
        default:
            return false;
    }
    FPanning = false;
    FBox->viewport()->unsetCursor();
    FLayers.front()->unsetCursor();
    return true;
}

bool TPictureZoom::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Wheel:
            if (Watched == FBox->viewport()) return Wheel(static_cast<QWheelEvent*>(Event));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return Pan(Event);
        case QEvent::Resize:
            // The fitted view follows the viewport's size.
            if (Watched == FBox->viewport() && FFitted && !FRefitting) {
                FRefitting = true;
                Fit();
                FRefitting = false;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(Watched, Event);
}

}  // namespace trosk
