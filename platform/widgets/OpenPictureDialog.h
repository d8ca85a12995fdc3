// The open-picture dialog: Qt's own (non-native) file dialog with the
// picture filters and a preview pane. Remembers the last chosen file, for the
// run only: nothing of the dialog's state is written to the user's files.
// The preview is read on a worker thread, so a huge or slow file never holds
// up the dialog.
#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFileDialog;
class QLabel;
class QWidget;

namespace trosk {

class TOpenPictureDialog {
public:
    // Reads a picture for the preview, on the preview's worker thread: at
    // least Room where the picture is that large (smaller is fine), and its
    // full size in FullSize. Stopped() turns true when the result is no
    // longer wanted; the loader should then give up soon. False (or an
    // exception) when the file cannot be read.
    using TPreviewLoader =
        std::function<bool(const QString& FileName, QSize Room,
                           const std::function<bool()>& Stopped, QImage& Picture, QSize& FullSize)>;

    TOpenPictureDialog();
    ~TOpenPictureDialog();
    TOpenPictureDialog(const TOpenPictureDialog&) = delete;
    TOpenPictureDialog& operator=(const TOpenPictureDialog&) = delete;

    // Runs the dialog modally; true when the user chose a file (FileName()).
    bool Execute(QWidget* Parent);

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& FileName) { FFileName = FileName; }

    // Without a loader the preview uses Qt's own image reader. Set it before
    // the first preview.
    void SetPreviewLoader(TPreviewLoader Loader);

    // The filters as shown (description) with the patterns they stand for.
    static const std::vector<std::pair<QString, QStringList>>& Filters();
    // Index of the filter selected when the dialog opens ("all supported").
    static int DefaultFilterIndex();

    // The dialog, created on first use with Parent and prepared for showing
    // (filters, options, preselected file). For Execute and for inspection.
    QFileDialog* Dialog(QWidget* Parent = nullptr);
    // Starts the preview of FileName (empty: clears the pane). The pane is
    // cleared at once and shows the picture when the worker has read it.
    void ShowPreview(const QString& FileName);
    // Whether a preview is still being read.
    bool PreviewPending() const;
    QLabel* PreviewPicture() const { return FPreview; }
    QLabel* PreviewSize() const { return FPreviewSize; }

private:
    void Create(QWidget* Parent);
    void Prepare();
    void ApplyPatterns(const QString& Description);
    void PreviewRead(uint64_t Request, const QImage& Picture, QSize FullSize);

    QPointer<QFileDialog> FDialog;
    QPointer<QLabel> FPreview;
    QPointer<QLabel> FPreviewSize;
    QString FFileName;
    class TPreviewWorker;
    std::unique_ptr<TPreviewWorker> FWorker;
    uint64_t FRequest = 0;       // the preview asked for last
    uint64_t FShownRequest = 0;  // the last one read (or given up)
};

}  // namespace trosk
