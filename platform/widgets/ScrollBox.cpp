#include "platform/widgets/ScrollBox.h"

// Qt
#include <QChildEvent>
#include <QEvent>
#include <QScrollBar>

namespace trosk {

namespace {

bool BarShown(const QScrollBar* Bar, Qt::ScrollBarPolicy Policy) {
    switch (Policy) {
        case Qt::ScrollBarAlwaysOn:
            return true;
        case Qt::ScrollBarAlwaysOff:
            return false;
        case Qt::ScrollBarAsNeeded:
            break;
    }
    // As needed: the bar is shown exactly when there is something to scroll.
    return Bar->maximum() > Bar->minimum();
}

}  // namespace

TScrollBox::TScrollBox(QWidget* Parent) : QScrollArea(Parent), FContent(new QWidget) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A picture smaller than the viewport (fitted, or zoomed out far) sits
    // in its middle, as in the desktop's other viewers; larger, it scrolls.
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QStringLiteral("Bildbereich"));
    horizontalScrollBar()->setAccessibleName(QStringLiteral("Waagrechte Bildlaufleiste"));
    verticalScrollBar()->setAccessibleName(QStringLiteral("Senkrechte Bildlaufleiste"));
    FContent->setAccessibleName(QStringLiteral("Bildfläche"));
    FContent->resize(0, 0);
    FContent->installEventFilter(this);
    setWidget(FContent);
}

bool TScrollBox::HorzBarShown() const {
    return BarShown(horizontalScrollBar(), horizontalScrollBarPolicy());
}

bool TScrollBox::VertBarShown() const {
    return BarShown(verticalScrollBar(), verticalScrollBarPolicy());
}

int TScrollBox::HorzPosition() const { return horizontalScrollBar()->value(); }
int TScrollBox::VertPosition() const { return verticalScrollBar()->value(); }

void TScrollBox::SetHorzPosition(int Position) { horizontalScrollBar()->setValue(Position); }
void TScrollBox::SetVertPosition(int Position) { verticalScrollBar()->setValue(Position); }

void TScrollBox::UpdateContentSize() {
    QRect Extent;
    for (QObject* Child : FContent->children()) {
        auto* W = qobject_cast<QWidget*>(Child);
        if (W == nullptr || W->isWindow() || W->isHidden()) continue;
        Extent |= W->geometry();
    }
    const QSize Size(qMax(0, Extent.right() + 1), qMax(0, Extent.bottom() + 1));
    if (Extent.isNull() || !Extent.isValid())
        FContent->resize(0, 0);
    else if (FContent->size() != Size)
        FContent->resize(Size);
}

bool TScrollBox::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FContent) {
        if (Event->type() == QEvent::ChildAdded || Event->type() == QEvent::ChildRemoved) {
            auto* Child = static_cast<QChildEvent*>(Event)->child();
            if (Child->isWidgetType()) {
                if (Event->type() == QEvent::ChildAdded) Child->installEventFilter(this);
                UpdateContentSize();
            }
        }
    } else if (Watched->isWidgetType() && Watched->parent() == FContent) {
        switch (Event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                UpdateContentSize();
                break;
            default:
                break;
        }
    }
    return QScrollArea::eventFilter(Watched, Event);
}

}  // namespace trosk
