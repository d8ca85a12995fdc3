// What the window does with capture data beside the picture: the pixel size
// a file states goes into the pixel-size field (marked as from the file
// until the user types over it), and a SER video gets a small tool window
// with a frame slider (frame number and UTC time) and "Serie messen", the
// disc fitted over the video's frames.
#pragma once

// Qt
#include <QObject>
#include <QString>

// Standard
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QLabel;
class QPushButton;
class QSlider;

namespace trosk {

class TfMain;
class TSerVideo;
struct TSeriesResult;

class TCaptureTools : public QObject {
    Q_OBJECT

public:
    explicit TCaptureTools(TfMain& Window);
    ~TCaptureTools() override;

    // After a picture was loaded and shown: fills the pixel size from the
    // file and opens or closes the video tools.
    void PictureLoaded(const QString& FileName);

    // The frame shown (0 for a picture that is no video).
    int32_t Frame() const { return FFrame; }
    bool PixelSizeFromFile() const { return FPixelSizeFromFile; }

    // The video tools (null until a video was opened).
    QDialog* VideoWindow() const { return FVideoWindow; }
    QSlider* FrameSlider() const { return FSlider; }
    QLabel* FrameLabel() const { return FFrameLabel; }
    QPushButton* SeriesButton() const { return FSeriesButton; }
    QLabel* SeriesLabel() const { return FSeriesLabel; }
    // "Zur Messliste hinzufügen": enabled once a series ended with a result.
    QPushButton* SeriesAddButton() const { return FSeriesAddButton; }

    // Shows frame Index of the open video.
    void ShowFrame(int32_t Index);
    // "Serie messen": fits the disc that the last stroke crosses in an even
    // sample of the frames, with progress and cancel; the result is shown
    // in the video window. Returns it for the caller that wants it.
    std::optional<TSeriesResult> MeasureSeries();
    // The last series' result into the window's list of measurements, with
    // the present pixel size and apparent sizes; false (and a word why in
    // the video window) when there is none or the inputs give no focal length.
    bool AddSeriesToList();

private:
    void FillPixelSize(const QString& FileName);
    void OpenVideo(const QString& FileName);
    void CloseVideo();
    void CreateVideoWindow();
    void PlaceVideoWindow();
    void UpdateFrameLabel();
    // Frame Index's capture time ("YYYY-MM-DD HH:MM:SS" UTC), empty when unknown.
    std::string FrameTimeText(int32_t Index);

    TfMain& FWindow;
    bool FPixelSizeFromFile = false;
    bool FSettingPixelSize = false;
    QString FVideoName;
    std::unique_ptr<TSerVideo> FVideo;
    int32_t FFrame = 0;
    QDialog* FVideoWindow = nullptr;
    QSlider* FSlider = nullptr;
    QLabel* FFrameLabel = nullptr;
    QPushButton* FSeriesButton = nullptr;
    QLabel* FSeriesLabel = nullptr;
    QPushButton* FSeriesAddButton = nullptr;
    std::unique_ptr<TSeriesResult> FLastSeries;  // of the open video, when it ended with a result
};

}  // namespace trosk
