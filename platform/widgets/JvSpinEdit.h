// A whole-number spin edit with enforced bounds: an edit field and two
// step buttons.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace trosk {

// Rules: steps of 1 by the buttons, the up/down keys and the mouse wheel;
// typing admits only "+", "-", digits and control characters. While the user
// types, only a text that can no longer become a value within the bounds is
// corrected at once (a number beyond a bound becomes that bound, any other
// text the minimum); a text on its way to a value (empty, a lone sign, "5" on
// the way to "50" when the minimum is 10) is left alone and keeps the value.
// Leaving the field or pressing Enter settles such a text: it reads as the
// minimum and is rewritten. Changed() is raised only when the value differs
// from the value at its last raising.
class TJvSpinEdit : public QWidget {
    Q_OBJECT

public:
    TJvSpinEdit(int Min, int Max, int Value, QWidget* Parent = nullptr);

    int Value() const { return FValue; }
    void SetValue(int Value);
    int MinValue() const { return FMin; }
    int MaxValue() const { return FMax; }
    // Changes the bounds; the value is brought into them.
    void SetRange(int Min, int Max);

    QLineEdit* Editor() const { return FEditor; }
    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }

    // One step up (+1) or down (-1), kept within the bounds.
    void StepBy(int Steps);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Whether Text, as typed so far, can still become a whole number within
    // Min..Max by typing more digits (the empty text and a lone sign count
    // when such a number exists). False for a text within the bounds.
    static bool OnItsWay(const QString& Text, int Min, int Max);

signals:
    void Changed();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void TextChanged(const QString& Text);
    // Settles a text left on its way to a value (focus gone, Enter).
    void Finish();
    void Rewrite(int Value);
    void Commit(int Value);
    void LayoutParts();

    QLineEdit* FEditor;
    QToolButton* FUp;
    QToolButton* FDown;
    int FMin;
    int FMax;
    int FValue;
    int FLastRaised;
    bool FRewriting = false;
    int FWheelRest = 0;  // eighths of a degree not yet stepped
};

}  // namespace trosk
