// Balloon hints: a small window with a stem that points at a control, with an
// icon, a bold header, the text and a close button.
#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRect>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;
class QToolButton;
class QVariantAnimation;

namespace trosk {

// Where a balloon goes, in global coordinates: the point its stem touches and
// the rectangle of its body. The stem runs from the tip to the body's edge
// that faces it.
struct TBalloonPlace {
    QPoint Tip;
    QRect Body;
};

// The balloon window itself. It never takes the focus.
class TBalloonWindow : public QWidget {
    Q_OBJECT

public:
    explicit TBalloonWindow(QWidget* Owner);

    // Lays the balloon out for this text with its stem tip at Tip (global
    // coordinates); opens below the tip where the screen leaves room, else
    // above it.
    void Prepare(const QString& Header, const QString& Text, const QPoint& Tip);
    // Moves the balloon so that its stem tip lies at Tip again.
    void MoveTip(const QPoint& Tip);
    // The size of a balloon's body for this header and text.
    static QSize BodySizeFor(const QString& Header, const QString& Text);
    // Lays the balloon out with its body and tip where Place says; the stem
    // may slant to reach a body set aside from the tip.
    void PrepareAt(const QString& Header, const QString& Text, const TBalloonPlace& Place);
    void PlaceAt(const TBalloonPlace& Place);
    // The body in global coordinates.
    QRect BodyOnScreen() const { return FBody.translated(pos()); }
    // The header and the close box in global coordinates.
    QRect HeaderOnScreen() const { return FHeaderRect.translated(pos()); }

    QString Header() const { return FHeader; }
    QString Text() const { return FText; }
    QPoint Tip() const { return FTip; }
    bool OpensDownward() const { return FDown; }
    QToolButton* CloseButton() const { return FClose; }

    // How far the sliding-open has come, 0 to 1.
    double Reveal() const { return FReveal; }
    void SetReveal(double Reveal);

signals:
    void CloseClicked();

protected:
    void paintEvent(QPaintEvent* Event) override;
    // Like the desktop's own balloon tips, a click on the body closes it, so
    // that what it covers can be reached.
    void mousePressEvent(QMouseEvent* Event) override;

private:
    QPainterPath Shape() const;
    void ApplyMask();

    QToolButton* FClose;
    QString FHeader;
    QString FText;
    QPoint FTip;
    QRect FBody;  // in window coordinates
    QRect FIconRect;
    QRect FHeaderRect;
    QRect FTextRect;
    int FStemX = 0;  // stem tip's x in window coordinates
    bool FDown = true;
    bool FPlaced = false;  // laid out by PrepareAt: tip and stem base below
    QPoint FTipLocal;
    int FStemBaseX = 0;
    double FReveal = 1.0;
};

class TJvBalloonHint : public QObject {
    Q_OBJECT

public:
    // The balloon closes and moves with Owner's window.
    explicit TJvBalloonHint(QWidget* Owner);
    ~TJvBalloonHint() override;

    QString DefaultHeader() const { return FDefaultHeader; }
    void SetDefaultHeader(const QString& Header) { FDefaultHeader = Header; }

    // Length of the sliding-open in milliseconds (0 = none).
    int AnimationTime() const { return FAnimationTime; }
    void SetAnimationTime(int Milliseconds) { FAnimationTime = Milliseconds; }

    // Opens the balloon at Control (stem at the middle of its lower edge).
    // An empty Header shows DefaultHeader; "\r\n" and "\n" break lines.
    // VisibleTime > 0 closes it after that many milliseconds. A balloon of
    // this component that still shows is closed first.
    void ActivateHint(QWidget* Control, const QString& Text, const QString& Header = QString(),
                      int VisibleTime = 0);
    void CancelHint();

    bool Showing() const;
    // The balloon window (null before the first opening).
    TBalloonWindow* Balloon() const { return FBalloon; }
    // Milliseconds until the balloon closes by itself, -1 when it will not.
    int RemainingTime() const;

    // Where the stem points for Control: the middle of its lower edge.
    static QPoint TipFor(const QWidget* Control);

    // Places the balloon by the owner's rule instead of below or above the
    // control: called with the control and the body's size at every opening
    // and every move of the window. Lets two balloons of neighbouring fields
    // stand beside each other.
    using TPlacer = std::function<TBalloonPlace(QWidget* Control, const QSize& Body)>;
    void SetPlacer(TPlacer Placer) { FPlacer = std::move(Placer); }

signals:
    void Closed();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void WatchWindow(QWidget* Window);

    QPointer<QWidget> FOwner;
    QPointer<QWidget> FControl;
    QPointer<QWidget> FWatched;
    QPointer<TBalloonWindow> FBalloon;
    QTimer* FHideTimer;
    QVariantAnimation* FSlide;
    QString FDefaultHeader;
    int FAnimationTime = 200;
    TPlacer FPlacer;
};

}  // namespace trosk
