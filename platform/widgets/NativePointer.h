// The pointer's place in a window in the screen's own pixels. Qt (6.4 on
// X11) hands widgets the pointer's place rounded to whole units of its own,
// and on a scaled screen a unit is more than a screen pixel (two at scale 2),
// so a picture shown 1:1 could not be pointed at pixel by pixel. The global
// position Qt passes along is exact; with the window's place on the screen
// in screen pixels, asked of the X server, the exact place follows.
#pragma once

// Qt
#include <QMargins>
#include <QPointF>

// Standard
#include <optional>

class QWidget;

namespace trosk {

// Global: an event's global position (Qt's units). The position in Window's
// device pixels from its top-left corner, or nothing where the window system
// does not tell (another platform, a window not shown).
std::optional<QPointF> ExactWindowPosition(const QWidget* Window, const QPointF& Global);

// The frame that the window manager put around Window, each edge in the
// screen's pixels, or nothing where the window system does not tell (no
// window manager yet, another platform). Qt gives the frame only in its own
// units, each edge rounded, which on a scaled screen is up to half a unit off.
std::optional<QMargins> NativeFrameMargins(const QWidget* Window);

// Local: the event's own position on Widget (Qt's units), rounded by Qt.
// The exact position where it can be had and agrees with Local to within a
// unit; else Local.
QPointF ExactLocalPosition(const QWidget* Widget, const QPointF& Local, const QPointF& Global);

}  // namespace trosk
