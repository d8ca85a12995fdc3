#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QDirIterator>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/widgets/OpenPictureDialog.h"

using namespace trosk;

namespace {

const QStringList ShownFilters = {
    QStringLiteral("JPG Image File (*.jpg)"),
    QStringLiteral("JPEG Image File (*.jpeg)"),
    QStringLiteral("Bitmaps (*.bmp)"),
    QStringLiteral("Alle unterstützten Formate (*.jpg, *.bmp)"),
    QStringLiteral("Astrofotos (*.png;*.tif;*.tiff;*.fit;*.fits;*.fts;*.ser)"),
    QStringLiteral("Alle lesbaren Bilder (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.fit *.fits *.fts *.ser)"),
};

// A folder outside the temporary home, for the pictures.
const QTemporaryDir& Folder() {
    static const QTemporaryDir Dir;
    return Dir;
}

void Touch(const QString& Path) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("x");
}

// The names the dialog's file list offers in Folder.
QSet<QString> Listed(QFileDialog* Dialog, const QString& Folder) {
    auto* Model = Dialog->findChild<QFileSystemModel*>();
    if (Model == nullptr) return {};
    const QModelIndex Root = Model->index(Folder);
    const bool Loaded = QTest::qWaitFor(
        [&] { return Model->rowCount(Root) > 0 && !Model->canFetchMore(Root); }, 3000);
    EXPECT_TRUE(Loaded);
    QTest::qWait(50);
    QSet<QString> Names;
    for (int I = 0; I < Model->rowCount(Root); ++I) {
        const QModelIndex Index = Model->index(I, 0, Root);
        // A name filter hides non-matching files, or (when the model is
        // told to) shows them disabled.
        if (Model->flags(Index) & Qt::ItemIsEnabled) Names.insert(Index.data().toString());
    }
    return Names;
}

TEST(OpenPictureDialog, FiltersOptionsAndMode) {
    TOpenPictureDialog Open;
    QFileDialog* Dialog = Open.Dialog();
    ASSERT_NE(Dialog, nullptr);
    EXPECT_EQ(Dialog->nameFilters(), ShownFilters);
    // The dialog opens on the entry that names every type the program reads.
    EXPECT_EQ(Dialog->selectedNameFilter(), ShownFilters[5]);
    EXPECT_EQ(Dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(Dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(Dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(Dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(Dialog->isSizeGripEnabled());
    EXPECT_EQ(TOpenPictureDialog::DefaultFilterIndex(), 5);
    auto* Model = Dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(Model, nullptr);
    EXPECT_EQ(
        Model->nameFilters(),
        (QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.bmp"),
                     QStringLiteral("*.png"), QStringLiteral("*.tif"), QStringLiteral("*.tiff"),
                     QStringLiteral("*.fit"), QStringLiteral("*.fits"), QStringLiteral("*.fts"),
                     QStringLiteral("*.ser")}));
}

TEST(OpenPictureDialog, EachFilterListsItsFiles) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    for (const char* Name : {"a.jpg", "b.JPEG", "c.bmp", "d.png", "e.txt", "f.jpg,", "g.TIF",
                             "h.tiff", "i.fit", "j.FITS", "k.fts", "l.fits.gz", "m.SER"})
        Touch(Folder.filePath(QString::fromLatin1(Name)));
    TOpenPictureDialog Open;
    QFileDialog* Dialog = Open.Dialog();
    Dialog->setDirectory(Folder.path());
    const QSet<QString> Astro = {QStringLiteral("d.png"),  QStringLiteral("g.TIF"),
                                 QStringLiteral("h.tiff"), QStringLiteral("i.fit"),
                                 QStringLiteral("j.FITS"), QStringLiteral("k.fts"),
                                 QStringLiteral("m.SER")};
    EXPECT_EQ(
        Listed(Dialog, Folder.path()),
        (QSet<QString>{QStringLiteral("a.jpg"), QStringLiteral("b.JPEG"), QStringLiteral("c.bmp")} +
         Astro));
    // The user picks a type from the file type box.
    auto* Types = Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(Types, nullptr);
    auto Pick = [Types](int Index) {
        Types->setCurrentIndex(Index);
        emit Types->activated(Index);
        emit Types->textActivated(Types->itemText(Index));
    };
    Pick(2);
    EXPECT_EQ(Dialog->findChild<QFileSystemModel*>()->nameFilters(),
              QStringList{QStringLiteral("*.bmp")});
    EXPECT_EQ(Listed(Dialog, Folder.path()), QSet<QString>{QStringLiteral("c.bmp")});
    Pick(4);
    EXPECT_EQ(Listed(Dialog, Folder.path()), Astro);
}

TEST(OpenPictureDialog, OpensWithTheLastFilePreselected) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Last = Folder.filePath(QStringLiteral("mond.jpg"));
    Touch(Last);
    TOpenPictureDialog Open;
    Open.SetFileName(Last);
    QFileDialog* Dialog = Open.Dialog();
    EXPECT_EQ(Dialog->directory().absolutePath(), QDir(Folder.path()).absolutePath());
    EXPECT_EQ(Dialog->selectedFiles(), QStringList{Last});
    EXPECT_EQ(Open.FileName(), Last);
}

// A loader for tests: a red 1600 x 900 picture, noting the file, the room
// and the thread it was asked on.
struct TFakeLoader {
    QString Asked;
    QSize Room;
    QThread* Thread = nullptr;
    bool operator()(const QString& FileName, QSize RoomGiven, const std::function<bool()>&,
                    QImage& Picture, QSize& FullSize) {
        Asked = FileName;
        Room = RoomGiven;
        Thread = QThread::currentThread();
        Picture = QImage(1600, 900, QImage::Format_RGB32);
        Picture.fill(Qt::red);
        FullSize = QSize(16000, 9000);
        return true;
    }
};

TEST(OpenPictureDialog, PreviewShowsThePictureScaledToThePane) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Name = Folder.filePath(QStringLiteral("jupiter.bmp"));
    Touch(Name);
    TOpenPictureDialog Open;
    auto Fake = std::make_shared<TFakeLoader>();
    Open.SetPreviewLoader([Fake](const QString& F, QSize R, const std::function<bool()>& S,
                                 QImage& P, QSize& Full) { return (*Fake)(F, R, S, P, Full); });
    QFileDialog* Dialog = Open.Dialog();
    Dialog->resize(900, 500);
    Dialog->show();  // not modal: the test goes on
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
    Open.ShowPreview(Name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Open.PreviewPending(); }, 5000));
    EXPECT_EQ(Fake->Asked, Name);
    // Read beside the dialog, for at least the pane's room.
    EXPECT_NE(Fake->Thread, QThread::currentThread());
    EXPECT_GE(Fake->Room.width(), 180);
    EXPECT_GE(Fake->Room.height(), 180);
    ASSERT_NE(Open.PreviewPicture(), nullptr);
    const QPixmap Shown = Open.PreviewPicture()->pixmap();
    ASSERT_FALSE(Shown.isNull());
    const QSize Room = Open.PreviewPicture()->contentsRect().size().expandedTo(QSize(180, 180));
    EXPECT_LE(Shown.width(), Room.width());
    EXPECT_LE(Shown.height(), Room.height());
    EXPECT_NEAR(double(Shown.width()) / Shown.height(), 16.0 / 9.0, 0.05);
    // The size in the file, not the preview's.
    EXPECT_EQ(Open.PreviewSize()->text(), QStringLiteral("16000 × 9000"));

    // A larger dialog gives the preview more room, and the picture follows.
    Dialog->resize(1400, 900);

    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Open.PreviewPicture()->pixmap().width() > Shown.width(); }, 2000));
    EXPECT_LE(Open.PreviewPicture()->pixmap().width(),
              Open.PreviewPicture()->contentsRect().width());
    Dialog->hide();

    // A file the loader cannot read clears the pane.
    Open.SetPreviewLoader([](const QString&, QSize, const std::function<bool()>&, QImage&,
                             QSize&) -> bool { throw std::runtime_error("kaputt"); });
    Open.ShowPreview(Name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Open.PreviewPending(); }, 5000));
    EXPECT_TRUE(Open.PreviewPicture()->pixmap().isNull());
    EXPECT_TRUE(Open.PreviewSize()->text().isEmpty());
}

// A slow preview never holds the dialog up, and a newer selection stops it:
// only the newest picture shows.
TEST(OpenPictureDialog, SlowPreviewIsStoppedByTheNextSelection) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Slow = Folder.filePath(QStringLiteral("langsam.jpg"));
    const QString Quick = Folder.filePath(QStringLiteral("schnell.jpg"));
    Touch(Slow);
    Touch(Quick);
    TOpenPictureDialog Open;
    std::atomic<bool> SlowStarted{false}, SlowStopped{false};
    Open.SetPreviewLoader([&](const QString& FileName, QSize, const std::function<bool()>& Stopped,
                              QImage& Picture, QSize& FullSize) {
        if (FileName == Slow) {
            SlowStarted = true;
            while (!Stopped()) QThread::msleep(2);  // a decode that would take ages
            SlowStopped = true;
            Picture = QImage(10, 10, QImage::Format_RGB32);
            Picture.fill(Qt::blue);
            return true;
        }
        Picture = QImage(30, 20, QImage::Format_RGB32);
        Picture.fill(Qt::green);
        FullSize = Picture.size();
        return true;
    });
    Open.Dialog();
    Open.ShowPreview(Slow);
    // The dialog's thread is free meanwhile: it gets here and runs its loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SlowStarted.load(); }, 5000));
    EXPECT_TRUE(Open.PreviewPending());
    Open.ShowPreview(Quick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Open.PreviewPending(); }, 5000));
    EXPECT_TRUE(SlowStopped.load());
    QTest::qWait(50);  // a late result of the slow one would arrive by now
    EXPECT_EQ(Open.PreviewSize()->text(), QStringLiteral("30 × 20"));
    const QImage Shown = Open.PreviewPicture()->pixmap().toImage();
    ASSERT_FALSE(Shown.isNull());
    EXPECT_EQ(Shown.pixelColor(0, 0), QColor(Qt::green));
}

// The dialog's history and last folder live for the run only: opening,
// choosing and closing leaves nothing new below the user's home or
// configuration folder.
TEST(OpenPictureDialog, WritesNothingBelowHome) {
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    const QByteArray OldHome = qgetenv("HOME"), OldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", Home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (Home.path() + QStringLiteral("/.config")).toLocal8Bit());
    const QString Picture = Folder().filePath(QStringLiteral("bild.jpg"));
    Touch(Picture);
    {
        TOpenPictureDialog Open;
        Open.SetFileName(Picture);
        QFileDialog* Dialog = Open.Dialog();
        Dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
        Dialog->selectFile(Picture);
        QMetaObject::invokeMethod(Dialog,
                                  "accept");  // as "Öffnen": Qt notes the folder in its history
        QTest::qWait(50);
    }  // the dialog goes, and with it whatever it would save
    QCoreApplication::processEvents();
    QStringList Found;
    QDirIterator It(Home.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (It.hasNext()) Found << It.next();
    qputenv("HOME", OldHome);
    if (OldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", OldConfig);
    EXPECT_TRUE(Found.isEmpty()) << Found.join(QStringLiteral(", ")).toStdString();
}

TEST(OpenPictureDialog, OwnControlsHaveGermanNames) {
    TOpenPictureDialog Open;
    QFileDialog* Dialog = Open.Dialog();
    EXPECT_EQ(Dialog->accessibleName(), QStringLiteral("Bild öffnen"));
    EXPECT_EQ(Open.PreviewPicture()->accessibleName(), QStringLiteral("Vorschaubild"));
    EXPECT_EQ(Open.PreviewSize()->accessibleName(), QStringLiteral("Bildgröße"));
    auto* Types = Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(Types, nullptr);
    EXPECT_EQ(Types->accessibleName(), QStringLiteral("Dateityp"));
}

}  // namespace
