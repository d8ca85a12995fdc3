// The picture area's zoom: a small bar over the viewport's top-right corner
// (zoom out, the factor, zoom in, 1:1, fit, centre the brightest disc), the
// window's keys for the same, and the viewport's scroll state in picture
// pixels for the stroke meter. The zoom itself lives in TPictureZoom.
#pragma once

// Qt
#include <QFrame>
#include <QPointF>

// Local
#include "measure/StrokeMeter.h"

class QLabel;
class QToolButton;

namespace trosk {

class TPictureControl;
class TPictureZoom;
class TScrollBox;

class TZoomBar : public QFrame {
    Q_OBJECT

public:
    // Display: the layer that receives the mouse; Base lies below it. Keys
    // are set on Window.
    TZoomBar(TScrollBox* Box, TPictureControl* Display, TPictureControl* Base, QWidget* Window);

    TPictureZoom* Zoom() const { return FZoom; }
    // A new picture is shown: 1:1 from the top-left corner.
    void PictureShown();
    // Brings the brightest disc of the display layer to the view's centre.
    // False when the picture has none (a flat or empty picture).
    bool CentreBrightestDisc();

    // The stroke meter's view of the viewport, in picture pixels.
    TScrollState Scroll(TScrollAxis Axis) const;
    // The meter asks for Position; the difference is scrolled as that many
    // screen pixels, which at 1:1 is that many picture pixels.
    void SetScroll(TScrollAxis Axis, int32_t Position);

    // The last stroke's ends as precisely as the pointer gave them (at a
    // zoom above 1 between whole pixels, else the whole pixels), for the
    // measuring session's precise length; the stroke meter keeps its whole
    // pixels.
    QPointF PreciseStart() const { return FPreciseStart; }
    QPointF PreciseEnd() const { return FPreciseEnd; }

    // The factor as shown ("100 %", "12,5 %").
    static QString FactorText(double Factor);
    QLabel* FactorLabel() const { return FLabel; }

signals:
    // Each press, move during a stroke and release on the picture, precisely.
    void PreciseStrokeChanged(QPointF Start, QPointF End);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QToolButton* AddButton(const QString& Text, const QString& Tip, const QString& Name);
    void ShowFactor(double Factor, bool Fitted);
    void Place();

    TScrollBox* FBox;
    QWidget* FViewport;  // the box's, kept: the box may be half gone when it reports
    TPictureControl* FDisplay;
    TPictureZoom* FZoom;
    QLabel* FLabel = nullptr;
    QToolButton* FFit = nullptr;
    QPointF FPreciseStart, FPreciseEnd;
};

}  // namespace trosk
