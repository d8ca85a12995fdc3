/*
 * Shows a balloon with an icon, a header and a text whose stem points at a control. TJvBalloonHint
 * decides when: ActivateHint fills and shows the balloon, and the timer, a click or the closing of
 * a watched window leads to CancelHint. TBalloonWindow does the geometry: Prepare measures and
 * lays out the contents, then MoveTip or PlaceAt puts the window on the screen and cuts its mask.
 * Both reuse the measurements of the last Prepare, so that call has to come first. Shape is the
 * one outline that the mask and the painting share.
 */
#include "platform/widgets/JvBalloonHint.h"

// Qt
#include <QBitmap>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace trosk {

namespace {

constexpr int Margin = 8;
constexpr int IconSide = 32;
constexpr int Gap = 8;
constexpr int CloseSide = 16;
constexpr int StemHeight = 14;
constexpr int StemWidth = 16;
constexpr int StemInset = 20;  // stem tip's usual distance from the balloon's left edge
// Also the least distance between the stem and the body's sides, so that the stem leaves from the
// straight part of the edge and not from a rounded corner.
constexpr int Radius = 6;
constexpr int MaxTextWidth = 420;

// The pairs go first: replacing single carriage returns before them would turn one CR LF into two
// line breaks. Measuring and painting both use this form, otherwise the text could outgrow its
// rectangle.
QString Lines(const QString& Text) {
    QString Result = Text;
    Result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Result;
}

QFont HeaderFont(QFont Font) {
    Font.setBold(true);
    return Font;
}

// The usable area of the screen at Point, or of the primary screen when Point lies on none. With
// no screen at all, a 2000 x 2000 square around Point keeps the placement arithmetic meaningful.
QRect ScreenFor(const QPoint& Point) {
    QScreen* Screen = QGuiApplication::screenAt(Point);
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->availableGeometry()
                  : QRect(Point - QPoint(1000, 1000), QSize(2000, 2000));
}

}  // namespace

// ---------------------------------------------------------------------------
TBalloonWindow::TBalloonWindow(QWidget* Owner)
    : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      FClose(new QToolButton(this)) {
    // Together with the window flags and the focus policies this leaves the keyboard focus where
    // it is while the balloon appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setPalette(QToolTip::palette());
    // BodySizeFor measures in this font without a window at hand; with another one here its sizes
    // would no longer match those of Prepare.
    setFont(QToolTip::font());
    FClose->setAutoRaise(true);
    FClose->setFocusPolicy(Qt::NoFocus);
    FClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    FClose->setIconSize(QSize(CloseSide - 4, CloseSide - 4));
    FClose->setFixedSize(CloseSide, CloseSide);
    FClose->setToolTip(QStringLiteral("Schließen"));
    connect(FClose, &QToolButton::clicked, this, &TBalloonWindow::CloseClicked);
}

// Lays out the balloon for a tip in global coordinates and chooses its side. The layout is in
// window coordinates, so later moves need no new measuring.
void TBalloonWindow::Prepare(const QString& Header, const QString& Text, const QPoint& Tip) {
    FPlaced = false;
    FHeader = Header;
    FText = Text;

    const QFontMetrics HeaderMetrics(HeaderFont(font()));
    const QFontMetrics TextMetrics(font());
    const QRect HeaderBox = HeaderMetrics.boundingRect(QRect(0, 0, MaxTextWidth, 10000),
                                                       Qt::AlignLeft | Qt::TextWordWrap, FHeader);
    const QRect TextBox = TextMetrics.boundingRect(QRect(0, 0, MaxTextWidth, 10000),
                                                   Qt::AlignLeft | Qt::TextWordWrap, Lines(FText));
    // The header shares its row with the close box, the text has the full column. A header 100
    // wide needs 100 + 8 + 16 = 124; beside a text 200 wide the column is 200 and the body 8 + 32
    // + 8 + 200 + 8 = 256.
    const int ColumnW = std::max(HeaderBox.width() + Gap + CloseSide, TextBox.width());
    const int ColumnH = HeaderBox.height() + (FText.isEmpty() ? 0 : 4 + TextBox.height());
    const int BodyW = Margin + IconSide + Gap + ColumnW + Margin;
    const int BodyH = Margin + std::max(IconSide, ColumnH) + Margin;

    const QRect Screen = ScreenFor(Tip);
    // Below the tip if the body fits there, and also if it fits on neither side. On a screen 1080
    // high, a tip at 1020 and a body of 66 end at 1020 + 14 + 66 = 1100, too low; above, the body
    // starts at 940, so the balloon goes up. The + 1 is there because QRect's bottom() is the last
    // row inside.
    FDown = Tip.y() + StemHeight + BodyH <= Screen.bottom() + 1 ||
            Tip.y() - StemHeight - BodyH < Screen.top();
    FBody = QRect(0, FDown ? StemHeight : 0, BodyW, BodyH);
    const int Column = Margin + IconSide + Gap;
    FIconRect = QRect(Margin, FBody.top() + Margin, IconSide, IconSide);
    FHeaderRect =
        QRect(Column, FBody.top() + Margin, ColumnW - Gap - CloseSide, HeaderBox.height());
    FTextRect = QRect(Column, FHeaderRect.bottom() + 1 + 4, ColumnW, TextBox.height());
    FClose->move(FBody.right() - 4 - CloseSide + 1, FBody.top() + 4);

    // The size must be set before MoveTip, which reads width() and height().
    resize(BodyW, BodyH + StemHeight);
    MoveTip(Tip);
}

// The body's size without the stem, for a placer that must know it before the balloon is laid out.
// It repeats the arithmetic of Prepare, and the two have to change together.
QSize TBalloonWindow::BodySizeFor(const QString& Header, const QString& Text) {
    // Balloons draw in the hint font (set in the constructor).
    const QFontMetrics HeaderMetrics(HeaderFont(QToolTip::font()));
    const QFontMetrics TextMetrics(QToolTip::font());
    const QRect HeaderBox = HeaderMetrics.boundingRect(QRect(0, 0, MaxTextWidth, 10000),
                                                       Qt::AlignLeft | Qt::TextWordWrap, Header);
    const QRect TextBox = TextMetrics.boundingRect(QRect(0, 0, MaxTextWidth, 10000),
                                                   Qt::AlignLeft | Qt::TextWordWrap, Lines(Text));
    const int ColumnW = std::max(HeaderBox.width() + Gap + CloseSide, TextBox.width());
    const int ColumnH = HeaderBox.height() + (Text.isEmpty() ? 0 : 4 + TextBox.height());
    return QSize(Margin + IconSide + Gap + ColumnW + Margin,
                 Margin + std::max(IconSide, ColumnH) + Margin);
}

void TBalloonWindow::PrepareAt(const QString& Header, const QString& Text,
                               const TBalloonPlace& Place) {
    // The usual layout first (header, text, close box), then moved to the
    // body's place with the tip below it.
    Prepare(Header, Text, Place.Tip);
    PlaceAt(Place);
}

// Only the top left corner of Place.Body counts; the size is measured again from the current
// header and text. The heights of the header and text rectangles are carried over from the last
// Prepare.
void TBalloonWindow::PlaceAt(const TBalloonPlace& Place) {
    FPlaced = true;
    FDown = false;
    FTip = Place.Tip;
    const QRect Body(Place.Body.topLeft(), BodySizeFor(FHeader, FText));
    // The window spans the body and the tip.
    const QRect Window = Body.united(QRect(Place.Tip, QSize(1, 1)));
    // The body's offset within the window, not zero when the tip lies left of it. A body at (100,
    // 100) and a tip at (90, 190) give a window from (90, 100), the shift (10, 0) and the local
    // tip (0, 90).
    const QPoint Shift = Body.topLeft() - Window.topLeft();
    const int Column = Margin + IconSide + Gap;
    const int ColumnW = Body.width() - Column - Margin;
    const int HeaderH = FHeaderRect.height();
    FBody = QRect(Shift, Body.size());
    FIconRect = QRect(FBody.left() + Margin, FBody.top() + Margin, IconSide, IconSide);
    FHeaderRect =
        QRect(FBody.left() + Column, FBody.top() + Margin, ColumnW - Gap - CloseSide, HeaderH);
    FTextRect =
        QRect(FBody.left() + Column, FHeaderRect.bottom() + 1 + 4, ColumnW, FTextRect.height());
    FClose->move(FBody.right() - 4 - CloseSide + 1, FBody.top() + 4);
    FTipLocal = Place.Tip - Window.topLeft();
    // The stem leaves the body's lower edge as near the tip as the rounded
    // corners allow.
    FStemBaseX = std::clamp(FTipLocal.x() - StemWidth / 2, FBody.left() + Radius,
                            FBody.right() - Radius - StemWidth);
    setGeometry(Window);
    ApplyMask();
    update();
}

// Moves the laid out balloon so that its stem ends at Tip. The side chosen by Prepare stays, even
// if the balloon would now fit better on the other one.
void TBalloonWindow::MoveTip(const QPoint& Tip) {
    FTip = Tip;
    const QRect Screen = ScreenFor(Tip);
    int Left = Tip.x() - StemInset;
    // Keep the body on the screen; the stem keeps pointing at the tip.
    Left = std::min(Left, Screen.right() + 1 - width());
    Left = std::max(Left, Screen.left());
    // The stem is held off the corners, then Left is derived from it again, so the exact tip takes
    // precedence over the screen edge. With a screen 1920 wide, a balloon of 256 and a tip at
    // 1900, Left is first 1664 and the stem 236; clamped to 234, it puts Left at 1666.
    FStemX = std::clamp(Tip.x() - Left, Radius, width() - Radius - StemWidth);
    Left = Tip.x() - FStemX;
    // The tip's row is the window's first row below the tip and its last row above it, hence the +
    // 1.
    const int Top = FDown ? Tip.y() : Tip.y() - height() + 1;
    move(Left, Top);
    ApplyMask();
    update();
}

// The outline in window coordinates. Half pixels put the line on pixel centres, which keeps it one
// pixel sharp. The stem reaches one pixel into the body, so that the union gives a single outline
// without a seam between them.
QPainterPath TBalloonWindow::Shape() const {
    QPainterPath Body;
    Body.addRoundedRect(QRectF(FBody).adjusted(0.5, 0.5, -0.5, -0.5), Radius, Radius);
    QPainterPath Stem;
    if (FPlaced) {
        Stem.moveTo(FTipLocal.x() + 0.5, FTipLocal.y() + 0.5);
        Stem.lineTo(FStemBaseX + 0.5, FBody.bottom() - 0.5);
        Stem.lineTo(FStemBaseX + StemWidth + 0.5, FBody.bottom() - 0.5);
    } else if (FDown) {
        Stem.moveTo(FStemX + 0.5, 0.5);
        Stem.lineTo(FStemX + 0.5, FBody.top() + 1.5);
        Stem.lineTo(FStemX + StemWidth + 0.5, FBody.top() + 1.5);
    } else {
        Stem.moveTo(FStemX + 0.5, height() - 0.5);
        Stem.lineTo(FStemX + 0.5, FBody.bottom() - 0.5);
        Stem.lineTo(FStemX + StemWidth + 0.5, FBody.bottom() - 0.5);
    }
    Stem.closeSubpath();
    return Body.united(Stem);
}

// The shown part of the height, from 0 to 1. It is kept, so a move in the middle of the slide cuts
// the new mask with the same part open.
void TBalloonWindow::SetReveal(double Reveal) {
    FReveal = std::clamp(Reveal, 0.0, 1.0);
    ApplyMask();
    update();
}

void TBalloonWindow::ApplyMask() {
    // A mask, not translucency: the balloon keeps its shape on desktops
    // without a compositor. The slide opens it from the stem's side.
    if (width() <= 0 || height() <= 0) return;
    QImage Shape(size(), QImage::Format_ARGB32_Premultiplied);
    Shape.fill(Qt::transparent);
    {
        QPainter Painter(&Shape);
        // The shape runs through pixel centres; aliased drawing wants them
        // on whole coordinates.
        Painter.translate(-0.5, -0.5);
        const QPainterPath Path = this->Shape();
        Painter.fillPath(Path, Qt::black);
        Painter.setPen(QPen(Qt::black, 1));
        Painter.drawPath(Path);  // the outline's pixels belong to the balloon
    }
    // The painter's block has ended by now; the image must not be read while it is still being
    // painted on.
    QRegion Region(QBitmap::fromImage(Shape.createAlphaMask()));
    // With a height of 80 and a quarter revealed, 20 rows show: rows 0 to 19 when the stem is on
    // top, 60 to 79 when it is below.
    const int Shown = static_cast<int>(std::lround(height() * FReveal));
    const QRect Visible =
        FDown ? QRect(0, 0, width(), Shown) : QRect(0, height() - Shown, width(), Shown);
    Region &= QRegion(Visible);
    // Qt takes an empty region as no mask and would show the whole balloon at the start of the
    // slide, so one pixel stays.
    if (Region.isEmpty())
        Region = QRegion(FDown ? QRect(FStemX, 0, 1, 1) : QRect(FStemX, height() - 1, 1, 1));
    setMask(Region);
}

void TBalloonWindow::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath Path = Shape();
    Painter.fillPath(Path, palette().color(QPalette::ToolTipBase));
    Painter.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    Painter.drawPath(Path);
    Painter.setRenderHint(QPainter::Antialiasing, false);

    style()->standardIcon(QStyle::SP_MessageBoxInformation).paint(&Painter, FIconRect);
    Painter.setPen(palette().color(QPalette::ToolTipText));
    Painter.setFont(HeaderFont(font()));
    // Fonts and wrap flags must equal those used for measuring in Prepare, or the lines would
    // break elsewhere than the rectangles allow for.
    Painter.drawText(FHeaderRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FHeader);
    Painter.setFont(font());
    Painter.drawText(FTextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Lines(FText));
}

// A left press anywhere on the balloon closes it, not just one on the close box; other buttons are
// swallowed.
void TBalloonWindow::mousePressEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() == Qt::LeftButton) emit CloseClicked();
}

// ---------------------------------------------------------------------------
TJvBalloonHint::TJvBalloonHint(QWidget* Owner)
    : QObject(Owner),
      FOwner(Owner),
      FHideTimer(new QTimer(this)),
      FSlide(new QVariantAnimation(this)) {
    FHideTimer->setSingleShot(true);
    FHideTimer->setTimerType(Qt::PreciseTimer);  // the full time, not up to 5 % less or more
    connect(FHideTimer, &QTimer::timeout, this, &TJvBalloonHint::CancelHint);
    FSlide->setStartValue(0.0);
    FSlide->setEndValue(1.0);
    connect(FSlide, &QVariantAnimation::valueChanged, this, [this](const QVariant& Value) {
        if (FBalloon) FBalloon->SetReveal(Value.toDouble());
    });
    if (Owner) WatchWindow(Owner->window());
}

TJvBalloonHint::~TJvBalloonHint() {
    // The balloon window belongs to the owner's window; it must not outlive
    // its component.
    delete FBalloon.data();
}

bool TJvBalloonHint::Showing() const {
    const TBalloonWindow* Balloon = FBalloon.data();
    return Balloon != nullptr && Balloon->isVisible();
}

// Milliseconds until the balloon hides by itself, or -1 when none is showing or it has no time
// limit.
int TJvBalloonHint::RemainingTime() const {
    return Showing() && FHideTimer->isActive() ? FHideTimer->remainingTime() : -1;
}

// The middle of the control's lower edge in global coordinates, just below its last row: (50, 24)
// within a control of 100 x 24.
QPoint TJvBalloonHint::TipFor(const QWidget* Control) {
    return Control->mapToGlobal(QPoint(Control->width() / 2, Control->height()));
}

void TJvBalloonHint::ActivateHint(QWidget* Control, const QString& Text, const QString& Header,
                                  int VisibleTime) {
    // A balloon still showing is closed first and reports Closed. With a null Control that is all
    // the call does.
    CancelHint();
    if (!Control) return;
    QWidget* Window = Control->window();
    TBalloonWindow* Balloon = FBalloon.data();
    // The balloon is a child of the control's window; for a control in another window it has to be
    // made anew.
    if (Balloon != nullptr && Balloon->parentWidget() != Window) {
        delete Balloon;
        Balloon = nullptr;
    }
    if (Balloon == nullptr) {
        Balloon = new TBalloonWindow(Window);
        connect(Balloon, &TBalloonWindow::CloseClicked, this, &TJvBalloonHint::CancelHint);
        FBalloon = Balloon;
    }
    FControl = Control;
    WatchWindow(Window);

    const QString Shown = Header.isEmpty() ? FDefaultHeader : Header;
    if (FPlacer)
        Balloon->PrepareAt(Shown, Text, FPlacer(Control, Balloon->BodySizeFor(Shown, Text)));
    else
        Balloon->Prepare(Shown, Text, TipFor(Control));
    if (FAnimationTime > 0) {
        // Closed before it is shown, otherwise the full balloon would flash up ahead of the slide.
        Balloon->SetReveal(0.0);
        Balloon->show();
        FSlide->setDuration(FAnimationTime);
        FSlide->start();
    } else {
        // A reused balloon may have been cancelled half open, so the full mask is set again.
        Balloon->SetReveal(1.0);
        Balloon->show();
    }
    // Zero or less leaves the balloon up until something closes it. The time runs from the start
    // of the slide and includes it.
    if (VisibleTime > 0) FHideTimer->start(VisibleTime);
}

// May be called at any time: Closed is emitted only if a balloon was visible, and after hiding it,
// so that a receiver finds Showing() false.
void TJvBalloonHint::CancelHint() {
    FHideTimer->stop();
    FSlide->stop();
    if (!Showing()) return;
    FBalloon->hide();
    emit Closed();
}

void TJvBalloonHint::WatchWindow(QWidget* Window) {
    if (FWatched == Window) return;
    // The owner's window keeps its filter for good; only a foreign window is let go when the
    // balloon moves on to a control elsewhere.
    if (FWatched && FWatched != (FOwner ? FOwner->window() : nullptr))
        FWatched->removeEventFilter(this);
    FWatched = Window;
    if (Window) Window->installEventFilter(this);
}

bool TJvBalloonHint::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Move:
        case QEvent::Resize: {
            // One look at the guarded pointer: the placer is the owner's code
            // and runs between the uses.
            TBalloonWindow* Balloon = FBalloon.data();
            // Two windows may be watched at once, and only the one that holds the control moves
            // the balloon. Hiding or closing either of them cancels it.
            if (Balloon != nullptr && Balloon->isVisible() && FControl &&
                FControl->window() == Watched) {
                if (FPlacer)
                    Balloon->PlaceAt(FPlacer(
                        FControl, TBalloonWindow::BodySizeFor(Balloon->Header(), Balloon->Text())));
                else
                    Balloon->MoveTip(TipFor(FControl));
            }
            break;
        }
        case QEvent::Close:
        case QEvent::Hide:
            CancelHint();
            break;
        default:
            break;
    }
    return QObject::eventFilter(Watched, Event);
}

}  // namespace trosk
