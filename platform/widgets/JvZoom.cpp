/*
 * Shows a magnified piece of the screen around the mouse pointer. A timer calls Refresh, which
 * calls Draw when the pointer has moved or FForceRedraw is set; Draw picks the area with AreaFor,
 * grabs it through the source, scales it into FFace and adds the crosshair, and paintEvent copies
 * FFace. New settings for level, crosshair or source, like a resize, set that flag and show at the
 * next Refresh. The desktop source falls back to rendering the owner's window when the screen
 * cannot be grabbed.
 */
#include "platform/widgets/JvZoom.h"

// Qt
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

// Local
#include "platform/widgets/ColorConstants.h"

#include <algorithm>

namespace trosk {

namespace {

// Large enough for any sensible magnifier, small enough that side * level
// cannot overflow.
constexpr int MaxZoomLevel = 10000;

QImage SizedTo(QImage Image, const QSize& Size) {
    if (Image.isNull()) return Image;
    // A screen with a device pixel ratio hands out more pixels than asked
    // for; bring them back to one per logical pixel without smoothing.
    if (Image.size() != Size)
        Image = Image.scaled(Size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Draw reads the scan lines as QRgb, which needs 32 bits per pixel.
    return Image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// ---------------------------------------------------------------------------
TDesktopZoomSource::TDesktopZoomSource(QWidget* Owner) : FOwner(Owner) {}

QPoint TDesktopZoomSource::CursorPos() { return QCursor::pos(); }

QRect TDesktopZoomSource::ScreenRect(const QPoint& Point) {
    QScreen* Screen = QGuiApplication::screenAt(Point);
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->geometry() : QRect();
}

bool TDesktopZoomSource::ScreenGrabRefused() {
    const QString Platform = QGuiApplication::platformName();
    return Platform.startsWith(QLatin1String("wayland")) ||
           Platform == QLatin1String("offscreen") || Platform == QLatin1String("minimal");
}

QImage TDesktopZoomSource::Grab(const QRect& Area) {
    if (Area.isEmpty()) return {};
    if (!ScreenGrabRefused()) {
        QImage Image = GrabScreen(Area);
        if (!Image.isNull()) return Image;
    }
    return GrabOwnWindow(Area);
}

// The screen under the area's centre is the one grabbed. On a screen that starts at x 1920, an
// area at 2000 has the offset 80.
QImage TDesktopZoomSource::GrabScreen(const QRect& Area) {
    QScreen* Screen = QGuiApplication::screenAt(Area.center());
    if (!Screen) return {};
    // With window 0 the offset is taken relative to the grabbed screen.
    const QPoint Offset = Area.topLeft() - Screen->geometry().topLeft();
    const QPixmap Pixmap =
        Screen->grabWindow(0, Offset.x(), Offset.y(), Area.width(), Area.height());
    if (Pixmap.isNull() || Pixmap.width() <= 0 || Pixmap.height() <= 0) return {};
    return SizedTo(Pixmap.toImage(), Area.size());
}

QImage TDesktopZoomSource::GrabOwnWindow(const QRect& Area) {
    QImage Result(Area.size(), QImage::Format_RGB32);
    Result.fill(Qt::black);  // what lies outside the window is unknown here
    if (!FOwner) return Result;
    QWidget* Window = FOwner->window();
    if (!Window->isVisible()) return Result;
    const QRect Local(Window->mapFromGlobal(Area.topLeft()), Area.size());
    const QRect Inside = Local.intersected(Window->rect());
    if (Inside.isEmpty()) return Result;
    // The magnifier itself is rendered too when it lies in the area; its paintEvent merely copies
    // FFace, so the grab does not start another Draw.
    const QImage Part = SizedTo(Window->grab(Inside).toImage(), Inside.size());
    QPainter Painter(&Result);
    // If the area starts at x 90 and the window at 100, Local starts at -10 and the part lands at
    // x 10 of the result.
    Painter.drawImage(Inside.topLeft() - Local.topLeft(), Part);
    return Result;
}

// ---------------------------------------------------------------------------
TJvZoom::TJvZoom(QWidget* Parent)
    : QWidget(Parent),
      FSource(std::make_unique<TDesktopZoomSource>(this)),
      FTimer(new QTimer(this)) {
    // Qt no longer clears the background, so paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTimer->setInterval(FDelay);
    connect(FTimer, &QTimer::timeout, this, &TJvZoom::Refresh);
    UpdateTimer();
}

TJvZoom::~TJvZoom() = default;

void TJvZoom::SetZoomLevel(int Level) {
    Level = std::clamp(Level, 0, MaxZoomLevel);
    if (Level == FZoomLevel) return;
    FZoomLevel = Level;
    // With the pointer at rest, Refresh would skip the new level without this flag.
    FForceRedraw = true;
}

void TJvZoom::SetCrosshair(bool On) {
    if (On == FCrosshair) return;
    FCrosshair = On;
    FForceRedraw = true;
}

void TJvZoom::SetCrosshairColor(TColor Color) {
    if (Color == FCrosshairColor) return;
    FCrosshairColor = Color;
    FForceRedraw = true;
}

void TJvZoom::SetCrosshairSize(int Size) {
    Size = std::max(Size, 0);
    if (Size == FCrosshairSize) return;
    FCrosshairSize = Size;
    FForceRedraw = true;
}

void TJvZoom::SetDelay(int Milliseconds) {
    FDelay = std::max(Milliseconds, 1);
    FTimer->setInterval(FDelay);
}

void TJvZoom::SetActive(bool On) {
    FActive = On;
    UpdateTimer();
}

void TJvZoom::UpdateTimer() {
    if (FActive)
        FTimer->start();
    else
        FTimer->stop();
}

void TJvZoom::SetSource(std::unique_ptr<TZoomSource> Source) {
    // Takes ownership. With a null source Refresh returns early and the old picture stays.
    FSource = std::move(Source);
    FForceRedraw = true;
}

// Level is the viewed size in percent of the face: a face of 200 by 100 at level 50 gives halves
// of 50 and 25, so an area of 100 by 50 is shown twice as large. With the pointer at x 10 on a
// screen starting at 0, the left edge -40 is pushed to 0. A half that rounds down to 0 gives an
// empty area.
QRect TJvZoom::AreaFor(const QPoint& Pointer, const QRect& Screen, const QSize& Face, int Level) {
    const int HalfW = Face.width() * Level / 200;
    const int HalfH = Face.height() * Level / 200;
    if (HalfW <= 0 || HalfH <= 0 || Screen.isEmpty()) return {};
    // Capping at the screen's size also keeps the upper clamp bounds below from falling under the
    // lower ones.
    const int W = std::min(2 * HalfW, Screen.width());
    const int H = std::min(2 * HalfH, Screen.height());
    // Centred on the pointer, but pushed back onto the screen at its edges.
    // 64-bit: a pointer far off the screen must not overflow on the way.
    const int Left = static_cast<int>(std::clamp<int64_t>(
        int64_t{Pointer.x()} - HalfW, Screen.left(), Screen.left() + Screen.width() - W));
    const int Top = static_cast<int>(std::clamp<int64_t>(int64_t{Pointer.y()} - HalfH, Screen.top(),
                                                         Screen.top() + Screen.height() - H));
    return {Left, Top, W, H};
}

void TJvZoom::Refresh() {
    if (!FSource) return;
    const QPoint Pointer = FSource->CursorPos();
    if (FHaveView && !FForceRedraw && Pointer == FLastPointer) return;
    Draw(Pointer);
}

void TJvZoom::Draw(const QPoint& Pointer) {
    FLastPointer = Pointer;
    FHaveView = true;
    FForceRedraw = false;
    ++FRedrawCount;

    const QSize FaceSize = size();
    FFace = QImage(FaceSize, QImage::Format_RGB32);
    FFace.fill(palette().color(QPalette::Window));
    FViewedArea = AreaFor(Pointer, FSource->ScreenRect(Pointer), FaceSize, FZoomLevel);
    FCrossCentre = QPoint(-1, -1);
    if (FViewedArea.isEmpty() || FFace.isNull()) {  // level 0: an empty face
        FViewedArea = QRect();
        update();
        return;
    }

    // A null grab leaves the plain background, and the crosshair is still drawn over it.
    const QImage Source = SizedTo(FSource->Grab(FViewedArea), FViewedArea.size());
    const int FaceW = FaceSize.width();
    const int FaceH = FaceSize.height();
    const int AreaW = FViewedArea.width();
    const int AreaH = FViewedArea.height();
    if (!Source.isNull()) {
        // Nearest neighbour: every face pixel shows one whole screen pixel.
        for (int Y = 0; Y < FaceH; ++Y) {
            // With 50 area rows on 200 face rows, rows 0 to 3 read row 0 and row 199 reads row 49,
            // so the index stays below AreaH.
            const auto* From =
                reinterpret_cast<const QRgb*>(Source.constScanLine(Y * AreaH / FaceH));
            auto* To = reinterpret_cast<QRgb*>(FFace.scanLine(Y));
            for (int X = 0; X < FaceW; ++X) To[X] = From[X * AreaW / FaceW];
        }
    }
    // 64-bit: the pointer may lie far beyond the viewed area.
    const int64_t OffsetX = int64_t{Pointer.x()} - FViewedArea.left();
    const int64_t OffsetY = int64_t{Pointer.y()} - FViewedArea.top();
    // Marks where the pointer falls on the face, off the middle when the area was pushed back at a
    // screen edge: offset 10 of 100 on a face 200 wide gives 20.
    FCrossCentre =
        QPoint(static_cast<int>(std::clamp<int64_t>(OffsetX * FaceW / AreaW, 0, FaceW - 1)),
               static_cast<int>(std::clamp<int64_t>(OffsetY * FaceH / AreaH, 0, FaceH - 1)));
    if (FCrosshair) DrawCrosshair();
    update();
}

void TJvZoom::DrawCrosshair() {
    const int Rgb = ColorToRgb(FCrosshairColor);
    const QRgb Pixel = qRgb(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
    // Size 5 runs from -2 to 2, size 4 from -2 to 1, and size 0 draws nothing.
    const int From = -(FCrosshairSize / 2);
    const int To = From + FCrosshairSize;  // exclusive
    for (int I = From; I < To; ++I) {
        const int X = FCrossCentre.x() + I;
        const int Y = FCrossCentre.y() + I;
        if (Y >= 0 && Y < FFace.height()) FFace.setPixel(FCrossCentre.x(), Y, Pixel);
        if (X >= 0 && X < FFace.width()) FFace.setPixel(X, FCrossCentre.y(), Pixel);
    }
}

void TJvZoom::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    if (FFace.size() == size()) {
        Painter.drawImage(0, 0, FFace);
        return;
    }
    // After a resize the sizes differ until the next Draw; the old picture is then shown at the
    // top left over a fresh background.
    Painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!FFace.isNull()) Painter.drawImage(0, 0, FFace);
}

void TJvZoom::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FForceRedraw = true;
}

}  // namespace trosk
