// The measuring stroke: press, drag, release, and the focal length that
// follows from the stroke's length. Knows nothing of widgets; it reaches its
// window only through IMeasureView.
#pragma once

#include <cstdint>
#include <string>

namespace trosk {

enum class TScrollAxis { Horizontal, Vertical };

struct TScrollState {
    bool Shown = false;    // the viewport can scroll along this axis
    int32_t Position = 0;  // picture column (row) at the viewport's left (top) edge
    int32_t ViewSize = 0;  // outer size of the viewport, frame and other scroll bar included
};

class IMeasureView {
public:
    virtual ~IMeasureView() = default;
    virtual bool HasPicture() = 0;
    virtual void SetStartText(const std::string& Text) = 0;
    virtual void SetCurrentText(const std::string& Text) = 0;
    virtual void SetLengthText(const std::string& Text) = 0;
    virtual void SetFocalText(const std::string& Text) = 0;
    virtual std::string GetExtentText() = 0;
    virtual std::string GetPixelSizeText() = 0;
    virtual void DrawStartMarker(int32_t X, int32_t Y) = 0;
    virtual void RedrawLine() = 0;
    virtual TScrollState GetScroll(TScrollAxis Axis) = 0;
    virtual void SetScroll(TScrollAxis Axis, int32_t Position) = 0;
};

class TStrokeMeter {
public:
    explicit TStrokeMeter(IMeasureView& View) : FView(View) {}

    void Press(int32_t X, int32_t Y);
    void Move(int32_t X, int32_t Y);
    void Release(int32_t X, int32_t Y);
    void Reset();

    int32_t LineLength(int32_t X, int32_t Y) const;

    static double ReadNumber(const std::string& Text);
    static std::string FocalText(int32_t L, double P, double E);

    int32_t StartX() const { return FStartX; }
    int32_t StartY() const { return FStartY; }
    int32_t CurrentX() const { return FCurrentX; }
    int32_t CurrentY() const { return FCurrentY; }
    bool Drawing() const { return FDrawing; }

private:
    IMeasureView& FView;
    bool FDrawing = false;
    int32_t FStartX = 0;
    int32_t FStartY = 0;
    int32_t FCurrentX = 0;
    int32_t FCurrentY = 0;
};

}  // namespace trosk
