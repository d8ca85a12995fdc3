#include "platform/widgets/JvSpinEdit.h"

// Qt
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

// Std
#include <limits>
#include <optional>

namespace trosk {

namespace {

// Whether the character may be typed: "+", "-", digits and control characters.
bool Admitted(QChar C) {
    if (C == QLatin1Char('+') || C == QLatin1Char('-')) return true;
    if (C >= QLatin1Char('0') && C <= QLatin1Char('9')) return true;
    return C.unicode() < 0x20 || C.unicode() == 0x7F;
}

// A whole number: an optional sign and at least one decimal digit, nothing
// else. Values beyond the int range saturate (they lie beyond a bound anyway).
std::optional<long long> WholeNumber(const QString& Text) {
    int I = 0;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == QLatin1Char('+') || Text[I] == QLatin1Char('-'))) {
        Negative = Text[I] == QLatin1Char('-');
        ++I;
    }
    if (I >= Text.size()) return std::nullopt;
    constexpr long long Limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long Value = 0;
    for (; I < Text.size(); ++I) {
        const QChar C = Text[I];
        if (C < QLatin1Char('0') || C > QLatin1Char('9')) return std::nullopt;
        if (Value <= Limit) Value = Value * 10 + (C.unicode() - '0');
    }
    return Negative ? -Value : Value;
}

// One notch of a common mouse wheel, in eighths of a degree.
constexpr int WheelNotch = 120;

}  // namespace

bool TJvSpinEdit::OnItsWay(const QString& Text, int Min, int Max) {
    const QString T = Text.trimmed();
    const bool Minus = T.startsWith(QLatin1Char('-'));
    const QString Digits = (Minus || T.startsWith(QLatin1Char('+'))) ? T.mid(1) : T;
    for (QChar C : Digits)
        if (C < QLatin1Char('0') || C > QLatin1Char('9')) return false;
    // Typing more digits after a magnitude M (M = 0 for no digits yet) gives
    // M * 10^k + R with 0 <= R < 10^k, one sign for all of them. Is any such
    // number, or M itself when digits were typed, within the bounds?
    long long Magnitude = 0;
    for (QChar C : Digits) {
        Magnitude = Magnitude * 10 + (C.unicode() - '0');
        if (Magnitude > (1LL << 40)) return false;  // beyond every int bound for good
    }
    const auto Within = [&](long long Low, long long High) {
        // Some value of Low..High (magnitudes) with the text's sign in range.
        const long long A = Minus ? -High : Low;
        const long long B = Minus ? -Low : High;
        return B >= Min && A <= Max;
    };
    if (!Digits.isEmpty() && Within(Magnitude, Magnitude)) return false;  // a value already
    long long Scale = 1;
    for (int K = 1; K <= 10; ++K) {
        Scale *= 10;
        if (Within(Magnitude * Scale, Magnitude * Scale + Scale - 1)) return true;
        if (Magnitude > 0 && Magnitude * Scale > (1LL << 40)) break;
    }
    return false;
}

TJvSpinEdit::TJvSpinEdit(int Min, int Max, int Value, QWidget* Parent)
    : QWidget(Parent),
      FEditor(new QLineEdit(this)),
      FUp(new QToolButton(this)),
      FDown(new QToolButton(this)),
      FMin(Min),
      FMax(qMax(Min, Max)),
      FValue(qBound(FMin, Value, FMax)),
      FLastRaised(FValue) {
    setAccessibleName(QStringLiteral("Zahlenfeld"));
    setFocusProxy(FEditor);
    setFocusPolicy(Qt::StrongFocus);
    FEditor->setText(QString::number(FValue));
    FEditor->installEventFilter(this);
    FEditor->setAccessibleName(QStringLiteral("Wert"));
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    FUp->setAccessibleName(QStringLiteral("Wert erhöhen"));
    FDown->setAccessibleName(QStringLiteral("Wert verringern"));
    for (QToolButton* B : {FUp, FDown}) {
        B->installEventFilter(this);
        B->setAutoRepeat(true);
        B->setFocusPolicy(Qt::NoFocus);
        B->setAutoRaise(false);
    }
    connect(FUp, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(FDown, &QToolButton::clicked, this, [this] { StepBy(-1); });
    connect(FEditor, &QLineEdit::textChanged, this, &TJvSpinEdit::TextChanged);
    // Focus gone or Enter pressed.
    connect(FEditor, &QLineEdit::editingFinished, this, &TJvSpinEdit::Finish);
    LayoutParts();
}

void TJvSpinEdit::SetValue(int Value) {
    const QString Text = QString::number(qBound(FMin, Value, FMax));
    if (FEditor->text() != Text)
        FEditor->setText(Text);
    else
        Commit(Text.toInt());
}

void TJvSpinEdit::SetRange(int Min, int Max) {
    FMin = Min;
    FMax = qMax(Min, Max);
    TextChanged(FEditor->text());
    // A half-typed text kept the old value, which may lie outside now.
    if (FValue < FMin || FValue > FMax) SetValue(FValue);
}

void TJvSpinEdit::StepBy(int Steps) {
    const long long Target = static_cast<long long>(FValue) + Steps;
    SetValue(static_cast<int>(
        qBound(static_cast<long long>(FMin), Target, static_cast<long long>(FMax))));
}

void TJvSpinEdit::TextChanged(const QString& Text) {
    if (FRewriting) return;
    const std::optional<long long> Number = WholeNumber(Text.trimmed());
    if (Number && *Number >= FMin && *Number <= FMax) {
        Commit(static_cast<int>(*Number));
        return;
    }
    // Half typed: the value stays as it was until the text becomes one or
    // the field is left.
    if (OnItsWay(Text, FMin, FMax)) return;
    int Value = FMin;
    if (Number && *Number > FMax) Value = FMax;
    Rewrite(Value);
    Commit(Value);
}

void TJvSpinEdit::Finish() {
    const std::optional<long long> Number = WholeNumber(FEditor->text().trimmed());
    if (Number && *Number >= FMin && *Number <= FMax) return;
    int Value = FMin;
    if (Number && *Number > FMax) Value = FMax;
    Rewrite(Value);
    Commit(Value);
}

void TJvSpinEdit::Rewrite(int Value) {
    FRewriting = true;
    FEditor->setText(QString::number(Value));
    FEditor->setCursorPosition(FEditor->text().size());
    FRewriting = false;
}

void TJvSpinEdit::Commit(int Value) {
    FValue = Value;
    if (FValue == FLastRaised) return;
    FLastRaised = FValue;
    emit Changed();
}

bool TJvSpinEdit::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Wheel &&
        (Watched == FEditor || Watched == FUp || Watched == FDown)) {
        wheelEvent(static_cast<QWheelEvent*>(Event));
        return true;
    }
    if (Watched == FEditor && Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Up || Key->key() == Qt::Key_Down) {
            StepBy(Key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
        const QString Typed = Key->text();
        // Shortcuts (copy, paste, select all) go through; typed characters
        // are filtered.
        if (!Typed.isEmpty() && !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            for (QChar C : Typed)
                if (!Admitted(C)) return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

QSize TJvSpinEdit::sizeHint() const {
    const QSize Edit = FEditor->sizeHint();
    return QSize(Edit.width() / 2 + 16, Edit.height());
}

QSize TJvSpinEdit::minimumSizeHint() const {
    const QSize Edit = FEditor->minimumSizeHint();
    return QSize(Edit.width() + 16, Edit.height());
}

void TJvSpinEdit::wheelEvent(QWheelEvent* Event) {
    // Wheel events over the field and the buttons end up here. Fine-grained
    // wheels and touch pads deliver parts of a notch; they add up.
    FWheelRest += Event->angleDelta().y();
    const int Steps = FWheelRest / WheelNotch;
    FWheelRest -= Steps * WheelNotch;
    if (Steps != 0) StepBy(Steps);
    Event->accept();
}

void TJvSpinEdit::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutParts();
}

void TJvSpinEdit::LayoutParts() {
    const int H = height();
    const int ButtonW = qMin(16, qMax(8, width() / 3));
    FEditor->setGeometry(0, 0, qMax(0, width() - ButtonW), H);
    const int Half = H / 2;
    FUp->setGeometry(width() - ButtonW, 0, ButtonW, Half);
    FDown->setGeometry(width() - ButtonW, Half, ButtonW, H - Half);
}

}  // namespace trosk
