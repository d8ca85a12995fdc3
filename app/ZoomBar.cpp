#include "app/ZoomBar.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

// Standard
#include <algorithm>
#include <cmath>

// Local
#include "platform/widgets/BrightestDisc.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/PictureZoom.h"
#include "platform/widgets/ScrollBox.h"

namespace trosk {

namespace {

// Distance of the bar from the viewport's edges, in Qt's units.
constexpr int BarMargin = 4;

Qt::Orientation OrientationOf(TScrollAxis Axis) {
    return Axis == TScrollAxis::Horizontal ? Qt::Horizontal : Qt::Vertical;
}

}  // namespace

TZoomBar::TZoomBar(TScrollBox* Box, TPictureControl* Display, TPictureControl* Base,
                   QWidget* Window)
    : QFrame(Box), FBox(Box), FDisplay(Display),
      FZoom(new TPictureZoom(Box, {Display, Base}, this)) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Bildzoom"));
    auto* Row = new QHBoxLayout(this);
    Row->setContentsMargins(2, 1, 2, 1);
    Row->setSpacing(1);

    QToolButton* Out = AddButton(QStringLiteral("−"), QStringLiteral("Verkleinern (−)"),
                                 QStringLiteral("Bild verkleinern"));
    FLabel = new QLabel(this);
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setMinimumWidth(FLabel->fontMetrics().horizontalAdvance(QStringLiteral("3200 %")) + 6);
    FLabel->setAccessibleName(QStringLiteral("Zoomfaktor"));
    Row->addWidget(Out);
    Row->addWidget(FLabel);
    QToolButton* In = AddButton(QStringLiteral("+"), QStringLiteral("Vergrößern (+)"),
                                QStringLiteral("Bild vergrößern"));
    QToolButton* One = AddButton(QStringLiteral("1:1"),
                                 QStringLiteral("Ein Bildpixel je Bildschirmpixel (0)"),
                                 QStringLiteral("Originalgröße"));
    FFit = AddButton(QStringLiteral("Einpassen"), QStringLiteral("Ganzes Bild zeigen (F)"),
                     QStringLiteral("Bild einpassen"));
    FFit->setCheckable(true);
    QToolButton* Centre = AddButton(QStringLiteral("⊙"),
                                    QStringLiteral("Hellste Scheibe in die Mitte (Z)"),
                                    QStringLiteral("Hellste Scheibe zentrieren"));
    for (QToolButton* B : {In, One, FFit, Centre}) Row->addWidget(B);

    connect(Out, &QToolButton::clicked, FZoom, [this] { FZoom->ZoomOut(); });
    connect(In, &QToolButton::clicked, FZoom, [this] { FZoom->ZoomIn(); });
    connect(One, &QToolButton::clicked, FZoom, &TPictureZoom::OneToOne);
    connect(FFit, &QToolButton::clicked, FZoom, [this] {
        FZoom->Fit();
        ShowFactor(FZoom->Factor(), FZoom->Fitted());
    });
    connect(Centre, &QToolButton::clicked, this, [this] { CentreBrightestDisc(); });
    connect(FZoom, &TPictureZoom::FactorChanged, this, &TZoomBar::ShowFactor);

    // The desktop's zoom keys and the plain ones of image viewers. Plain
    // keys do not reach the input fields' typing: a field takes the keys
    // that type into it before any shortcut sees them.
    const auto Keys = [Window](std::initializer_list<QKeySequence> List, auto Slot) {
        for (const QKeySequence& K : List) {
            auto* S = new QShortcut(K, Window);
            S->setContext(Qt::WindowShortcut);
            QObject::connect(S, &QShortcut::activated, Window, Slot);
        }
    };
    Keys({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence::ZoomIn,
          QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         [this] { FZoom->ZoomIn(); });
    Keys({QKeySequence(Qt::Key_Minus), QKeySequence::ZoomOut}, [this] { FZoom->ZoomOut(); });
    Keys({QKeySequence(Qt::Key_0), QKeySequence(Qt::CTRL | Qt::Key_0)},
         [this] { FZoom->OneToOne(); });
    Keys({QKeySequence(Qt::Key_F)}, [this] { FFit->click(); });
    Keys({QKeySequence(Qt::Key_Z)}, [this] { CentreBrightestDisc(); });

    // The precise ends of a stroke on the display layer. At 1:1 and below a
    // screen pixel shows a whole picture pixel or more: the whole pixel the
    // meter takes is as precise as the pointer gets there.
    const auto Precise = [this](int X, int Y) {
        return FZoom->Factor() > 1.0 ? FDisplay->PrecisePoint() : QPointF(X, Y);
    };
    connect(Display, &TPictureControl::MouseDown, this, [this, Precise](int X, int Y) {
        FPreciseStart = FPreciseEnd = Precise(X, Y);
        emit PreciseStrokeChanged(FPreciseStart, FPreciseEnd);
    });
    const auto End = [this, Precise](int X, int Y) {
        FPreciseEnd = Precise(X, Y);
        emit PreciseStrokeChanged(FPreciseStart, FPreciseEnd);
    };
    connect(Display, &TPictureControl::MouseMove, this, [this, End](int X, int Y) {
        if (FDisplay->Captured()) End(X, Y);
    });
    connect(Display, &TPictureControl::MouseUp, this, End);

    Box->installEventFilter(this);
    // The viewport takes its new size after the box's own resize (and when a
    // scroll bar comes or goes): the bar follows the viewport's edge then.
    FViewport = Box->viewport();
    FViewport->installEventFilter(this);
    ShowFactor(1.0, false);
    Place();
    raise();
}

QToolButton* TZoomBar::AddButton(const QString& Text, const QString& Tip, const QString& Name) {
    auto* B = new QToolButton(this);
    B->setText(Text);
    B->setToolTip(Tip);
    B->setAccessibleName(Name);
    B->setAutoRaise(true);
    // No tab stop: the window's tab order stays as it was; the keys serve.
    B->setFocusPolicy(Qt::NoFocus);
    return B;
}

QString TZoomBar::FactorText(double Factor) {
    const double Percent = Factor * 100;
    const QLocale German(QLocale::German, QLocale::Germany);
    // Whole percents where they are whole, else one decimal ("12,5 %").
    const bool Whole = std::abs(Percent - std::round(Percent)) < 0.05;
    return German.toString(Percent, 'f', Whole ? 0 : 1) + QStringLiteral(" %");
}

void TZoomBar::ShowFactor(double Factor, bool Fitted) {
    FLabel->setText(FactorText(Factor));
    FFit->setChecked(Fitted);
    adjustSize();
    Place();
}

void TZoomBar::Place() {
    const QRect View = FBox->viewport()->geometry();
    move(View.right() + 1 - width() - BarMargin, View.top() + BarMargin);
}

void TZoomBar::PictureShown() { FZoom->Reset(); }

bool TZoomBar::CentreBrightestDisc() {
    if (FDisplay->Bitmap() == nullptr) return false;
    const TDiscSpot Spot = FindBrightestDisc(*FDisplay->Bitmap());
    if (!Spot.Found) return false;
    // Seen whole, a planet may be a few screen pixels across and there is
    // nothing to scroll: zoom in until it fills about 40 % of the view (no
    // further than 8x), then centre it.
    if (!FZoom->CanScroll(Qt::Horizontal) && !FZoom->CanScroll(Qt::Vertical) && Spot.Radius > 0) {
        const QPointF Half = FZoom->ViewCentre() * FDisplay->devicePixelRatioF();
        const double Wanted = std::min(8.0, 0.4 * std::min(Half.x(), Half.y()) / Spot.Radius);
        double Step = FZoom->Factor();
        for (double S : TPictureZoom::Steps())
            if (S <= Wanted && S > Step) Step = S;
        if (Step > FZoom->Factor()) FZoom->ZoomTo(Step);
    }
    FZoom->CentreOn(QPointF(Spot.X, Spot.Y));
    return true;
}

TScrollState TZoomBar::Scroll(TScrollAxis Axis) const {
    const Qt::Orientation O = OrientationOf(Axis);
    TScrollState State;
    State.Shown = FZoom->CanScroll(O);
    State.Position = FZoom->PicturePosition(O);
    State.ViewSize = FZoom->PictureViewSize(O);
    return State;
}

void TZoomBar::SetScroll(TScrollAxis Axis, int32_t Position) {
    const Qt::Orientation O = OrientationOf(Axis);
    const int64_t Difference = int64_t{Position} - FZoom->PicturePosition(O);
    FZoom->ScrollScreenPixels(O, static_cast<int>(std::clamp<int64_t>(Difference, -(1 << 20), 1 << 20)));
}

bool TZoomBar::eventFilter(QObject* Watched, QEvent* Event) {
    if ((Event->type() == QEvent::Resize || Event->type() == QEvent::LayoutRequest) &&
        (Watched == FBox || Watched == FViewport))
        Place();
    return QFrame::eventFilter(Watched, Event);
}

}  // namespace trosk
