#include "platform/widgets/OpenPictureDialog.h"

// Qt
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QResizeEvent>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Local
#include "picture/PictureFormats.h"

namespace trosk {

namespace {

constexpr int PreviewSide = 180;

// The preview without a loader of the program's: Qt's reader, scaled while
// decoding where the format allows it, so a huge photo stays quick.
bool ReadWithQt(const QString& FileName, QSize Room, const std::function<bool()>&, QImage& Picture,
                QSize& FullSize) {
    QImageReader Reader(FileName);
    const QSize Full = Reader.size();
    FullSize = Full;
    if (Full.isValid() && (Full.width() > 2 * Room.width() || Full.height() > 2 * Room.height()))
        Reader.setScaledSize(Full.scaled(2 * Room, Qt::KeepAspectRatioByExpanding));
    const bool Read = Reader.read(&Picture);
    if (Read && !Full.isValid()) FullSize = Picture.size();
    return Read;
}

// Qt's own file dialog keeps its history, last folder and view in the user's
// configuration folder when it closes. The program writes no files: the
// dialog's state lives as long as the dialog (the whole run), and the
// settings it would write go to a place that cannot exist (below a device
// file), so nothing is created anywhere.
void KeepDialogStateForTheRun() {
    static const bool Done = [] {
        const QString Nowhere = QStringLiteral("/dev/null/trosk-keeps-no-settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Nowhere);
        return true;
    }();
    (void)Done;
}

// Shows a picture scaled to fit, again after every resize of the pane. It
// keeps only a reduced copy, so a huge photo costs little while the dialog is
// open.
class TPreviewLabel : public QLabel {
public:
    explicit TPreviewLabel(QWidget* Parent) : QLabel(Parent) {}

    void SetPicture(const QImage& Picture) {
        constexpr int Keep = 4 * PreviewSide;
        FPicture = Picture.width() > Keep || Picture.height() > Keep
                       ? Picture.scaled(Keep, Keep, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : Picture;
        Rescale();
    }

    void ClearPicture() {
        FPicture = QImage();
        clear();
    }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QLabel::resizeEvent(Event);
        Rescale();
    }

private:
    void Rescale() {
        if (FPicture.isNull()) return;
        const QSize Room = contentsRect().size().expandedTo(QSize(PreviewSide, PreviewSide));
        if (FPicture.width() <= Room.width() && FPicture.height() <= Room.height())
            setPixmap(QPixmap::fromImage(FPicture));
        else
            setPixmap(QPixmap::fromImage(
                FPicture.scaled(Room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }

    QImage FPicture;
};

}  // namespace

// One thread that reads previews, the latest request only: a request that a
// newer one replaces is told to stop (Stopped()) and its result is dropped.
class TOpenPictureDialog::TPreviewWorker {
public:
    explicit TPreviewWorker(TOpenPictureDialog* Owner)
        : FOwner(Owner), FReceiver(new QObject), FLoader(&ReadWithQt) {
        FThread = std::thread([this] { Work(); });
    }

    ~TPreviewWorker() {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FQuit = true;
        }
        FWanted.store(0);
        FWake.notify_all();
        FThread.join();
        // Results posted meanwhile go with their receiver.
        delete FReceiver;
    }

    void SetLoader(TPreviewLoader Loader) {
        std::lock_guard<std::mutex> Lock(FMutex);
        FLoader = Loader ? std::move(Loader) : TPreviewLoader(&ReadWithQt);
    }

    void Ask(uint64_t Request, const QString& FileName, QSize Room) {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FJob = {Request, FileName, Room};
            FHasJob = true;
        }
        FWanted.store(Request);
        FWake.notify_all();
    }

    // The running request, if any, is no longer wanted.
    void Forget(uint64_t Request) { FWanted.store(Request); }

private:
    struct TJob {
        uint64_t Request = 0;
        QString FileName;
        QSize Room;
    };

    void Work() {
        for (;;) {
            TJob Job;
            TPreviewLoader Loader;
            {
                std::unique_lock<std::mutex> Lock(FMutex);
                FWake.wait(Lock, [this] { return FQuit || FHasJob; });
                if (FQuit) return;
                Job = FJob;
                FHasJob = false;
                Loader = FLoader;
            }
            const uint64_t Request = Job.Request;
            const std::function<bool()> Stopped = [this, Request] {
                return FWanted.load() != Request;
            };
            QImage Picture;
            QSize FullSize;
            bool Read = false;
            try {
                Read = Loader(Job.FileName, Job.Room, Stopped, Picture, FullSize);
            } catch (...) {
                Read = false;  // a picture that cannot be read just has no preview
            }
            if (!Read || Picture.isNull()) Picture = QImage();
            if (Stopped()) continue;
            TOpenPictureDialog* Owner = FOwner;
            QMetaObject::invokeMethod(
                FReceiver,
                [Owner, Request, Picture, FullSize] {
                    Owner->PreviewRead(Request, Picture, FullSize);
                },
                Qt::QueuedConnection);
        }
    }

    TOpenPictureDialog* FOwner;
    QObject* FReceiver;  // lives on the window's thread; results arrive through it
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FQuit = false;
    bool FHasJob = false;
    TJob FJob;
    TPreviewLoader FLoader;
    std::atomic<uint64_t> FWanted{0};
};

TOpenPictureDialog::TOpenPictureDialog() : FWorker(std::make_unique<TPreviewWorker>(this)) {}

TOpenPictureDialog::~TOpenPictureDialog() {
    FWorker.reset();
    // The dialog may belong to a parent window that is already gone.
    delete FDialog.data();
}

void TOpenPictureDialog::SetPreviewLoader(TPreviewLoader Loader) {
    FWorker->SetLoader(std::move(Loader));
}

namespace {

QStringList Patterns(const std::vector<std::string>& Extensions) {
    QStringList Out;
    for (const std::string& E : Extensions) Out << QStringLiteral("*") + QString::fromStdString(E);
    return Out;
}

}  // namespace

const std::vector<std::pair<QString, QStringList>>& TOpenPictureDialog::Filters() {
    // The first four entries keep their traditional texts; what "all" and
    // the astronomers' entry list comes from the format table.
    static const std::vector<std::pair<QString, QStringList>> List = [] {
        QStringList Astro;
        for (const TPictureFormat& Format : PictureFormats())
            if (Format.Astro) Astro << Patterns(Format.Extensions);
        return std::vector<std::pair<QString, QStringList>>{
            {QStringLiteral("JPG Image File (*.jpg)"), {QStringLiteral("*.jpg")}},
            {QStringLiteral("JPEG Image File (*.jpeg)"), {QStringLiteral("*.jpeg")}},
            {QStringLiteral("Bitmaps (*.bmp)"), {QStringLiteral("*.bmp")}},
            {QStringLiteral("Alle unterstützten Formate (*.jpg, *.bmp)"),
             Patterns(AllPictureExtensions())},
            {QStringLiteral("Astrofotos (%1)").arg(Astro.join(QLatin1Char(';'))), Astro},
            // Named with every pattern it stands for, so that what the box
            // says is what the list shows (the fourth entry names two).
            {QStringLiteral("Alle lesbaren Bilder (%1)")
                 .arg(Patterns(AllPictureExtensions()).join(QLatin1Char(' '))),
             Patterns(AllPictureExtensions())},
        };
    }();
    return List;
}

// The classic four entries keep their places and texts; the dialog opens on
// the last one, which names every type the program reads, so that a folder
// of PNG, TIFF or FITS files never looks empty at first.
int TOpenPictureDialog::DefaultFilterIndex() { return 5; }

void TOpenPictureDialog::Create(QWidget* Parent) {
    KeepDialogStateForTheRun();
    auto* Dialog = new QFileDialog(Parent);
    FDialog = Dialog;
    Dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog->setOption(QFileDialog::ReadOnly, false);
    Dialog->setAcceptMode(QFileDialog::AcceptOpen);
    Dialog->setFileMode(QFileDialog::ExistingFile);
    Dialog->setViewMode(QFileDialog::List);
    Dialog->setSizeGripEnabled(true);
    Dialog->setAccessibleName(QStringLiteral("Bild öffnen"));

    QStringList Descriptions;
    for (const auto& Filter : Filters()) Descriptions << Filter.first;
    Dialog->setNameFilters(Descriptions);

    // The preview pane beside the file list.
    auto* Pane = new QWidget(Dialog);
    Pane->setAccessibleName(QStringLiteral("Vorschau"));
    auto* PaneLayout = new QVBoxLayout(Pane);
    PaneLayout->setContentsMargins(0, 0, 0, 0);
    FPreviewSize = new QLabel(Pane);
    FPreviewSize->setAlignment(Qt::AlignCenter);
    FPreviewSize->setAccessibleName(QStringLiteral("Bildgröße"));
    FPreview = new TPreviewLabel(Pane);
    FPreview->setAlignment(Qt::AlignCenter);
    FPreview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    FPreview->setMinimumSize(PreviewSide, PreviewSide);
    FPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    FPreview->setAccessibleName(QStringLiteral("Vorschaubild"));
    PaneLayout->addWidget(FPreviewSize);
    PaneLayout->addWidget(FPreview, 1);
    if (auto* Grid = qobject_cast<QGridLayout*>(Dialog->layout())) {
        // Beside the "look in" row and the file list; the list keeps two
        // thirds of any extra width, the preview gets one.
        const int Column = Grid->columnCount();
        Grid->addWidget(Pane, 0, Column, qMin(2, Grid->rowCount()), 1);
        Grid->setColumnStretch(1, 2);
        Grid->setColumnStretch(Column, 1);
    } else if (Dialog->layout() != nullptr)
        Dialog->layout()->addWidget(Pane);

    QObject::connect(Dialog, &QFileDialog::currentChanged, Dialog,
                     [this](const QString& Path) { ShowPreview(Path); });
    QObject::connect(Dialog, &QFileDialog::filterSelected, Dialog,
                     [this](const QString& Description) { ApplyPatterns(Description); });

    // Names for the controls the dialog makes itself that have none.
    for (QWidget* W : Dialog->findChildren<QWidget*>()) {
        if (!W->accessibleName().isEmpty()) continue;
        const QString Name = W->objectName();
        if (Name == QLatin1String("fileNameEdit"))
            W->setAccessibleName(QStringLiteral("Dateiname"));
        else if (Name == QLatin1String("fileTypeCombo"))
            W->setAccessibleName(QStringLiteral("Dateityp"));
        else if (Name == QLatin1String("lookInCombo"))
            W->setAccessibleName(QStringLiteral("Suchen in"));
        else if (Name == QLatin1String("listView"))
            W->setAccessibleName(QStringLiteral("Dateiliste"));
        else if (Name == QLatin1String("treeView"))
            W->setAccessibleName(QStringLiteral("Dateidetails"));
        else if (Name == QLatin1String("sidebar"))
            W->setAccessibleName(QStringLiteral("Orte"));
    }
}

void TOpenPictureDialog::ApplyPatterns(const QString& Description) {
    // Qt takes a filter's patterns from the parentheses of its text and splits
    // them at blanks; "(*.jpg, *.bmp)" would give "*.jpg," and "*.bmp". The
    // texts stay as they are shown; the file list gets the patterns each
    // filter stands for.
    if (!FDialog) return;
    for (const auto& Filter : Filters()) {
        if (Filter.first != Description) continue;
        if (auto* Model = FDialog->findChild<QFileSystemModel*>())
            Model->setNameFilters(Filter.second);
        return;
    }
}

void TOpenPictureDialog::Prepare() {
    const QString Description = Filters()[static_cast<size_t>(DefaultFilterIndex())].first;
    FDialog->selectNameFilter(Description);
    ApplyPatterns(Description);
    if (!FFileName.isEmpty()) {
        // The last file, preselected; when its folder has gone meanwhile the
        // dialog opens where it was.
        const QFileInfo Info(FFileName);
        if (QFileInfo(Info.absolutePath()).isDir()) {
            FDialog->setDirectory(Info.absolutePath());
            FDialog->selectFile(Info.absoluteFilePath());
        }
    }
    ShowPreview(FFileName);
}

QFileDialog* TOpenPictureDialog::Dialog(QWidget* Parent) {
    if (FDialog.isNull()) Create(Parent);
    QFileDialog* Result = FDialog.data();
    if (Result == nullptr) return nullptr;
    if (Parent != nullptr && Result->parentWidget() != Parent)
        Result->setParent(Parent, Result->windowFlags());
    Prepare();
    return Result;
}

void TOpenPictureDialog::ShowPreview(const QString& FileName) {
    auto* Pane = static_cast<TPreviewLabel*>(FPreview.data());
    if (Pane == nullptr) return;
    // The last picture goes at once; the new one shows when it has been read.
    Pane->ClearPicture();
    FPreviewSize->clear();
    ++FRequest;
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) {
        FWorker->Forget(FRequest);
        FShownRequest = FRequest;
        return;
    }
    const QSize Room = FPreview->contentsRect().size().expandedTo(QSize(PreviewSide, PreviewSide));
    FWorker->Ask(FRequest, FileName, Room);
}

bool TOpenPictureDialog::PreviewPending() const { return FShownRequest != FRequest; }

void TOpenPictureDialog::PreviewRead(uint64_t Request, const QImage& Picture, QSize FullSize) {
    auto* Pane = static_cast<TPreviewLabel*>(FPreview.data());
    if (Request != FRequest || Pane == nullptr) return;  // a newer preview was asked for
    FShownRequest = Request;
    if (Picture.isNull()) return;
    const QSize Size = FullSize.isValid() ? FullSize : Picture.size();
    FPreviewSize->setText(QStringLiteral("%1 × %2").arg(Size.width()).arg(Size.height()));
    Pane->SetPicture(Picture);
}

bool TOpenPictureDialog::Execute(QWidget* Parent) {
    QFileDialog* Dialog = this->Dialog(Parent);
    if (Dialog == nullptr) return false;
    const int Result = Dialog->exec();
    // The file name's completion list is a popup window of its own: when the
    // folder listing arrives after Return it outlives the dialog and would
    // swallow the next click in the window.
    for (QCompleter* Completer : Dialog->findChildren<QCompleter*>())
        if (Completer->popup()) Completer->popup()->hide();
    if (Result != QDialog::Accepted) return false;
    const QStringList Chosen = Dialog->selectedFiles();
    if (Chosen.isEmpty()) return false;
    FFileName = Chosen.first();
    return true;
}

}  // namespace trosk
