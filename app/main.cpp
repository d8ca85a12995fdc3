// Start-up: the application object with its title and error box, Qt's own
// texts in German, the desktop's colours for the line renderer, the
// measuring window (its About dialog is built on first use), and the
// picture named on the command line. The program ends when the measuring
// window closes.
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "app/StartUp.h"
#include "app/about/uAbout.h"
#include "app/uMain.h"
#include "packaging/TroskIcon.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FirstPaint.h"
#include "platform/widgets/LMDOneInstance.h"
#include "platform/widgets/SystemColors.h"

int main(int argc, char** argv) {
    // Help and version are answered before anything needs a display.
    QStringList RawArguments;
    for (int I = 1; I < argc; ++I) RawArguments << QString::fromLocal8Bit(argv[I]);
    switch (trosk::InfoRequest(RawArguments)) {
        case trosk::TCommandLine::TAction::Help:
            std::fputs(trosk::CommandLineHelp().toLocal8Bit().constData(), stdout);
            return 0;
        case trosk::TCommandLine::TAction::Version:
            std::printf("trosk %s\n", TROSK_VERSION);
            return 0;
        default:
            break;
    }

    trosk::TApplication Application(argc, argv);
    Application.SetTitle(QStringLiteral("TROSK ::: trosk :::"));

    // Qt's own options (-platform, -display ...) are gone from arguments().
    const trosk::TCommandLine Command =
        trosk::ReadCommandLine(QCoreApplication::arguments().mid(1));
    if (Command.Action == trosk::TCommandLine::TAction::Fail) {
        std::fprintf(stderr, "trosk: %s\n%s", Command.Error.toLocal8Bit().constData(),
                     trosk::CommandLineHelp().toLocal8Bit().constData());
        return 2;
    }

    // The interface is German; Qt's own dialogs and menus join it.
    trosk::InstallGermanQtTranslations(Application);
    // Every window (measuring window, About dialog) carries the program's
    // icon; the desktop file name lets docks match windows to the menu entry.
    QApplication::setWindowIcon(trosk::AppIcon());
    QGuiApplication::setDesktopFileName(trosk::AppId());
    // "Button face" and the other system colours draw in the desktop's own.
    trosk::InstallSystemColorsFromPalette(Application.palette());

    // One TROSK per user and desktop: a second start brings the first
    // forward, hands it the file named here, and ends.
    trosk::TLMDOneInstance::SetActiveInProcess(true);
    trosk::TLMDOneInstance::SetFileToHandOver(Command.FileName);
    trosk::TfMain fMain;
    // The About dialog is built on its first showing; the window owns it.
    fMain.SetAboutFactory([&fMain] { return new trosk::TfAbout(&fMain); });

    trosk::ExitOnFirstPaintIfAsked(&fMain);
    fMain.show();
    // The file opens once the window is up, so that an error box stands
    // over it; a second start has handed its file over instead.
    if (!Command.FileName.isEmpty() &&
        fMain.LMDOneInstance1->Role() != trosk::TLMDOneInstance::TRole::Second)
        QTimer::singleShot(0, &fMain, [&fMain, &Command] { fMain.OpenFile(Command.FileName); });
    return Application.exec();
}
