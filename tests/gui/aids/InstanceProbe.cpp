// A tiny program with the single-instance guard, for the tests that start
// real processes. Prints its role, "activated ..." whenever it is asked to
// come forward, "open PATH" when it is handed a file, and "ended" when its
// event loop ends. A line "quit" on the standard input ends a first
// instance cleanly.
//   aids_instance_probe KEY [--minimized] [--file=PATH]
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/widgets/LMDOneInstance.h"

namespace {

void Say(const char* Text) {
    std::fputs(Text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    if (argc < 2) return 2;
    bool Minimized = false;
    for (int I = 2; I < argc; ++I) {
        if (std::strcmp(argv[I], "--minimized") == 0)
            Minimized = true;
        else if (std::strncmp(argv[I], "--file=", 7) == 0)
            trosk::TLMDOneInstance::SetFileToHandOver(QString::fromLocal8Bit(argv[I] + 7));
    }

    trosk::TLMDOneInstance::SetActiveInProcess(true);
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Probe"));
    trosk::TLMDOneInstance Guard(&Window);
    Guard.SetKey(QString::fromLocal8Bit(argv[1]));
    const bool Ends = Guard.EndSecondStart();
    switch (Guard.Role()) {
        case trosk::TLMDOneInstance::TRole::First:
            Say("first");
            break;
        case trosk::TLMDOneInstance::TRole::Second:
            Say("second");
            break;
        default:
            Say("unguarded");
            break;
    }
    QObject::connect(&Guard, &trosk::TLMDOneInstance::Activated, [&Window] {
        Say(Window.isMinimized() ? "activated minimized" : "activated normal");
    });
    QObject::connect(&Guard, &trosk::TLMDOneInstance::OpenRequested, [](const QString& FileName) {
        Say(("open " + FileName).toLocal8Bit().constData());
    });

    QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&Input] {
        char Line[64] = {};
        const ssize_t N = read(STDIN_FILENO, Line, sizeof(Line) - 1);
        if (N <= 0 || std::strncmp(Line, "quit", 4) == 0) {
            Input.setEnabled(false);
            QApplication::quit();
        }
    });

    if (Minimized)
        Window.showMinimized();
    else
        Window.show();
    if (Ends && Window.testAttribute(Qt::WA_DontShowOnScreen)) Say("kept off screen");
    const int Result = App.exec();
    Say("ended");
    return Result;
}
