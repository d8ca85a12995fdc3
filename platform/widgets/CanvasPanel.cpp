#include "platform/widgets/CanvasPanel.h"

// Qt
#include <QChildEvent>
#include <QEnterEvent>
#include <QMetaObject>

// Local
#include "platform/widgets/PictureControl.h"

namespace trosk {

namespace {

int Depth(const QWidget* Widget) {
    int Result = 0;
    for (const QWidget* W = Widget; W != nullptr && !W->isWindow(); W = W->parentWidget()) ++Result;
    return Result;
}

}  // namespace

TCanvasPanel::TCanvasPanel(QWidget* Parent) : QFrame(Parent) {
    // Never erase the background: the picture covers it, and an erase before
    // every repaint during a stroke would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Bildfeld"));
}

bool TCanvasPanel::Inside(const QWidget* Widget) const {
    return Widget == this || (Widget != nullptr && isAncestorOf(Widget));
}

void TCanvasPanel::Watch(QWidget* Widget) {
    if (Widget == nullptr || Widget->isWindow()) return;
    Widget->removeEventFilter(this);  // never twice
    Widget->installEventFilter(this);
    if (auto* Picture = qobject_cast<TPictureControl*>(Widget)) {
        // A picture control decides its own enter and leave (it keeps them
        // right during a capture, when Qt sends none).
        connect(Picture, &TPictureControl::MouseEnter, this, &TCanvasPanel::PictureEntered,
                Qt::UniqueConnection);
        connect(Picture, &TPictureControl::MouseLeave, this, &TCanvasPanel::PictureLeft,
                Qt::UniqueConnection);
        connect(Picture, &TPictureControl::CaptureChanged, this, &TCanvasPanel::ScheduleSettle,
                Qt::UniqueConnection);
    }
    for (QObject* Child : Widget->children())
        if (Child->isWidgetType()) Watch(static_cast<QWidget*>(Child));
}

void TCanvasPanel::PictureEntered() {
    if (auto* Picture = qobject_cast<TPictureControl*>(sender())) Hover(Picture, true);
}

void TCanvasPanel::PictureLeft() {
    if (auto* Picture = qobject_cast<TPictureControl*>(sender())) Hover(Picture, false);
}

void TCanvasPanel::Hover(QWidget* Widget, bool Under) {
    FHovered.removeAll(QPointer<QWidget>(Widget));
    if (Under) FHovered.append(Widget);
    ScheduleSettle();
}

void TCanvasPanel::ScheduleSettle() {
    if (FSettlePending) return;
    FSettlePending = true;
    QMetaObject::invokeMethod(
        this, [this] { Settle(); }, Qt::QueuedConnection);
}

void TCanvasPanel::Settle() {
    FSettlePending = false;
    QWidget* Target = nullptr;
    TPictureControl* Capture = TPictureControl::CaptureControl();
    if (Capture != nullptr && Inside(Capture)) {
        // A drag on a picture control: only its own enter and leave count.
        Target = Capture->PointerInside() ? Capture : nullptr;
    } else {
        // The innermost widget under the pointer; on a tie the last entered.
        int Best = -1;
        for (const QPointer<QWidget>& W : FHovered) {
            if (W.isNull() || !Inside(W.data())) continue;
            const int D = Depth(W.data());
            if (D >= Best) {
                Best = D;
                Target = W.data();
            }
        }
    }
    // A control that went away while under the pointer still gets its leave.
    if (Target == FCurrent.data() && FEntered == (Target != nullptr)) return;
    const bool HadOne = FEntered;
    FCurrent = Target;
    FEntered = Target != nullptr;
    if (HadOne) emit MouseLeave();
    if (FEntered) emit MouseEnter();
}

bool TCanvasPanel::ChildEvent(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildPolished: {
            QObject* Child = static_cast<QChildEvent*>(Event)->child();
            if (Child->isWidgetType()) Watch(static_cast<QWidget*>(Child));
            return true;
        }
        case QEvent::ChildRemoved:
            // The child may be half destroyed: do not touch it. Its entry in the
            // hovered list turns null or lies outside the panel, and Settle skips it.
            ScheduleSettle();
            return true;
        default:
            return false;
    }
}

bool TCanvasPanel::event(QEvent* Event) {
    if (ChildEvent(Event)) return QFrame::event(Event);
    switch (Event->type()) {
        case QEvent::Enter:
            Hover(this, true);
            break;
        case QEvent::Leave:
            Hover(this, false);
            break;
        case QEvent::Hide:
            FHovered.clear();
            ScheduleSettle();
            break;
        default:
            break;
    }
    return QFrame::event(Event);
}

bool TCanvasPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched->isWidgetType()) {
        auto* Widget = static_cast<QWidget*>(Watched);
        if (!Inside(Widget)) {
            // Moved out of the panel: stop watching it.
            Widget->removeEventFilter(this);
            return QFrame::eventFilter(Watched, Event);
        }
        if (ChildEvent(Event)) return QFrame::eventFilter(Watched, Event);
        switch (Event->type()) {
            case QEvent::Enter:
                if (qobject_cast<TPictureControl*>(Widget) == nullptr) Hover(Widget, true);
                break;
            case QEvent::Leave:
                if (qobject_cast<TPictureControl*>(Widget) == nullptr) Hover(Widget, false);
                break;
            default:
                break;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

}  // namespace trosk
