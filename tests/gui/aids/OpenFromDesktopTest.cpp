// Getting a picture in from the desktop: files dropped on the window, the
// command line as the start-up reads it, and Qt's own texts in German.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/StartUp.h"
#include "app/uMain.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/OpenPictureDialog.h"

namespace trosk {
namespace {

// Sends hand-made drag events to a real, exposed TfMain and checks which picture it ends up with,
// then tests the argument parsing and the translator without that window. The drop tests share one
// fixture: Picture writes a BMP into a temporary directory, DragAndDrop plays enter, move and drop
// in that order and stops after a refused enter, and a hook collects error texts in Errors.
// Results of an accepted drop are polled for, because the file is opened only later. The tests of
// Qt's texts change the process-wide default locale and install a translator, and undo both
// afterwards.
class DropTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        // Set before the window is built, so that errors raised while building are recorded too.
        // The hook captures the fixture, so it must not stay in the application after the test.
        TApplication::Instance()->SetErrorBoxHook(
            [this](const QString&, const QString& Text) { Errors << Text; });
        Window = std::make_unique<TfMain>();
        Window->show();
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void TearDown() override {
        // The window goes first, while the hook is still in place; an error it reports on its way
        // out still finds a living Errors list.
        Window.reset();
        TApplication::Instance()->SetErrorBoxHook({});
    }

    // Writes a single-coloured BMP and returns its full path. The size is what tells the files
    // apart after loading. A failed save is only an EXPECT, since ASSERT cannot be used in a
    // function that returns a value.
    QString Picture(const char* Name, int Width, int Height) {
        QImage Image(Width, Height, QImage::Format_RGB888);
        Image.fill(QColor(200, 100, 50));
        const QString Path = Temp.filePath(QLatin1String(Name));
        EXPECT_TRUE(Image.save(Path, "BMP"));
        return Path;
    }

    // Drags Data over the picture area and, if the window takes it, drops
    // it there, as a file manager does. Returns whether the drag was taken.
    bool DragAndDrop(const QMimeData& Data) {
        // The events go straight to the window object, not to the child under the point. sendEvent
        // returns after the handling, so the accepted flag can be read at once.
        QWidget* Target = Window.get();
        const QPoint At = Window->rect().center();
        // Move and link are offered beside copy, so the copy demanded at the end is not the only
        // action possible.
        QDragEnterEvent Enter(At, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &Data,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Enter);
        // Qt sends neither move nor drop to a widget that refused the enter, so the sequence ends
        // here.
        if (!Enter.isAccepted()) return false;
        QDragMoveEvent Move(At, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &Data,
                            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Move);
        EXPECT_TRUE(Move.isAccepted());
        QDropEvent Drop(QPointF(At), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &Data,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Drop);
        EXPECT_TRUE(Drop.isAccepted());
        // Never moved away from the file manager: the file stays.
        EXPECT_EQ(Drop.dropAction(), Qt::CopyAction);
        return true;
    }

    // Deletes the pictures with the directory when the fixture goes, after TearDown has destroyed
    // the window.
    QTemporaryDir Temp;
    std::unique_ptr<TfMain> Window;
    // Message texts in the order reported; empty means that no error was shown.
    QStringList Errors;
};

TEST_F(DropTest, TheWindowTakesDropsOfFiles) { EXPECT_TRUE(Window->acceptDrops()); }

// Several files: the first local one opens, after the drop has finished.
TEST_F(DropTest, ADroppedFileOpensTheFirstOfSeveral) {
    const QString First = Picture("erstes.bmp", 64, 48);
    const QString Second = Picture("zweites.bmp", 32, 16);
    QMimeData Data;
    // The web address stands first on purpose: it must be passed over. The size 64 x 48 then
    // proves the first local file was taken, as the second one is 32 x 16.
    Data.setUrls({QUrl(QStringLiteral("https://example.org/jupiter.png")),
                  QUrl::fromLocalFile(First), QUrl::fromLocalFile(Second)});
    ASSERT_TRUE(DragAndDrop(Data));
    QTRY_VERIFY(Window->HasPicture());
    EXPECT_EQ(Window->BaseLayer().Width(), 64);
    EXPECT_EQ(Window->BaseLayer().Height(), 48);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('|')).toStdString();
}

// What carries no local file is refused at once, and nothing changes.
TEST_F(DropTest, DropsWithoutALocalFileAreRefused) {
    // Held by pointer because a QMimeData is a QObject and cannot be copied into a vector.
    std::vector<std::unique_ptr<QMimeData>> Cases;
    Cases.push_back(std::make_unique<QMimeData>());
    // A path given as plain text does not count as a file; only a URL list can name one.
    Cases.back()->setText(QStringLiteral("/tmp/jupiter.png"));
    Cases.push_back(std::make_unique<QMimeData>());
    Cases.back()->setUrls({QUrl(QStringLiteral("https://example.org/jupiter.png"))});
    Cases.push_back(std::make_unique<QMimeData>());
    Cases.back()->setImageData(QImage(4, 4, QImage::Format_RGB32));
    for (const auto& Data : Cases) {
        EXPECT_FALSE(DragAndDrop(*Data)) << Data->formats().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(TfMain::DroppedFile(Data.get()).isEmpty());
    }
    // Lets the event loop run, so that an opening queued by mistake would happen before the checks
    // below. Without the wait they would pass too early.
    QTest::qWait(20);
    EXPECT_FALSE(Window->HasPicture());
    EXPECT_TRUE(Errors.isEmpty());
}

// A dropped file that cannot be read is reported like one chosen in the
// dialog, and the picture shown stays.
TEST_F(DropTest, ADroppedBrokenFileShowsTheErrorAndKeepsThePicture) {
    // The 40 x 30 picture is the one that has to survive the failed drop.
    Window->OpenFile(Picture("gut.bmp", 40, 30));
    ASSERT_TRUE(Window->HasPicture());
    const QString Broken = Temp.filePath(QStringLiteral("kaputt.bmp"));
    {
        // The inner block ends the QFile's life, which flushes and closes it before the window
        // reads the file.
        QFile File(Broken);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        // Starts with the BMP signature but is only 15 bytes long, too short for the 14-byte file
        // header and the info header after it.
        File.write("BM nothing more");
    }
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Broken)});
    // The drag is still taken, since the bad content shows only when the file is opened.
    ASSERT_TRUE(DragAndDrop(Data));
    QTRY_COMPARE(Errors.size(), 1);
    EXPECT_EQ(Window->BaseLayer().Width(), 40);
    EXPECT_EQ(Window->BaseLayer().Height(), 30);
}

// Opening by name is what the dialog does: the dialog opens next time at
// that file.
TEST_F(DropTest, OpeningByNameIsRememberedLikeADialogChoice) {
    const QString Path = Picture("mars.bmp", 20, 10);
    // Called directly, the opening is finished on return, so no polling is needed here.
    Window->OpenFile(Path);
    EXPECT_TRUE(Window->HasPicture());
    EXPECT_EQ(Window->OpenPictureDialog1->FileName(), Path);
}

TEST(CommandLineTest, TheFirstFileNamedOpens) {
    using A = TCommandLine::TAction;
    // FileName is compared only for Run. A Fail row has to put the bad option first, because the
    // error text is searched for the first argument.
    struct TCase {
        QStringList Arguments;
        A Action;
        QString FileName;
    };
    // "--" ends the options, so "-mond.jpg" after it is a file, and so is a lone "-". Help wins
    // over a file named before it, and an unknown option fails even with a file after it.
    const TCase Cases[] = {
        {{}, A::Run, QString()},
        {{QStringLiteral("mond.jpg")}, A::Run, QStringLiteral("mond.jpg")},
        {{QStringLiteral("/bilder/a.fits"), QStringLiteral("b.png")},
         A::Run,
         QStringLiteral("/bilder/a.fits")},
        {{QStringLiteral("--"), QStringLiteral("-mond.jpg")}, A::Run, QStringLiteral("-mond.jpg")},
        {{QStringLiteral("-")}, A::Run, QStringLiteral("-")},
        {{QStringLiteral("--help")}, A::Help, QString()},
        {{QStringLiteral("a.jpg"), QStringLiteral("-h")}, A::Help, QString()},
        {{QStringLiteral("--version")}, A::Version, QString()},
        {{QStringLiteral("--bunt"), QStringLiteral("a.jpg")}, A::Fail, QString()},
        {{QStringLiteral("-x")}, A::Fail, QString()},
    };
    for (const TCase& Case : Cases) {
        // The arguments come without the program's name: the empty list is a plain start.
        const TCommandLine Line = ReadCommandLine(Case.Arguments);
        SCOPED_TRACE(Case.Arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Line.Action, Case.Action);
        if (Case.Action == A::Run) {
            EXPECT_EQ(Line.FileName, Case.FileName);
        }
        if (Case.Action == A::Fail) {
            EXPECT_TRUE(Line.Error.contains(Case.Arguments.first()));
        }
    }
    // Help and version are seen before the display is needed, also among
    // Qt's own options; after "--" they are file names.
    EXPECT_EQ(
        InfoRequest({QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--help")}),
        A::Help);
    EXPECT_EQ(InfoRequest({QStringLiteral("-v")}), A::Version);
    EXPECT_EQ(InfoRequest({QStringLiteral("--"), QStringLiteral("--help")}), A::Run);
    // Run means here only that no information was asked for; the file name is not looked at.
    EXPECT_EQ(InfoRequest({QStringLiteral("bild.jpg")}), A::Run);
}

// Qt's own texts (the open dialog, the fields' context menu, message box
// buttons) in German, whatever language the desktop runs in.
class QtGermanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A default-constructed QLocale is the current default, kept for TearDown.
        FOldLocale = QLocale();
        // English is set before the translator is installed, so that German texts cannot come from
        // the desktop's own language.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Translator = InstallGermanQtTranslations(*QCoreApplication::instance());
    }
    void TearDown() override {
        // Null when the translation was not found. The fixture owns the translator, and removing
        // it keeps later tests in their usual language.
        if (Translator) {
            QCoreApplication::removeTranslator(Translator);
            delete Translator;
        }
        QLocale::setDefault(FOldLocale);
    }
    QTranslator* Translator = nullptr;

private:
    QLocale FOldLocale;
};

TEST_F(QtGermanTest, TheOpenDialogSpeaksGerman) {
    ASSERT_NE(Translator, nullptr) << "qtbase_de.qm not found (package qt6-translations-l10n)";
    TOpenPictureDialog Open;
    QFileDialog* Dialog = Open.Dialog();
    ASSERT_NE(Dialog, nullptr);
    // Finding the buttons as child widgets needs a dialog built of Qt's own widgets, not the
    // desktop's native one.
    auto* Buttons = Dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(Buttons, nullptr);
    QStringList Texts;
    // The ampersand only marks the shortcut letter: "&Abbrechen" is compared as "Abbrechen".
    for (QAbstractButton* Button : Buttons->buttons())
        Texts << Button->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(Texts.contains(QStringLiteral("Öffnen")))
        << Texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Texts.contains(QStringLiteral("Abbrechen")))
        << Texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Dialog->labelText(QFileDialog::LookIn), QStringLiteral("Suchen in:"));
    EXPECT_EQ(Dialog->labelText(QFileDialog::FileName).remove(QLatin1Char('&')),
              QStringLiteral("Dateiname:"));
}

TEST_F(QtGermanTest, TheFieldsContextMenuAndTheMessageBoxSpeakGerman) {
    ASSERT_NE(Translator, nullptr);
    QLineEdit Field(QStringLiteral("12.5"));
    // Qt leaves the menu to the caller, who has to delete it.
    std::unique_ptr<QMenu> Menu(Field.createStandardContextMenu());
    QStringList Texts;
    // An entry may carry its shortcut after a tab: "&Kopieren\tStrg+C" is cut to "Kopieren".
    for (QAction* Action : Menu->actions())
        if (!Action->isSeparator())
            Texts << Action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    // Only the presence of the texts is checked. In a fresh field there is nothing to undo, yet
    // the entry is in the menu.
    for (const char* Expected :
         {"Rückgängig", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen"})
        EXPECT_TRUE(Texts.contains(QString::fromUtf8(Expected)))
            << Expected << " in " << Texts.join(QLatin1Char('|')).toStdString();

    // The box is never shown; its buttons exist as soon as it is constructed.
    QMessageBox Box(QMessageBox::Critical, QStringLiteral("TROSK"), QStringLiteral("Text"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(Box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Abbrechen"));
}

}  // namespace
}  // namespace trosk
