#include "app/StartUp.h"

// Qt
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Local
#include "picture/PictureFormats.h"

namespace trosk {

QTranslator* InstallGermanQtTranslations(QCoreApplication& App) {
    // Owned by the application object, so it lives exactly as long as the
    // texts it translates are shown.
    auto* Translator = new QTranslator(&App);
    if (!Translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(Translator)) {
        delete Translator;
        return nullptr;
    }
    return Translator;
}

TCommandLine ReadCommandLine(const QStringList& Arguments) {
    TCommandLine Result;
    bool OptionsEnd = false;
    for (const QString& Argument : Arguments) {
        const bool IsOption =
            !OptionsEnd && Argument.startsWith(QLatin1Char('-')) && Argument != QLatin1String("-");
        if (!IsOption) {
            if (Result.FileName.isEmpty() && !Argument.isEmpty()) Result.FileName = Argument;
            continue;
        }
        if (Argument == QLatin1String("--")) {
            OptionsEnd = true;
        } else if (Argument == QLatin1String("-h") || Argument == QLatin1String("--help")) {
            Result.Action = TCommandLine::TAction::Help;
            return Result;
        } else if (Argument == QLatin1String("-v") || Argument == QLatin1String("--version")) {
            Result.Action = TCommandLine::TAction::Version;
            return Result;
        } else {
            Result.Action = TCommandLine::TAction::Fail;
            Result.Error = QStringLiteral("Unbekannte Option \u201E%1\u201C").arg(Argument);
            return Result;
        }
    }
    return Result;
}

TCommandLine::TAction InfoRequest(const QStringList& Arguments) {
    for (const QString& Argument : Arguments) {
        if (Argument == QLatin1String("--")) break;
        if (Argument == QLatin1String("-h") || Argument == QLatin1String("--help"))
            return TCommandLine::TAction::Help;
        if (Argument == QLatin1String("-v") || Argument == QLatin1String("--version"))
            return TCommandLine::TAction::Version;
    }
    return TCommandLine::TAction::Run;
}

QString CommandLineHelp() {
    QStringList Formats;
    for (const TPictureFormat& Format : PictureFormats())
        Formats << QString::fromUtf8(Format.Name);
    return QStringLiteral(
        "Aufruf: trosk [DATEI]\n"
        "Misst die äquivalente Brennweite einer Optik an einem Foto.\n"
        "\n"
        "  DATEI          dieses Bild beim Start öffnen (%1);\n"
        "                 läuft TROSK auf diesem Bildschirm schon, öffnet es das Bild\n"
        "  -h, --help     diese Hilfe zeigen\n"
        "  -v, --version  die Version zeigen\n"
        "  --             alles Folgende ist ein Dateiname\n")
        .arg(Formats.join(QStringLiteral(", ")));
}

}  // namespace trosk
