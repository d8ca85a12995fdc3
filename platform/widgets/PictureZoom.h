// Zoom and pan of the picture viewport: the whole picture fitted, 1:1 (one
// picture pixel on one screen pixel), steps up to 32x with hard pixels;
// Ctrl+wheel zooms about the pointer, Shift+wheel scrolls sideways, the
// middle button drags the picture. The picture controls report the mouse in
// picture pixels at every zoom; this object only sizes them and scrolls.
#pragma once

// Qt
#include <QObject>
#include <QPoint>
#include <QPointF>

// Standard
#include <vector>

class QWheelEvent;

namespace trosk {

class TPictureControl;
class TScrollBox;

class TPictureZoom : public QObject {
    Q_OBJECT

public:
    // Layers: the picture controls on Box's content, all shown at the same
    // zoom; the first receives the mouse. Not owned.
    TPictureZoom(TScrollBox* Box, std::vector<TPictureControl*> Layers, QObject* Parent = nullptr);

    // The zoom steps: factors of device pixels per picture pixel.
    static const std::vector<double>& Steps();
    static constexpr double MaxZoom = 32.0;

    // Device pixels per picture pixel now.
    double Factor() const;
    // Whether the view follows the viewport's size showing the whole picture.
    bool Fitted() const { return FFitted; }
    // The largest factor at which the whole picture fits the viewport; above
    // 1 the largest whole factor, so that every picture pixel stays a square
    // of equal size.
    double FitFactor() const;

    // One step in or out, about the viewport's centre or about Anchor (a
    // point of the viewport, Qt's units). Out stops at the fitted view (or at
    // 1:1 when the picture fits already).
    void ZoomIn();
    void ZoomOut();
    void ZoomIn(const QPointF& Anchor);
    void ZoomOut(const QPointF& Anchor);
    // Shows the picture at Factor (clamped to the steps' range) keeping the
    // picture point under Anchor (a viewport point, Qt's units) in its place
    // on the screen, to within a screen pixel.
    void ZoomTo(double Factor, const QPointF& Anchor);
    void ZoomTo(double Factor);
    void Fit();
    void OneToOne();
    // Scrolls so that picture point Picture (pixel centres at whole numbers)
    // lies at the viewport's centre, as near as the scroll range allows.
    void CentreOn(const QPointF& Picture);
    // A new picture: 1:1 from the top-left corner.
    void Reset();

    // The viewport in picture pixels, for the stroke meter's scrolling: the
    // picture column (row) at the viewport's left (top) edge, the outer size
    // of the viewport, whether it can scroll.
    int PicturePosition(Qt::Orientation Axis) const;
    int PictureViewSize(Qt::Orientation Axis) const;
    bool CanScroll(Qt::Orientation Axis) const;
    // Scrolls by Pixels screen pixels (at least one unit of the scroll bar).
    void ScrollScreenPixels(Qt::Orientation Axis, int Pixels);

    // The viewport point (Qt's units) at its centre.
    QPointF ViewCentre() const;

signals:
    void FactorChanged(double Factor, bool Fitted);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Apply(double Factor);
    void ScrollSoThat(Qt::Orientation Axis, double PictureEdge, double AnchorDevice);
    bool Wheel(QWheelEvent* Event);
    bool Pan(QEvent* Event);
    bool CanPan() const;
    double Ratio() const;
    QPoint ViewportOffset() const;

    TScrollBox* FBox;
    std::vector<TPictureControl*> FLayers;
    bool FFitted = false;
    bool FRefitting = false;
    int FWheelRest = 0;  // eighths of a degree not yet turned into a step
    bool FPanning = false;
    QPointF FPanStart;  // global position of the press
    QPoint FPanScroll;  // scroll positions at the press
};

}  // namespace trosk
