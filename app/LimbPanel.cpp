#include "app/LimbPanel.h"

// Qt
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Standard
#include <algorithm>
#include <cmath>
#include <limits>

// Local
#include "app/uMain.h"
#include "app/uMainDirty.h"
#include "render/AaLines.h"

namespace trosk {

namespace {

constexpr double Pi = 3.14159265358979323846;
// Arcseconds per radian / 1000: focal length in mm from pixels, micrometres
// and arcseconds, and the image scale in arcseconds per pixel.
constexpr double ArcsecPerRadianMilli = 206.265;
// An end that found no limb sits where the hand put it, within about a pixel.
constexpr double HandPlacedSigmaPx = 0.5;
// The planetary rule: the focal ratio about 3 to 5 times the pixel size in micrometres.
constexpr double SamplingLow = 3.0;
constexpr double SamplingHigh = 5.0;
// The outline of the fitted ellipse: a vertex about every few pixels.
constexpr double OutlineStepPx = 6.0;
constexpr int OutlineMinVertices = 24;
constexpr int OutlineMaxVertices = 720;

int32_t RoundToPixel(double V) {
    const double Limit = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::lround(std::clamp(V, -Limit, Limit)));
}

std::string Fixed(double V, int Decimals) {
    return QString::number(V, 'f', Decimals).toStdString();
}

// "4925 ± 12 mm": the uncertainty at least 1.
std::string FocalWithSigma(double Focal, double Sigma) {
    return Fixed(Focal, 0) + " ± " + Fixed(std::max(1.0, std::ceil(Sigma)), 0) + " mm";
}

// The focal length in mm from a length in pixels, or nothing when the
// inputs give none.
std::optional<double> FocalFrom(double LengthPx, double PixelUm, double ExtentArcsec) {
    if (!(PixelUm > 0) || !(ExtentArcsec > 0) || !(LengthPx > 0)) return std::nullopt;
    const double F = LengthPx * PixelUm * ArcsecPerRadianMilli / ExtentArcsec;
    if (!std::isfinite(F)) return std::nullopt;
    return F;
}

}  // namespace

TLimbPanel::TLimbPanel(TfMain& Window, QWidget* Column) : QFrame(Column), FWindow(Window) {
    setFrameStyle(QFrame::NoFrame);
    SnapBox = new QCheckBox(QStringLiteral("Am Rand einrasten"), Column);
    SnapBox->setAccessibleName(QStringLiteral("Am Rand einrasten"));
    SnapBox->setToolTip(
        QStringLiteral("Beim Loslassen beide Enden des Strichs auf den Planetenrand setzen"));

    FitButton = new QPushButton(QStringLiteral("Scheibe anpassen"), this);
    FitButton->setAccessibleName(QStringLiteral("Scheibe anpassen"));
    FitButton->setToolTip(
        QStringLiteral("Eine Ellipse an die Scheibe anpassen, die der letzte Strich überquert"));
    ApertureLabel = new QLabel(QStringLiteral("Öffnung mm:"), this);
    ApertureEdit = new QLineEdit(this);
    ApertureEdit->setAccessibleName(QStringLiteral("Öffnung des Teleskops in mm (freiwillig)"));
    Results = new QLabel(this);
    Results->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Results->setWordWrap(true);
    Results->setAccessibleName(QStringLiteral("Ergebnisse am Planetenrand"));

    connect(FitButton, &QPushButton::clicked, this, [this] { FitClick(); });
    connect(ApertureEdit, &QLineEdit::textChanged, this, [this] { UpdateResults(); });
    connect(Window.Edit2, &QLineEdit::textChanged, this, [this] { UpdateResults(); });
    // Typing an extent replaces sizes from the ephemeris.
    connect(Window.Edit1, &QLineEdit::textEdited, this, [this] { FSizes.reset(); });
    connect(Window.Edit1, &QLineEdit::textChanged, this, [this] { UpdateResults(); });
}

void TLimbPanel::PlaceIn(QWidget* Magnifier) {
    auto Place = [this](QWidget* Control, int Left, int Top, int Width, int Height) {
        const int X = FWindow.Scaled(Left), Y = FWindow.Scaled(Top);
        Control->setGeometry(X, Y, FWindow.Scaled(Left + Width) - X,
                             FWindow.Scaled(Top + Height) - Y);
    };
    // Between the open button (ends at 70) and the About button (starts at 96).
    // Its caption must show whole at every resolution: the column's full
    // width and a narrow gap after the box.
    Place(SnapBox, 4, 73, 148, 20);
    SnapBox->setStyleSheet(QStringLiteral("QCheckBox { spacing: 3px; }"));
    setGeometry(Magnifier->geometry());
    stackUnder(Magnifier);
    setVisible(!Magnifier->isVisible());
    Magnifier->installEventFilter(this);
    Place(FitButton, 0, 0, 140, 24);
    Place(ApertureLabel, 0, 28, 84, 20);
    Place(ApertureEdit, 86, 27, 54, 22);
    Place(Results, 0, 52, 140, 88);
    QFont Small = Results->font();
    Small.setPixelSize(std::max(1, FWindow.Scaled(10)));
    Results->setFont(Small);
}

bool TLimbPanel::eventFilter(QObject* Watched, QEvent* Event) {
    // The magnifier's panel does not paint its whole square: hide beneath it.
    if (Event->type() == QEvent::Show) setVisible(false);
    if (Event->type() == QEvent::Hide) setVisible(true);
    return QFrame::eventFilter(Watched, Event);
}

bool TLimbPanel::Snapping() const { return SnapBox->isChecked(); }

bool TLimbPanel::Release(int32_t X, int32_t Y) {
    FHasSnap = false;
    TStrokeMeter& Meter = FWindow.StrokeMeter;
    if (!Snapping() || !FWindow.HasPicture() || !Meter.Drawing()) return false;
    const TPointD A{static_cast<double>(Meter.StartX()), static_cast<double>(Meter.StartY())};
    const TPointD B{static_cast<double>(X), static_cast<double>(Y)};
    const std::array<TSnappedEnd, 2> Ends = SnapEndsToLimb(FWindow.BaseLayer(), A, B);
    if (!Ends[0].OnLimb && !Ends[1].OnLimb) return false;
    FSnap = Ends;
    FHasSnap = true;
    // The stroke is measured again between the snapped ends, rounded to
    // pixels as every stroke is: the start text, the line, the stop text,
    // the length and the focal length all follow from them.
    const int32_t X1 = RoundToPixel(Ends[0].Point.X), Y1 = RoundToPixel(Ends[0].Point.Y);
    const int32_t X2 = RoundToPixel(Ends[1].Point.X), Y2 = RoundToPixel(Ends[1].Point.Y);
    Meter.Press(X1, Y1);
    Meter.Move(X2, Y2);
    Meter.Release(X2, Y2);
    UpdateResults();
    return true;
}

void TLimbPanel::Forget() {
    FHasSnap = false;
    FFit = TDiscFit{};
    FFitTried = false;
    FOutline.clear();
    UpdateResults();
}

void TLimbPanel::FitClick() {
    if (!FWindow.HasPicture()) return;
    const TStrokeMeter& Meter = FWindow.StrokeMeter;
    TPointD A{static_cast<double>(Meter.StartX()), static_cast<double>(Meter.StartY())};
    TPointD B{static_cast<double>(Meter.CurrentX()), static_cast<double>(Meter.CurrentY())};
    if (FHasSnap) {
        A = FSnap[0].Point;
        B = FSnap[1].Point;
    }
    FFit = FitDisc(FWindow.BaseLayer(), A, B);
    FFitTried = true;
    FOutline.clear();
    if (FFit.Found) {
        const double Ra = FFit.MajorPx / 2, Rb = FFit.MinorPx / 2;
        const double Angle = FFit.AngleDeg * Pi / 180;
        const double Ca = std::cos(Angle), Sa = std::sin(Angle);
        const int N = std::clamp(static_cast<int>(std::ceil(Pi * (Ra + Rb) / OutlineStepPx)),
                                 OutlineMinVertices, OutlineMaxVertices);
        for (int I = 0; I < N; ++I) {
            const double T = 2 * Pi * I / N;
            const double U = Ra * std::cos(T), V = Rb * std::sin(T);
            FOutline.push_back({RoundToPixel(FFit.CentreX + U * Ca - V * Sa),
                                RoundToPixel(FFit.CentreY + U * Sa + V * Ca)});
        }
    }
    // The display layer is the base layer with the line and the outline.
    FWindow.DrawIt();
    UpdateResults();
}

void TLimbPanel::DrawOutline(TAaLine& Line, TBitmap24& Display, TDirtyRows& Dirty) const {
    const size_t N = FOutline.size();
    for (size_t I = 0; I < N; ++I) {
        const std::array<int32_t, 2>& P = FOutline[I];
        const std::array<int32_t, 2>& Q = FOutline[(I + 1) % N];
        Line.DrawLine(P[0], P[1], Q[0], Q[1], &Display);
        Dirty.AddLine(Line, P[0], P[1], Q[0], Q[1], Display);
    }
}

void TLimbPanel::SetApparentSizes(double EquatorialArcsec, double PolarArcsec) {
    FSizes = std::array<double, 2>{EquatorialArcsec, PolarArcsec};
    UpdateResults();
}

std::vector<std::string> TLimbPanel::ResultLines() const {
    std::vector<std::string> Lines;
    const double PixelUm = TStrokeMeter::ReadNumber(FWindow.Edit2->text().toStdString());
    const double Extent = TStrokeMeter::ReadNumber(FWindow.Edit1->text().toStdString());
    const double Equatorial = FSizes ? (*FSizes)[0] : Extent;
    const double Polar = FSizes ? (*FSizes)[1] : Extent;
    std::optional<double> Focal;

    if (FFitTried && !FFit.Found) Lines.push_back("Keine Scheibe gefunden.");
    if (FFit.Found) {
        Lines.push_back("Äquator: " + Fixed(FFit.MajorPx, 1) + " ± " + Fixed(FFit.MajorSigmaPx, 1) +
                        " px");
        Lines.push_back("Pol: " + Fixed(FFit.MinorPx, 1) + " ± " + Fixed(FFit.MinorSigmaPx, 1) +
                        " px");
        Focal = FocalFrom(FFit.MajorPx, PixelUm, Equatorial);
        const std::optional<double> FocalPolar = FocalFrom(FFit.MinorPx, PixelUm, Polar);
        if (Focal)
            Lines.push_back("Brennweite Äquator: " +
                            FocalWithSigma(*Focal, *Focal * FFit.MajorSigmaPx / FFit.MajorPx));
        if (FocalPolar)
            Lines.push_back(
                "Brennweite Pol: " +
                FocalWithSigma(*FocalPolar, *FocalPolar * FFit.MinorSigmaPx / FFit.MinorPx));
    } else if (FHasSnap) {
        const double Length =
            std::hypot(FSnap[1].Point.X - FSnap[0].Point.X, FSnap[1].Point.Y - FSnap[0].Point.Y);
        double Var = 0;
        for (const TSnappedEnd& End : FSnap)
            Var += End.OnLimb ? End.SigmaPx * End.SigmaPx : HandPlacedSigmaPx * HandPlacedSigmaPx;
        Lines.push_back("Länge genau: " + Fixed(Length, 1) + " px");
        Focal = FocalFrom(Length, PixelUm, Extent);
        if (Focal)
            Lines.push_back("Brennweite: " +
                            FocalWithSigma(*Focal, *Focal * std::sqrt(Var) / Length));
    }
    if (Focal) {
        Lines.push_back("Maßstab: " + Fixed(ArcsecPerRadianMilli * PixelUm / *Focal, 3) + "″/px");
        const double Aperture = TStrokeMeter::ReadNumber(ApertureEdit->text().toStdString());
        if (Aperture > 0 && std::isfinite(Aperture)) {
            const double Ratio = *Focal / Aperture;
            const double PerPixel = Ratio / PixelUm;
            const char* Verdict = PerPixel < SamplingLow    ? "zu grob"
                                  : PerPixel > SamplingHigh ? "zu fein"
                                                            : "passend";
            Lines.push_back("Öffnungsverhältnis: f/" + Fixed(Ratio, 1));
            Lines.push_back("Abtastung: " + Fixed(PerPixel, 1) + " × Pixel, " + Verdict);
        }
    }
    return Lines;
}

void TLimbPanel::UpdateResults() {
    QString Text;
    for (const std::string& Line : ResultLines()) {
        if (!Text.isEmpty()) Text += QLatin1Char('\n');
        Text += QString::fromStdString(Line);
    }
    Results->setText(Text);
    Results->setToolTip(Text);
}

}  // namespace trosk
