// Helpers for the measuring window's tests: a window that is shown on the
// offscreen platform, pictures written on the fly, the literal redraw that
// the window's fast one must match, and a snapshot of everything a failed
// load must leave alone.
#pragma once

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/uMain.h"
#include "platform/Graphics.h"
#include "platform/widgets/Application.h"
#include "support/BmpWriter.h"

namespace trosk::test {

inline QString DataFile(const char* Name) {
    return QStringLiteral(TROSK_TEST_DATA "/window/") + QString::fromUtf8(Name);
}

// A picture of W x H with enough structure that restoring a wrong pixel shows.
uint32_t NoisePixel(int32_t X, int32_t Y);

// The line style as the window's controls give it.
struct TLineStyle {
    TColor Color;
    int32_t Width;    // hundredths of a pixel
    int32_t Opacity;  // percent
};
TLineStyle StyleOf(TfMain& Window);

// The literal redraw: the whole base layer copied, then the line drawn.
void ReferenceDrawIt(TBitmap24& Target, const TBitmap24& Base, const TLineStyle& Style, int32_t X1,
                     int32_t Y1, int32_t X2, int32_t Y2);
// The start marker in the given style, drawn over Target as it is.
void ReferenceMarker(TBitmap24& Target, const TLineStyle& Style, int32_t X, int32_t Y);

// Empty when equal; otherwise where and how the two pictures differ.
std::string CompareBitmaps(const TBitmap24& A, const TBitmap24& B);
std::vector<uint8_t> Pixels(const TBitmap24& Bitmap);

// Everything a failed load must leave as it was.
struct TWindowState {
    std::vector<uint8_t> Display, Base;
    int32_t DisplayW, DisplayH, BaseW, BaseH;
    QString Start, Current, Length, Focal, Extent, PixelSize;
    QRect Image1Geometry, Image3Geometry;
    int HorzPosition, VertPosition;
    int32_t StartX, StartY, CurrentX, CurrentY;
    bool Drawing;
    const void* Renderer;
    bool operator==(const TWindowState& O) const;
};
TWindowState Snapshot(TfMain& Window);
std::ostream& operator<<(std::ostream& Out, const TWindowState& State);

// A shown measuring window and the error boxes it raised.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads through the event loop, so that a failure reaches the
    // application's error box as it does after the open dialog.
    void LoadThroughEventLoop(const QString& FileName);

    TfMain& W() { return *FWindow; }
    TApplication& App() { return *TApplication::Instance(); }

    struct TErrorBox {
        QString Caption, Text;
    };
    std::vector<TErrorBox> ErrorBoxes;
    QTemporaryDir TempDir;

private:
    std::unique_ptr<TfMain> FWindow;
};

}  // namespace trosk::test
