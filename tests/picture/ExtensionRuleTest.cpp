// The file kind comes from the name's extension alone; contents are never
// sniffed.
#include <gtest/gtest.h>

#include <filesystem>

#include "PictureTestSupport.h"
#include "picture/PictureFile.h"
#include "picture/PictureReaders.h"

namespace trosk {
namespace {

// Two parameterised suites pin the rule at two levels. The first hands path strings to
// PictureExtension and PictureKindOf without creating the files they name. The second writes a
// fixture's bytes under a chosen name and lets LoadLayer pick the reader, so a wrong choice shows
// as a missing or different error. Each test takes its table row from GetParam, and the row's
// Label becomes part of the test's name.
struct TExtensionCase {
    // Must be unique within the suite and hold only letters, digits and underscores, as GoogleTest
    // demands of generated names; hence "fits_gz" rather than "fits.gz".
    const char* Label;
    const char* FileName;
    // Expected with its point and with A to Z lowered: "" when the last path part has no point,
    // "." when it ends in one.
    const char* Extension;
    // Jpeg is also the fallback for an absent or unknown extension, so no row expects a failure.
    TPictureKind Kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the struct's raw bytes, here mostly pointers.
void PrintTo(const TExtensionCase& C, std::ostream* Out) { *Out << C.Label; }

class ExtensionRule : public ::testing::TestWithParam<TExtensionCase> {};

TEST_P(ExtensionRule, ExtensionAndKind) {
    const TExtensionCase& C = GetParam();
    EXPECT_EQ(PictureExtension(C.FileName), C.Extension) << C.FileName;
    EXPECT_EQ(PictureKindOf(C.FileName), C.Kind) << C.FileName;
}

constexpr auto Bmp = TPictureKind::Bitmap;
constexpr auto Jpeg = TPictureKind::Jpeg;
constexpr auto Png = TPictureKind::Png;
constexpr auto Tiff = TPictureKind::Tiff;
constexpr auto Fits = TPictureKind::Fits;

// The row "/home/a/.bmp" expects ".bmp", whereas std::filesystem::path::extension() gives an empty
// string for such a name, so it cannot simply replace PictureExtension. Nothing is trimmed either:
// ".bmp " with its space is an unknown extension and falls to Jpeg.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionRule,
    ::testing::Values(
        TExtensionCase{"lower_bmp", "/home/a/mars.bmp", ".bmp", Bmp},
        TExtensionCase{"upper_BMP", "/home/a/mars.BMP", ".bmp", Bmp},
        TExtensionCase{"mixed_Bmp", "/home/a/mars.Bmp", ".bmp", Bmp},
        TExtensionCase{"mixed_bmP", "mars.bmP", ".bmp", Bmp},
        TExtensionCase{"jpg", "/home/a/mars.jpg", ".jpg", Jpeg},
        TExtensionCase{"upper_JPEG", "/home/a/mars.JPEG", ".jpeg", Jpeg},
        TExtensionCase{"jpe", "/home/a/mars.jpe", ".jpe", Jpeg},
        TExtensionCase{"png", "/home/a/mars.png", ".png", Png},
        TExtensionCase{"upper_PNG", "/home/a/mars.PNG", ".png", Png},
        TExtensionCase{"tif", "/home/a/mars.tif", ".tif", Tiff},
        TExtensionCase{"mixed_TiFf", "/home/a/mars.TiFf", ".tiff", Tiff},
        TExtensionCase{"fit", "/home/a/m31.fit", ".fit", Fits},
        TExtensionCase{"upper_FITS", "/home/a/m31.FITS", ".fits", Fits},
        TExtensionCase{"fts", "/home/a/m31.Fts", ".fts", Fits},
        TExtensionCase{"ser", "/home/a/19_44_51.SER", ".ser", TPictureKind::Ser},
        TExtensionCase{"fits_gz_is_jpeg", "/home/a/m31.fits.gz", ".gz", Jpeg},
        TExtensionCase{"fitsx_is_jpeg", "/home/a/m31.fitsx", ".fitsx", Jpeg},
        TExtensionCase{"tifff_is_jpeg", "/home/a/m31.tifff", ".tifff", Jpeg},
        TExtensionCase{"pngs_is_jpeg", "/home/a/m31.pngs", ".pngs", Jpeg},
        TExtensionCase{"folder_with_png_point", "/home/a.png/mars", "", Jpeg},
        TExtensionCase{"last_point_counts_png", "/home/a/mars.jpg.png", ".png", Png},
        TExtensionCase{"last_point_counts_fits", "/home/a/mars.fits.tif", ".tif", Tiff},
        TExtensionCase{"no_extension", "/home/a/mars", "", Jpeg},
        TExtensionCase{"folder_with_point", "/home/a.bmp/mars", "", Jpeg},
        TExtensionCase{"folder_with_point_file_bmp", "/home/a.jpg/mars.bmp", ".bmp", Bmp},
        TExtensionCase{"last_point_counts", "/home/a/mars.bmp.jpg", ".jpg", Jpeg},
        TExtensionCase{"last_point_counts_bmp", "/home/a/mars.jpg.bmp", ".bmp", Bmp},
        TExtensionCase{"only_extension", "/home/a/.bmp", ".bmp", Bmp},
        TExtensionCase{"trailing_point", "/home/a/mars.", ".", Jpeg},
        TExtensionCase{"trailing_space", "/home/a/mars.bmp ", ".bmp ", Jpeg},
        TExtensionCase{"longer_extension", "/home/a/mars.bmpx", ".bmpx", Jpeg},
        TExtensionCase{"relative_no_folder", "mars.BMP", ".bmp", Bmp},
        // Only A to Z are lowered: a UTF-8 name stays as it is.
        TExtensionCase{"non_ascii_kept", "/home/a/Mond.BMÄ", ".bmÄ", Jpeg}),
    [](const ::testing::TestParamInfo<TExtensionCase>& Info) { return Info.param.Label; });

// The same rule through LoadLayer on real files: a bitmap under a JPEG name
// is read as JPEG (and refused), a JPEG under a bitmap name as bitmap.
struct TFileCase {
    const char* Label;
    const char* Source;   // below tests/data
    const char* Name;     // inside a temporary folder, folders included
    // Compared in full, so it also pins the wording and codes passed on from the libraries.
    const char* Message;  // "" when the file is read
};

void PrintTo(const TFileCase& C, std::ostream* Out) { *Out << C.Label; }

class ExtensionRuleOnFiles : public ::testing::TestWithParam<TFileCase> {};

TEST_P(ExtensionRuleOnFiles, DecidesTheReader) {
    const TFileCase& C = GetParam();
    test::TTempDir Dir;
    const std::string Path = Dir.File(C.Name);
    // Needed before writing, since a name such as "old.bmp/pic" brings its own folder; a folder
    // that already exists is no error here.
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    // The bytes are copied unchanged, so the name alone can alter the outcome: pal8.bmp loads as
    // "pic.BMP" and is refused as "pic.jpg".
    test::WriteFileBytes(Path, test::ReadFileBytes(test::DataPath(C.Source)));
    TBitmap24 Layer;
    if (*C.Message == '\0') {
        // Leaves the test if LoadLayer throws, so the check below sees only a completed load.
        ASSERT_NO_THROW(LoadLayer(Layer, Path));
        EXPECT_FALSE(Layer.Empty());
    } else {
        try {
            LoadLayer(Layer, Path);
            // Reached only when LoadLayer returns normally. Exceptions of unrelated types pass the
            // handler below and GoogleTest reports them as failures.
            FAIL() << "read " << C.Name;
        } catch (const EPictureFile& E) {
            // STREQ compares the characters; EXPECT_EQ on two C strings would compare their
            // addresses.
            EXPECT_STREQ(E.what(), C.Message);
        }
    }
}

// "old.bmp/pic" appears with both a JPEG and a bitmap inside: the first loads and the second is
// refused, so the folder's point is ignored and the fallback is JPEG. In the "png_named_tif"
// message, 0x5089 is the PNG signature's first two bytes, 0x89 and 0x50, read low byte first: 0x50
// * 256 + 0x89 = 20617.
INSTANTIATE_TEST_SUITE_P(
    Files, ExtensionRuleOnFiles,
    ::testing::Values(
        TFileCase{"BMP", "bmp/pal8.bmp", "pic.BMP", ""},
        TFileCase{"Bmp", "bmp/pal8.bmp", "pic.Bmp", ""},
        TFileCase{"jpe", "jpeg/baseline_420.jpg", "pic.jpe", ""},
        TFileCase{"no_extension", "jpeg/baseline_420.jpg", "pic", ""},
        TFileCase{"folder_with_point", "jpeg/baseline_420.jpg", "old.bmp/pic", ""},
        TFileCase{"bitmap_named_jpg", "bmp/pal8.bmp", "pic.jpg", "JPEG-Fehler #53"},
        TFileCase{"bitmap_without_extension", "bmp/pal8.bmp", "old.bmp/pic", "JPEG-Fehler #53"},
        TFileCase{"png", "png/basn2c08.png", "pic.PNG", ""},
        TFileCase{"png_named_jpg", "png/basn2c08.png", "pic.jpg", "JPEG-Fehler #53"},
        TFileCase{"png_named_tif", "png/basn2c08.png", "pic.tif",
                  "Die Datei ist keine TIFF-Datei (libtiff: Not a TIFF or MDI file, bad magic "
                  "number 20617 (0x5089))"},
        TFileCase{"png_named_fits", "png/basn2c08.png", "pic.fits",
                  "Die Datei ist keine FITS-Datei: SIMPLE = T fehlt am Anfang (CFITSIO-Status "
                  "221)"},
        TFileCase{"jpeg_named_png", "jpeg/baseline_420.jpg", "pic.png",
                  "Die Datei ist keine PNG-Datei: die PNG-Kennung am Anfang fehlt "
                  "(libspng-Fehler 4)"},
        TFileCase{"jpeg_named_bmp", "jpeg/baseline_420.jpg", "pic.bmp", "Bitmap ist ungültig"}),
    [](const ::testing::TestParamInfo<TFileCase>& Info) { return Info.param.Label; });

}  // namespace
}  // namespace trosk
