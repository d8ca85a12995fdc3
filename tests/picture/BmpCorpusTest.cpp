// The bitmap corpora: the hand-made set (tests/data/bmp) and BMP Suite
// (tests/data/bmpsuite), through LoadLayer as the program reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "PictureTestSupport.h"
#include "picture/PictureFile.h"
#include "picture/PictureReaders.h"

namespace trosk {
namespace {

namespace fs = std::filesystem;

// Returns the file names without folder and extension, sorted because a directory iterator
// promises no order and the tests should run in the same order everywhere. The extension must be
// exactly ".bmp", and subfolders are not searched. A folder that does not exist throws.
std::vector<std::string> BmpFilesIn(const std::string& Folder) {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(test::DataPath(Folder)))
        if (Entry.path().extension() == ".bmp") Names.push_back(Entry.path().stem().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

// Test names may hold only letters, digits and underscores, so "rgb16-565" becomes "rgb16_565".
// Two files that differ only in that character would get the same test name, which the framework
// rejects.
std::string Readable(const ::testing::TestParamInfo<std::string>& Info) {
    std::string Name = Info.param;
    std::replace(Name.begin(), Name.end(), '-', '_');
    return Name;
}

// ---------------------------------------------------------------------------
// Hand-made set

class HandMadeBmp : public ::testing::TestWithParam<std::string> {};

// ComparePicture answers with a text, empty when the pictures agree. Comparing it with "" puts
// that text into the failure message.
TEST_P(HandMadeBmp, PixelExact) {
    const std::string Base = test::DataPath("bmp/" + GetParam());
    TBitmap24 Layer;
    // An assertion, not an expectation: without a loaded picture the comparison below would only
    // add noise.
    ASSERT_NO_THROW(LoadLayer(Layer, Base + ".bmp"));
    EXPECT_EQ(test::ComparePicture(Layer, test::ReadPpm(Base + ".expected.ppm")), "");
}

// The names are written out instead of read from the folder, so a file that goes missing fails its
// test instead of silently dropping out.
INSTANTIATE_TEST_SUITE_P(Files, HandMadeBmp,
                         ::testing::Values("pal1", "pal8", "pal4_rle4", "pal4_rle4_delta",
                                           "pal8_rle8", "pal8_rle8_delta", "rgb16_565",
                                           "rgb32_bitfields", "rgb24_topdown", "os2_core_pal8"),
                         Readable);

// One damaged file and the exact text its refusal must carry. Name is the file's stem and also
// becomes the test's name, so it has to keep to letters, digits and underscores.
struct THandMadeFault {
    const char* Name;
    const char* Message;
};

// Found by the test framework through argument-dependent lookup; failures then show the case's
// name instead of the bytes of the struct.
void PrintTo(const THandMadeFault& C, std::ostream* Out) { *Out << C.Name; }

class HandMadeBmpFault : public ::testing::TestWithParam<THandMadeFault> {};

TEST_P(HandMadeBmpFault, Refused) {
    TBitmap24 Layer;
    try {
        LoadLayer(Layer, test::DataPath(std::string("bmp/") + GetParam().Name + ".bmp"));
        // Reached only when the load did not throw; it ends the test at once. An exception of
        // another type is not caught here and fails the test as well.
        FAIL() << "read";
    } catch (const EPictureFile& E) {
        EXPECT_STREQ(E.what(), GetParam().Message);
    }
    // A refusal must leave the picture as it was passed in, which here means empty.
    EXPECT_TRUE(Layer.Empty());
}

// The two messages separate the causes: a field with an unacceptable value makes the bitmap
// invalid, while data that stops too soon is a read error, whether it stops in the header, the
// palette or the pixels.
INSTANTIATE_TEST_SUITE_P(Files, HandMadeBmpFault,
                         ::testing::Values(THandMadeFault{"signature_BA", "Bitmap ist ungültig"},
                                           THandMadeFault{"planes2", "Bitmap ist ungültig"},
                                           THandMadeFault{"trunc_in_header", "Stream-Read-Fehler"},
                                           THandMadeFault{"trunc_in_palette", "Stream-Read-Fehler"},
                                           THandMadeFault{"trunc_in_pixels", "Stream-Read-Fehler"}),
                         [](const ::testing::TestParamInfo<THandMadeFault>& Info) {
                             return Info.param.Name;
                         });

// ---------------------------------------------------------------------------
// BMP Suite, good files: pixel-exact against ImageMagick's decoding

class BmpSuiteGood : public ::testing::TestWithParam<std::string> {};

// The expected picture is found by the same stem in another folder, so a bitmap without its PPM
// cannot pass.
TEST_P(BmpSuiteGood, PixelExact) {
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, test::DataPath("bmpsuite/g/" + GetParam() + ".bmp")));
    EXPECT_EQ(test::ComparePicture(
                  Layer, test::ReadPpm(test::DataPath("bmpsuite/expected/" + GetParam() + ".ppm"))),
              "");
}

// The cases come from the folder's contents, so a file added there is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(Suite, BmpSuiteGood, ::testing::ValuesIn(BmpFilesIn("bmpsuite/g")),
                         Readable);

TEST(BmpSuiteGood, EveryFileHasExpectedPixels) {
    // Pins the number of files. The tests above are generated from the folder, so an incomplete
    // folder would otherwise just run fewer of them and still succeed.
    EXPECT_EQ(BmpFilesIn("bmpsuite/g").size(), 27u);
    for (const std::string& Name : BmpFilesIn("bmpsuite/g"))
        EXPECT_TRUE(fs::exists(test::DataPath("bmpsuite/expected/" + Name + ".ppm"))) << Name;
}

// ---------------------------------------------------------------------------
// BMP Suite, bad and questionable files: the outcome of each, pinned.
// Read files may name a good file whose pixels they must equal.

struct TOutcome {
    std::optional<TPictureError> Refused;  // empty: read
    // Null for a file that is read means that only its size is checked, not its pixels.
    const char* SameAs = nullptr;          // expected/NAME.ppm for a read file
};

// Must load, with no pixels to compare.
const TOutcome Read{};
TOutcome ReadAs(const char* Name) { return TOutcome{std::nullopt, Name}; }
TOutcome Refused(TPictureError Kind) { return TOutcome{Kind, nullptr}; }
const TOutcome Invalid = Refused(TPictureError::InvalidBitmap);
const TOutcome Short = Refused(TPictureError::StreamRead);

// Built on the first call, when the constants it copies are already initialised. The same map is
// returned each time, so iterators from separate calls can be compared with one another.
const std::map<std::string, TOutcome>& SuiteOutcomes() {
    static const std::map<std::string, TOutcome> Outcomes = {
        // b/: all refused but those whose only fault is a field we never use,
        // and a header of an unusual size (66 bytes: any of 40 or more holds
        // the fields it covers).
        {"b/badbitcount", Invalid},
        {"b/badbitssize", ReadAs("pal1")},
        {"b/baddens1", ReadAs("pal1")},
        {"b/baddens2", ReadAs("pal1")},
        {"b/badfilesize", ReadAs("pal1")},
        {"b/badheadersize", ReadAs("pal1")},
        {"b/badpalettesize", Invalid},
        {"b/badplanes", Invalid},
        {"b/badrle", Invalid},
        {"b/badrle4", Invalid},
        {"b/badrle4bis", Invalid},
        {"b/badrle4ter", Invalid},
        {"b/badrlebis", Invalid},
        {"b/badrleter", Invalid},
        {"b/badwidth", Invalid},
        {"b/pal8badindex", Invalid},
        {"b/reallybig", Refused(TPictureError::TooLarge)},
        {"b/rgb16-880", Invalid},
        {"b/rletopdown", Invalid},
        {"b/shortfile", Short},
        // q/
        {"q/pal1huffmsb", Invalid},
        {"q/pal1p1", Read},
        {"q/pal2", Invalid},
        {"q/pal2color", Invalid},
        {"q/pal4rlecut", Read},
        {"q/pal4rletrns", Read},
        {"q/pal8offs", ReadAs("pal8")},
        {"q/pal8os2-hs", ReadAs("pal8")},
        {"q/pal8os2-sz", ReadAs("pal8")},
        {"q/pal8os2sp", ReadAs("pal8")},
        {"q/pal8os2v2-16", Invalid},
        {"q/pal8os2v2-40sz", ReadAs("pal8")},
        {"q/pal8os2v2-sz", ReadAs("pal8")},
        {"q/pal8os2v2", ReadAs("pal8")},
        {"q/pal8oversizepal", ReadAs("pal8")},
        {"q/pal8rlecut", Read},
        {"q/pal8rletrns", Read},
        {"q/rgb16-231", Read},
        {"q/rgb16-3103", Read},
        {"q/rgb16faketrns", Read},
        {"q/rgb24jpeg", Invalid},
        {"q/rgb24largepal", ReadAs("rgb24")},
        {"q/rgb24lprof", ReadAs("rgb24")},
        {"q/rgb24png", Invalid},
        {"q/rgb24rle24", Invalid},
        {"q/rgb32-111110", Read},
        {"q/rgb32-7187", Read},
        {"q/rgb32-xbgr", ReadAs("rgb24")},
        {"q/rgb32fakealpha", ReadAs("rgb24")},
        {"q/rgb32h52", ReadAs("rgb24")},
        {"q/rgba16-1924", Read},
        {"q/rgba16-4444", Read},
        {"q/rgba16-5551", Read},
        {"q/rgba32-1", Read},
        {"q/rgba32-1010102", Read},
        {"q/rgba32-2", Read},
        {"q/rgba32-61754", Read},
        {"q/rgba32-81284", Read},
        {"q/rgba32abf", Invalid},
        {"q/rgba32h56", Read},
        {"q/rgba64", Invalid},
    };
    return Outcomes;
}

// Produces names such as "b/badrle", the form used as keys in SuiteOutcomes. They come from the
// folders and not from the table, so a file without an entry fails its test; an entry without a
// file goes unnoticed.
std::vector<std::string> BadAndQuestionable() {
    std::vector<std::string> All;
    for (const char* Folder : {"b", "q"})
        for (const std::string& Name : BmpFilesIn(std::string("bmpsuite/") + Folder))
            All.push_back(std::string(Folder) + "/" + Name);
    return All;
}

class BmpSuiteOther : public ::testing::TestWithParam<std::string> {};

// Each file takes one of two paths: a refusal is checked for its kind inside the handler and
// returns, and a successful load goes on to the size and, if pinned, the pixels.
TEST_P(BmpSuiteOther, ReadOrRefusedAsPinned) {
    const auto Found = SuiteOutcomes().find(GetParam());
    // Has to stop the test here, because the entry is dereferenced next.
    ASSERT_NE(Found, SuiteOutcomes().end()) << "no outcome pinned for " << GetParam();
    const TOutcome& Want = Found->second;
    TBitmap24 Layer;
    try {
        LoadLayer(Layer, test::DataPath("bmpsuite/" + GetParam() + ".bmp"));
    } catch (const EPictureFile& E) {
        // Guards the optional before its value is read, and shows the reader's message when a file
        // expected to load is refused.
        ASSERT_TRUE(Want.Refused.has_value()) << "refused: " << E.what();
        EXPECT_EQ(E.Kind(), *Want.Refused) << E.what();
        EXPECT_TRUE(Layer.Empty());
        return;
    }
    // The load succeeded, so a pinned refusal is now a failure.
    ASSERT_FALSE(Want.Refused.has_value()) << "read";
    // Every picture of the suite is 127 x 64.
    EXPECT_EQ(Layer.Width(), 127);
    EXPECT_EQ(std::abs(Layer.Height()), 64);
    // Several files share one expected picture, for example every variant that should decode like
    // pal8.
    if (Want.SameAs != nullptr) {
        EXPECT_EQ(test::ComparePicture(
                      Layer, test::ReadPpm(test::DataPath(std::string("bmpsuite/expected/") +
                                                          Want.SameAs + ".ppm"))),
                  "");
    }
}

// Replaces the slash as well: "b/rgb16-880" becomes "b_rgb16_880". The folder stays in the name
// and keeps equal stems of the two folders apart.
std::string ReadableSuiteName(const ::testing::TestParamInfo<std::string>& Info) {
    std::string Name = Info.param;
    std::replace(Name.begin(), Name.end(), '-', '_');
    std::replace(Name.begin(), Name.end(), '/', '_');
    return Name;
}

INSTANTIATE_TEST_SUITE_P(Suite, BmpSuiteOther, ::testing::ValuesIn(BadAndQuestionable()),
                         ReadableSuiteName);

// The messages the user sees for the bad files are the ones of the table.
TEST(BmpSuiteOther, MessagesAreTheKnownOnes) {
    // Files of this folder that load pass without a check; only the text of a refusal matters
    // here.
    for (const std::string& Name : BmpFilesIn("bmpsuite/b")) {
        TBitmap24 Layer;
        try {
            LoadLayer(Layer, test::DataPath("bmpsuite/b/" + Name + ".bmp"));
        } catch (const EPictureFile& E) {
            const std::string Message = E.what();
            // Two messages must match in full. The third is compared by its beginning, since the
            // size of the picture follows it; rfind with position 0 tests just that.
            const bool Known = Message == "Bitmap ist ungültig" ||
                               Message == "Stream-Read-Fehler" ||
                               Message.rfind("Das Bild ist zu groß", 0) == 0;
            EXPECT_TRUE(Known) << Name << ": " << Message;
        }
    }
}

// Memory and file give the same result.
TEST(BmpSuiteGood, MemoryReaderMatchesFileReader) {
    // Runs over all files in a single test, so the name is added to the message to tell which one
    // differs.
    for (const std::string& Name : BmpFilesIn("bmpsuite/g")) {
        const std::string Path = test::DataPath("bmpsuite/g/" + Name + ".bmp");
        const std::vector<uint8_t> Bytes = test::ReadFileBytes(Path);
        TBitmap24 FromFile, FromMemory;
        LoadLayer(FromFile, Path);
        // Takes the bytes exactly as they are on disk, so both readers see the same input and any
        // difference comes from the way it is supplied.
        LoadBmpFromMemory(FromMemory, Bytes.data(), Bytes.size());
        EXPECT_TRUE(test::SamePicture(FromFile, FromMemory)) << Name;
    }
}

}  // namespace
}  // namespace trosk
