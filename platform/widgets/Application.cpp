#include "platform/widgets/Application.h"

// Qt
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

// Standard
#include <cmath>

namespace trosk {

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

TApplication* TApplication::Instance() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::SetTitle(const QString& Title) {
    // Kept here only. Qt's application display name would be appended to
    // every window caption on X11 and Windows ("caption — name"), and the
    // application name becomes the X11 window class that docks match the
    // desktop entry with; both must stay as they are.
    FTitle = Title;
}

QString TApplication::ErrorBoxText(const QString& Message) {
    if (Message.isEmpty()) return Message;
    // Compared as character codes: letters and digits sort after ".", while
    // "!", "," or ")" ... and "." itself do not.
    if (Message.back().unicode() > QLatin1Char('.').unicode()) return Message + QLatin1Char('.');
    return Message;
}

QString TApplication::UnknownErrorMessage() {
    return QStringLiteral("Ein unbekannter Fehler ist aufgetreten");
}

void TApplication::SetErrorBoxHook(TErrorBoxHook Hook) { FHook = std::move(Hook); }

void TApplication::ShowException(const std::exception& Error) {
    ShowErrorMessage(QString::fromUtf8(Error.what()));
}

void TApplication::ShowErrorMessage(const QString& Message) {
    const QString Text = ErrorBoxText(Message);
    if (FHook) {
        FHook(FTitle, Text);
        return;
    }
    const std::unique_ptr<QMessageBox> Box = MakeErrorBox(FTitle, Text, activeWindow());
    Box->exec();
}

int TApplication::CaptionWidth(const QString& Caption, const QFont& Font) {
    // Title bars draw in a bold face, often larger than the dialog's; room
    // for the window's icon and three buttons comes on top.
    QFont Title = Font;
    Title.setBold(true);
    const QFontMetrics Metrics(Title);
    const int Text = static_cast<int>(std::ceil(Metrics.horizontalAdvance(Caption) * 1.25));
    return Text + 6 * Metrics.height();
}

std::unique_ptr<QMessageBox> TApplication::MakeErrorBox(const QString& Caption, const QString& Text,
                                                        QWidget* Parent) {
    auto Box = std::make_unique<QMessageBox>(QMessageBox::Critical, Caption, Text, QMessageBox::Ok,
                                             Parent);
    Box->setAccessibleName(QStringLiteral("Fehlermeldung"));
    // The box sizes itself to its text and would cut a longer caption; a
    // spacer across the bottom keeps it wide enough.
    if (auto* Grid = qobject_cast<QGridLayout*>(Box->layout())) {
        Grid->addItem(new QSpacerItem(CaptionWidth(Caption, Box->font()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      Grid->rowCount(), 0, 1, Grid->columnCount());
    }
    return Box;
}

void TApplication::RunGuarded(const std::function<void()>& Handler) noexcept {
    try {
        Handler();
    } catch (const std::exception& Error) {
        try {
            if (TApplication* App = Instance()) App->ShowException(Error);
        } catch (...) {}
    } catch (...) {
        try {
            if (TApplication* App = Instance()) App->ShowErrorMessage(UnknownErrorMessage());
        } catch (...) {}
    }
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    // An exception must never unwind through Qt's event loop: it is shown
    // here, the event counts as handled, and the program goes on.
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& Error) {
        try {
            ShowException(Error);
        } catch (...) {}
    } catch (...) {
        try {
            ShowErrorMessage(UnknownErrorMessage());
        } catch (...) {}
    }
    return true;
}

}  // namespace trosk
