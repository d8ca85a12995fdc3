// Build tool: decodes the window icon's PNG renderings once, at build time,
// into a C++ source of 32-bit ARGB pixels, so that the program's start does
// not decode PNG files (nor look for Qt's image plug-ins) to set its icon.
//   trosk_icon_pixels OUTPUT.cpp ICON.png...
// Each PNG must be square; its side is the size the program offers.
#include <QFile>
#include <QImage>
#include <QString>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp ICON.png...\n", argv[0]);
        return 2;
    }
    QString Text;
    QTextStream Out(&Text);
    Out << "// Made by trosk_icon_pixels from the icon's PNG renderings; do not edit.\n"
           "#include \"packaging/TroskIconPixels.h\"\n\n"
           "namespace trosk {\n\nnamespace {\n\n";
    QString Table;
    int Count = 0;
    for (int I = 2; I < argc; ++I) {
        const QString Path = QFile::decodeName(argv[I]);
        // The format QIcon kept when it read the files itself.
        const QImage Image = QImage(Path).convertToFormat(QImage::Format_ARGB32);
        if (Image.isNull() || Image.width() != Image.height()) {
            std::fprintf(stderr, "%s: not a square picture\n", argv[I]);
            return 1;
        }
        const int Size = Image.width();
        Out << "const uint32_t Pixels" << Size << "[] = {";
        for (int Y = 0; Y < Size; ++Y) {
            const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
            for (int X = 0; X < Size; ++X) {
                if ((Y * Size + X) % 8 == 0) Out << "\n   ";
                Out << " 0x" << QString::number(Row[X], 16).rightJustified(8, QLatin1Char('0'))
                    << "u,";
            }
        }
        Out << "\n};\n\n";
        Table += QStringLiteral("    {%1, Pixels%1},\n").arg(Size);
        ++Count;
    }
    Out << "}  // namespace\n\n"
        << "const TIconPixels IconPixels[] = {\n" << Table << "};\n"
        << "const int IconPixelsCount = " << Count << ";\n\n}  // namespace trosk\n";
    Out.flush();
    QFile File(QFile::decodeName(argv[1]));
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        File.write(Text.toUtf8()) < 0) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
