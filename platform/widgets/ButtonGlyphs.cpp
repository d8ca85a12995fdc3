#include "platform/widgets/ButtonGlyphs.h"

// Qt
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace trosk {

namespace {

QImage EmptyGlyph() {
    QImage Picture(GlyphSize, GlyphSize, QImage::Format_ARGB32_Premultiplied);
    Picture.fill(Qt::transparent);
    return Picture;
}

}  // namespace

QImage OpenFolderGlyphImage() {
    QImage Picture = EmptyGlyph();
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing, false);
    const QColor Outline(128, 96, 0);
    const QColor Back(224, 176, 0);    // the folder's rear wall, a darker yellow
    const QColor Front(255, 224, 48);  // the opened front flap
    // Rear wall with its tab.
    QPolygonF Rear;
    Rear << QPointF(2, 5) << QPointF(8, 5) << QPointF(10, 7) << QPointF(19, 7) << QPointF(19, 11)
         << QPointF(2, 20);
    P.setPen(Outline);
    P.setBrush(Back);
    P.drawPolygon(Rear);
    // Front flap, tilted open towards the viewer.
    QPolygonF Flap;
    Flap << QPointF(6, 11) << QPointF(22, 11) << QPointF(18, 20) << QPointF(2, 20);
    P.setBrush(Front);
    P.drawPolygon(Flap);
    // A sheet of paper peeking out.
    P.setPen(QColor(160, 160, 160));
    P.setBrush(QColor(255, 255, 255));
    P.drawRect(QRect(10, 3, 7, 6));
    P.setPen(Outline);
    P.setBrush(Front);
    P.drawPolygon(Flap);
    P.end();
    return Picture;
}

QPixmap OpenFolderGlyph() { return QPixmap::fromImage(OpenFolderGlyphImage()); }

QImage AboutGlyphImage() {
    QImage Picture = EmptyGlyph();
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setPen(QPen(QColor(0, 32, 128), 1.0));
    P.setBrush(QColor(32, 80, 208));
    P.drawEllipse(QRectF(1.5, 1.5, 21.0, 21.0));
    // The question mark: a hook drawn as a thick arc and stem, and a dot.
    QPen Mark(QColor(255, 255, 255), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    P.setPen(Mark);
    P.setBrush(Qt::NoBrush);
    QPainterPath Hook;
    Hook.moveTo(8.5, 9.0);
    Hook.cubicTo(8.5, 4.5, 15.5, 4.5, 15.5, 8.5);
    Hook.cubicTo(15.5, 11.5, 12.0, 11.5, 12.0, 14.5);
    P.drawPath(Hook);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(255, 255, 255));
    P.drawEllipse(QPointF(12.0, 18.5), 1.8, 1.8);
    P.end();
    return Picture;
}

QPixmap AboutGlyph() { return QPixmap::fromImage(AboutGlyphImage()); }

QImage PlanetGlyphImage() {
    QImage Picture = EmptyGlyph();
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing, true);
    P.translate(12.0, 12.0);
    P.rotate(-20.0);
    const QRectF Ring(-11.0, -4.0, 22.0, 8.0);
    const QPen RingPen(QColor(96, 88, 72), 2.0);
    // The ring's far half lies behind the disc, its near half in front.
    P.setPen(RingPen);
    P.setBrush(Qt::NoBrush);
    P.drawArc(Ring, 0, 180 * 16);
    P.setPen(QPen(QColor(120, 80, 24), 1.0));
    P.setBrush(QColor(224, 176, 96));
    P.drawEllipse(QPointF(0.0, 0.0), 7.0, 7.0);
    P.setPen(QPen(QColor(176, 120, 56), 1.5));
    P.drawLine(QPointF(-6.0, -2.5), QPointF(6.0, -2.5));
    P.setPen(RingPen);
    P.drawArc(Ring, 180 * 16, 180 * 16);
    P.end();
    return Picture;
}

QPixmap PlanetGlyph() { return QPixmap::fromImage(PlanetGlyphImage()); }

}  // namespace trosk
