#include "WindowTestSupport.h"

#include <QMetaObject>

#include <cstring>
#include <sstream>

#include "measure/StrokeMeter.h"
#include "platform/widgets/JvColorComboBox.h"
#include "platform/widgets/JvSpinEdit.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"
#include "render/AaLines.h"

#include <QLabel>
#include <QLineEdit>

namespace trosk::test {

uint32_t NoisePixel(int32_t X, int32_t Y) {
    uint32_t H = static_cast<uint32_t>(X) * 0x9E3779B1u ^ static_cast<uint32_t>(Y) * 0x85EBCA77u;
    H ^= H >> 15;
    H *= 0x2C1B3C6Du;
    H ^= H >> 12;
    return H & 0xFFFFFF;
}

TLineStyle StyleOf(TfMain& Window) {
    return {Window.JvColorComboBox1->ColorValue(), Window.SpinEdit9->Value(),
            Window.SpinEdit1->Value()};
}

namespace {
void Apply(TAaLine& Line, const TLineStyle& Style) {
    Line.SetStyle(Style.Color, true, Style.Width / 100.0, Style.Opacity / 100.0, 0.0, false,
                  psSolid, pmCopy);
}
}  // namespace

void ReferenceDrawIt(TBitmap24& Target, const TBitmap24& Base, const TLineStyle& Style, int32_t X1,
                     int32_t Y1, int32_t X2, int32_t Y2) {
    Target.Assign(Base);
    TAaLine Line;
    Apply(Line, Style);
    Line.DrawLine(X1, Y1, X2, Y2, &Target);
}

void ReferenceMarker(TBitmap24& Target, const TLineStyle& Style, int32_t X, int32_t Y) {
    TAaLine Line;
    Apply(Line, Style);
    Line.DrawCircle(X, Y, X + 4, Y + 4, &Target);
}

std::vector<uint8_t> Pixels(const TBitmap24& Bitmap) {
    std::vector<uint8_t> Out(Bitmap.SizeBytes());
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        std::memcpy(Out.data() + Bitmap.RowBytes() * static_cast<size_t>(Y), Bitmap.ScanLine(Y),
                    Bitmap.RowBytes());
    return Out;
}

std::string CompareBitmaps(const TBitmap24& A, const TBitmap24& B) {
    std::ostringstream Out;
    if (A.Width() != B.Width() || A.Height() != B.Height()) {
        Out << "sizes differ: " << A.Width() << "x" << A.Height() << " vs " << B.Width() << "x"
            << B.Height();
        return Out.str();
    }
    int64_t Count = 0;
    for (int32_t Y = 0; Y < A.Height(); ++Y) {
        const uint8_t* RA = A.ScanLine(Y);
        const uint8_t* RB = B.ScanLine(Y);
        if (std::memcmp(RA, RB, A.RowBytes()) == 0) continue;
        for (int32_t X = 0; X < A.Width(); ++X) {
            if (std::memcmp(RA + X * 3, RB + X * 3, 3) == 0) continue;
            if (Count++ == 0)
                Out << "first difference at (" << X << ", " << Y << "): BGR " << int(RA[X * 3])
                    << "," << int(RA[X * 3 + 1]) << "," << int(RA[X * 3 + 2]) << " vs "
                    << int(RB[X * 3]) << "," << int(RB[X * 3 + 1]) << "," << int(RB[X * 3 + 2]);
        }
    }
    if (Count > 0) Out << "; " << Count << " pixels differ";
    return Out.str();
}

bool TWindowState::operator==(const TWindowState& O) const {
    return Display == O.Display && Base == O.Base && DisplayW == O.DisplayW &&
           DisplayH == O.DisplayH && BaseW == O.BaseW && BaseH == O.BaseH && Start == O.Start &&
           Current == O.Current && Length == O.Length && Focal == O.Focal && Extent == O.Extent &&
           PixelSize == O.PixelSize && Image1Geometry == O.Image1Geometry &&
           Image3Geometry == O.Image3Geometry && HorzPosition == O.HorzPosition &&
           VertPosition == O.VertPosition && StartX == O.StartX && StartY == O.StartY &&
           CurrentX == O.CurrentX && CurrentY == O.CurrentY && Drawing == O.Drawing &&
           Renderer == O.Renderer;
}

TWindowState Snapshot(TfMain& Window) {
    TWindowState S;
    S.Display = Pixels(Window.DisplayLayer());
    S.Base = Pixels(Window.BaseLayer());
    S.DisplayW = Window.DisplayLayer().Width();
    S.DisplayH = Window.DisplayLayer().Height();
    S.BaseW = Window.BaseLayer().Width();
    S.BaseH = Window.BaseLayer().Height();
    S.Start = Window.Label2->text();
    S.Current = Window.Label3->text();
    S.Length = Window.Label4->text();
    S.Focal = Window.Edit3->text();
    S.Extent = Window.Edit1->text();
    S.PixelSize = Window.Edit2->text();
    S.Image1Geometry = Window.Image1->geometry();
    S.Image3Geometry = Window.Image3->geometry();
    S.HorzPosition = Window.ScrollBox1->HorzPosition();
    S.VertPosition = Window.ScrollBox1->VertPosition();
    S.StartX = Window.StrokeMeter.StartX();
    S.StartY = Window.StrokeMeter.StartY();
    S.CurrentX = Window.StrokeMeter.CurrentX();
    S.CurrentY = Window.StrokeMeter.CurrentY();
    S.Drawing = Window.StrokeMeter.Drawing();
    S.Renderer = Window.LineRenderer.get();
    return S;
}

std::ostream& operator<<(std::ostream& Out, const TWindowState& S) {
    return Out << "{display " << S.DisplayW << "x" << S.DisplayH << ", base " << S.BaseW << "x"
               << S.BaseH << ", texts '" << S.Start.toStdString() << "' '"
               << S.Current.toStdString() << "' '" << S.Length.toStdString() << "' '"
               << S.Focal.toStdString() << "', stroke " << S.StartX << "," << S.StartY << " -> "
               << S.CurrentX << "," << S.CurrentY << (S.Drawing ? " drawing" : "") << ", scroll "
               << S.HorzPosition << "," << S.VertPosition << "}";
}

void WindowTest::SetUp() {
    ASSERT_TRUE(TempDir.isValid());
    App().SetErrorBoxHook([this](const QString& Caption, const QString& Text) {
        ErrorBoxes.push_back({Caption, Text});
    });
    FWindow = std::make_unique<TfMain>();
    FWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
}

void WindowTest::TearDown() {
    FWindow.reset();
    App().SetErrorBoxHook({});
    QApplication::processEvents();
}

void WindowTest::LoadThroughEventLoop(const QString& FileName) {
    TfMain* Window = FWindow.get();
    QMetaObject::invokeMethod(
        Window, [Window, FileName] { Window->LoadPicture(FileName); }, Qt::QueuedConnection);
    QApplication::processEvents();
    QApplication::processEvents();
}

}  // namespace trosk::test
