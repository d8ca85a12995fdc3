// Capture times from beside and around the picture: capture logs, file
// names, and the order in which CaptureTimeUtc trusts its sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "PictureTestSupport.h"
#include "picture/CaptureTimeSources.h"

namespace trosk {
namespace {

namespace fs = std::filesystem;
using test::DataPath;

// 2023-11-01 00:00:00 UTC
constexpr double Nov1 = 1698796800.0;
// Both in seconds, so a clock time becomes an offset to add to Nov1: 19:44:48 is 19 * 3600 + 44 *
// 60 + 48 = 71088.
constexpr double Hour = 3600.0, Minute = 60.0;

// Sets the process's time zone for one test.
class TZoneScope {
public:
    // TZ belongs to the whole process, so scopes must nest like the blocks that hold them. The C
    // library works with the zone it last read, hence tzset after each change.
    explicit TZoneScope(const char* Zone) {
        // The old value is copied before setenv, which may overwrite the memory that getenv's
        // pointer leads to. The comma keeps both assignments under the if.
        if (const char* Old = std::getenv("TZ")) FOld = Old, FHad = true;
        setenv("TZ", Zone, 1);
        tzset();
    }
    // Runs also when a failed ASSERT leaves the test early, so the next test finds the zone as it
    // was.
    ~TZoneScope() {
        if (FHad)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string FOld;
    // Tells a TZ that was unset from one that was set to an empty string; FOld is empty in both
    // cases.
    bool FHad = false;
};

std::string ReadText(const std::string& Path) {
    const std::vector<uint8_t> B = test::ReadFileBytes(Path);
    return std::string(B.begin(), B.end());
}

// Puts test data under the name and folder a case needs, since a log is found through its place
// and name beside the picture.
void Place(const std::string& From, const fs::path& To) {
    fs::create_directories(To.parent_path());
    fs::copy_file(From, To, fs::copy_options::overwrite_existing);
}

// The content is no picture format, so a time reported for such a file must come from its name or
// from a log.
void Touch(const fs::path& To) {
    fs::create_directories(To.parent_path());
    std::ofstream(To) << "kein Bild";
}

TEST(CaptureLog, FireCaptureGivesUtFromTheLocalDateAndItsOffset) {
    std::optional<TCaptureLog> Log = ParseCaptureLog(ReadText(DataPath("capturelog/firecapture.txt")));
    ASSERT_TRUE(Log.has_value());
    EXPECT_EQ(Log->Program, "FireCapture");
    // Start and end lie 60.25 s apart, and the middle is exactly halfway: 18.125 + 30.125 = 48.25.
    EXPECT_NEAR(*Log->Start, Nov1 + 19 * Hour + 44 * Minute + 18.125, 1e-6);
    EXPECT_NEAR(*Log->Mid, Nov1 + 19 * Hour + 44 * Minute + 48.25, 1e-6);
    EXPECT_NEAR(*Log->End, Nov1 + 19 * Hour + 45 * Minute + 18.375, 1e-6);

    // Written at 00:15 local time on the 2nd: 23:15 UT on the 1st.
    Log = ParseCaptureLog(ReadText(DataPath("capturelog/firecapture_after_midnight.txt")));
    ASSERT_TRUE(Log.has_value());
    // Joining the UT clock time to the local date would give 23:15:15 on the 2nd, a whole day
    // late.
    EXPECT_NEAR(*Log->Mid, Nov1 + 23 * Hour + 15 * Minute + 15, 1e-6);
}

TEST(CaptureLog, SharpCapGivesItsIsoTimes) {
    std::optional<TCaptureLog> Log =
        ParseCaptureLog(ReadText(DataPath("capturelog/22_28_08.CameraSettings.txt")));
    ASSERT_TRUE(Log.has_value());
    EXPECT_EQ(Log->Program, "SharpCap");
    // A double of this size steps by about 2.4e-7 s, so the seventh decimal cannot be held exactly
    // and 1e-6 is close to the best possible tolerance.
    EXPECT_NEAR(*Log->Start, Nov1 + 13 * Hour + 28 * Minute + 8.5058266, 1e-6);
    EXPECT_NEAR(*Log->Mid, Nov1 + 13 * Hour + 28 * Minute + 35.6078266, 1e-6);
}

TEST(CaptureLog, TextsWithoutACaptureTimeAreNoLog) {
    // In turn: nothing at all, settings without a time, a middle not marked as UT, 31 February,
    // hour 25, and a word in place of a time. The impossible values must be refused, not carried
    // over into the next day or month.
    for (const char* Text : {"", "Camera=ZWO\nGain=300\n", "Date=011123\nMid=204448\n",
                             "Date=31.02.23\nDate_format=dd.MM.yy\nMid(UT)=194448\n",
                             "Date=011123\nMid(UT)=254448\n", "MidCapture=gestern\n"})
        EXPECT_FALSE(ParseCaptureLog(Text).has_value()) << Text;
}

struct TNameCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* Name;
    // No such file is created; the time has to come from the text of the path.
    const char* Path;
    double Expected;  // seconds after 2023-11-01 00:00 UT; < 0: no time
};

class FileNameTime : public testing::TestWithParam<TNameCase> {};

TEST_P(FileNameTime, ReadsTheConventionsAndRefusesTheRest) {
    // One hour east of Greenwich: "LT" and a dated folder's local times.
    TZoneScope Zone("XXX-1");
    const std::optional<double> T = FileNameTimeUtc(GetParam().Path);
    if (GetParam().Expected < 0) {
        // The message gives the wrongly found time in the unit of Expected, seconds after Nov1.
        EXPECT_FALSE(T.has_value()) << GetParam().Path << " gave " << (T ? *T - Nov1 : 0);
    } else {
        ASSERT_TRUE(T.has_value()) << GetParam().Path;
        EXPECT_NEAR(*T, Nov1 + GetParam().Expected, 1e-3) << GetParam().Path;
    }
}

// The digit after the underscore in a stamp such as 1944_8 counts tenths of a minute: 0.8 * 60 =
// 48 s.
constexpr double At194448 = 19 * Hour + 44 * Minute + 48;
constexpr double At194451 = 19 * Hour + 44 * Minute + 51;

// A full stamp in the name counts as UT unless the name says otherwise: 21-44-51 with UTC+2 and
// 20-44-51 with LT both give 19:44:51. A bare time takes its date from a folder above and counts
// as local. Repeating one stamp is harmless, two different ones are refused. "winjupos_tenth_zero"
// expects 0, a real time, which is why the mark for "no time" is negative.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTime,
    testing::Values(
        TNameCase{"winjupos", "/b/2023-11-01-1944_8-U-L-Jup.tif", At194448},
        TNameCase{"winjupos_stacked", "/b/AS/2023-11-01-1944_8-U-RGB-Jup_l4_ap249.png", At194448},
        TNameCase{"winjupos_inside", "/b/Jup_2023-11-01-1944_8.jpg", At194448},
        TNameCase{"winjupos_tenth_zero", "/b/2023-11-01-0000_0.fits", 0},
        TNameCase{"dashed_seconds", "/b/2023-11-01_19-44-51.ser", At194451},
        TNameCase{"colons_fraction", "/b/Jupiter 2023-11-01T19:44:51.5.png", At194451 + 0.5},
        TNameCase{"compact", "/b/20231101_194451_Jup.fits", At194451},
        TNameCase{"says_utc_offset", "/b/2023-11-01_21-44-51_UTC+2.tif", At194451},
        TNameCase{"says_local", "/b/2023-11-01_20-44-51_LT.tif", At194451},
        TNameCase{"same_stamp_twice", "/b/2023-11-01-1944_8_2023-11-01-1944_8.tif", At194448},
        TNameCase{"dated_folder_local", "/b/2023-11-01/20_44_51.ser", At194451},
        TNameCase{"dated_folder_stacked", "/b/2023-11-01/AS_F1500/20_44_51_l4_ap249.tif", At194451},
        TNameCase{"no_digits", "/b/jupiter.tif", -1},
        TNameCase{"date_only", "/b/2023-11-01_jupiter.tif", -1},
        TNameCase{"date_only_compact", "/b/20231101.png", -1},
        TNameCase{"camera_numbering", "/b/IMG_1234.jpg", -1},
        TNameCase{"month_13", "/b/2023-13-01-1944_8.tif", -1},
        TNameCase{"hour_25", "/b/2023-11-01-2544_8.tif", -1},
        TNameCase{"longer_digit_run", "/b/12023-11-01-1944_8.tif", -1},
        TNameCase{"two_different_stamps", "/b/2023-11-01-1944_8_vs_2023-11-02-2010_1.tif", -1},
        TNameCase{"time_only_undated_folder", "/b/jupiter/20_44_51.ser", -1},
        TNameCase{"filter_is_no_lt", "/b/2023-11-01_19-44-51_filter.tif", At194451}),
    [](const testing::TestParamInfo<TNameCase>& I) { return std::string(I.param.Name); });

TEST(CaptureTimeSources, StackedResultTakesTheMiddleFromItsVideosFireCaptureLog) {
    test::TTempDir Dir;
    const fs::path Night = fs::path(Dir.Path()) / "jupiter";
    Place(DataPath("capturelog/firecapture.txt"), Night / "2023-11-01-1944_8-U-L-Jup.txt");
    Place(DataPath("ser/mono8_no_times.ser"), Night / "2023-11-01-1944_8-U-L-Jup.ser");
    // The result lies one folder below the video and its log, and its name continues theirs with
    // "_l4_ap249"; the log has to be found across both differences.
    const fs::path Stacked = Night / "AS_P20" / "2023-11-01-1944_8-U-L-Jup_l4_ap249.tif";
    Touch(Stacked);

    TCaptureSource Source = TCaptureSource::None;
    std::optional<double> T = CaptureTimeUtc(Stacked.string(), Source);
    ASSERT_TRUE(T.has_value());
    EXPECT_EQ(Source, TCaptureSource::CaptureLog);
    // The log's middle, 19:44:48.25. The file name alone would give 48.0, so the quarter second
    // shows which source was used.
    EXPECT_NEAR(*T, Nov1 + At194448 + 0.25, 1e-6);
    const std::vector<TCaptureTimeReading> All = CaptureTimeReadings(Stacked.string());
    ASSERT_EQ(All.size(), 2u);
    EXPECT_EQ(All[1].Source, TCaptureSource::FileName);
    EXPECT_TRUE(DisagreeingReadings(All).empty());

    // The video itself: its header has no time, the log's start stands for
    // the first frame.
    T = CaptureTimeUtc((Night / "2023-11-01-1944_8-U-L-Jup.ser").string(), Source);
    ASSERT_TRUE(T.has_value());
    EXPECT_EQ(Source, TCaptureSource::CaptureLog);
    // The same log gives a time 30.125 s earlier here than for the stacked result: start for the
    // video, middle for the stack.
    EXPECT_NEAR(*T, Nov1 + 19 * Hour + 44 * Minute + 18.125, 1e-6);
}

TEST(CaptureTimeSources, SharpCapVideoInItsDatedFolderAgreesWithItsLog) {
    TZoneScope Zone("JST-9");  // the capture computer's zone: 22:28 local is 13:28 UT
    test::TTempDir Dir;
    const fs::path Day = fs::path(Dir.Path()) / "2023-11-01";
    Place(DataPath("capturelog/22_28_08.CameraSettings.txt"), Day / "22_28_08.CameraSettings.txt");
    Place(DataPath("ser/mono8.ser"), Day / "22_28_08.ser");
    // A log of another capture whose name only starts like this one's.
    Place(DataPath("capturelog/firecapture.txt"), Day / "22_28_0.txt");
    const fs::path Stacked = Day / "AS_F500" / "22_28_08_limit000000-001000_lapl7_ap234.tif";
    Touch(Stacked);

    // Readings come in order of trust. The name gives 22:28:08 local, 13:28:08 UT, half a second
    // from the log's start.
    std::vector<TCaptureTimeReading> All = CaptureTimeReadings((Day / "22_28_08.ser").string());
    ASSERT_EQ(All.size(), 3u);
    EXPECT_EQ(All[0].Source, TCaptureSource::SerTrailer);
    EXPECT_EQ(All[1].Source, TCaptureSource::CaptureLog);
    EXPECT_EQ(All[2].Source, TCaptureSource::FileName);
    EXPECT_TRUE(DisagreeingReadings(All).empty());

    All = CaptureTimeReadings(Stacked.string());
    // The touched file has no trailer, which leaves the log found one folder up and the time in
    // the name, dated by the folder above.
    ASSERT_EQ(All.size(), 2u);
    EXPECT_EQ(All[0].Source, TCaptureSource::CaptureLog);
    EXPECT_NEAR(All[0].Utc, Nov1 + 13 * Hour + 28 * Minute + 35.6078266, 1e-6);
}

TEST(CaptureTimeSources, SourcesMoreThanAMinuteApartAreReported) {
    test::TTempDir Dir;
    Place(DataPath("capturelog/firecapture.txt"), fs::path(Dir.Path()) / "Jup.txt");
    // The name says 20:10:00 and the log's middle 19:44:48.25, more than 25 minutes apart.
    const fs::path Picture = fs::path(Dir.Path()) / "Jup_2023-11-01-2010_0.tif";
    Touch(Picture);
    const std::vector<TCaptureTimeReading> All = CaptureTimeReadings(Picture.string());
    ASSERT_EQ(All.size(), 2u);
    const std::vector<TCaptureTimeReading> Off = DisagreeingReadings(All);
    // Two readings disagree, yet one is returned: the log, first in the order of trust, is the
    // measure and is not listed itself.
    ASSERT_EQ(Off.size(), 1u);
    EXPECT_EQ(Off[0].Source, TCaptureSource::FileName);
    EXPECT_EQ(CaptureSourceName(Off[0].Source), "Dateiname");
    EXPECT_EQ(CaptureSourceName(TCaptureSource::SerHeader), "SER-Kopf");
    EXPECT_EQ(CaptureSourceName(TCaptureSource::CaptureLog), "Aufnahmeprotokoll");
}

}  // namespace
}  // namespace trosk
