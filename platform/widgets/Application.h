// The application object: a title, and the default error box for every
// exception that escapes an event handler. The program goes on afterwards.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QMessageBox;

namespace trosk {

class TApplication : public QApplication {
    Q_OBJECT

public:
    using TErrorBoxHook = std::function<void(const QString& Caption, const QString& Text)>;

    TApplication(int& Argc, char** Argv);

    // The application title: the caption of the error box. Window captions,
    // Qt's application name and display name are left untouched.
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Title);

    // Delivers the event; an exception escaping the receiver is shown in the
    // error box and the event counts as handled.
    bool notify(QObject* Receiver, QEvent* Event) override;

    // Shows the error box for this exception (its what() is UTF-8).
    void ShowException(const std::exception& Error);
    // Shows the error box with this message (the full stop rule applies).
    void ShowErrorMessage(const QString& Message);

    // The message as the box shows it: a full stop is appended when the last
    // character's code sorts after that of ".".
    static QString ErrorBoxText(const QString& Message);
    // The message for an exception of a type that is not std::exception.
    static QString UnknownErrorMessage();
    // The error box as ShowErrorMessage shows it: wide enough that the
    // window manager's title bar shows the whole caption beside its buttons.
    static std::unique_ptr<QMessageBox> MakeErrorBox(const QString& Caption, const QString& Text,
                                                     QWidget* Parent);
    // The width a title bar needs for Caption, its icon and three buttons.
    static int CaptionWidth(const QString& Caption, const QFont& Font);

    // Replaces the modal box, e.g. for tests; an empty hook restores the box.
    void SetErrorBoxHook(TErrorBoxHook Hook);

    static TApplication* Instance();

    // Runs Handler and shows an exception it raises in the error box right
    // here. Our handlers are connected through this, so that an exception
    // never unwinds through Qt's widget code: those frames are built without
    // exception cleanups, and unwinding through them leaks the event being
    // delivered. notify() stays the last resort for anything else.
    static void RunGuarded(const std::function<void()>& Handler) noexcept;

private:
    QString FTitle;
    TErrorBoxHook FHook;
};

}  // namespace trosk
