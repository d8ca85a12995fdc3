// Bitmap reader on small files made field by field: every accepted layout
// with hand-checked pixels, and every refusal with its message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>

#include "PictureTestSupport.h"
#include "picture/PictureFile.h"
#include "picture/PicturePreview.h"
#include "picture/PictureReaders.h"

namespace trosk {
namespace {

using test::Join;
using test::MakeBmp;
using test::Padded;
using test::TBmpLayout;

// ---------------------------------------------------------------------------
// Accepted files

struct TPixelCase {
    const char* Label;
    // Called inside the test, so each case builds its file anew and no case can change the layout
    // of another.
    std::function<TBmpLayout()> Make;
    int32_t Width;
    int32_t Height;
    std::vector<uint32_t> Rgb;  // 0xRRGGBB, rows top-down
};

void PrintTo(const TPixelCase& C, std::ostream* Out) { *Out << C.Label; }

class BmpPixels : public ::testing::TestWithParam<TPixelCase> {};

// Width and height are asserted before the pixels because the pixel list is flat: 2 x 3 and 3 x 2
// pictures could hold the same six values.
TEST_P(BmpPixels, MatchesHandCheckedPixels) {
    const TPixelCase& C = GetParam();
    const std::vector<uint8_t> File = MakeBmp(C.Make());
    TBitmap24 Picture;
    ASSERT_NO_THROW(LoadBmpFromMemory(Picture, File.data(), File.size()));
    ASSERT_EQ(Picture.Width(), C.Width);
    ASSERT_EQ(Picture.Height(), C.Height);
    EXPECT_EQ(test::PixelsRgb(Picture), C.Rgb);
}

// The base of many cases below. A row is 6 colour bytes padded to 8. The first row in the file is
// the lowest of the picture, and its bytes 01 02 03 are blue, green, red, so the lower left pixel
// is 0x030201.
TBmpLayout Rgb24BottomUp() {
    TBmpLayout S;
    S.Width = 2;
    S.Height = 2;
    // File rows bottom-up: B, G, R bytes.
    S.Pixels = Join({Padded({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}),
                     Padded({0x10, 0x20, 0x30, 0x40, 0x50, 0x60})});
    return S;
}

// A negative height marks rows stored from the top. The bytes are unchanged, so the two rows of
// the expected picture trade places.
TBmpLayout Rgb24TopDown() {
    TBmpLayout S = Rgb24BottomUp();
    S.Height = -2;
    return S;
}

TBmpLayout Rgb24LastRowUnpadded() {
    TBmpLayout S = Rgb24BottomUp();
    // Leaves 14 of 16 bytes. All 6 colour bytes of the last row are still there, so nothing of the
    // picture is lost and the file has to load.
    S.Pixels.resize(S.Pixels.size() - 2);  // the padding of the last row is missing
    return S;
}

// The reader must go to the pixel offset in the file header. One that started right behind the
// headers would take the 0xEE bytes for colours.
TBmpLayout Rgb24WithGapBeforePixels() {
    TBmpLayout S = Rgb24BottomUp();
    S.Gap = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};  // bfOffBits points past them
    return S;
}

TBmpLayout Pal1Core() {
    TBmpLayout S;
    S.HeaderSize = 12;
    S.Width = 10;
    S.Height = 1;
    S.BitCount = 1;
    S.Palette = {0x102030, 0xA0B0C0};
    // The highest bit is the leftmost pixel. Ten pixels need two bytes, of which the second
    // contributes only its top two bits; the row is then filled to four bytes.
    S.Pixels = Padded({0xA5, 0x80});  // 1010 0101 10..
    return S;
}

TBmpLayout Pal4() {
    TBmpLayout S;
    S.Width = 3;
    S.Height = 2;
    S.BitCount = 4;
    S.ColorsUsed = 3;
    S.Palette = {0x000000, 0xFF0000, 0x00FF00};
    // The high half of a byte is the left pixel: 0x12 0x00 reads 1, 2, 0 (red, green, black) for
    // the bottom row and 0x21 0x10 reads 2, 1, 1 for the top one. The last half byte is unused.
    S.Pixels = Join({Padded({0x12, 0x00}), Padded({0x21, 0x10})});
    return S;
}

TBmpLayout Pal8OversizePalette() {
    // 300 entries: only the first 256 can be addressed.
    TBmpLayout S;
    S.Width = 2;
    S.Height = 1;
    S.BitCount = 8;
    S.ColorsUsed = 300;
    S.Palette.assign(300, 0x123456);
    // The last entry an 8-bit index can reach differs from the rest, so the second pixel shows
    // that the table was not cut short before it.
    S.Palette[255] = 0xFEDCBA;
    S.Pixels = Padded({0, 255});
    return S;
}

TBmpLayout Pal8ShortCoreTable() {
    // A core header has no count: the table ends where the pixels begin.
    TBmpLayout S;
    S.HeaderSize = 12;
    S.Width = 2;
    S.Height = 1;
    S.BitCount = 8;
    // Three entries where 8 bits could address 256. Indices 2 and 1 must find 0x070809 and
    // 0x040506, which also shows that the entries are read as three bytes each, as a core header
    // has them.
    S.Palette = {0x010203, 0x040506, 0x070809};
    S.Pixels = Padded({2, 1});
    return S;
}

// Without masks 16 bits mean five per colour. A field is stretched to the full byte range: 31
// becomes 255, and 16 becomes 0x84, since 16 * 255 / 31 is 131.6.
TBmpLayout Rgb16Default555() {
    TBmpLayout S;
    S.Width = 4;
    S.Height = 1;
    S.BitCount = 16;
    // 0x7FFF white; 0x001F blue 31; 0x4210 = 16,16,16; 0x8000: top bit is in no field.
    S.Pixels = Padded({0xFF, 0x7F, 0x1F, 0x00, 0x10, 0x42, 0x00, 0x80});
    return S;
}

TBmpLayout Rgb16Mask565() {
    TBmpLayout S;
    S.Width = 3;
    S.Height = 1;
    S.BitCount = 16;
    S.Compression = 3;
    // Green has six bits, so it is scaled by 63 and not 31: 32 becomes 0x82 (129.5 rounded up).
    // The small values 1, 2, 1 all come out as 8.
    S.Masks = {0xF800, 0x07E0, 0x001F};
    // 0xFFFF white; 0x0400 = green 32 of 63; 0x0841 = 1, 2, 1
    S.Pixels = Padded({0xFF, 0xFF, 0x00, 0x04, 0x41, 0x08});
    return S;
}

TBmpLayout Rgb16TinyFields() {
    // Red 3 bits, green 1 bit, blue 2 bits; every bit above them is ignored.
    TBmpLayout S;
    S.Width = 2;
    S.Height = 1;
    S.BitCount = 16;
    S.Compression = 3;
    // Each field is scaled by its own maximum. In 0xFFEA red is 5 of 7 (0xB6), green 0 and blue 2
    // of 3 (0xAA); in 0x0016 red is 2 of 7 (0x49) and green 1 of 1 (0xFF).
    S.Masks = {0x0038, 0x0004, 0x0003};
    // 0xFFC0 | 101 0 10 = 0xFFEA; 0x0016 = 010 1 10
    S.Pixels = Padded({0xEA, 0xFF, 0x16, 0x00});
    return S;
}

TBmpLayout Rgb32Mask101010() {
    // 10-bit fields keep their top 8 bits; the alpha bits are ignored.
    TBmpLayout S;
    S.Width = 2;
    S.Height = 1;
    S.BitCount = 32;
    S.Compression = 3;
    S.Masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
    // (1023, 512, 3) with alpha 3; (4, 1020, 0)
    const uint32_t A = 0xC0000000u | 1023u << 20 | 512u << 10 | 3u;
    const uint32_t B = 4u << 20 | 1020u << 10;
    // Pixels are stored with the low byte first.
    S.Pixels = {uint8_t(A), uint8_t(A >> 8), uint8_t(A >> 16), uint8_t(A >> 24),
                uint8_t(B), uint8_t(B >> 8), uint8_t(B >> 16), uint8_t(B >> 24)};
    return S;
}

TBmpLayout Rgb32DefaultIgnoresFourthByte() {
    TBmpLayout S;
    S.Width = 2;
    S.Height = 1;
    S.BitCount = 32;
    // Blue, green, red and a byte that must not influence the result; it differs between the two
    // pixels.
    S.Pixels = {0x01, 0x02, 0x03, 0xAB, 0x04, 0x05, 0x06, 0xCD};
    return S;
}

TBmpLayout Rgb32MasksInV5Header() {
    TBmpLayout S = Rgb32DefaultIgnoresFourthByte();
    S.HeaderSize = 124;
    S.Compression = 3;
    // These masks put red into the lowest byte, the reverse of the default order. The same bytes
    // now give 0x010203 instead of 0x030201, so a reader that ignored the masks would be noticed.
    S.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};  // R, G, B, A
    return S;
}

TBmpLayout Rgb32MasksIn52ByteHeader() {
    TBmpLayout S = Rgb32MasksInV5Header();
    // 40 bytes of fields and three masks of 4 bytes fill this header exactly, so there is no room
    // for the alpha mask.
    S.HeaderSize = 52;
    S.Masks.resize(3);
    return S;
}

TBmpLayout Rle8WithSkips() {
    // 4 x 3, palette 0 black, 1 red, 2 green. Bottom row: run of 2 reds, EOL
    // (2 pixels left black). Middle row: absolute 3 pixels (odd: padded), then
    // delta (+0, +1) to the top row at x = 3, one green, end of bitmap.
    TBmpLayout S;
    S.Width = 4;
    S.Height = 3;
    S.BitCount = 8;
    S.Compression = 1;
    S.ColorsUsed = 3;
    S.Palette = {0x000000, 0xFF0000, 0x00FF00};
    // A non-zero first byte is a run length followed by its colour. After a zero, 0 ends the line,
    // 1 ends the bitmap, 2 starts a delta, and 3 or more is the number of literal pixels. The zero
    // after the literals 2, 1, 2 only makes their count even.
    S.Pixels = {2, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 2, 0, 1, 1, 2, 0, 1};
    return S;
}

TBmpLayout Rle8WithoutEndMarker() {
    // Every pixel written; the stream ends without end-of-bitmap.
    TBmpLayout S;
    S.Width = 2;
    S.Height = 2;
    S.BitCount = 8;
    S.Compression = 1;
    S.ColorsUsed = 2;
    S.Palette = {0x000000, 0x0000FF};
    // Bottom row two blues, then end of line, then one blue and one black pixel. The picture is
    // complete at that point, so running out of data is accepted here, unlike in the refusal case
    // where the last row is missing.
    S.Pixels = {2, 1, 0, 0, 1, 1, 1, 0};
    return S;
}

TBmpLayout Rle4OddRuns() {
    // 5 x 1: absolute run of 3 pixels (2 bytes: even, so no padding), then an
    // encoded run of 2 alternating colours.
    TBmpLayout S;
    S.Width = 5;
    S.Height = 1;
    S.BitCount = 4;
    S.Compression = 2;
    S.ColorsUsed = 4;
    S.Palette = {0x000000, 0x111111, 0x222222, 0x333333};
    // The literals 1, 2, 3 occupy two bytes, with the last half byte unused. In the encoded run
    // 0x21 the two halves alternate, giving 2 and then 1.
    S.Pixels = {0, 3, 0x12, 0x30, 2, 0x21, 0, 1};
    return S;
}

TBmpLayout Rle4AbsoluteNeedsPadding() {
    // 5 x 1: absolute run of 5 pixels = 3 bytes, padded with one more.
    TBmpLayout S = Rle4OddRuns();
    // 0x12 0x30 0x10 hold 1, 2, 3, 0, 1. If the filler 0x00 were not skipped, it would pair with
    // the next zero as an end of line, and everything after it would be read one byte out of step.
    S.Pixels = {0, 5, 0x12, 0x30, 0x10, 0x00, 0, 1};
    return S;
}

// Run-length files as ImageMagick writes them: for a width that is not a
// multiple of 4 the runs cover the row's padding too and pass the row's end.
TBmpLayout Rle8PaddedRunsPastRowEnd() {
    // 3 x 2: bottom row an encoded run of 4 reds, top row an absolute run of
    // 4 pixels (green, red, green, padding), each followed by end of line.
    TBmpLayout S = Rle8WithSkips();
    S.Width = 3;
    S.Height = 2;
    // The fourth pixel of each run falls beyond the width of 3 and is dropped; it must not wrap
    // into the next row. A literal run of 4 has an even length and so no filler.
    S.Pixels = {4, 1, 0, 0, 0, 4, 2, 1, 2, 0, 0, 0, 0, 1};
    return S;
}

TBmpLayout Rle8AbsoluteRunPastRowEnd() {
    // 4 x 3: 5 reds on the bottom row, the fifth dropped; the rows above stay black.
    TBmpLayout S = Rle8WithSkips();
    // Only four pixels show, but all five literals and the filler byte have to be consumed, or the
    // end marker after them would be misread.
    S.Pixels = {0, 5, 1, 1, 1, 1, 1, 0, 0, 1};
    return S;
}

TBmpLayout Rle8RunAfterDeltaPastRowEnd() {
    // As Rle8WithSkips, but the green after the delta is a run of 2: the
    // second pixel would be past the row's end.
    TBmpLayout S = Rle8WithSkips();
    // Byte 14 is the length of the last run, 1 in the original. The expected picture is therefore
    // the same as for Rle8WithSkips.
    S.Pixels[14] = 2;
    return S;
}

TBmpLayout Rle8RunPastLastRow() {
    // Three ends of line leave the picture; the run after them is dropped.
    TBmpLayout S = Rle8WithSkips();
    // With a height of 3 the third end of line leaves the last row behind. Both an encoded run and
    // a literal run follow there; their bytes are consumed while the picture stays black.
    S.Pixels = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 5, 1, 2, 1, 2, 1, 0, 0, 1};
    return S;
}

TBmpLayout Rle8DeltaToRowPastLast() {
    // 4 x 3: two ends of line to the top row, 4 reds there, then a delta
    // (0, 1) to the row just past the last one, a run that is dropped, end
    // of bitmap (the public rle4-delta-320x240.bmp does this).
    TBmpLayout S = Rle8WithSkips();
    // Row 3, counted from 0 at the bottom, equals the height and is the furthest row a delta may
    // reach. The refusal cases below go to row 4.
    S.Pixels = {0, 0, 0, 0, 4, 1, 0, 2, 0, 1, 2, 2, 0, 1};
    return S;
}

TBmpLayout Rle8DeltaFromFirstRowToPastLast() {
    TBmpLayout S = Rle8WithSkips();
    // Draws one green pixel, then jumps by (1, 3) from row 0 to row 3 in a single step. The target
    // row is what counts, not the size of the jump.
    S.Pixels = {1, 2, 0, 2, 1, 3, 0, 1};
    return S;
}

TBmpLayout Rle4RunPastRowEnd() {
    // 5 x 1: absolute run of 3, then an encoded run of 4 where 2 fit.
    TBmpLayout S = Rle4OddRuns();
    // The run 0x21 of length 4 would give 2, 1, 2, 1; only the first two still fit behind the
    // three literals.
    S.Pixels = {0, 3, 0x12, 0x30, 4, 0x21, 0, 1};
    return S;
}

TBmpLayout Rle4AbsoluteRunPastRowEnd() {
    // 5 x 1: absolute run of 7 (4 bytes), the last two dropped.
    TBmpLayout S = Rle4OddRuns();
    // Seven literals, 1, 2, 3, 1, 2, 3, 3, in four bytes. The count of bytes is even, so no filler
    // follows.
    S.Pixels = {0, 7, 0x12, 0x31, 0x23, 0x30, 0, 1};
    return S;
}

// Information headers of sizes between and beyond the usual ones: the
// fields the size covers count, the rest is skipped.
TBmpLayout Rgb24Header44() {
    TBmpLayout S = Rgb24BottomUp();
    S.HeaderSize = 44;
    S.HeaderFill = 0xEE;
    return S;
}

TBmpLayout Rgb16MasksAfterHeader44() {
    TBmpLayout S = Rgb16Mask565();
    // Masks are part of the header only from 52 bytes on. Here they start after byte 44, so the
    // position depends on the header's size and is not fixed at 40.
    S.HeaderSize = 44;  // too short to hold the masks: they follow it
    S.HeaderFill = 0xEE;
    return S;
}

TBmpLayout Rgb32MasksInHeader128() {
    TBmpLayout S = Rgb32MasksInV5Header();
    // Four bytes beyond the 124-byte header. The masks keep their place inside it, and the pixels
    // are found behind the larger size.
    S.HeaderSize = 128;
    S.HeaderFill = 0xEE;
    return S;
}

TBmpLayout Pal8Header128() {
    TBmpLayout S = Pal8ShortCoreTable();
    S.HeaderSize = 128;
    // Unlike the core header of the base layout, this one has a count field, so the number of
    // entries is stated. The palette starts after all 128 bytes.
    S.ColorsUsed = 3;
    S.HeaderFill = 0xEE;
    return S;
}

TBmpLayout Rgb24Header66() {
    TBmpLayout S = Rgb24BottomUp();
    // Between the usual sizes 64 and 108, and not a multiple of 4. The pixels are the same as for
    // a header of 40 bytes.
    S.HeaderSize = 66;
    return S;
}

const uint32_t Red = 0xFF0000, Green = 0x00FF00;

// The expected pixels are listed from the top row down, although most of the files store the
// bottom row first. A case with height 2 or 3 therefore reads in the opposite order to its bytes
// above.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpPixels,
    ::testing::Values(
        TPixelCase{
            "rgb24_bottom_up", Rgb24BottomUp, 2, 2, {0x302010, 0x605040, 0x030201, 0x060504}},
        TPixelCase{"rgb24_top_down", Rgb24TopDown, 2, 2, {0x030201, 0x060504, 0x302010, 0x605040}},
        TPixelCase{"rgb24_last_row_unpadded",
                   Rgb24LastRowUnpadded,
                   2,
                   2,
                   {0x302010, 0x605040, 0x030201, 0x060504}},
        TPixelCase{"rgb24_gap_before_pixels",
                   Rgb24WithGapBeforePixels,
                   2,
                   2,
                   {0x302010, 0x605040, 0x030201, 0x060504}},
        TPixelCase{"pal1_core_header",
                   Pal1Core,
                   10,
                   1,
                   {0xA0B0C0, 0x102030, 0xA0B0C0, 0x102030, 0x102030, 0xA0B0C0, 0x102030, 0xA0B0C0,
                    0xA0B0C0, 0x102030}},
        TPixelCase{"pal4", Pal4, 3, 2, {Green, Red, Red, Red, Green, 0}},
        TPixelCase{"pal8_oversize_palette", Pal8OversizePalette, 2, 1, {0x123456, 0xFEDCBA}},
        TPixelCase{"pal8_short_core_table", Pal8ShortCoreTable, 2, 1, {0x070809, 0x040506}},
        TPixelCase{
            "rgb16_default_555", Rgb16Default555, 4, 1, {0xFFFFFF, 0x0000FF, 0x848484, 0x000000}},
        TPixelCase{"rgb16_mask_565", Rgb16Mask565, 3, 1, {0xFFFFFF, 0x008200, 0x080808}},
        TPixelCase{"rgb16_tiny_fields", Rgb16TinyFields, 2, 1, {0xB600AA, 0x49FFAA}},
        TPixelCase{"rgb32_mask_10_10_10", Rgb32Mask101010, 2, 1, {0xFF8000, 0x01FF00}},
        TPixelCase{"rgb32_default_ignores_fourth_byte",
                   Rgb32DefaultIgnoresFourthByte,
                   2,
                   1,
                   {0x030201, 0x060504}},
        TPixelCase{"rgb32_masks_in_v5_header", Rgb32MasksInV5Header, 2, 1, {0x010203, 0x040506}},
        TPixelCase{
            "rgb32_masks_in_52_byte_header", Rgb32MasksIn52ByteHeader, 2, 1, {0x010203, 0x040506}},
        TPixelCase{"rle8_skipped_pixels_black",
                   Rle8WithSkips,
                   4,
                   3,
                   {0, 0, 0, Green, Green, Red, Green, 0, Red, Red, 0, 0}},
        TPixelCase{"rle8_complete_without_end_marker",
                   Rle8WithoutEndMarker,
                   2,
                   2,
                   {0x0000FF, 0, 0x0000FF, 0x0000FF}},
        TPixelCase{
            "rle4_odd_runs", Rle4OddRuns, 5, 1, {0x111111, 0x222222, 0x333333, 0x222222, 0x111111}},
        TPixelCase{"rle4_absolute_padding",
                   Rle4AbsoluteNeedsPadding,
                   5,
                   1,
                   {0x111111, 0x222222, 0x333333, 0x000000, 0x111111}},
        // Runs that leave their row or the picture: what falls inside shows.
        TPixelCase{"rle8_imagemagick_padded_runs",
                   Rle8PaddedRunsPastRowEnd,
                   3,
                   2,
                   {Green, Red, Green, Red, Red, Red}},
        TPixelCase{"rle8_absolute_run_past_row_end",
                   Rle8AbsoluteRunPastRowEnd,
                   4,
                   3,
                   {0, 0, 0, 0, 0, 0, 0, 0, Red, Red, Red, Red}},
        TPixelCase{"rle8_run_after_delta_past_row_end",
                   Rle8RunAfterDeltaPastRowEnd,
                   4,
                   3,
                   {0, 0, 0, Green, Green, Red, Green, 0, Red, Red, 0, 0}},
        TPixelCase{"rle8_run_past_last_row",
                   Rle8RunPastLastRow,
                   4,
                   3,
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        TPixelCase{"rle8_delta_to_row_past_last",
                   Rle8DeltaToRowPastLast,
                   4,
                   3,
                   {Red, Red, Red, Red, 0, 0, 0, 0, 0, 0, 0, 0}},
        TPixelCase{"rle8_delta_from_first_row_to_past_last",
                   Rle8DeltaFromFirstRowToPastLast,
                   4,
                   3,
                   {0, 0, 0, 0, 0, 0, 0, 0, Green, 0, 0, 0}},
        TPixelCase{"rle4_run_past_row_end",
                   Rle4RunPastRowEnd,
                   5,
                   1,
                   {0x111111, 0x222222, 0x333333, 0x222222, 0x111111}},
        TPixelCase{"rle4_absolute_run_past_row_end",
                   Rle4AbsoluteRunPastRowEnd,
                   5,
                   1,
                   {0x111111, 0x222222, 0x333333, 0x111111, 0x222222}},
        // Header sizes
        TPixelCase{
            "rgb24_header_44", Rgb24Header44, 2, 2, {0x302010, 0x605040, 0x030201, 0x060504}},
        TPixelCase{
            "rgb24_header_66", Rgb24Header66, 2, 2, {0x302010, 0x605040, 0x030201, 0x060504}},
        TPixelCase{"rgb16_masks_after_header_44",
                   Rgb16MasksAfterHeader44,
                   3,
                   1,
                   {0xFFFFFF, 0x008200, 0x080808}},
        TPixelCase{"rgb32_masks_in_header_128", Rgb32MasksInHeader128, 2, 1, {0x010203, 0x040506}},
        TPixelCase{"pal8_header_128", Pal8Header128, 2, 1, {0x070809, 0x040506}}),
    [](const ::testing::TestParamInfo<TPixelCase>& Info) { return Info.param.Label; });

// ---------------------------------------------------------------------------
// Refused files

struct TRefusalCase {
    const char* Label;
    // Returns the finished bytes and not a layout, so files that are cut off or have no header at
    // all can be described too.
    std::function<std::vector<uint8_t>()> Make;
    TPictureError Kind;
    const char* Message;  // nullptr: checked through Kind only
};

void PrintTo(const TRefusalCase& C, std::ostream* Out) { *Out << C.Label; }

class BmpRefusal : public ::testing::TestWithParam<TRefusalCase> {};

// A refusal has to give the right kind and text and must not touch the caller's picture, even when
// it comes late, in the middle of the pixels.
TEST_P(BmpRefusal, RefusesWithMessage) {
    const TRefusalCase& C = GetParam();
    const std::vector<uint8_t> File = C.Make();
    // The picture passed in must come back untouched.
    TBitmap24 Picture;
    // A small picture with one marked byte (green of the second pixel). If the reader resized or
    // cleared its target before it failed, the checks at the end would show it.
    Picture.SetSize(3, 1);
    Picture.ScanLine(0)[4] = 77;
    try {
        LoadBmpFromMemory(Picture, File.data(), File.size());
        // Ends the test when nothing is thrown, so the checks after the handler run only after a
        // refusal.
        FAIL() << "accepted " << C.Label;
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), C.Kind) << E.what();
        if (C.Message != nullptr) {
            EXPECT_STREQ(E.what(), C.Message);
        }
    }
    EXPECT_EQ(Picture.Width(), 3);
    EXPECT_EQ(Picture.Height(), 1);
    EXPECT_EQ(Picture.ScanLine(0)[4], 77);
}

const char* const Invalid = "Bitmap ist ungültig";
const char* const StreamRead = "Stream-Read-Fehler";
constexpr auto KInvalid = TPictureError::InvalidBitmap;
constexpr auto KStream = TPictureError::StreamRead;
constexpr auto KTooLarge = TPictureError::TooLarge;

// Applies one change to the plain 24-bit file, so that the change is the only reason for a
// refusal. The change is captured by value because the returned function runs long after this call
// has ended.
template <typename F>
std::function<std::vector<uint8_t>()> Variant(F Change) {
    return [Change] {
        TBmpLayout S = Rgb24BottomUp();
        Change(S);
        return MakeBmp(S);
    };
}

// The same for another base layout. Base is passed as a function and called on each run, so the
// cases never share a layout.
template <typename F>
std::function<std::vector<uint8_t>()> From(TBmpLayout (*Base)(), F Change) {
    return [Base, Change] {
        TBmpLayout S = Base();
        Change(S);
        return MakeBmp(S);
    };
}

// Shortens a finished file. Keep receives the full size and returns the number of bytes to leave.
// The headers still describe the whole picture, so the reader meets the end while it expects more
// data.
template <typename F>
std::function<std::vector<uint8_t>()> Cut(TBmpLayout (*Base)(), F Keep) {
    return [Base, Keep] {
        std::vector<uint8_t> File = MakeBmp(Base());
        File.resize(Keep(File.size()));
        return File;
    };
}

// Both palette entries are used and both rows are padded to 4 bytes, so changing ColorsUsed or one
// index is enough to reach past the table.
TBmpLayout Pal8Two() {
    TBmpLayout S;
    S.Width = 2;
    S.Height = 2;
    S.BitCount = 8;
    S.ColorsUsed = 2;
    S.Palette = {0x000000, 0xFFFFFF};
    S.Pixels = Join({Padded({0, 1}), Padded({1, 0})});
    return S;
}

// Adds the end marker, so the pixel data are the ten bytes 2, 1, 0, 0, 1, 1, 1, 0, 0, 1. The cases
// that cut five or six bytes count from the end of this list.
TBmpLayout Rle8Two() {
    TBmpLayout S = Rle8WithoutEndMarker();
    S.Pixels.push_back(0);
    S.Pixels.push_back(1);
    return S;
}

// The cuts stop at telling places. Removing 3 bytes of the 24-bit file leaves 5 of the last row's
// 6 colour bytes, whereas removing only the 2 filler bytes is accepted above. Rle8Two less 5 ends
// with a run length lacking its colour; less 6 it ends before the last row has begun. Among the
// masks, 0x0FE0 shares bit 11 with red, 0x05E0 has a gap at bit 9, and 0x1F800 needs a 17th bit.
INSTANTIATE_TEST_SUITE_P(
    Faults, BmpRefusal,
    ::testing::Values(
        // Signature, structure, formats outside the accepted ones
        TRefusalCase{"signature_BA", Variant([](TBmpLayout& S) { S.Signature = "BA"; }), KInvalid,
                     Invalid},
        TRefusalCase{"planes_0", Variant([](TBmpLayout& S) { S.Planes = 0; }), KInvalid, Invalid},
        TRefusalCase{"planes_2", Variant([](TBmpLayout& S) { S.Planes = 2; }), KInvalid, Invalid},
        TRefusalCase{"bits_2", Variant([](TBmpLayout& S) { S.BitCount = 2; }), KInvalid, Invalid},
        TRefusalCase{"bits_0", Variant([](TBmpLayout& S) { S.BitCount = 0; }), KInvalid, Invalid},
        TRefusalCase{"bits_64", Variant([](TBmpLayout& S) { S.BitCount = 64; }), KInvalid, Invalid},
        TRefusalCase{"compression_jpeg", Variant([](TBmpLayout& S) { S.Compression = 4; }),
                     KInvalid, Invalid},
        TRefusalCase{"compression_png", Variant([](TBmpLayout& S) { S.Compression = 5; }), KInvalid,
                     Invalid},
        TRefusalCase{"rle8_at_24_bits", Variant([](TBmpLayout& S) { S.Compression = 1; }), KInvalid,
                     Invalid},
        TRefusalCase{"bitfields_at_24_bits", Variant([](TBmpLayout& S) {
                         // The masks themselves are in order; bit fields are only allowed at 16
                         // and 32 bits per pixel, so the depth is the reason here.
                         S.Compression = 3;
                         S.Masks = {0xFF0000, 0xFF00, 0xFF};
                     }),
                     KInvalid, Invalid},
        TRefusalCase{"header_size_39", Variant([](TBmpLayout& S) { S.HeaderSize = 39; }), KInvalid,
                     Invalid},
        TRefusalCase{"header_size_16", Variant([](TBmpLayout& S) { S.HeaderSize = 16; }), KInvalid,
                     Invalid},
        TRefusalCase{"header_size_huge", Variant([](TBmpLayout& S) { S.HeaderSize = 0xFFFFFFF0u; }),
                     KInvalid, Invalid},
        TRefusalCase{"core_header_16_bits",
                     From(Pal1Core,
                          [](TBmpLayout& S) {
                              // A core header knows 1, 4, 8 and 24 bits only. The palette goes
                              // because 16-bit pixels use none, which leaves the depth as the sole
                              // reason.
                              S.BitCount = 16;
                              S.Palette.clear();
                          }),
                     KInvalid, Invalid},
        // Sizes
        TRefusalCase{"width_0", Variant([](TBmpLayout& S) { S.Width = 0; }), KInvalid, Invalid},
        TRefusalCase{"width_negative", Variant([](TBmpLayout& S) { S.Width = -2; }), KInvalid,
                     Invalid},
        TRefusalCase{"height_0", Variant([](TBmpLayout& S) { S.Height = 0; }), KInvalid, Invalid},
        TRefusalCase{"height_int_min", Variant([](TBmpLayout& S) { S.Height = INT_MIN; }), KInvalid,
                     Invalid},
        TRefusalCase{"colors_used_overflows",
                     From(Pal8Two, [](TBmpLayout& S) { S.ColorsUsed = 0xFFFFFFFFu; }), KInvalid,
                     Invalid},
        TRefusalCase{"colors_used_past_pixel_offset",
                     From(Pal8Two, [](TBmpLayout& S) { S.ColorsUsed = 3; }), KInvalid, Invalid},
        TRefusalCase{"pixel_offset_inside_headers",
                     Variant([](TBmpLayout& S) { S.PixelOffset = 40; }), KInvalid, Invalid},
        TRefusalCase{"pixels_over_2_30", Variant([](TBmpLayout& S) {
                         // 32768 * 32769 is 2^30 + 32768, one row above the limit. The file has
                         // only a few pixel bytes, so the size must be judged before any are read;
                         // otherwise the kind would be a read error.
                         S.Width = 32768;
                         S.Height = 32769;
                     }),
                     KTooLarge, nullptr},
        TRefusalCase{"pixels_int_max_squared", Variant([](TBmpLayout& S) {
                         // The product is close to 2^62 and does not fit into 32 bits. The
                         // negative height shows that its magnitude is taken before the size is
                         // checked.
                         S.Width = INT_MAX;
                         S.Height = -INT_MAX;
                     }),
                     KTooLarge, nullptr},
        // Bit fields
        TRefusalCase{"bitfields_empty_blue",
                     From(Rgb16Mask565, [](TBmpLayout& S) { S.Masks[2] = 0; }), KInvalid, Invalid},
        TRefusalCase{"bitfields_overlap",
                     From(Rgb16Mask565, [](TBmpLayout& S) { S.Masks[1] = 0x0FE0; }), KInvalid,
                     Invalid},
        TRefusalCase{"bitfields_not_contiguous",
                     From(Rgb16Mask565, [](TBmpLayout& S) { S.Masks[1] = 0x05E0; }), KInvalid,
                     Invalid},
        TRefusalCase{"bitfields_outside_16_bit_pixel",
                     From(Rgb16Mask565, [](TBmpLayout& S) { S.Masks[0] = 0x1F800; }), KInvalid,
                     Invalid},
        TRefusalCase{"bitfields_in_os2_header",
                     From(Rgb16Mask565, [](TBmpLayout& S) { S.HeaderSize = 64; }), KInvalid,
                     Invalid},
        // Palette indices
        TRefusalCase{"pal8_index_beyond_palette",
                     From(Pal8Two, [](TBmpLayout& S) { S.Pixels[1] = 2; }), KInvalid, Invalid},
        TRefusalCase{"pal4_index_beyond_palette",
                     From(Pal4, [](TBmpLayout& S) { S.Pixels[1] = 0x30; }), KInvalid, Invalid},
        TRefusalCase{"pal1_index_beyond_one_entry",
                     From(Pal1Core,
                          [](TBmpLayout& S) {
                              // The core header has no colour count, so the layout moves to the
                              // 40-byte header to state a single entry. The set bits of the pixel
                              // row then point at entry 1, which does not exist.
                              S.HeaderSize = 40;
                              S.ColorsUsed = 1;
                              S.Palette.resize(1);
                          }),
                     KInvalid, Invalid},
        TRefusalCase{"rle8_index_beyond_palette",
                     From(Rle8WithSkips, [](TBmpLayout& S) { S.Pixels[1] = 3; }), KInvalid,
                     Invalid},
        // RLE deltas that leave the picture (runs past it are cut off instead)
        TRefusalCase{"rle8_delta_past_row",
                     From(Rle8WithSkips, [](TBmpLayout& S) { S.Pixels = {0, 2, 5, 0, 0, 1}; }),
                     KInvalid, Invalid},
        TRefusalCase{"rle8_delta_beyond_row_past_last",
                     From(Rle8WithSkips, [](TBmpLayout& S) { S.Pixels = {0, 2, 0, 4, 0, 1}; }),
                     KInvalid, Invalid},
        TRefusalCase{
            "rle8_delta_from_row_past_last",
            From(Rle8WithSkips, [](TBmpLayout& S) { S.Pixels = {0, 2, 0, 3, 0, 2, 0, 1, 0, 1}; }),
            KInvalid, Invalid},
        TRefusalCase{"rle8_top_down", From(Rle8WithSkips, [](TBmpLayout& S) { S.Height = -3; }),
                     KInvalid, Invalid},
        TRefusalCase{"rle4_top_down", From(Rle4OddRuns, [](TBmpLayout& S) { S.Height = -1; }),
                     KInvalid, Invalid},
        // Files that end too early
        TRefusalCase{"empty_file", [] { return std::vector<uint8_t>(); }, KStream, StreamRead},
        TRefusalCase{"only_B", [] { return std::vector<uint8_t>{'B'}; }, KStream, StreamRead},
        TRefusalCase{"end_in_file_header", Cut(Rgb24BottomUp, [](size_t) { return size_t(9); }),
                     KStream, StreamRead},
        TRefusalCase{"end_in_info_header", Cut(Rgb24BottomUp, [](size_t) { return size_t(40); }),
                     KStream, StreamRead},
        TRefusalCase{"end_in_masks", Cut(Rgb16Mask565, [](size_t) { return size_t(14 + 40 + 6); }),
                     KStream, StreamRead},
        TRefusalCase{"end_in_palette", Cut(Pal8Two, [](size_t) { return size_t(14 + 40 + 6); }),
                     KStream, StreamRead},
        TRefusalCase{"end_before_pixels", Cut(Rgb24BottomUp, [](size_t) { return size_t(54); }),
                     KStream, StreamRead},
        TRefusalCase{"end_in_rgb24_pixels", Cut(Rgb24BottomUp, [](size_t N) { return N - 3; }),
                     KStream, StreamRead},
        TRefusalCase{"end_in_pal8_pixels", Cut(Pal8Two, [](size_t N) { return N - 3; }), KStream,
                     StreamRead},
        TRefusalCase{"end_in_pal1_pixels", Cut(Pal1Core, [](size_t N) { return N - 3; }), KStream,
                     StreamRead},
        TRefusalCase{"end_in_rgb16_pixels", Cut(Rgb16Mask565, [](size_t N) { return N - 3; }),
                     KStream, StreamRead},
        TRefusalCase{"end_in_rgb32_pixels", Cut(Rgb32Mask101010, [](size_t N) { return N - 1; }),
                     KStream, StreamRead},
        TRefusalCase{"end_in_rle8_run", Cut(Rle8Two, [](size_t N) { return N - 5; }), KStream,
                     StreamRead},
        TRefusalCase{"rle8_stream_ends_before_last_row",
                     Cut(Rle8Two, [](size_t N) { return N - 6; }), KStream, StreamRead},
        TRefusalCase{"rle4_absolute_run_cut",
                     Cut(Rle4AbsoluteNeedsPadding, [](size_t N) { return N - 4; }), KStream,
                     StreamRead},
        TRefusalCase{"pixel_offset_past_end", Variant([](TBmpLayout& S) { S.PixelOffset = 4000; }),
                     KStream, StreamRead}),
    [](const ::testing::TestParamInfo<TRefusalCase>& Info) { return Info.param.Label; });

// ---------------------------------------------------------------------------
// Names that are no regular file: refused at once, never waited on.

struct TNotAFileCase {
    // Used in the skip and failure messages and as the test's name, so only letters, digits and
    // underscores are possible.
    const char* Label;
    // Makes the thing at Path; returns false when this system cannot.
    std::function<bool(const std::string& Path)> Make;
};

void PrintTo(const TNotAFileCase& C, std::ostream* Out) { *Out << C.Label; }

class BmpNotAFile : public ::testing::TestWithParam<TNotAFileCase> {};

// Opening a FIFO for reading normally waits for a writer. The load runs on its own thread, so that
// such a wait becomes a reported failure and does not hang the whole test run.
TEST_P(BmpNotAFile, CannotBeOpenedWithoutBlocking) {
    test::TTempDir Dir;
    const std::string Path = Dir.File("bild.bmp");
    // Some systems or temporary folders do not allow every kind of entry; that says nothing about
    // the reader, so the case is skipped.
    if (!GetParam().Make(Path)) GTEST_SKIP() << "cannot make " << GetParam().Label;
    // The async policy is stated because the default one may defer the call until get(), and then
    // wait_for could not measure anything. The path is captured by copy, and the outcome comes
    // back as a text.
    auto Load = std::async(std::launch::async, [Path] {
        TBitmap24 Layer;
        try {
            LoadLayer(Layer, Path);
        } catch (const EPictureFile& E) {
            return std::string(E.what());
        }
        return std::string("geladen");
    });
    if (Load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Blocked on a FIFO: a writer that opens and closes releases it.
        const int Writer = open(Path.c_str(), O_WRONLY | O_NONBLOCK);
        if (Writer >= 0) close(Writer);
        ADD_FAILURE() << "LoadLayer blocked on " << GetParam().Label;
    }
    // get() also waits for the thread to end, so the folder is not removed while the load is still
    // using it.
    EXPECT_EQ(Load.get(), "Datei " + Path + " kann nicht geöffnet werden");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BmpNotAFile,
    ::testing::Values(
        TNotAFileCase{"fifo",
                      [](const std::string& Path) { return mkfifo(Path.c_str(), 0600) == 0; }},
        TNotAFileCase{"link_to_fifo",
                      [](const std::string& Path) {
                          // The name ends in .bmp but leads to a FIFO, so the check must look at
                          // the target of the link and not at the link itself.
                          const std::string Fifo = Path + ".fifo";
                          return mkfifo(Fifo.c_str(), 0600) == 0 &&
                                 symlink(Fifo.c_str(), Path.c_str()) == 0;
                      }},
        TNotAFileCase{
            "link_to_device",
            [](const std::string& Path) { return symlink("/dev/zero", Path.c_str()) == 0; }},
        TNotAFileCase{"socket",
                      [](const std::string& Path) {
                          // Binding a local socket creates an entry of that name in the folder,
                          // and it stays there after the socket is closed.
                          sockaddr_un Address{};
                          Address.sun_family = AF_UNIX;
                          // The address holds a short, fixed array. A long temporary path does not
                          // fit with its terminating zero, and the case is then skipped instead of
                          // overrunning the array.
                          if (Path.size() >= sizeof(Address.sun_path)) return false;
                          std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
                          const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
                          if (Socket < 0) return false;
                          const bool Bound = bind(Socket, reinterpret_cast<sockaddr*>(&Address),
                                                  sizeof(Address)) == 0;
                          close(Socket);  // the name stays in the folder
                          return Bound;
                      }}),
    [](const ::testing::TestParamInfo<TNotAFileCase>& Info) { return Info.param.Label; });

// The counterpart to the refused links: a link counts as what it points to, so refusing links
// altogether would fail here.
TEST(BmpReader, LinkToRegularFileIsRead) {
    test::TTempDir Dir;
    const std::string Target = Dir.File("ziel.bmp");
    test::WriteFileBytes(Target, MakeBmp(Rgb24BottomUp()));
    // Asserted because without the link the load would fail for a reason that has nothing to do
    // with the reader.
    ASSERT_EQ(symlink(Target.c_str(), Dir.File("link.bmp").c_str()), 0);
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, Dir.File("link.bmp")));
    EXPECT_EQ(test::PixelsRgb(Layer),
              (std::vector<uint32_t>{0x302010, 0x605040, 0x030201, 0x060504}));
}

// ---------------------------------------------------------------------------
// Progress and cancel

// A 24-bit or run-length picture of a few megabytes, so that the reader
// asks several times.
std::vector<uint8_t> TallBitmap(bool Rle) {
    TBmpLayout S;
    S.Width = 1000;
    S.Height = 2000;
    if (!Rle) {
        // 1000 pixels take 3000 bytes, already a multiple of 4, so the rows need no filler. The
        // data come to 6 000 000 bytes.
        S.Pixels.assign(size_t(3000) * 2000, 0x55);
        return MakeBmp(S);
    }
    S.BitCount = 8;
    S.Compression = 1;
    S.ColorsUsed = 2;
    S.Palette = {0x000000, 0xFFFFFF};
    // Four runs of 250 cover the width of 1000, since one run can hold at most 255 pixels. Each
    // row is 10 bytes with its end of line, so this file is about 20 KB although the picture is
    // just as large.
    for (int32_t Y = 0; Y < S.Height; ++Y)
        S.Pixels.insert(S.Pixels.end(), {250, 1, 250, 1, 250, 1, 250, 1, 0, 0});
    S.Pixels.insert(S.Pixels.end(), {0, 1});
    return MakeBmp(S);
}

class BmpProgress : public ::testing::TestWithParam<bool> {};

// Watching must not change the result, so the file is read once without and once with a watcher
// and the two pictures are compared.
TEST_P(BmpProgress, ReportsRisingFractionsAndGivesTheSamePicture) {
    const std::vector<uint8_t> File = TallBitmap(GetParam());
    TBitmap24 Plain, Watched;
    LoadBmpFromMemory(Plain, File.data(), File.size());
    test::TWatcher Watcher;
    LoadBmpFromMemory(Watched, File.data(), File.size(), &Watcher);
    EXPECT_TRUE(test::SamePicture(Plain, Watched));
    // An assertion because front() and back() below need a list that is not empty. Four reports
    // also show that the reader asks during the work and not just at its end.
    ASSERT_GE(Watcher.Fractions.size(), 4u);
    // Equal neighbours are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(Watcher.Fractions.begin(), Watcher.Fractions.end()));
    EXPECT_GT(Watcher.Fractions.front(), 0.0);
    EXPECT_LE(Watcher.Fractions.back(), 1.0);
    EXPECT_GT(Watcher.Fractions.back(), 0.8);  // the last batch of rows may go unreported
}

TEST_P(BmpProgress, CancelStopsAndKeepsThePicture) {
    const std::vector<uint8_t> File = TallBitmap(GetParam());
    TBitmap24 Picture;
    // The marked picture shows whether a cancelled load has already written into the caller's
    // target.
    Picture.SetSize(3, 1);
    Picture.ScanLine(0)[4] = 77;
    // Says no at the second question, so the reader is stopped after it has begun its work; the
    // count checked below follows from this.
    test::TWatcher Watcher(2);
    try {
        LoadBmpFromMemory(Picture, File.data(), File.size(), &Watcher);
        FAIL() << "not cancelled";
    } catch (const EPictureFile& E) {
        // Cancelling has a kind of its own, which lets callers tell it from a damaged file.
        EXPECT_EQ(E.Kind(), TPictureError::Cancelled);
    }
    EXPECT_EQ(Watcher.Fractions.size(), 2u);  // not asked again after the no
    EXPECT_EQ(Picture.Width(), 3);
    EXPECT_EQ(Picture.ScanLine(0)[4], 77);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BmpProgress, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             // The parameter is a bare bool; without these names the two cases
                             // would be called 0 and 1.
                             return Info.param ? "rle8" : "rgb24";
                         });

// ---------------------------------------------------------------------------
// Preview: every n-th row and pixel, the same as thinning the whole picture

struct TBmpPreviewCase {
    const char* Label;
    std::function<TBmpLayout()> Make;
    // The area the preview has to fill; the result may be larger, as only whole steps are
    // possible.
    int32_t RoomWidth, RoomHeight;
    // The step PreviewStep is expected to choose for this room, also used to thin the whole
    // picture for comparison.
    int32_t Step;
};

void PrintTo(const TBmpPreviewCase& C, std::ostream* Out) { *Out << C.Label; }

class BmpPreview : public ::testing::TestWithParam<TBmpPreviewCase> {};

// 41 x 31, every pixel different.
TBmpLayout Pattern24(bool TopDown) {
    TBmpLayout S;
    S.Width = 41;
    S.Height = TopDown ? -31 : 31;
    // Blue holds the column and green the row, so no two pixels are equal and a preview that picks
    // a wrong one cannot match by chance. The third byte wraps at 256, which does no harm because
    // the other two already differ. A row is 123 bytes, padded to 124.
    for (int32_t Row = 0; Row < 31; ++Row) {
        std::vector<uint8_t> Bytes;
        for (int32_t X = 0; X < 41; ++X)
            Bytes.insert(Bytes.end(), {uint8_t(X), uint8_t(Row), uint8_t(X * 7 + Row * 3)});
        const std::vector<uint8_t> Line = Padded(Bytes);
        S.Pixels.insert(S.Pixels.end(), Line.begin(), Line.end());
    }
    return S;
}

// The runs add up to 5 + 7 + 40 = 52 pixels for a width of 41, so 11 are dropped in each row. The
// preview has to handle this cut just as the full reader does.
TBmpLayout PatternRle8() {
    // 41 x 31: each row runs of its own colours, ending past the row's end.
    TBmpLayout S;
    S.Width = 41;
    S.Height = 31;
    S.BitCount = 8;
    S.Compression = 1;
    S.ColorsUsed = 256;
    // Even entries are grey; odd ones have their green inverted, so entry 1 is 0x01FE01.
    // Neighbouring entries thus differ clearly, and all 256 are distinct.
    for (uint32_t I = 0; I < 256; ++I) S.Palette.push_back(I * 0x010101u ^ 0x00FF00u * (I % 2));
    for (int32_t Row = 0; Row < 31; ++Row)
        S.Pixels.insert(S.Pixels.end(),
                        {5, uint8_t(Row), 7, uint8_t(Row + 100), 40, uint8_t(Row * 3), 0, 0});
    S.Pixels.insert(S.Pixels.end(), {0, 1});
    return S;
}

// The expected preview is made by loading the whole picture and thinning it. LoadPreview must give
// the same pixels straight from the file, and report the full size and not that of the preview.
TEST_P(BmpPreview, EveryNthRowAndPixel) {
    const TBmpPreviewCase& C = GetParam();
    test::TTempDir Dir;
    const std::string Path = Dir.File("bild.bmp");
    test::WriteFileBytes(Path, MakeBmp(C.Make()));
    TBitmap24 Whole, Thinned, Preview;
    LoadLayer(Whole, Path);
    SubsamplePicture(Thinned, Whole, C.Step, C.Step);
    TPictureSize Full;
    LoadPreview(Preview, Full, Path, C.RoomWidth, C.RoomHeight);
    EXPECT_EQ(Full.Width, Whole.Width());
    EXPECT_EQ(Full.Height, Whole.Height());
    // Checked on its own, so that a wrong step is told apart from wrongly chosen pixels.
    EXPECT_EQ(PreviewStep(Whole.Width(), Whole.Height(), C.RoomWidth, C.RoomHeight), C.Step);
    EXPECT_TRUE(test::SamePicture(Preview, Thinned));
    // The preview must fill the room, unless the picture itself is smaller; then the picture's own
    // size is the bound.
    EXPECT_GE(Preview.Width(), std::min(C.RoomWidth, Whole.Width()));
    EXPECT_GE(Preview.Height(), std::min(C.RoomHeight, Whole.Height()));
}

// The expected step is the smaller of the two whole quotients, and at least 1. For 41 x 31 in 10 x
// 10 these are 4 and 3, so 3; in 20 x 5 they are 2 and 6, so the width decides. A room of 100 x
// 100 gives 0 for both and thus step 1.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpPreview,
    ::testing::Values(
        TBmpPreviewCase{"rgb24_bottom_up_step_3", [] { return Pattern24(false); }, 10, 10, 3},
        TBmpPreviewCase{"rgb24_top_down_step_3", [] { return Pattern24(true); }, 10, 10, 3},
        TBmpPreviewCase{"rgb24_width_decides", [] { return Pattern24(false); }, 20, 5, 2},
        TBmpPreviewCase{"rgb24_room_larger", [] { return Pattern24(false); }, 100, 100, 1},
        TBmpPreviewCase{"rle8_step_4", PatternRle8, 10, 7, 4},
        TBmpPreviewCase{"pal4_step_1", Pal4, 2, 2, 1}),
    [](const ::testing::TestParamInfo<TBmpPreviewCase>& Info) { return Info.param.Label; });

// The file still has the pixels of a 2 x 2 picture. The refusal must therefore come from the
// header alone, before memory is requested or the missing data are noticed.
TEST(BmpReader, TooLargeMessageNamesTheSize) {
    TBmpLayout S = Rgb24BottomUp();
    S.Width = 3000000;
    S.Height = 2000000;
    const std::vector<uint8_t> File = MakeBmp(S);
    TBitmap24 Picture;
    try {
        LoadBmpFromMemory(Picture, File.data(), File.size());
        FAIL();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::TooLarge);
        // Pins the whole text, including the multiplication sign and the limit, which is 2^30
        // pixels.
        EXPECT_STREQ(E.what(),
                     "Das Bild ist zu groß: 3000000 × 2000000 Pixel, höchstens 1073741824 Pixel "
                     "sind möglich");
    }
}

// The memory check on its own, with the available memory given.
struct TSizeCase {
    const char* Label;
    int64_t Width, Height;
    // Extra is what a decoder needs beside the two layers, and Available stands in for the
    // system's free memory, so the outcome does not depend on the machine.
    uint64_t Extra, Available;
    bool Accepted;
    // Only the beginning of the message; the sizes that follow differ from case to case. Sides
    // that are zero or negative have their own text.
    const char* Says = "Das Bild ist zu groß";
};

void PrintTo(const TSizeCase& C, std::ostream* Out) { *Out << C.Label; }

class PictureSizeCheck : public ::testing::TestWithParam<TSizeCase> {};

// An invalid side gives the same kind, TooLarge, as a size above the limit; only the text tells
// them apart.
TEST_P(PictureSizeCheck, Decides) {
    const TSizeCase& C = GetParam();
    if (C.Accepted) {
        EXPECT_NO_THROW(CheckPictureSize(C.Width, C.Height, C.Extra, C.Available));
    } else {
        try {
            CheckPictureSize(C.Width, C.Height, C.Extra, C.Available);
            FAIL() << "accepted";
        } catch (const EPictureFile& E) {
            EXPECT_EQ(E.Kind(), TPictureError::TooLarge);
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // message begins with the expected words.
            EXPECT_EQ(std::string(E.what()).rfind(C.Says, 0), 0u) << E.what();
        }
    }
}

constexpr uint64_t GB = uint64_t(1) << 30;

// Both limits are inclusive: exactly 2^30 pixels and exactly the available bytes still pass. The
// wrapping cases fail if the sides are multiplied or the extra memory is added before a range
// check: (2^32 + 1) * (2^32 - 1) is 2^64 - 1, which reads as -1 in a signed 64-bit number, and
// UINT64_MAX - 5 plus the 24 bytes of two 2 x 2 layers wraps to 18.
INSTANTIATE_TEST_SUITE_P(Cases, PictureSizeCheck,
                         ::testing::Values(
                             // Two layers of 6000 x 4000 x 3 bytes are 144 000 000 bytes.
                             TSizeCase{"fits", 6000, 4000, 0, 144000000, true},
                             TSizeCase{"one_byte_short", 6000, 4000, 0, 143999999, false},
                             TSizeCase{"decoder_memory_counts", 6000, 4000, 1, 144000000, false},
                             TSizeCase{"exactly_2_30_pixels", 32768, 32768, 0, 64 * GB, true},
                             TSizeCase{"one_row_more_than_2_30", 32768, 32769, 0, 64 * GB, false},
                             TSizeCase{"huge_both_ways", 65535, 65535, 0, UINT64_MAX, false},
                             // Header sides whose product wraps around 64 bits
                             // (2^31 x 2^33 is 0) or that are no sides at all.
                             TSizeCase{"product_wraps_to_0", int64_t(1) << 31, int64_t(1) << 33, 0,
                                       UINT64_MAX, false},
                             TSizeCase{"product_wraps_to_small", (int64_t(1) << 32) + 1,
                                       (int64_t(1) << 32) - 1, 0, UINT64_MAX, false},
                             TSizeCase{"side_beyond_2_62", 1, int64_t(1) << 62, 0, UINT64_MAX,
                                       false},
                             TSizeCase{"extra_memory_wraps", 2, 2, UINT64_MAX - 5, UINT64_MAX,
                                       false},
                             TSizeCase{"negative_side", (int64_t(1) << 30) + 1, -(int64_t(1) << 34),
                                       0, UINT64_MAX, false, "Die Bildgröße ist ungültig"},
                             TSizeCase{"zero_side", 0, 5, 0, UINT64_MAX, false,
                                       "Die Bildgröße ist ungültig"}),
                         [](const ::testing::TestParamInfo<TSizeCase>& Info) {
                             return Info.param.Label;
                         });

TEST(PictureSizeCheck, MemoryMessageNamesBothAmounts) {
    try {
        // 400 million pixels are below the limit of 2^30, so only the memory can be the reason.
        // Two layers of 3 bytes per pixel need 2 400 000 000 bytes, which is 2288.8 units of 2^20
        // and is shown as 2289.
        CheckPictureSize(20000, 20000, 0, 1000 * (uint64_t(1) << 20));
        FAIL();
    } catch (const EPictureFile& E) {
        EXPECT_STREQ(E.what(),
                     "Das Bild ist zu groß für den freien Arbeitsspeicher: 20000 × 20000 Pixel "
                     "brauchen 2289 MB, frei sind 1000 MB");
    }
}

// The value itself depends on the machine, so only the two useless extremes are excluded: with 0
// no picture would fit, and with UINT64_MAX memory would set no bound at all.
TEST(PictureSizeCheck, AvailableMemoryIsKnown) {
    const uint64_t Available = AvailableMemoryBytes();
    EXPECT_GT(Available, uint64_t(0));
    EXPECT_LT(Available, UINT64_MAX);
}

}  // namespace
}  // namespace trosk
