// "Planetengröße": the apparent size of the Sun, the Moon or a planet at the
// moment a picture was taken, to be taken over into the extent field.
#pragma once

// Qt
#include <QDialog>
#include <QString>

// Standard
#include <optional>

// Local
#include "astro/Ephemeris.h"
#include "measure/Session.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace trosk {

class TfEphemeris : public QDialog {
    Q_OBJECT

public:
    explicit TfEphemeris(QWidget* Parent = nullptr);

    // The entries of the body list, in order.
    enum TEntry {
        Sun,
        Moon,
        Mercury,
        Venus,
        Mars,
        Jupiter,
        Saturn,
        SaturnWithRing,
        Uranus,
        Neptune
    };

    // Fills the time from the picture file: its capture time when the file
    // names one, else the file's modification time, saying so. An empty
    // name or an unreadable file leaves the time as it is. Frame: the frame
    // of a SER video that is shown. The source is named ("SER-Kopf",
    // "Aufnahmeprotokoll", "Dateiname", ...), and other sources that differ
    // by more than a minute are named with their times.
    void SetPictureFile(const QString& FileName, int32_t Frame = 0);
    // Sets the time (seconds since 1970 UTC) and names where it came from.
    void SetTimeUtc(double UnixSeconds, const QString& Source);

    // The diameter that "Übernehmen" takes over, with three decimals, or
    // empty while the inputs give none.
    QString ChosenDiameterText() const;
    // All the sizes for the body and moment shown, for the measuring
    // session; zeros while the inputs give none.
    TBodySizes ChosenBodySizes() const;

    // Controls, for the window and its tests.
    QComboBox* BodyBox = nullptr;
    QDateTimeEdit* TimeEdit = nullptr;
    QLabel* SourceLabel = nullptr;
    QLineEdit* LongitudeEdit = nullptr;
    QLineEdit* LatitudeEdit = nullptr;
    QLineEdit* HeightEdit = nullptr;
    QLabel* EquatorialLabel = nullptr;
    QLabel* PolarLabel = nullptr;
    QLabel* RingLabel = nullptr;
    QLabel* DistanceLabel = nullptr;
    QLabel* TiltLabel = nullptr;
    QLabel* NoteLabel = nullptr;
    QRadioButton* ChooseEquatorial = nullptr;
    QRadioButton* ChoosePolar = nullptr;
    QRadioButton* ChooseRing = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* CloseButton = nullptr;

private:
    void Recompute();
    void TimeEdited();
    // The observer's place from the three fields: nullopt when all are
    // empty; false when one cannot be read (Message says which).
    bool ReadObserver(std::optional<TObserver>& Observer, QString& Message) const;

    std::optional<TApparentSize> FSize;
    double FSizeTime = 0;  // seconds since 1970 UTC that FSize holds for
    bool FSettingTime = false;
};

}  // namespace trosk
