// Pictures that come from outside the open dialog: the command line, a
// second start handing its file over, and files dropped from a file manager.
// Each opens exactly as a file chosen in the dialog.
#include "app/uMain.h"

// Qt
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

// Local
#include "platform/widgets/Application.h"
#include "platform/widgets/LMDOneInstance.h"
#include "platform/widgets/OpenPictureDialog.h"

namespace trosk {

void TfMain::ConnectDesktopOpen() {
    setAcceptDrops(true);
    connect(LMDOneInstance1, &TLMDOneInstance::OpenRequested, this, &TfMain::OpenFile);
}

void TfMain::OpenFile(const QString& FileName) {
    // A file that arrives during a load is not lost: it opens when the load
    // ends, and of several the last one wins.
    if (Loading()) {
        FPendingOpen = FileName;
        return;
    }
    // The dialog opens next time where this file lies, as after choosing it.
    OpenPictureDialog1->SetFileName(FileName);
    TApplication::RunGuarded([&] { LoadPicture(FileName); });
}

QString TfMain::DroppedFile(const QMimeData* Data) {
    if (!Data || !Data->hasUrls()) return {};
    // File managers put the files in the order they were selected; a drop
    // of several opens the first that is a file on this machine.
    const QList<QUrl> Urls = Data->urls();
    for (const QUrl& Url : Urls)
        if (Url.isLocalFile() && !Url.toLocalFile().isEmpty()) return Url.toLocalFile();
    return {};
}

void TfMain::dragEnterEvent(QDragEnterEvent* Event) {
    if (DroppedFile(Event->mimeData()).isEmpty()) return;
    // Copy whatever the source offers: the file stays where it is.
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void TfMain::dragMoveEvent(QDragMoveEvent* Event) {
    if (DroppedFile(Event->mimeData()).isEmpty()) return;
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void TfMain::dropEvent(QDropEvent* Event) {
    const QString FileName = DroppedFile(Event->mimeData());
    if (FileName.isEmpty()) return;
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    // The file manager waits for the drop to finish: the load (and an error
    // box) runs after it has been told.
    QTimer::singleShot(0, this, [this, FileName] { OpenFile(FileName); });
}

}  // namespace trosk
