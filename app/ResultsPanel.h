// What the measuring session says, below the picture: the headline result
// with its basis in small print and any caution in words, the figures it
// rests on, "Messung übernehmen", and the list of measurements taken over
// with their mean, which can be thinned out and copied for a spreadsheet.
#pragma once

// Qt
#include <QFrame>

// Standard
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace trosk {

class TMeasureSession;

class TResultsPanel : public QFrame {
    Q_OBJECT

public:
    // Scaled turns a length as laid out (at 109 dpi) into the screen's.
    TResultsPanel(TMeasureSession& Session, const std::function<int(int)>& Scaled,
                  QWidget* Parent);

    // Shows what the session says now.
    void Refresh();
    // The height the panel needs at Width to show all it holds whole.
    int NeededHeight(int Width) const;

    // "Messung übernehmen", "Entfernen", "Kopieren".
    void TakeClick();
    void RemoveClick();
    void CopyClick();

    QLabel* Headline = nullptr;  // "Brennweite: 3729 ± 3 mm"
    QLabel* Caution = nullptr;   // words instead of a tight uncertainty
    QLabel* Basis = nullptr;     // small print: where the headline comes from
    QLabel* Details = nullptr;   // small print: axes, image scale, focal ratio
    QPushButton* TakeButton = nullptr;
    QTableWidget* List = nullptr;
    QLabel* Summary = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* CopyButton = nullptr;

private:
    TMeasureSession& FSession;
};

}  // namespace trosk
