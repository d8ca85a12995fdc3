// Long use of the measuring window: many thousands of random presses, moves
// (also far outside the picture), releases, style and zoom changes and loads
// of good and broken files. After every step the window must still answer,
// its texts must agree with the stroke, and the display layer must equal
// what copying the whole base layer and drawing would give.
//
// TROSK_SOAK_STEPS sets the number of steps (default 20000), TROSK_SOAK_SEED
// the random seed (default fixed). A failure prints the seed, the step and
// the last steps, which replays it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/StrokeMeter.h"
#include "app/uMain.h"
#include "platform/Graphics.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/JvColorComboBox.h"
#include "platform/widgets/JvSpinEdit.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"
#include "render/AaLines.h"
#include "support/BmpWriter.h"

namespace trosk::test {
namespace {

// --- Pictures written for the run -------------------------------------------

// A 24-bit bottom-up bitmap with noise pixels (and noise padding), W x H.
QByteArray NoiseBmp(int32_t W, int32_t H, uint32_t Seed) {
    TBmpLayout Layout;
    Layout.Width = W;
    Layout.Height = H;
    const size_t RowBytes = (static_cast<size_t>(W) * 3 + 3) & ~size_t(3);
    std::mt19937 Rng(Seed);
    Layout.Pixels.resize(RowBytes * static_cast<size_t>(H));
    for (uint8_t& Byte : Layout.Pixels) Byte = static_cast<uint8_t>(Rng() & 0xFF);
    const std::vector<uint8_t> File = MakeBmp(Layout);
    return QByteArray(reinterpret_cast<const char*>(File.data()),
                      static_cast<qsizetype>(File.size()));
}

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
}

QByteArray ReadFile(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// --- What the window must show ---------------------------------------------

struct TStyle {
    TColor Color;
    int Width;
    int Opacity;
    bool operator==(const TStyle& O) const {
        return Color == O.Color && Width == O.Width && Opacity == O.Opacity;
    }
};

void ApplyStyle(TAaLine& Line, const TStyle& S) {
    Line.SetStyle(S.Color, true, S.Width / 100.0, S.Opacity / 100.0, 0.0, false, psSolid, pmCopy);
}

QString PointText(const char* Prefix, int32_t X, int32_t Y) {
    return QString::fromUtf8(Prefix) + QString::number(X) + QStringLiteral(" / ") +
           QString::number(Y) + QStringLiteral(" px");
}

// The stroke's length, worked out independently: exact integer squares,
// square root rounded to nearest. A stroke longer than the 32-bit result
// (ends 2^31 pixels apart, far off any picture) shows the largest value.
int32_t ExpectedLength(int32_t SX, int32_t SY, int32_t X, int32_t Y) {
    const long double Dx = std::fabs(static_cast<long double>(SX) - X);
    const long double Dy = std::fabs(static_cast<long double>(SY) - Y);
    const long double L =
        Dx == 0 || Dy == 0 ? Dx + Dy : std::nearbyintl(std::sqrt(Dx * Dx + Dy * Dy));
    return L > INT32_MAX ? INT32_MAX : static_cast<int32_t>(L);
}

// The model of the window's observable state, advanced by the test along
// with the events it sends.
struct TModel {
    bool Picture = false;
    int32_t StartX = 0, StartY = 0, CurrentX = 0, CurrentY = 0;
    bool Drawing = false;
    QString Start, Current, Length, Focal;
    // The length of the last stroke measured: the focal field follows its
    // inputs from then on.
    std::optional<int32_t> LastLength;
    TBitmap24 Reference;  // the display layer as it must be
    TStyle Style{};
};

std::string Diff(const TBitmap24& A, const TBitmap24& B) {
    std::ostringstream Out;
    if (A.Width() != B.Width() || A.Height() != B.Height()) {
        Out << "sizes " << A.Width() << "x" << A.Height() << " vs " << B.Width() << "x"
            << B.Height();
        return Out.str();
    }
    int64_t Count = 0;
    for (int32_t Y = 0; Y < A.Height(); ++Y) {
        if (std::memcmp(A.ScanLine(Y), B.ScanLine(Y), A.RowBytes()) == 0) continue;
        for (int32_t X = 0; X < A.Width(); ++X)
            if (std::memcmp(A.ScanLine(Y) + 3 * X, B.ScanLine(Y) + 3 * X, 3) != 0 && Count++ == 0)
                Out << "first at (" << X << ", " << Y << ")";
    }
    if (Count) Out << ", " << Count << " pixels differ";
    return Out.str();
}

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        TApplication::Instance()->SetErrorBoxHook(
            [this](const QString&, const QString& Text) { ErrorBoxes.push_back(Text); });
        Window = std::make_unique<TfMain>();
        // The model replays each move as the stroke meter takes it; the
        // repeated moves of a drag held outside the view come with time and
        // have their own test.
        Window->Image1->SetDragRepeat(false);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void TearDown() override {
        Window.reset();
        TApplication::Instance()->SetErrorBoxHook({});
        QApplication::processEvents();
    }

    // Good and broken files: our own noise pictures of many sizes (tiny ones
    // included, smaller than the line's scan window), the test corpora, and
    // names that do not exist or are folders.
    QStringList MakeFiles() {
        QStringList Files;
        const int32_t Sizes[][2] = {{1, 1},   {2, 3},     {7, 5},     {1, 40},
                                    {97, 61}, {320, 240}, {640, 480}, {1500, 90}};
        uint32_t Seed = 1;
        for (const auto& S : Sizes) {
            const QString Name =
                Temp.filePath(QStringLiteral("noise_%1x%2.bmp").arg(S[0]).arg(S[1]));
            EXPECT_TRUE(WriteFile(Name, NoiseBmp(S[0], S[1], Seed++)));
            Files << Name;
        }
        const QString Data = QStringLiteral(TROSK_TEST_DATA);
        for (const char* Dir :
             {"/bmp", "/bmpsuite/g", "/bmpsuite/q", "/bmpsuite/b", "/jpeg", "/regress"}) {
            const QDir D(Data + QString::fromUtf8(Dir));
            for (const QString& F :
                 D.entryList({QStringLiteral("*.bmp"), QStringLiteral("*.jpg")}, QDir::Files))
                Files << D.filePath(F);
        }
        Files << Temp.filePath(QStringLiteral("does_not_exist.jpg")) << Temp.path()
              << Data + QStringLiteral("/bmp/README.md");
        return Files;
    }

    // A copy of File with a few bytes changed or cut short, under a name of
    // either kind: a half-copied file from a memory card.
    QString Damaged(const QString& File, std::mt19937& Rng) {
        QByteArray B = ReadFile(File);
        if (!B.isEmpty()) {
            const int Flips = std::uniform_int_distribution<int>(1, 8)(Rng);
            for (int I = 0; I < Flips; ++I) {
                const auto At = std::uniform_int_distribution<qsizetype>(0, B.size() - 1)(Rng);
                B[At] = static_cast<char>(Rng() & 0xFF);
            }
            if (Rng() % 2) B.truncate(std::uniform_int_distribution<qsizetype>(0, B.size())(Rng));
        }
        const QString Name = Temp.filePath(Rng() % 2 ? QStringLiteral("damaged.bmp")
                                                     : QStringLiteral("damaged.jpg"));
        EXPECT_TRUE(WriteFile(Name, B));
        return Name;
    }

    TStyle CurrentStyle() {
        return {Window->JvColorComboBox1->ColorValue(), Window->SpinEdit9->Value(),
                Window->SpinEdit1->Value()};
    }

    // The redraw as copying the whole base layer and drawing the line.
    void FullRedraw(TModel& M) {
        M.Style = CurrentStyle();
        M.Reference.Assign(Window->BaseLayer());
        TAaLine Line;
        ApplyStyle(Line, M.Style);
        Line.DrawLine(M.StartX, M.StartY, M.CurrentX, M.CurrentY, &M.Reference);
    }

    // Whether the message loop still runs: a queued call must arrive.
    bool Answers() {
        bool Arrived = false;
        QMetaObject::invokeMethod(
            Window.get(), [&Arrived] { Arrived = true; }, Qt::QueuedConnection);
        QApplication::processEvents();
        return Arrived;
    }

    void Load(const QString& File) {
        TfMain* W = Window.get();
        QMetaObject::invokeMethod(
            W, [W, File] { W->LoadPicture(File); }, Qt::QueuedConnection);
        QApplication::processEvents();
    }

    std::unique_ptr<TfMain> Window;
    QTemporaryDir Temp;
    std::vector<QString> ErrorBoxes;
};

TEST_F(SoakTest, ThousandsOfRandomStepsKeepTheWindowConsistent) {
    const long Steps =
        std::getenv("TROSK_SOAK_STEPS") ? std::atol(std::getenv("TROSK_SOAK_STEPS")) : 20000;
    const unsigned Seed = std::getenv("TROSK_SOAK_SEED")
                              ? static_cast<unsigned>(std::atol(std::getenv("TROSK_SOAK_SEED")))
                              : 20261215u;
    std::mt19937 Rng(Seed);
    const QStringList Files = MakeFiles();
    ASSERT_GT(Files.size(), 40);
    const auto& Colours = TJvColorComboBox::Entries();
    TfMain& W = *Window;
    TModel M;
    M.Start = W.Label2->text();
    M.Current = W.Label3->text();
    M.Length = W.Label4->text();
    M.Focal = W.Edit3->text();
    std::deque<std::string> Recent;  // the last steps, for the failure message
    Qt::MouseButtons Held;
    long Loads = 0, FailedLoads = 0, Presses = 0, Moves = 0, Releases = 0, StyleChanges = 0;

    auto Pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); };
    // A release: the stop text, the length from the stored start point and
    // the focal length, whether or not a press on the picture came first.
    auto Release = [&](Qt::MouseButton B, const QPoint& P) {
        QTest::mouseRelease(W.Image1, B, {}, P);
        Held &= ~B;
        ++Releases;
        if (!M.Picture) return;
        const int32_t L = ExpectedLength(M.StartX, M.StartY, P.x(), P.y());
        M.Current = PointText("Stopp: ", P.x(), P.y());
        M.Length = QStringLiteral("Länge: ") + QString::number(L) + QStringLiteral(" px");
        M.Focal = QString::fromStdString(
            TStrokeMeter::FocalText(L, TStrokeMeter::ReadNumber(W.Edit2->text().toStdString()),
                                    TStrokeMeter::ReadNumber(W.Edit1->text().toStdString())));
        M.LastLength = L;
        M.Drawing = false;
    };
    // QTest reads the point (0, 0) as "the widget's centre": never send it.
    auto Point = [&](int32_t X, int32_t Y) {
        return X == 0 && Y == 0 ? QPoint(0, 1) : QPoint(X, Y);
    };
    auto Coord = [&](int32_t Size) -> int32_t {
        switch (Pick(0, 9)) {
            case 0:
                return Pick(-100000, 100000);  // far outside
            case 1:
                return Pick(0, 1) ? (1 << 30) - Pick(0, 9) : -(1 << 30) + Pick(0, 9);
            case 2:
            case 3:
                return Pick(-40, Size + 40);  // around the edges
            default:
                return Pick(0, std::max(0, Size - 1));  // on the picture
        }
    };

    for (long Step = 0; Step < Steps; ++Step) {
        std::ostringstream What;
        const size_t BoxesBefore = ErrorBoxes.size();
        const int Kind = Pick(0, 99);
        const int32_t PicW = W.BaseLayer().Width(), PicH = W.BaseLayer().Height();
        if (Kind < 20) {  // press, any button, also while another is held
            const Qt::MouseButton B = Pick(0, 3) ? Qt::LeftButton : Qt::RightButton;
            const QPoint P = Point(Coord(PicW), Coord(PicH));
            if (Held & B) {
                Release(B, P);
                What << "release " << P.x() << "," << P.y() << ", ";
            }
            QTest::mousePress(W.Image1, B, {}, P);
            Held |= B;
            ++Presses;
            What << "press " << P.x() << "," << P.y();
            if (M.Picture) {
                M.Start = PointText("Start: ", P.x(), P.y());
                M.Current.clear();
                M.Length.clear();
                M.StartX = P.x();
                M.StartY = P.y();
                M.Drawing = true;
                TAaLine Marker;
                ApplyStyle(Marker, M.Style);
                Marker.DrawCircle(P.x(), P.y(), P.x() + 4, P.y() + 4, &M.Reference);
            }
        } else if (Kind < 65) {  // move, with or without a button held
            const QPoint P = Point(Coord(PicW), Coord(PicH));
            QTest::mouseMove(W.Image1, P);
            ++Moves;
            What << "move " << P.x() << "," << P.y();
            if (M.Picture && M.Drawing) {
                M.CurrentX = P.x();
                M.CurrentY = P.y();
                M.Current = PointText("Aktuell: ", P.x(), P.y());
                FullRedraw(M);
            }
        } else if (Kind < 80) {  // release
            const Qt::MouseButton B =
                (Held & Qt::RightButton) && Pick(0, 1) ? Qt::RightButton : Qt::LeftButton;
            if (!(Held & B)) continue;  // Qt sends no release without a press
            const QPoint P = Point(Coord(PicW), Coord(PicH));
            Release(B, P);
            What << "release " << P.x() << "," << P.y();
        } else if (Kind < 88) {  // style: width, opacity or colour
            const int Which = Pick(0, 2);
            if (Which == 0) W.SpinEdit9->SetValue(Pick(1, 100));
            if (Which == 1) W.SpinEdit1->SetValue(Pick(1, 100));
            if (Which == 2)
                W.JvColorComboBox1->SetColorValue(
                    Colours[static_cast<size_t>(Pick(0, int(Colours.size()) - 1))].first);
            ++StyleChanges;
            What << "style " << W.SpinEdit9->Value() << "/" << W.SpinEdit1->Value() << "/"
                 << W.JvColorComboBox1->ColorValue();
            if (M.Picture && !(CurrentStyle() == M.Style)) FullRedraw(M);
        } else if (Kind < 91) {  // zoom of the magnifier
            W.SpinEdit2->SetValue(Pick(0, 100));
            What << "zoom " << W.SpinEdit2->Value();
        } else if (Kind < 93) {  // the two inputs, as typed or pasted
            static const char* const Texts[] = {"22.10", "5.625", "",          "-",       ".",
                                                "0",     "1e1",   " +5.",      "5.6 ",    "1.2.3",
                                                "abc",   "1e400", "0.0000001", "99999999"};
            QLineEdit* E = Pick(0, 1) ? W.Edit1 : W.Edit2;
            E->setText(QString::fromUtf8(Texts[Pick(0, int(std::size(Texts)) - 1)]));
            What << "input " << E->text().toStdString();
            // A focal field that shows a result never contradicts its inputs.
            if (M.LastLength)
                M.Focal = QString::fromStdString(TStrokeMeter::FocalText(
                    *M.LastLength, TStrokeMeter::ReadNumber(W.Edit2->text().toStdString()),
                    TStrokeMeter::ReadNumber(W.Edit1->text().toStdString())));
        } else {  // load: a good file, a broken one, or a damaged copy
            // Qt ends the mouse grab when a modal box opens; a load starts
            // from the open dialog's button, so no button is held then.
            for (Qt::MouseButton B : {Qt::LeftButton, Qt::RightButton})
                if (Held & B) Release(B, QPoint(1, 1));
            QString File = Files[Pick(0, int(Files.size()) - 1)];
            if (Pick(0, 2) == 0) File = Damaged(File, Rng);
            const size_t Before = ErrorBoxes.size();
            Load(File);
            ++Loads;
            What << "load " << QFileInfo(File).fileName().toStdString();
            if (ErrorBoxes.size() == Before) {
                M.Picture = true;
                M.StartX = M.StartY = M.CurrentX = M.CurrentY = 0;
                M.Drawing = false;
                FullRedraw(M);
                ASSERT_EQ(W.ScrollBox1->HorzPosition(), 0);
                ASSERT_EQ(W.ScrollBox1->VertPosition(), 0);
            } else {
                ++FailedLoads;
                What << " (refused: " << ErrorBoxes.back().toStdString() << ")";
            }
        }

        Recent.push_back(What.str());
        if (Recent.size() > 12) Recent.pop_front();
        auto Trail = [&] {
            std::string T = "seed " + std::to_string(Seed) + ", step " + std::to_string(Step) + ":";
            for (const std::string& S : Recent) T += "\n  " + S;
            return T;
        };

        ASSERT_TRUE(Answers()) << Trail();
        if (What.str().rfind("load", 0) != 0) {
            ASSERT_EQ(ErrorBoxes.size(), BoxesBefore)
                << "unexpected error box: " << ErrorBoxes.back().toStdString() << "\n"
                << Trail();
        } else if (ErrorBoxes.size() != BoxesBefore) {
            ASSERT_FALSE(ErrorBoxes.back().isEmpty()) << Trail();
        }
        ASSERT_EQ(W.HasPicture(), M.Picture) << Trail();
        ASSERT_EQ(W.StrokeMeter.Drawing(), M.Drawing) << Trail();
        if (M.Picture) {
            ASSERT_EQ(W.StrokeMeter.StartX(), M.StartX) << Trail();
            ASSERT_EQ(W.StrokeMeter.StartY(), M.StartY) << Trail();
            ASSERT_EQ(W.StrokeMeter.CurrentX(), M.CurrentX) << Trail();
            ASSERT_EQ(W.StrokeMeter.CurrentY(), M.CurrentY) << Trail();
            ASSERT_EQ(W.DisplayLayer().Width(), W.BaseLayer().Width()) << Trail();
            ASSERT_EQ(W.DisplayLayer().Height(), W.BaseLayer().Height()) << Trail();
            ASSERT_EQ(W.Image1->size(), QSize(W.BaseLayer().Width(), W.BaseLayer().Height()))
                << Trail();
            ASSERT_EQ(Diff(W.DisplayLayer(), M.Reference), "") << Trail();
        }
        ASSERT_EQ(W.Label2->text().toStdString(), M.Start.toStdString()) << Trail();
        ASSERT_EQ(W.Label3->text().toStdString(), M.Current.toStdString()) << Trail();
        ASSERT_EQ(W.Label4->text().toStdString(), M.Length.toStdString()) << Trail();
        ASSERT_EQ(W.Edit3->text().toStdString(), M.Focal.toStdString()) << Trail();
        ASSERT_GE(W.ScrollBox1->HorzPosition(), 0) << Trail();
        ASSERT_GE(W.ScrollBox1->VertPosition(), 0) << Trail();
    }
    for (Qt::MouseButton B : {Qt::LeftButton, Qt::RightButton})
        if (Held & B) Release(B, QPoint(1, 1));

    std::printf(
        "soak: %ld steps (seed %u): %ld presses, %ld moves, %ld releases, %ld style "
        "changes, %ld loads (%ld refused)\n",
        Steps, Seed, Presses, Moves, Releases, StyleChanges, Loads, FailedLoads);
    EXPECT_GT(Loads - FailedLoads, 0);
    EXPECT_GT(FailedLoads, 0);
}

}  // namespace
}  // namespace trosk::test
