#include "app/LimbPanel.h"

// Qt
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Local
#include "measure/Session.h"
#include "measure/StrokeMeter.h"

namespace trosk {

TLimbPanel::TLimbPanel(TMeasureSession& Session, QWidget* Column)
    : QFrame(Column), FSession(Session) {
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
    ApertureLabel->setBuddy(ApertureEdit);

    connect(FitButton, &QPushButton::clicked, this, [this] { FitClick(); });
    connect(ApertureEdit, &QLineEdit::textChanged, this, [this](const QString& Text) {
        FSession.SetApertureMm(TStrokeMeter::ReadNumber(Text.trimmed().toStdString()));
    });
}

void TLimbPanel::PlaceIn(QWidget* Magnifier, const std::function<int(int)>& Scaled) {
    auto Place = [&Scaled](QWidget* Control, int Left, int Top, int Width, int Height) {
        const int X = Scaled(Left), Y = Scaled(Top);
        Control->setGeometry(X, Y, Scaled(Left + Width) - X, Scaled(Top + Height) - Y);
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
}

bool TLimbPanel::eventFilter(QObject* Watched, QEvent* Event) {
    // The magnifier's panel does not paint its whole square: hide beneath it.
    if (Event->type() == QEvent::Show) setVisible(false);
    if (Event->type() == QEvent::Hide) setVisible(true);
    return QFrame::eventFilter(Watched, Event);
}

bool TLimbPanel::Snapping() const { return SnapBox->isChecked(); }

void TLimbPanel::FitClick() { FSession.FitDisc(); }

}  // namespace trosk
