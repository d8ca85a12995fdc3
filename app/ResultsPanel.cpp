#include "app/ResultsPanel.h"

// Qt
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

// Standard
#include <algorithm>
#include <cmath>
#include <string>

// Local
#include "measure/Session.h"

namespace trosk {

namespace {

// As laid out at 109 dpi: the fonts.
constexpr int HeadlinePixels = 15;
constexpr int SmallPixels = 11;

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

QLabel* ValueLabel(QWidget* Parent, const QString& Description, int PixelSize, bool Bold) {
    auto* Label = new QLabel(Parent);
    Label->setWordWrap(true);
    Label->setTextFormat(Qt::PlainText);
    Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A screen reader reads the value (the label's text); the description
    // says which value it is.
    Label->setAccessibleDescription(Description);
    QFont Font = Label->font();
    Font.setPixelSize(std::max(1, PixelSize));
    Font.setBold(Bold);
    Label->setFont(Font);
    return Label;
}

}  // namespace

TResultsPanel::TResultsPanel(TMeasureSession& Session, const std::function<int(int)>& Scaled,
                             QWidget* Parent)
    : QFrame(Parent), FSession(Session) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAccessibleName(QStringLiteral("Ergebnis und Messungen"));

    Headline = ValueLabel(this, QStringLiteral("Ergebnis"), Scaled(HeadlinePixels), true);
    Caution = ValueLabel(this, QStringLiteral("Warnung zum Ergebnis"), Scaled(SmallPixels), true);
    {
        QPalette Pal = Caution->palette();
        Pal.setColor(QPalette::WindowText, QColor(160, 0, 0));
        Caution->setPalette(Pal);
    }
    Basis = ValueLabel(this, QStringLiteral("Grundlage des Ergebnisses"), Scaled(SmallPixels), false);
    Details = ValueLabel(this, QStringLiteral("Einzelwerte"), Scaled(SmallPixels), false);
    TakeButton = new QPushButton(QStringLiteral("&Messung übernehmen"), this);
    TakeButton->setToolTip(QStringLiteral("Das Ergebnis in die Liste der Messungen aufnehmen"));

    List = new QTableWidget(0, 5, this);
    // The figure first, then what it rests on: in a narrow window the
    // focal length stays in view and the rest scrolls.
    List->setHorizontalHeaderLabels({QStringLiteral("Brennweite"), QStringLiteral("Länge"),
                                     QStringLiteral("Körper"), QStringLiteral("Zeit (UTC)"),
                                     QStringLiteral("Datei")});
    List->setAccessibleName(QStringLiteral("Liste der Messungen"));
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->verticalHeader()->setVisible(false);
    List->horizontalHeader()->setStretchLastSection(true);
    List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 4);
    // The panel's height does not follow the table's wish; it scrolls.
    List->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    List->setTabKeyNavigation(false);
    Summary = ValueLabel(this, QStringLiteral("Mittel der Messungen"), Scaled(SmallPixels), false);
    RemoveButton = new QPushButton(QStringLiteral("&Entfernen"), this);
    RemoveButton->setToolTip(QStringLiteral("Die gewählte Messung aus der Liste nehmen"));
    CopyButton = new QPushButton(QStringLiteral("&Kopieren"), this);
    CopyButton->setToolTip(
        QStringLiteral("Die Liste als Tabelle (durch Tabulatoren getrennt) in die Zwischenablage"));

    auto* Row = new QHBoxLayout(this);
    Row->setContentsMargins(Scaled(6), Scaled(3), Scaled(6), Scaled(3));
    Row->setSpacing(Scaled(8));
    auto* Left = new QVBoxLayout;
    Left->setSpacing(Scaled(1));
    Left->addWidget(Headline);
    Left->addWidget(Caution);
    Left->addWidget(Basis);
    Left->addWidget(Details);
    Left->addStretch(1);
    auto* TakeRow = new QHBoxLayout;
    TakeRow->addWidget(TakeButton);
    TakeRow->addStretch(1);
    Left->addLayout(TakeRow);
    auto* Right = new QVBoxLayout;
    Right->setSpacing(Scaled(2));
    Right->addWidget(List, 1);
    Right->addWidget(Summary);
    auto* ListButtons = new QHBoxLayout;
    ListButtons->addStretch(1);
    ListButtons->addWidget(RemoveButton);
    ListButtons->addWidget(CopyButton);
    Right->addLayout(ListButtons);
    // The headline and its words get the larger share of the width.
    Row->addLayout(Left, 3);
    Row->addLayout(Right, 2);

    connect(TakeButton, &QPushButton::clicked, this, [this] { TakeClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(List, &QTableWidget::itemSelectionChanged, this,
            [this] { RemoveButton->setEnabled(!List->selectedItems().isEmpty()); });
    Refresh();
}

void TResultsPanel::Refresh() {
    const THeadline H = FSession.Headline();
    Headline->setText(H.Text.empty() ? QStringLiteral("Brennweite: noch keine Messung") : Q(H.Text));
    Caution->setText(Q(H.Caution));
    Caution->setVisible(!H.Caution.empty());
    QString BasisText = Q(H.Basis);
    if (H.HasFocal)
        BasisText += QStringLiteral(" · Faktor 206,265 (das Feld unten: klassisch 206)");
    Basis->setText(BasisText);
    Basis->setVisible(!BasisText.isEmpty());
    QString DetailText;
    for (const std::string& Line : H.Details) {
        if (!DetailText.isEmpty()) DetailText += QLatin1Char('\n');
        DetailText += Q(Line);
    }
    Details->setText(DetailText);
    Details->setVisible(!DetailText.isEmpty());
    TakeButton->setEnabled(H.HasFocal);

    const auto& Entries = FSession.Measurements();
    const int Selected = List->selectedItems().isEmpty() ? -1 : List->currentRow();
    List->setRowCount(static_cast<int>(Entries.size()));
    for (int R = 0; R < static_cast<int>(Entries.size()); ++R) {
        const TMeasurement& M = Entries[static_cast<size_t>(R)];
        const QString Focal =
            M.FocalSigmaMm > 0
                ? Q(FormatFixed(M.FocalMm, 0) + " ± " +
                    FormatFixed(std::max(1.0, std::ceil(M.FocalSigmaMm)), 0) + " mm")
                : Q(FormatFixed(M.FocalMm, 0) + " mm");
        const QString Cells[] = {Focal, Q(M.Lengths), Q(M.Subject), Q(M.TimeUtc), Q(M.File)};
        for (int C = 0; C < 5; ++C) {
            auto* Item = new QTableWidgetItem(Cells[C]);
            Item->setToolTip(Q(M.Basis));
            List->setItem(R, C, Item);
        }
    }
    List->resizeColumnsToContents();
    if (Selected >= 0 && Selected < List->rowCount())
        List->selectRow(Selected);
    else
        List->clearSelection();
    const TListSummary S = FSession.Summary();
    // A figure and its unit stay on one line.
    Summary->setText(S.Count == 0 ? QStringLiteral("Noch keine Messung übernommen.")
                                  : Q(S.Text).replace(QStringLiteral(" mm"), QStringLiteral("\u00a0mm")));
    RemoveButton->setEnabled(!List->selectedItems().isEmpty());
    CopyButton->setEnabled(S.Count > 0);
}

int TResultsPanel::NeededHeight(int Width) const {
    // Only what the lines need: the headline's side whole, and beside it the
    // list with its header and one entry above the mean and its buttons (it
    // scrolls for more). The picture above takes the rest.
    const int Needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(Width)
                                                     : layout()->totalMinimumSize().height();
    const QMargins M = layout()->contentsMargins();
    const int ListWidth = std::max(1, (Width - M.left() - M.right()) * 2 / 5);
    const int ListNeeded = M.top() + M.bottom() + 2 * List->frameWidth() +
                           List->horizontalHeader()->sizeHint().height() +
                           List->verticalHeader()->defaultSectionSize() +
                           List->horizontalScrollBar()->sizeHint().height() +
                           Summary->heightForWidth(ListWidth) + RemoveButton->sizeHint().height() +
                           3 * layout()->spacing();
    return std::max(Needed, ListNeeded);
}

void TResultsPanel::TakeClick() {
    if (FSession.AddCurrent()) List->scrollToBottom();
}

void TResultsPanel::RemoveClick() {
    const int Row = List->currentRow();
    if (Row < 0 || List->selectedItems().isEmpty()) return;
    FSession.RemoveMeasurement(static_cast<size_t>(Row));
}

void TResultsPanel::CopyClick() {
    if (FSession.Measurements().empty()) return;
    QApplication::clipboard()->setText(Q(FSession.ListAsTsv()));
}

}  // namespace trosk
