// The limb tools of the measuring window: "Am Rand einrasten" snaps a
// stroke's ends onto the planet's limb when the button is released,
// "Scheibe anpassen" fits an ellipse to the disc the last stroke crossed.
// Their results, with uncertainties, the image scale and (given the
// aperture) the focal ratio and the sampling, are shown in the panel.
// With snapping off and no fit the window behaves as if the panel were not
// there.
#pragma once

// Qt
#include <QFrame>

// Standard
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Local
#include "measure/Limb.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trosk {

class TAaLine;
class TDirtyRows;
class TfMain;

class TLimbPanel : public QFrame {
    Q_OBJECT

public:
    // Creates the check box and the panel inside Column, the right-hand column.
    TLimbPanel(TfMain& Window, QWidget* Column);

    // Places the check box in the gap below the open button and the panel in
    // the magnifier's place, beneath it: the panel is seen whenever the
    // magnifier is not, that is while the pointer is off the picture.
    void PlaceIn(QWidget* Magnifier);

    QCheckBox* SnapBox = nullptr;      // "Am Rand einrasten"
    QPushButton* FitButton = nullptr;  // "Scheibe anpassen"
    QLabel* ApertureLabel = nullptr;
    QLineEdit* ApertureEdit = nullptr;  // optional aperture in mm
    QLabel* Results = nullptr;

    bool Snapping() const;
    // The release of a stroke with snapping on: both ends are snapped and
    // the stroke is measured between them. False when it did nothing (the
    // window then releases as usual).
    bool Release(int32_t X, int32_t Y);
    // A new stroke begins or a new picture is shown: the last snap and fit
    // no longer apply.
    void Forget();
    // "Scheibe anpassen".
    void FitClick();
    // The fitted ellipse over the display layer in the line's style, its
    // pixels recorded as changed. Nothing without a fit.
    void DrawOutline(TAaLine& Line, TBitmap24& Display, TDirtyRows& Dirty) const;

    // Sizes from the ephemeris, when it gave both: the equatorial axis is
    // then measured against the equatorial size, the polar axis against the
    // polar one. Without them both use the extent field. Typing in the
    // extent field drops them.
    void SetApparentSizes(double EquatorialArcsec, double PolarArcsec);

    const TDiscFit& LastFit() const { return FFit; }
    // The fitted ellipse as the closed polygon that is drawn (empty without a fit).
    const std::vector<std::array<int32_t, 2>>& Outline() const { return FOutline; }
    bool HasSnap() const { return FHasSnap; }
    const std::array<TSnappedEnd, 2>& LastSnap() const { return FSnap; }

    // Result texts, one per line (what the panel shows).
    std::vector<std::string> ResultLines() const;
    void UpdateResults();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TfMain& FWindow;
    bool FHasSnap = false;
    std::array<TSnappedEnd, 2> FSnap{};
    TDiscFit FFit;
    bool FFitTried = false;
    std::vector<std::array<int32_t, 2>> FOutline;
    std::optional<std::array<double, 2>> FSizes;  // equatorial, polar
};

}  // namespace trosk
