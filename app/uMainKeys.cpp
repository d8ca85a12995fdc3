// The input fields' key filter: only what can make up a number reaches the
// extent and pixel-size fields, typed, pasted or dropped; a comma becomes a
// decimal point and anything refused beeps.
#include "app/uMain.h"

// Qt
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

// Standard
#include <algorithm>
#include <utility>

namespace trosk {

namespace {

// The input fields' character rule for text that arrives other than by
// typing (pasted from the clipboard or the context menu, dropped, put in by
// the middle button): the same characters pass, a comma becomes a full
// stop, others are dropped, and one beep tells that something changed.
class TDecimalTextValidator : public QValidator {
public:
    TDecimalTextValidator(std::function<void()> Beep, QObject* Parent)
        : QValidator(Parent), FBeep(std::move(Beep)) {}

    State validate(QString& Input, int& Position) const override {
        QString Kept;
        Kept.reserve(Input.size());
        int NewPosition = Position;
        bool Changed = false;
        for (int I = 0; I < Input.size(); ++I) {
            const QChar Char = TfMain::FilteredChar(Input[I]);
            if (Char != Input[I]) Changed = true;
            if (Char.isNull()) {
                if (I < Position) --NewPosition;
                continue;
            }
            Kept += Char;
        }
        if (Changed) {
            Input = Kept;
            Position = std::max(0, NewPosition);
            if (FBeep) FBeep();
        }
        return Acceptable;
    }

private:
    std::function<void()> FBeep;
};

}  // namespace

void TfMain::InstallKeyFilter() {
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    for (QLineEdit* Field : {Edit1, Edit2})
        Field->setValidator(new TDecimalTextValidator([this] { Beep(); }, Field));
}

void TfMain::SetBeepHook(std::function<void()> Beep) { FBeep = std::move(Beep); }

QChar TfMain::FilteredChar(QChar Char) {
    const char16_t Code = Char.unicode();
    if (Code == u'\b' || Code == u' ' || Code == u'-' || Code == u'.' ||
        (Code >= u'0' && Code <= u'9'))
        return Char;
    return Code == u',' ? QChar(u'.') : QChar();
}

void TfMain::Beep() {
    if (FBeep)
        FBeep();
    else
        QApplication::beep();
}

void TfMain::EditKeyPress(QObject*, QChar& Key) {
    const QChar Kept = FilteredChar(Key);
    if (Kept == Key) return;
    Key = Kept;
    Beep();
}

bool TfMain::eventFilter(QObject* Watched, QEvent* Event) {
    if ((Watched == Edit1 || Watched == Edit2) &&
        (Event->type() == QEvent::KeyPress || Event->type() == QEvent::InputMethod))
        return FilterTypedText(Watched, Event);
    return QWidget::eventFilter(Watched, Event);
}

bool TfMain::FilterTypedText(QObject* Field, QEvent* Event) {
    // Only typed characters pass the filter. Keys that type nothing (arrows,
    // Delete) and Tab, which moves the focus, go their usual way; so do
    // Alt combinations, which are access keys rather than typing.
    QString Typed;
    if (Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab ||
            Key->key() == Qt::Key_Delete)
            return false;
        // Enter ends the input as in any field.
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) return false;
        const Qt::KeyboardModifiers Modifiers = Key->modifiers();
        if ((Modifiers & Qt::AltModifier) && !(Modifiers & Qt::ControlModifier)) return false;
        // Control combinations are the field's editing shortcuts (select
        // all, copy, paste, cut, undo); AltGr, which some desktops report as
        // Control with Alt, still types characters and is filtered.
        if ((Modifiers & Qt::ControlModifier) && !(Modifiers & Qt::AltModifier)) return false;
        // The decimal key of the numeric keypad types the decimal point,
        // whatever the keyboard layout puts on it (a German one sends ",").
        if ((Modifiers & Qt::KeypadModifier) &&
            (Key->key() == Qt::Key_Comma || Key->key() == Qt::Key_Period ||
             Key->text() == QLatin1String(","))) {
            static_cast<QLineEdit*>(Field)->insert(QStringLiteral("."));
            return true;
        }
        Typed = Key->text();
    } else {
        Typed = static_cast<QInputMethodEvent*>(Event)->commitString();
    }
    if (Typed.isEmpty()) return false;

    QString Kept;
    for (QChar Char : Typed) {
        EditKeyPress(Field, Char);
        if (!Char.isNull()) Kept += Char;
    }
    if (Kept == Typed) return false;

    if (Event->type() == QEvent::InputMethod) {
        auto* Input = static_cast<QInputMethodEvent*>(Event);
        Input->setCommitString(Kept, Input->replacementStart(), Input->replacementLength());
        return false;
    }
    if (!Kept.isEmpty()) static_cast<QLineEdit*>(Field)->insert(Kept);
    return true;
}

}  // namespace trosk
