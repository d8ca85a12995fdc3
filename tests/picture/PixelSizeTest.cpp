// The pixel size a picture file states: FITS keywords, EXIF focal-plane
// resolution, binning and resizing. Fixtures: tests/data/pixelsize/make_fixtures.py.
#include <gtest/gtest.h>

#include <string>

#include "PictureTestSupport.h"
#include "picture/PixelSize.h"

namespace trosk {
namespace {

// LoadedWidth is the width of the picture as loaded, with 0 for unknown. BasisPart need only occur
// somewhere in the explanation and is not looked at when Um is 0.
struct TSizeCase {
    const char* Name;
    const char* File;
    int32_t LoadedWidth;
    double Um;  // 0: none stated
    const char* BasisPart;
};

class FilePixelSizeCase : public testing::TestWithParam<TSizeCase> {};

TEST_P(FilePixelSizeCase, ReadsWhatTheFileStates) {
    const TSizeCase& C = GetParam();
    const std::optional<TFilePixelSize> Size =
        FilePixelSize(test::DataPath(std::string("pixelsize/") + C.File), C.LoadedWidth);
    if (C.Um == 0) {
        EXPECT_FALSE(Size.has_value()) << (Size ? Size->Basis : "");
        return;
    }
    // Has to be an ASSERT, because the lines below dereference Size.
    ASSERT_TRUE(Size.has_value());
    EXPECT_NEAR(Size->Um, C.Um, 1e-6);
    EXPECT_NE(Size->Basis.find(C.BasisPart), std::string::npos) << Size->Basis;
}

// exif_inch_resized.jpg appears twice: loaded 211 wide instead of 422, its 4.3 µm pixels count as
// 4.3 * 422 / 211 = 8.6 µm, while an unknown width leaves 4.3. A missing file yields no size
// rather than an exception.
INSTANTIATE_TEST_SUITE_P(
    Files, FilePixelSizeCase,
    testing::Values(
        // XPIXSZ is the binned pixel already: 5.8 µm, not 11.6.
        TSizeCase{"fits_xpixsz_binned", "fits_xpixsz_binned.fits", 0, 5.8, "XPIXSZ 5,8 µm (2 × 2 gebinnt)"},
        TSizeCase{"fits_pixsize1_binned", "fits_pixsize1_binned.fits", 0, 5.8, "PIXSIZE1 2,9 µm"},
        TSizeCase{"fits_no_size", "fits_no_size.fits", 0, 0, ""},
        TSizeCase{"fits_absurd_size", "fits_absurd_size.fits", 0, 0, ""},
        TSizeCase{"exif_cm", "exif_cm.jpg", 211, 3.75, "Pixel/cm"},
        TSizeCase{"exif_inch_resized", "exif_inch_resized.jpg", 211, 8.6, "verkleinert von 422 auf 211"},
        TSizeCase{"exif_inch_not_resized_unknown_width", "exif_inch_resized.jpg", 0, 4.3, "Pixel/Zoll"},
        TSizeCase{"exif_no_unit", "exif_no_unit.jpg", 211, 0, ""},
        TSizeCase{"jpeg_without_exif", "../jpeg/baseline_420.jpg", 211, 0, ""},
        TSizeCase{"missing_file", "gibt-es-nicht.fits", 0, 0, ""}),
    [](const testing::TestParamInfo<TSizeCase>& I) { return std::string(I.param.Name); });

// The EXIF arguments are resolution, unit code, original width and loaded width; a width of 0
// means no scaling.
TEST(PixelSizeRules, BinningAndUnits) {
    EXPECT_EQ(FitsPixelSizeUm(std::nullopt, 3.76, 3.0), 3.76 * 3);
    EXPECT_EQ(FitsPixelSizeUm(std::nullopt, 3.76, std::nullopt), 3.76);
    EXPECT_EQ(FitsPixelSizeUm(std::nullopt, 3.76, 0.0), 3.76);  // a broken binning counts as none
    EXPECT_EQ(FitsPixelSizeUm(0.0, 3.76, 2.0), 3.76 * 2);       // XPIXSZ 0 is no statement
    EXPECT_FALSE(FitsPixelSizeUm(std::nullopt, std::nullopt, 2.0).has_value());
    EXPECT_NEAR(*ExifPixelSizeUm(1000.0 / 2.4, 4, 0, 0), 2.4, 1e-12);  // per millimetre
    EXPECT_NEAR(*ExifPixelSizeUm(1 / 5.0, 5, 0, 0), 5.0, 1e-12);       // per micrometre
    // 2500 pixels per centimetre make 10000 / 2500 = 4 µm, and shrinking from 6000 to 2000 pixels
    // triples that to 12.
    EXPECT_NEAR(*ExifPixelSizeUm(10000 / 4.0, 3, 6000, 2000), 12.0, 1e-12);
    EXPECT_NEAR(*ExifPixelSizeUm(10000 / 4.0, 3, 2000, 6000), 4.0, 1e-12);  // enlarged: no change
    // A resolution of zero or below and an unknown unit code give no value, so callers must test
    // the result before using it.
    EXPECT_FALSE(ExifPixelSizeUm(0, 3, 0, 0).has_value());
    EXPECT_FALSE(ExifPixelSizeUm(-5, 3, 0, 0).has_value());
    EXPECT_FALSE(ExifPixelSizeUm(100, 7, 0, 0).has_value());
}

}  // namespace
}  // namespace trosk
