// The picture viewport: a framed scroll area whose content grows with the
// controls placed on it and whose scroll positions can be read and set.
#pragma once

#include <QScrollArea>

namespace trosk {

class TScrollBox : public QScrollArea {
    Q_OBJECT

public:
    explicit TScrollBox(QWidget* Parent = nullptr);

    // The widget the picture controls are placed on (at 0, 0). It always
    // spans the union of its children, so the scroll range follows them;
    // along an axis where it is smaller than the viewport it is centred.
    QWidget* Content() const { return FContent; }

    bool HorzBarShown() const;
    bool VertBarShown() const;
    int HorzPosition() const;
    int VertPosition() const;
    // Clamped to 0 .. the largest position by the scroll bar.
    void SetHorzPosition(int Position);
    void SetVertPosition(int Position);

    // The viewport's size without scroll bars: the room a picture has when
    // it needs none.
    QSize FullViewportSize() const { return maximumViewportSize(); }

    // Recomputes the content's size from its children; done by itself when a
    // child is added, moved or resized.
    void UpdateContentSize();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* FContent;
};

}  // namespace trosk
