// What the start-up does before the window exists: Qt's own German texts,
// and the command line ("trosk [DATEI]").
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace trosk {

// Loads Qt's German translations (the file dialog, the input fields'
// context menus, the buttons of message boxes) from Qt's translations
// folder and installs them in App, whatever the desktop's language: the
// program's own texts are German too. Returns the installed translator,
// owned by App; null when they are not installed (Qt's texts then stay
// English).
QTranslator* InstallGermanQtTranslations(QCoreApplication& App);

struct TCommandLine {
    enum class TAction { Run, Help, Version, Fail };
    TAction Action = TAction::Run;
    // The picture to open at start; empty for none.
    QString FileName;
    // For Fail: what was wrong, in German.
    QString Error;
};

// Reads the arguments after the program's name (Qt's own options already
// taken out by the application object). The first file named is opened,
// further ones are ignored, as with several files dropped on the window;
// after "--" every argument is a file name, even one starting with "-".
TCommandLine ReadCommandLine(const QStringList& Arguments);
// Help or version asked for anywhere before "--": answered before the
// application object exists, so without a display. Run otherwise.
TCommandLine::TAction InfoRequest(const QStringList& Arguments);
// The usage text for --help.
QString CommandLineHelp();

}  // namespace trosk
