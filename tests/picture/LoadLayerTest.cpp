// LoadLayer as the window uses it: opening, replacing, failing without
// changes; and the readers against damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "PictureTestSupport.h"
#include "picture/PictureFile.h"
#include "picture/PictureReaders.h"

namespace trosk {
namespace {

// Only EPictureFile is caught, so an exception of another type escapes and fails the calling test.
// FAIL returns from this helper but not from its caller: the emptiness check is skipped for that
// name, while the remaining names are still tried.
void ExpectCannotOpen(const std::string& Name) {
    TBitmap24 Layer;
    try {
        LoadLayer(Layer, Name);
        FAIL() << "opened " << Name;
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::CannotOpen);
        // The name exactly as given, relative or not.
        EXPECT_EQ(std::string(E.what()), "Datei " + Name + " kann nicht geöffnet werden");
    }
    EXPECT_TRUE(Layer.Empty());
}

TEST(LoadLayer, MissingFileCannotBeOpened) {
    test::TTempDir Dir;
    ExpectCannotOpen(Dir.File("verschwunden.jpg"));
    ExpectCannotOpen(Dir.File("verschwunden.bmp"));
    ExpectCannotOpen("relativ/gibt es nicht.bmp");
}

TEST(LoadLayer, FolderCannotBeOpened) {
    test::TTempDir Dir;
    // On Linux a folder can be opened for reading and only the read itself fails, so a successful
    // open does not yet prove that there is a file. The picture extensions make the names look
    // like ordinary input.
    std::filesystem::create_directory(Dir.File("Ordner.bmp"));
    std::filesystem::create_directory(Dir.File("Ordner.jpg"));
    ExpectCannotOpen(Dir.File("Ordner.bmp"));
    ExpectCannotOpen(Dir.File("Ordner.jpg"));
}

TEST(LoadLayer, UnreadableFileCannotBeOpened) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    test::TTempDir Dir;
    const std::string Path = Dir.File("gesperrt.bmp");
    // The contents are a complete bitmap that loads in another test, so the missing permission is
    // the only thing left that can cause the refusal.
    test::WriteFileBytes(Path, test::ReadFileBytes(test::DataPath("bmp/pal8.bmp")));
    // Mode 0 takes read access from the owner too. The folder can still be removed afterwards,
    // since deleting a file needs write permission on its folder, not on the file.
    ASSERT_EQ(chmod(Path.c_str(), 0), 0);
    ExpectCannotOpen(Path);
}

TEST(LoadLayer, ReplacesPreviousPicture) {
    TBitmap24 Layer;
    LoadLayer(Layer, test::DataPath("jpeg/baseline_420.jpg"));
    // Proves that the first load filled the layer; without it the following loads would not show
    // that anything was replaced.
    ASSERT_EQ(Layer.Width(), 211);
    LoadLayer(Layer, test::DataPath("bmp/pal8.bmp"));
    EXPECT_EQ(test::ComparePicture(Layer, test::ReadPpm(test::DataPath("bmp/pal8.expected.ppm"))),
              "");
    LoadLayer(Layer, test::DataPath("bmp/rgb24_topdown.bmp"));
    EXPECT_EQ(test::ComparePicture(Layer,
                                   test::ReadPpm(test::DataPath("bmp/rgb24_topdown.expected.ppm"))),
              "");
}

// A failed load changes nothing: the layer keeps its size and pixels,
// whatever step failed.
class FailedLoadKeepsLayer : public ::testing::TestWithParam<std::string> {};

// The same file is loaded twice, once as the reference and once as the layer under test, so a
// partly overwritten layer shows up as a difference in size or bytes.
TEST_P(FailedLoadKeepsLayer, Unchanged) {
    TBitmap24 Before, Layer;
    LoadLayer(Before, test::DataPath("jpeg/baseline_444.jpg"));
    LoadLayer(Layer, test::DataPath("jpeg/baseline_444.jpg"));
    EXPECT_THROW(LoadLayer(Layer, test::DataPath(GetParam())), EPictureFile);
    EXPECT_TRUE(test::SamePicture(Layer, Before));
}

INSTANTIATE_TEST_SUITE_P(Files, FailedLoadKeepsLayer,
                         ::testing::Values("missing.jpg", "jpeg/empty.jpg", "jpeg/x.jpg",
                                           "jpeg/png_renamed.jpg", "bmp/signature_BA.bmp",
                                           "bmp/planes2.bmp", "bmp/trunc_in_header.bmp",
                                           "bmp/trunc_in_palette.bmp", "bmp/trunc_in_pixels.bmp",
                                           "bmpsuite/b/reallybig.bmp", "bmpsuite/b/badrle.bmp",
                                           "bmpsuite/b/pal8badindex.bmp"),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             std::string Name = Info.param;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "bmp/planes2.bmp" becomes "bmp_planes2_bmp". The
                             // cast matters because isalnum is undefined for negative char values.
                             for (char& C : Name)
                                 if (!isalnum(static_cast<unsigned char>(C))) C = '_';
                             return Name;
                         });

// Damaged copies of every accepted kind of file, from a fixed seed: each is
// read or refused with our exception, never anything else (the sanitizer
// build checks that no byte outside a buffer is touched).
void Mutate(std::vector<uint8_t>& Bytes, std::mt19937& Random) {
    std::uniform_int_distribution<int> Kind(0, 3);
    const size_t Size = Bytes.size();
    // Must come before Pick is built: with no bytes, Size - 1 would wrap round to the largest
    // size_t. An empty file therefore passes through unchanged.
    if (Size == 0) return;
    std::uniform_int_distribution<size_t> Pick(0, Size - 1);
    switch (Kind(Random)) {
        case 0:  // a few random bytes
            // The four positions are drawn independently and may coincide, and a new byte may
            // equal the old one, so the copy can differ in fewer than four places.
            for (int I = 0; I < 4; ++I) Bytes[Pick(Random)] = static_cast<uint8_t>(Random());
            break;
        case 1:  // a header byte (sizes, counts, offsets)
            // The remainder keeps the position within the first 70 bytes, or within the whole file
            // if that is shorter: a pick of 523 in a file of 1000 bytes lands on byte 33.
            Bytes[Pick(Random) % std::min<size_t>(Size, 70)] = static_cast<uint8_t>(Random());
            break;
        case 2:  // cut short
            // The new length lies between 0 and Size - 1, so at least one byte is lost and
            // possibly all of them.
            Bytes.resize(Pick(Random));
            break;
        default:  // an extreme value in the header
            Bytes[Pick(Random) % std::min<size_t>(Size, 70)] = Random() % 2 ? 0xFF : 0x00;
            break;
    }
}

// Jpeg selects both the extension to collect and the reader to call, so it has to match what the
// folder holds.
struct TDamageCase {
    const char* Folder;
    bool Jpeg;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; otherwise
// it would print the raw bytes of the struct.
void PrintTo(const TDamageCase& C, std::ostream* Out) { *Out << C.Folder; }

class DamagedFiles : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(DamagedFiles, ReadOrRefusedCleanly) {
    std::vector<std::string> Files;
    for (const auto& Entry : std::filesystem::directory_iterator(test::DataPath(GetParam().Folder)))
        if (Entry.path().extension() == (GetParam().Jpeg ? ".jpg" : ".bmp"))
            Files.push_back(Entry.path().string());
    // A directory iterator promises no order. Sorting fixes which file receives which part of the
    // random sequence, so a reported round can be repeated.
    std::sort(Files.begin(), Files.end());
    ASSERT_FALSE(Files.empty());
    // One generator serves all the files, so adding a file or an extra draw in Mutate changes the
    // damage of everything after it. The engine's sequence is fixed by the C++ standard, but that
    // of the distributions is not, so another standard library may damage other bytes.
    std::mt19937 Random(20240611);
    int Read = 0, Refused = 0;
    for (const std::string& File : Files) {
        const std::vector<uint8_t> Original = test::ReadFileBytes(File);
        for (int Round = 0; Round < 150; ++Round) {
            // A fresh copy for each round keeps damage from piling up across the 150 rounds.
            std::vector<uint8_t> Bytes = Original;
            Mutate(Bytes, Random);
            TBitmap24 Picture;
            try {
                if (GetParam().Jpeg)
                    LoadJpegFromMemory(Picture, Bytes.data(), Bytes.size());
                else
                    LoadBmpFromMemory(Picture, Bytes.data(), Bytes.size());
                ++Read;
                // Picture is new in each round, so a reader that returns without filling it is
                // caught here.
                EXPECT_FALSE(Picture.Empty()) << File << " round " << Round;
            } catch (const EPictureFile& E) {
                ++Refused;
                EXPECT_NE(std::string(E.what()), "") << File << " round " << Round;
            }
        }
    }
    // Both ways out must have been taken, or the damage was not varied enough.
    EXPECT_GT(Read, 0);
    // With either counter at zero, one of the two branches above would have gone unchecked.
    EXPECT_GT(Refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Corpora, DamagedFiles,
                         ::testing::Values(TDamageCase{"bmp", false},
                                           TDamageCase{"bmpsuite/g", false},
                                           TDamageCase{"bmpsuite/q", false},
                                           TDamageCase{"jpeg", true}),
                         [](const ::testing::TestParamInfo<TDamageCase>& Info) {
                             std::string Name = Info.param.Folder;
                             std::replace(Name.begin(), Name.end(), '/', '_');
                             return Name;
                         });

}  // namespace
}  // namespace trosk
