/*
 * Turns a body, a UTC moment and an optional place into apparent diameters, distance and pole
 * tilt. Changes to these inputs end in Recompute, which reads the controls, calls ViewOfBody and
 * either fills the labels and FSize or shows dashes and a reason. FSize is what the Chosen...
 * methods read, so they give nothing while it is empty. SetPictureFile passes its time through
 * SetTimeUtc, where FSettingTime tells a time set by code from one typed by the user. The index in
 * the body list links the drop-down, the Entries table and TEntry, so their order must agree.
 */
#include "app/EphemerisDialog.h"

// Qt
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QRadioButton>
#include <QVBoxLayout>

// Standard
#include <cmath>
#include <stdexcept>

// Local
#include "picture/PictureFile.h"
#include "picture/CaptureTimeSources.h"

namespace trosk {
namespace {

constexpr double KmPerAu = 149597870.7;
// Plan94, on which the planets rest, holds from 1000 to 3000.
constexpr int FirstYear = 1000;
// The last year allowed in full: the time field ends at 31 December 2999, 23:59:59, just before
// the limit.
constexpr int LastYear = 2999;

struct TEntryInfo {
    const char* Name;
    TBody Body;
};
// The row number is the TEntry value and the index in BodyBox, so a row added or moved here needs
// the same change in the enum. Saturn has two rows with the same TBody; the second differs only in
// offering the ring as the diameter to take over.
const TEntryInfo Entries[] = {{"Sonne", TBody::Sun},      {"Mond", TBody::Moon},
                              {"Merkur", TBody::Mercury}, {"Venus", TBody::Venus},
                              {"Mars", TBody::Mars},      {"Jupiter", TBody::Jupiter},
                              {"Saturn", TBody::Saturn},  {"Saturn mit Ring", TBody::Saturn},
                              {"Uranus", TBody::Uranus},  {"Neptun", TBody::Neptune}};

// Three decimals, as in ChosenDiameterText, so the label shows the same digits that are taken
// over.
QString Arcsec(double Value) { return QString::number(Value, 'f', 3) + QStringLiteral("″"); }

// A number typed with a decimal point (a comma is taken as one too);
// nullopt when the text is no number.
std::optional<double> ReadNumber(const QString& Text) {
    // "13,405" and "13.405" both give 13.405, whatever the system's language. Group separators are
    // not understood: "1.234,5" becomes "1.234.5", which is no number.
    QString T = Text.trimmed();
    T.replace(QLatin1Char(','), QLatin1Char('.'));
    bool Ok = false;
    const double V = QLocale::c().toDouble(T, &Ok);
    // The conversion also accepts words such as "inf" and "nan"; these are refused here, before
    // they reach a range check or the calculation.
    if (!Ok || !std::isfinite(V)) return std::nullopt;
    return V;
}

// "SER-Kopf", and when other sources say something else by more than a
// minute, which and what: the user decides which to trust.
QString SourceText(const std::vector<TCaptureTimeReading>& Readings) {
    // Readings must not be empty, which SetPictureFile checks first. The front reading is the one
    // whose time is used; the others are only compared with it.
    QString Text = QString::fromStdString(CaptureSourceName(Readings.front().Source));
    QStringList Others;
    for (const TCaptureTimeReading& R : DisagreeingReadings(Readings)) {
        const qint64 Ms = static_cast<qint64>(std::llround(R.Utc * 1000.0));
        // Signed, seen from the time in use: a source 90 s later reads "1,5 min", one 90 s earlier
        // "-1,5 min".
        const double Minutes = (R.Utc - Readings.front().Utc) / 60.0;
        Others << QStringLiteral("%1 sagt %2 UT (%3 min)")
                      .arg(QString::fromStdString(CaptureSourceName(R.Source)),
                           QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC)
                               .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                           QString::number(Minutes, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
    if (!Others.isEmpty())
        Text += QStringLiteral(" \u2013 Quellen weichen ab: ") + Others.join(QStringLiteral("; "));
    return Text;
}

}  // namespace

// The signals are connected only after all controls exist, because Recompute reads nearly all of
// them. Values set before that trigger nothing, so the last line calls Recompute once to fill the
// labels.
TfEphemeris::TfEphemeris(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Planetengröße"));
    setAccessibleName(QStringLiteral("Planetengröße"));
    auto* Layout = new QVBoxLayout(this);
    auto* Form = new QFormLayout;
    Layout->addLayout(Form);

    BodyBox = new QComboBox(this);
    for (const TEntryInfo& E : Entries) BodyBox->addItem(QString::fromUtf8(E.Name));
    BodyBox->setCurrentIndex(Jupiter);
    BodyBox->setAccessibleName(QStringLiteral("Himmelskörper"));
    Form->addRow(QStringLiteral("&Himmelskörper:"), BodyBox);

    TimeEdit = new QDateTimeEdit(this);
    // Makes the field take what is typed as UTC; by default it would be local time.
    TimeEdit->setTimeSpec(Qt::UTC);
    TimeEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    TimeEdit->setDateTimeRange(QDateTime(QDate(FirstYear, 1, 1), QTime(0, 0), Qt::UTC),
                               QDateTime(QDate(LastYear, 12, 31), QTime(23, 59, 59), Qt::UTC));
    TimeEdit->setDateTime(QDateTime::currentDateTimeUtc());
    TimeEdit->setAccessibleName(QStringLiteral("Zeitpunkt der Aufnahme in UTC"));
    Form->addRow(QStringLiteral("&Zeitpunkt (UTC):"), TimeEdit);
    SourceLabel = new QLabel(QStringLiteral("Quelle: jetzt"), this);
    SourceLabel->setAccessibleDescription(QStringLiteral("Herkunft des Zeitpunkts"));
    Form->addRow(QString(), SourceLabel);

    auto* Place = new QGroupBox(QStringLiteral("Beobachtungsort (leer: Erdmittelpunkt)"), this);
    auto* PlaceForm = new QFormLayout(Place);
    LongitudeEdit = new QLineEdit(Place);
    LongitudeEdit->setPlaceholderText(QStringLiteral("z. B. 13.405"));
    LongitudeEdit->setAccessibleName(QStringLiteral("Geographische Länge in Grad, Ost positiv"));
    PlaceForm->addRow(QStringLiteral("&Länge (° Ost):"), LongitudeEdit);
    LatitudeEdit = new QLineEdit(Place);
    LatitudeEdit->setPlaceholderText(QStringLiteral("z. B. 52.52"));
    LatitudeEdit->setAccessibleName(QStringLiteral("Geographische Breite in Grad, Nord positiv"));
    PlaceForm->addRow(QStringLiteral("&Breite (° Nord):"), LatitudeEdit);
    HeightEdit = new QLineEdit(Place);
    HeightEdit->setPlaceholderText(QStringLiteral("0"));
    HeightEdit->setAccessibleName(QStringLiteral("Höhe über dem Meer in Metern"));
    PlaceForm->addRow(QStringLiteral("Höh&e (m):"), HeightEdit);
    Layout->addWidget(Place);

    auto* Results = new QGroupBox(QStringLiteral("Scheinbare Größe"), this);
    auto* ResultForm = new QFormLayout(Results);
    // Makes one result row and returns its value label. The form layout creates the caption as a
    // separate label, which Recompute has to look up when it hides the ring row.
    const auto ResultLabel = [&](const QString& Caption, const QString& Accessible) {
        auto* L = new QLabel(Results);
        L->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A screen reader reads the value itself (the label's text); what
        // the value is goes into the description.
        L->setAccessibleDescription(Accessible);
        ResultForm->addRow(Caption, L);
        return L;
    };
    EquatorialLabel = ResultLabel(QStringLiteral("Äquatordurchmesser:"),
                                  QStringLiteral("Äquatordurchmesser in Bogensekunden"));
    PolarLabel = ResultLabel(QStringLiteral("Poldurchmesser (wie gesehen):"),
                             QStringLiteral("Poldurchmesser wie gesehen in Bogensekunden"));
    RingLabel = ResultLabel(QStringLiteral("Ring (Außenrand A-Ring):"),
                            QStringLiteral("Ringdurchmesser in Bogensekunden"));
    DistanceLabel = ResultLabel(QStringLiteral("Entfernung:"), QStringLiteral("Entfernung"));
    TiltLabel = ResultLabel(QStringLiteral("Neigung des Pols zu uns (D):"),
                            QStringLiteral("Neigung des Pols zu uns in Grad"));
    NoteLabel = new QLabel(Results);
    NoteLabel->setWordWrap(true);
    NoteLabel->setAccessibleDescription(QStringLiteral("Hinweis"));
    ResultForm->addRow(NoteLabel);
    Layout->addWidget(Results);

    auto* Choice = new QGroupBox(QStringLiteral("Übernehmen als Ausdehnung"), this);
    auto* ChoiceRow = new QHBoxLayout(Choice);
    ChooseEquatorial = new QRadioButton(QStringLiteral("Ä&quator"), Choice);
    ChoosePolar = new QRadioButton(QStringLiteral("&Pol"), Choice);
    ChooseRing = new QRadioButton(QStringLiteral("&Ring"), Choice);
    auto* Group = new QButtonGroup(Choice);
    for (QRadioButton* B : {ChooseEquatorial, ChoosePolar, ChooseRing}) {
        Group->addButton(B);
        ChoiceRow->addWidget(B);
    }
    ChooseEquatorial->setChecked(true);
    Layout->addWidget(Choice);

    auto* Buttons = new QDialogButtonBox(this);
    ApplyButton = Buttons->addButton(QStringLiteral("Über&nehmen"), QDialogButtonBox::AcceptRole);
    CloseButton = Buttons->addButton(QStringLiteral("&Schließen"), QDialogButtonBox::RejectRole);
    // Enter takes the size over, but only while Recompute leaves the button enabled.
    ApplyButton->setDefault(true);
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(BodyBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int Index) {
        // "Saturn mit Ring" means the ring is what will be measured.
        const bool Ring = Index == SaturnWithRing;
        ChooseRing->setEnabled(Ring);
        // Disabling a radio button does not uncheck it, so the choice has to be moved off the ring
        // by hand. A choice of "Pol" survives a change from Mars to Venus; leaving "Saturn mit
        // Ring" with the ring chosen falls back to the equator.
        if (Ring)
            ChooseRing->setChecked(true);
        else if (ChooseRing->isChecked())
            ChooseEquatorial->setChecked(true);
        Recompute();
    });
    // This signal also comes when code sets the time; TimeEdited tells the two cases apart.
    connect(TimeEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { TimeEdited(); });
    for (QLineEdit* E : {LongitudeEdit, LatitudeEdit, HeightEdit})
        connect(E, &QLineEdit::textChanged, this, [this] { Recompute(); });
    connect(Group, &QButtonGroup::buttonToggled, this, [this] { Recompute(); });

    // Jupiter was selected before the handler was connected, so the ring choice has to be disabled
    // here for the start.
    ChooseRing->setEnabled(false);
    Recompute();
}

void TfEphemeris::SetTimeUtc(double UnixSeconds, const QString& Source) {
    // While this is set, TimeEdited returns at once, so the source is not overwritten with "von
    // Hand". Recompute is therefore called below, which also covers a time equal to the old one,
    // for which the field sends no signal.
    FSettingTime = true;
    const qint64 Ms = static_cast<qint64>(std::llround(UnixSeconds * 1000.0));
    TimeEdit->setDateTime(QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC));
    FSettingTime = false;
    SourceLabel->setText(QStringLiteral("Quelle: ") + Source);
    Recompute();
}

void TfEphemeris::SetPictureFile(const QString& FileName, int32_t Frame) {
    if (FileName.isEmpty()) return;
    // The readings come in order of preference as far as this dialog goes: the first is used, and
    // the rest appear only in the source text when they disagree.
    const std::vector<TCaptureTimeReading> Readings =
        CaptureTimeReadings(QFile::encodeName(FileName).toStdString(), Frame);
    // The limit keeps the conversion to milliseconds in range: 1e12 s are 1e15 ms, well inside a
    // qint64. A reading that is not finite or is too large leads to the file date instead.
    if (!Readings.empty() && std::isfinite(Readings.front().Utc) &&
        std::fabs(Readings.front().Utc) < 1e12) {
        SetTimeUtc(Readings.front().Utc, SourceText(Readings));
        return;
    }
    // A file that does not exist has no valid date; time and source then stay as they were.
    const QDateTime Modified = QFileInfo(FileName).lastModified().toUTC();
    if (!Modified.isValid()) return;
    // Dividing by 1000.0 keeps the fraction, so 1500 ms become 1.5 s.
    SetTimeUtc(static_cast<double>(Modified.toMSecsSinceEpoch()) / 1000.0,
               QStringLiteral("Dateidatum (die Datei nennt keine Aufnahmezeit)"));
}

void TfEphemeris::TimeEdited() {
    if (FSettingTime) return;
    SourceLabel->setText(QStringLiteral("Quelle: von Hand"));
    Recompute();
}

// Has three outcomes: true without an observer for the Earth's centre, true with one, or false
// with a Message. Observer is cleared first, so no earlier place is left in it on any path.
bool TfEphemeris::ReadObserver(std::optional<TObserver>& Observer, QString& Message) const {
    Observer.reset();
    const bool HasLon = !LongitudeEdit->text().trimmed().isEmpty();
    const bool HasLat = !LatitudeEdit->text().trimmed().isEmpty();
    const bool HasHeight = !HeightEdit->text().trimmed().isEmpty();
    // Fields holding only spaces count as empty. A height alone is not enough: "100" there with
    // the other two empty is refused below, since it names no place.
    if (!HasLon && !HasLat && !HasHeight) return true;
    if (!HasLon || !HasLat) {
        Message = QStringLiteral(
            "Für den Beobachtungsort Länge und Breite angeben "
            "(die Höhe darf fehlen), oder alle drei Felder leeren.");
        return false;
    }
    const std::optional<double> Lon = ReadNumber(LongitudeEdit->text());
    // The empty case is tested first, so *Lon is read only when there is a number. Both limits are
    // allowed: 180 passes, while 180.5 and "abc" get the same message.
    if (!Lon || *Lon < -180.0 || *Lon > 180.0) {
        Message = QStringLiteral("Die Länge muss eine Zahl von -180 bis 180 Grad sein.");
        return false;
    }
    const std::optional<double> Lat = ReadNumber(LatitudeEdit->text());
    if (!Lat || *Lat < -90.0 || *Lat > 90.0) {
        Message = QStringLiteral("Die Breite muss eine Zahl von -90 bis 90 Grad sein.");
        return false;
    }
    // A missing height counts as 0 m.
    double Height = 0;
    if (HasHeight) {
        const std::optional<double> H = ReadNumber(HeightEdit->text());
        if (!H || *H < -11000.0 || *H > 100000.0) {
            Message = QStringLiteral("Die Höhe muss eine Zahl von -11000 bis 100000 Metern sein.");
            return false;
        }
        Height = *H;
    }
    // The values go in by position, so the order longitude, latitude, height must match the fields
    // of TObserver. A swap would still compile.
    Observer = TObserver{*Lon, *Lat, Height};
    return true;
}

void TfEphemeris::Recompute() {
    // Cleared before anything can fail, so that after an error ChosenDiameterText cannot hand over
    // a size that belongs to earlier inputs.
    FSize.reset();
    const int Index = BodyBox->currentIndex();
    // The ring's size is shown for both Saturn entries, though it can be chosen only with "Saturn
    // mit Ring".
    const bool Ring = Index == SaturnWithRing || Index == Saturn;
    RingLabel->setVisible(Ring);
    // The caption is a widget of its own; if only the value were hidden, the caption would stay
    // behind alone.
    if (QWidget* Caption = qobject_cast<QFormLayout*>(RingLabel->parentWidget()->layout())
                               ->labelForField(RingLabel))
        Caption->setVisible(Ring);

    std::optional<TObserver> Observer;
    QString Message;
    TBodyView View;
    // The index is -1 when nothing is selected, which must not reach Entries. The && then skips
    // ReadObserver as well, so the note stays empty.
    bool Ok = Index >= 0 && ReadObserver(Observer, Message);
    if (Ok) {
        const double Seconds =
            static_cast<double>(TimeEdit->dateTime().toMSecsSinceEpoch()) / 1000.0;
        // ViewOfBody reports failure by an exception, whose text becomes the note. A null observer
        // means the view from the Earth's centre.
        try {
            View = ViewOfBody(Entries[Index].Body, Seconds, Observer ? &*Observer : nullptr);
        } catch (const std::exception& E) {
            Message = QString::fromUtf8(E.what());
            Ok = false;
        }
    }
    if (!Ok) {
        // Dashes replace all the values, so no old number stands beside inputs it does not belong
        // to.
        for (QLabel* L : {EquatorialLabel, PolarLabel, RingLabel, DistanceLabel, TiltLabel})
            L->setText(QStringLiteral("–"));
        NoteLabel->setText(Message);
        ApplyButton->setEnabled(false);
        return;
    }
    FSize = View.Size;
    // Stored together with FSize, so ChosenBodySizes names the moment the sizes were calculated
    // for.
    FSizeTime = static_cast<double>(TimeEdit->dateTime().toMSecsSinceEpoch()) / 1000.0;
    EquatorialLabel->setText(Arcsec(View.Size.EquatorialArcsec));
    PolarLabel->setText(Arcsec(View.Size.PolarArcsec));
    RingLabel->setText(Arcsec(View.Size.RingArcsec));
    // Kilometres are rounded to whole ones and grouped the German way: 4.2 AU reads "4.200000 AE
    // (628.311.057 km)".
    DistanceLabel->setText(
        QStringLiteral("%1 AE (%2 km)")
            .arg(QString::number(View.Size.DistanceAu, 'f', 6))
            .arg(QLocale(QLocale::German).toString(View.Size.DistanceAu * KmPerAu, 'f', 0)));
    // The sign is always written, because it tells which pole leans towards us: 3.456 reads
    // "+3.46°", -0.5 reads "-0.50°".
    TiltLabel->setText(QString::asprintf("%+.2f°", View.SubObserverLatitudeDeg));
    QString Note = Observer ? QStringLiteral("Vom Beobachtungsort aus gesehen.")
                            : QStringLiteral("Vom Erdmittelpunkt aus gesehen.");
    // Only a warning: the sizes outside these years are still shown and can be taken over.
    if (View.OutsideFittedYears) Note += QStringLiteral(" Außerhalb 1900–2100: weniger genau.");
    NoteLabel->setText(Note);
    ApplyButton->setEnabled(true);
}

// Starts from the equator and lets the other buttons override it, so a value comes out even if
// none is checked. The text has a decimal point: 44.5678 gives "44.568".
QString TfEphemeris::ChosenDiameterText() const {
    if (!FSize) return QString();
    double Value = FSize->EquatorialArcsec;
    if (ChoosePolar->isChecked()) Value = FSize->PolarArcsec;
    // The ring counts only while its button is enabled, that is, with "Saturn mit Ring" selected.
    if (ChooseRing->isChecked() && ChooseRing->isEnabled()) Value = FSize->RingArcsec;
    return QString::number(Value, 'f', 3);
}

}  // namespace trosk

namespace trosk {

TBodySizes TfEphemeris::ChosenBodySizes() const {
    TBodySizes Sizes;
    const int Index = BodyBox->currentIndex();
    // Without a valid calculation the default TBodySizes goes back, with no body name and no time
    // filled in.
    if (!FSize || Index < 0) return Sizes;
    // "Saturn mit Ring" is Saturn; the entry only says what is measured.
    Sizes.Body = Index == SaturnWithRing ? std::string("Saturn") : std::string(Entries[Index].Name);
    Sizes.TimeUtc = FormatUtc(FSizeTime);
    // All three sizes are passed on whichever diameter is chosen; the radio buttons affect only
    // ChosenDiameterText.
    Sizes.EquatorialArcsec = FSize->EquatorialArcsec;
    Sizes.PolarArcsec = FSize->PolarArcsec;
    Sizes.RingArcsec = FSize->RingArcsec;
    return Sizes;
}

}  // namespace trosk
