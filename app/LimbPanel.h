// The limb tools of the measuring window: "Am Rand einrasten" snaps a
// stroke's ends onto the planet's limb when the button is released,
// "Scheibe anpassen" fits an ellipse to the disc the last stroke crossed,
// and an optional aperture gives the focal ratio and the sampling. The
// tools hand their work to the measuring session; the results panel shows
// what comes of it. With snapping off and no fit the window behaves as if
// the panel were not there.
#pragma once

// Qt
#include <QFrame>

// Standard
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trosk {

class TMeasureSession;

class TLimbPanel : public QFrame {
    Q_OBJECT

public:
    // Creates the check box and the panel inside Column, the right-hand column.
    TLimbPanel(TMeasureSession& Session, QWidget* Column);

    // Places the check box in the gap below the open button and the panel in
    // the magnifier's place, beneath it: the tools are at hand whenever the
    // pointer is off the picture. Scaled turns a length as laid out into
    // the screen's.
    void PlaceIn(QWidget* Magnifier, const std::function<int(int)>& Scaled);

    QCheckBox* SnapBox = nullptr;      // "Am Rand einrasten"
    QPushButton* FitButton = nullptr;  // "Scheibe anpassen"
    QLabel* ApertureLabel = nullptr;
    QLineEdit* ApertureEdit = nullptr;  // optional aperture in mm

    bool Snapping() const;
    // "Scheibe anpassen".
    void FitClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TMeasureSession& FSession;
};

}  // namespace trosk
