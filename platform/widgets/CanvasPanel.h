// A panel that raises mouse-enter and mouse-leave for itself and every control
// inside it, and never erases its background.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class QEnterEvent;

namespace trosk {

class TPictureControl;

// Qt sends Enter/Leave only to the widgets whose "under mouse" state changes,
// so a parent hears nothing when the pointer passes between its children. The
// panel therefore watches every descendant, keeps the set of those under the
// pointer, and reports changes of the innermost one: one MouseLeave for the
// control left, one MouseEnter for the control reached. Like the idle-time
// processing of classic toolkits, the report is made once the event loop has
// finished delivering the current batch of Enter/Leave events (a queued call);
// call Settle() to make it at once. While a picture control holds the pointer
// captured, only that control's enter and leave count.
class TCanvasPanel : public QFrame {
    Q_OBJECT

public:
    explicit TCanvasPanel(QWidget* Parent = nullptr);

    // The control (this panel or one inside it) that the last report named as
    // holding the pointer, or null.
    QWidget* PointerControl() const { return FCurrent.data(); }

    // Reports a pending change of the control under the pointer now.
    void Settle();

signals:
    void MouseEnter();
    void MouseLeave();

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Watch(QWidget* Widget);
    // A child added to or removed from the panel or a watched control: the
    // new one is watched, the pointer's control settled again. True when
    // Event was of that kind.
    bool ChildEvent(QEvent* Event);
    void PictureEntered();
    void PictureLeft();
    void Hover(QWidget* Widget, bool Under);
    void ScheduleSettle();
    bool Inside(const QWidget* Widget) const;

    QList<QPointer<QWidget>> FHovered;  // in the order they were entered
    QPointer<QWidget> FCurrent;
    bool FEntered = false;  // an enter was reported and no leave since
    bool FSettlePending = false;
};

}  // namespace trosk
