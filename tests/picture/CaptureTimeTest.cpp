// CaptureTimeUtc: the moment a picture was taken, from each kind of file.
// The files are written here byte by byte, so that the readers (libexif,
// libtiff, CFITSIO, our PNG chunk walk) are checked against the formats,
// not against a writer of their own library.
#include "picture/PictureFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PictureTestSupport.h"

namespace trosk {
namespace {

using TBytes = std::vector<uint8_t>;

void Append(TBytes& To, const TBytes& From) { To.insert(To.end(), From.begin(), From.end()); }
// Copies by the string's length, so NUL bytes inside it survive and no terminator is added.
void Append(TBytes& To, const std::string& From) { To.insert(To.end(), From.begin(), From.end()); }
// Low byte first, as the "II" TIFF header announces: 42 becomes 2A 00. Bits above the lower 16 are
// dropped.
void Put16(TBytes& B, uint32_t V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}
void Put32(TBytes& B, uint32_t V) {
    Put16(B, V & 0xFFFF);
    Put16(B, V >> 16);
}
// High byte first, the order of PNG: a length of 13 becomes 00 00 00 0D.
void Put32Be(TBytes& B, uint32_t V) {
    for (int Shift = 24; Shift >= 0; Shift -= 8) B.push_back(static_cast<uint8_t>(V >> Shift));
}

// --- A little-endian TIFF structure: IFD0, an optional EXIF IFD ------------

constexpr uint16_t TypeAscii = 2, TypeShort = 3, TypeLong = 4;

// One directory entry before layout. In the file it takes 12 bytes: tag, type, count, and a
// four-byte field with either the value or its offset.
struct TTiffEntry {
    uint16_t Tag = 0;
    uint16_t Type = TypeAscii;
    // Counts values of the given type, not bytes: a Short has count 1 and two bytes.
    uint32_t Count = 0;
    TBytes Value;  // as it stands in the file
};

// The terminating NUL belongs to the count, so the 19 characters of "2023:08:30 22:15:07" give 20.
TTiffEntry Ascii(uint16_t Tag, const std::string& Text) {
    TTiffEntry E{Tag, TypeAscii, static_cast<uint32_t>(Text.size() + 1), {}};
    Append(E.Value, Text);
    E.Value.push_back(0);
    return E;
}
TTiffEntry Short(uint16_t Tag, uint16_t V) {
    TTiffEntry E{Tag, TypeShort, 1, {}};
    Put16(E.Value, V);
    return E;
}
TTiffEntry Long(uint16_t Tag, uint32_t V) {
    TTiffEntry E{Tag, TypeLong, 1, {}};
    Put32(E.Value, V);
    return E;
}

// Both hold offsets that are unknown when the entry is made. They go in as 0, and TiffStream fills
// them in.
constexpr uint16_t TagExifIfd = 0x8769, TagStripOffsets = 273;
constexpr uint16_t TagDateTimeOriginal = 0x9003, TagOffsetTimeOriginal = 0x9011,
                   TagSubSecTimeOriginal = 0x9291;

// The EXIF fields of one case; empty = absent.
struct TExifTime {
    // SubSec holds the decimals after the point, not a number of milliseconds: "5" is 0.5 s and
    // "125" is 0.125 s.
    std::string DateTimeOriginal, SubSec, Offset;
};

// The entries must be pushed in ascending tag order, because TiffStream sorts IFD0 but writes this
// list as it comes. If all fields are empty, so is the list, and no EXIF directory is written.
std::vector<TTiffEntry> ExifEntries(const TExifTime& T) {
    std::vector<TTiffEntry> E;
    if (!T.DateTimeOriginal.empty()) E.push_back(Ascii(TagDateTimeOriginal, T.DateTimeOriginal));
    if (!T.Offset.empty()) E.push_back(Ascii(TagOffsetTimeOriginal, T.Offset));
    if (!T.SubSec.empty()) E.push_back(Ascii(TagSubSecTimeOriginal, T.SubSec));
    return E;
}

// A TIFF stream (offsets from its first byte). WithPixel adds the tags and
// the one grey pixel of a 1 x 1 picture.
TBytes TiffStream(std::vector<TTiffEntry> Ifd0, const std::vector<TTiffEntry>& Exif,
                  bool WithPixel) {
    if (WithPixel) {
        // Width, height, 8 bits, no compression, black is zero, then the strip: its offset, one
        // sample per pixel, one row, one byte.
        for (const TTiffEntry& E :
             {Short(256, 1), Short(257, 1), Short(258, 8), Short(259, 1), Short(262, 1),
              Long(TagStripOffsets, 0), Short(277, 1), Short(278, 1), Long(279, 1)})
            Ifd0.push_back(E);
    }
    if (!Exif.empty()) Ifd0.push_back(Long(TagExifIfd, 0));
    // TIFF wants the entries of a directory in ascending tag order, and the pixel tags are
    // appended after whatever the caller passed.
    std::sort(Ifd0.begin(), Ifd0.end(),
              [](const TTiffEntry& A, const TTiffEntry& B) { return A.Tag < B.Tag; });
    // Two bytes for the number of entries, 12 for each entry, four for the offset of the next
    // directory.
    const auto IfdSize = [](size_t N) { return static_cast<uint32_t>(2 + 12 * N + 4); };
    const uint32_t Ifd0At = 8;
    // All positions are fixed before anything is written, as the entries refer to them. With two
    // entries in IFD0 and three in EXIF, EXIF starts at 8 + 30 = 38 and the data at 38 + 42 = 80.
    const uint32_t ExifAt = Ifd0At + IfdSize(Ifd0.size());
    uint32_t DataAt = ExifAt + (Exif.empty() ? 0 : IfdSize(Exif.size()));
    // Values longer than 4 bytes go after the directories, word-aligned.
    TBytes Data;
    // Short values stand in the field itself, left-aligned and filled with zeros. Longer ones go
    // to Data and the field gets their offset: with data from 80, "Kamera" and its NUL take 80 to
    // 86, one byte pads, and the next value starts at 88.
    const auto Place = [&](const TTiffEntry& E, TBytes& Field) {
        if (E.Value.size() <= 4) {
            Field = E.Value;
            Field.resize(4, 0);
            return;
        }
        Field.clear();
        // Must come before the Append, while Data.size() is still the start of this value.
        Put32(Field, DataAt + static_cast<uint32_t>(Data.size()));
        Append(Data, E.Value);
        if (Data.size() % 2) Data.push_back(0);
    };
    TBytes Out = {'I', 'I', 42, 0};
    Put32(Out, Ifd0At);
    // Writes one directory to To and, through Place, collects its long values in Data. Calling it
    // twice for the same directory would store those values twice.
    const auto WriteIfd = [&](const std::vector<TTiffEntry>& Entries, TBytes& To) {
        Put16(To, static_cast<uint32_t>(Entries.size()));
        for (const TTiffEntry& E : Entries) {
            Put16(To, E.Tag);
            Put16(To, E.Type);
            Put32(To, E.Count);
            TBytes Field;
            // The pointer's stored 0 is ignored and the position worked out above is written in
            // its place.
            if (E.Tag == TagExifIfd) {
                Put32(Field, ExifAt);
            } else {
                Place(E, Field);
            }
            Append(To, Field);
        }
        // Offset 0 for the next directory marks the end of the chain.
        Put32(To, 0);
    };
    TBytes Dirs;
    // The order IFD0, EXIF, data must match the sums for ExifAt and DataAt; Out already holds the
    // 8 header bytes that Ifd0At stands for.
    WriteIfd(Ifd0, Dirs);
    if (!Exif.empty()) WriteIfd(Exif, Dirs);
    Append(Out, Dirs);
    Append(Out, Data);
    if (WithPixel) {
        // Point the strip at a grey byte after everything else.
        const uint32_t PixelAt = static_cast<uint32_t>(Out.size());
        for (size_t I = 0; I < Ifd0.size(); ++I) {
            if (Ifd0[I].Tag != TagStripOffsets) continue;
            const size_t At = Ifd0At + 2 + 12 * I + 8;
            for (int K = 0; K < 4; ++K) Out[At + K] = static_cast<uint8_t>(PixelAt >> (8 * K));
        }
        Out.push_back(128);
    }
    return Out;
}

// A JPEG that holds the APP1 segment; the picture itself does not matter
// for the time.
TBytes JpegWithApp1(const TBytes& App1Payload) {
    TBytes Out = {0xFF, 0xD8, 0xFF, 0xE1};
    // The segment length is big-endian and counts its own two bytes but not the marker. With 16
    // bits, the payload may be at most 65533 bytes.
    const uint32_t Length = static_cast<uint32_t>(App1Payload.size() + 2);
    Out.push_back(static_cast<uint8_t>(Length >> 8));
    Out.push_back(static_cast<uint8_t>(Length));
    Append(Out, App1Payload);
    Append(Out, TBytes{0xFF, 0xD9});
    return Out;
}

TBytes JpegWithExif(const TExifTime& T) {
    TBytes Payload;
    // The explicit 6 keeps the two NULs; built from the literal alone, the string would end after
    // "Exif".
    Append(Payload, std::string("Exif\0\0", 6));
    // TIFF offsets count from the "II", not from the start of the segment, so the six bytes before
    // it need no correction.
    Append(Payload, TiffStream({Ascii(0x010F, "Kamera")}, ExifEntries(T), false));
    return JpegWithApp1(Payload);
}

// An EXIF block whose EXIF directory pointer leads far past its end, and
// whose entries claim more values than there are bytes.
TBytes JpegWithBrokenExif() {
    TBytes Payload;
    Append(Payload, std::string("Exif\0\0", 6));
    TBytes Tiff = {'I', 'I', 42, 0};
    Put32(Tiff, 8);
    Put16(Tiff, 2);
    Put16(Tiff, TagExifIfd);
    Put16(Tiff, TypeLong);
    Put32(Tiff, 1);
    // The EXIF directory is said to start almost 2 GiB into a block of 34 bytes.
    Put32(Tiff, 0x7FFFFF00);
    Put16(Tiff, TagDateTimeOriginal);
    Put16(Tiff, TypeAscii);
    // The offset 20 lies inside the block and just the count is absurd. Their sum, 0x100000004,
    // wraps to 4 in 32 bits, so a careless bounds check would let it pass.
    Put32(Tiff, 0xFFFFFFF0);
    Put32(Tiff, 20);
    Append(Payload, Tiff);  // and no next-directory field: the block just ends
    return JpegWithApp1(Payload);
}

TBytes TiffWithExif(const TExifTime& T) { return TiffStream({}, ExifEntries(T), true); }

// --- FITS: 80-character cards in 2880-byte blocks ---------------------------

std::string Card(const std::string& Key, const std::string& Value) {
    std::string C = Key;
    C.resize(8, ' ');
    C += "= " + Value;
    C.resize(80, ' ');
    return C;
}
// A quote inside S is not doubled as FITS demands, so the cases must do without one.
std::string Quoted(const std::string& S) { return "'" + S + "'"; }

// SIMPLE, BITPIX and NAXIS have to come first and in this order. NAXIS 0 means no data follows, so
// the header is the whole file.
TBytes Fits(const std::vector<std::string>& Cards) {
    // Eight characters of key, "= " and 19 blanks put the T in column 30, where the fixed format
    // wants it.
    std::string Header = Card("SIMPLE", std::string(19, ' ') + "T") +
                         Card("BITPIX", std::string(19, ' ') + "8") +
                         Card("NAXIS", std::string(19, ' ') + "0");
    for (const std::string& C : Cards) Header += C;
    std::string End = "END";
    End.resize(80, ' ');
    Header += End;
    // Rounds up to whole blocks and fills with blanks: five cards are 400 bytes, (400 + 2879) /
    // 2880 = 1, hence 2880.
    Header.resize((Header.size() + 2879) / 2880 * 2880, ' ');
    return TBytes(Header.begin(), Header.end());
}

// --- PNG: chunks with their CRC ------------------------------------------

uint32_t Crc32(const TBytes& Data) {
    uint32_t Crc = 0xFFFFFFFFu;
    for (uint8_t Byte : Data) {
        Crc ^= Byte;
        // 0u - (Crc & 1u) is all ones if the lowest bit is set and 0 otherwise, so the polynomial
        // is applied or left out without a branch.
        for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
    return ~Crc;
}

// The length covers the data alone, while the CRC covers type and data; hence the two are joined
// first. An empty chunk such as IEND still has a CRC, over its type.
void Chunk(TBytes& Png, const std::string& Type, const TBytes& Data) {
    Put32Be(Png, static_cast<uint32_t>(Data.size()));
    TBytes TypeAndData(Type.begin(), Type.end());
    Append(TypeAndData, Data);
    Append(Png, TypeAndData);
    Put32Be(Png, Crc32(TypeAndData));
}

// The NUL separates keyword and text; the text has no terminator, since the chunk length ends it.
TBytes TextData(const std::string& Key, const std::string& Text) {
    TBytes D(Key.begin(), Key.end());
    D.push_back(0);
    Append(D, Text);
    return D;
}

// iTXt: keyword, NUL, not compressed, method 0, language "de", NUL,
// translated keyword, NUL, text.
TBytes ITextData(const std::string& Key, const std::string& Text) {
    TBytes D(Key.begin(), Key.end());
    Append(D, TBytes{0, 0, 0, 'd', 'e', 0});
    // Differs from the keyword, so a reader that looked at the translated one would not find
    // "Creation Time".
    Append(D, std::string("Aufnahmezeit"));
    D.push_back(0);
    Append(D, Text);
    return D;
}

// A 1 x 1 grey PNG with the given text chunks between IHDR and IDAT.
TBytes Png(const std::vector<std::pair<std::string, TBytes>>& TextChunks) {
    TBytes Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    TBytes Header;
    Put32Be(Header, 1);
    Put32Be(Header, 1);
    // Bit depth 8, colour type 0 for grey, then compression, filter and interlace methods, all 0.
    Append(Header, TBytes{8, 0, 0, 0, 0});
    Chunk(Out, "IHDR", Header);
    for (const auto& [Type, Data] : TextChunks) Chunk(Out, Type, Data);
    // zlib, one stored block: filter byte 0 and the pixel 0, then Adler-32.
    Chunk(Out, "IDAT",
          TBytes{0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0, 0, 0x00, 0x02, 0x00, 0x01});
    Chunk(Out, "IEND", {});
    return Out;
}

// --- The cases -----------------------------------------------------------

// Central European time with its summer time, written out so that the test
// needs no time-zone database.
constexpr char BerlinZone[] = "CET-1CEST,M3.5.0,M10.5.0/3";

struct TCase {
    const char* Name;
    // Called when the test runs, so that listing the cases builds no files.
    std::function<TBytes()> Make;
    std::optional<double> Expected;  // Unix seconds, UTC
};

// Where a found time stood, by the case's name.
TCaptureSource SourceOf(const std::string& Name) {
    // rfind with position 0 tests just the beginning of the name. A new case that expects a time
    // therefore needs one of these prefixes, or the comparison in FromFile is made with None.
    if (Name.rfind("Jpeg", 0) == 0 || Name.rfind("Tiff", 0) == 0) return TCaptureSource::Exif;
    if (Name.rfind("Fits", 0) == 0) return TCaptureSource::FitsHeader;
    if (Name.rfind("Png", 0) == 0) return TCaptureSource::PngText;
    return TCaptureSource::None;
}

class CaptureTime : public ::testing::TestWithParam<TCase> {
protected:
    // The zone is set for every case, so a time without an offset has one known meaning on any
    // computer: UTC+1 in winter, UTC+2 in summer.
    void SetUp() override {
        const char* Old = std::getenv("TZ");
        FHadZone = Old != nullptr;
        // Copied before setenv can invalidate the pointer.
        if (FHadZone) FOldZone = Old;
        setenv("TZ", BerlinZone, 1);
        tzset();
    }
    void TearDown() override {
        if (FHadZone)
            setenv("TZ", FOldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // The fixture is built anew for each case, so each gets its own folder and "bild" is never
    // left over from another.
    test::TTempDir FDir;

private:
    bool FHadZone = false;
    std::string FOldZone;
};

TEST_P(CaptureTime, FromFile) {
    // The name has no extension and no digits: the kind of file must be told from its bytes, and
    // the name can supply no time.
    const std::string Path = FDir.File("bild");
    test::WriteFileBytes(Path, GetParam().Make());
    const std::optional<double> Got = CaptureTimeUtc(Path);
    // Starts with a value other than None, so for a file without a time the None expected below
    // must have been written by the call.
    TCaptureSource Source = TCaptureSource::Exif;
    const std::optional<double> Again = CaptureTimeUtc(Path, Source);
    if (!GetParam().Expected) {
        // The message is evaluated only if the expectation fails, and then Got does hold a value.
        EXPECT_FALSE(Got.has_value()) << *Got;
        EXPECT_FALSE(Again.has_value());
        EXPECT_EQ(Source, TCaptureSource::None);
        return;
    }
    ASSERT_TRUE(Got.has_value());
    EXPECT_NEAR(*Got, *GetParam().Expected, 1e-6);
    ASSERT_TRUE(Again.has_value());
    // Compared exactly: both overloads must arrive at the same number, not merely a close one.
    EXPECT_EQ(*Again, *Got);
    EXPECT_EQ(Source, SourceOf(GetParam().Name));
}

// 2023-08-30 20:15:07 UTC and other moments, in Unix seconds.
constexpr double Aug30 = 1693426507.0;
constexpr double Jan15 = 1705352400.0;      // 2024-01-15 21:00:00 UTC
constexpr double Sep26 = 1664222400.0;      // 2022-09-26 20:00:00 UTC
// The two-digit year 72 of the old FITS date form means 1972.
constexpr double Sep26In1972 = 86385600.0;  // 1972-09-26 20:00:00 UTC

INSTANTIATE_TEST_SUITE_P(
    Files, CaptureTime,
    ::testing::Values(
        TCase{"JpegWithOffsetAndSubSeconds",
              [] {
                  // 22:15:07 less two hours is 20:15:07 UTC, and "25" adds a quarter second.
                  return JpegWithExif({"2023:08:30 22:15:07", "25", "+02:00"});
              },
              Aug30 + 0.25},
        TCase{"JpegWithWestOffset",
              [] {
                  // West of Greenwich the offset is added: 15:15:07 + 5 h = 20:15:07. A lost sign
                  // would give 10:15:07.
                  return JpegWithExif({"2023:08:30 15:15:07", "", "-05:00"});
              },
              Aug30},
        TCase{"JpegWithoutOffsetInSummerTime",
              [] {
                  // Without an offset the zone of the computer counts, here with summer time:
                  // 22:15:07 less two hours.
                  return JpegWithExif({"2023:08:30 22:15:07", "", ""});
              },
              Aug30},
        TCase{"JpegWithoutOffsetInWinterTime",
              [] {
                  // In January the same zone is one hour ahead, so 22:00 is 21:00 UTC; a fixed two
                  // hours would fail here.
                  return JpegWithExif({"2024:01:15 22:00:00", "5", ""});
              },
              Jan15 + 0.5},
        TCase{"JpegWithUnreadableOffsetIsLocal",
              [] {
                  // An offset that cannot be read is treated like a missing one, and does not make
                  // the date useless.
                  return JpegWithExif({"2024:01:15 22:00:00", "", "ab:cd"});
              },
              Jan15},
        TCase{"JpegWithZeroDate",
              [] {
                  // The offset is valid, so the refusal must come from the zeros in the date.
                  return JpegWithExif({"0000:00:00 00:00:00", "", "+02:00"});
              },
              std::nullopt},
        TCase{"JpegWithBlankDate",
              [] {
                  return JpegWithExif({"    :  :     :  :  ", "", ""});
              },
              std::nullopt},
        TCase{"JpegWithImpossibleDate",
              [] {
                  // Calendar functions such as mktime would turn 30 February into 2 March; the
                  // date has to be refused instead.
                  return JpegWithExif({"2023:02:30 10:00:00", "", "+00:00"});
              },
              std::nullopt},
        TCase{"JpegWithBrokenExifBlock", [] { return JpegWithBrokenExif(); }, std::nullopt},
        TCase{"JpegExifWithoutDate",
              [] {
                  // Fraction and offset are both readable but mean nothing without a date.
                  return JpegWithExif({"", "12", "+01:00"});
              },
              std::nullopt},
        TCase{"JpegWithoutExif",
              [] {
                  return TBytes{0xFF, 0xD8, 0xFF, 0xD9};
              },
              std::nullopt},
        TCase{"TiffWithOffset",
              [] {
                  return TiffWithExif({"2023:08:30 22:15:07", "125", "+02:00"});
              },
              Aug30 + 0.125},
        TCase{"TiffWithoutOffset",
              [] {
                  return TiffWithExif({"2024:01:15 22:00:00", "", ""});
              },
              Jan15},
        TCase{"TiffWithoutExif", [] { return TiffStream({}, {}, true); }, std::nullopt},
        TCase{"TiffCutShort",
              [] {
                  TBytes T = TiffWithExif({"2023:08:30 22:15:07", "", "+02:00"});
                  // Leaves the header, the entry count and 10 of the 12 bytes of the first entry.
                  T.resize(20);
                  return T;
              },
              std::nullopt},
        TCase{"FitsDateObs",
              [] { return Fits({Card("DATE-OBS", Quoted("2022-09-26T20:00:00.5"))}); },
              Sep26 + 0.5},
        TCase{"FitsDateAvgWins",
              [] {
                  // DATE-OBS stands first and is readable too, one minute earlier, so the order of
                  // the cards must not decide.
                  return Fits({Card("DATE-OBS", Quoted("2022-09-26T19:59:00")),
                               Card("DATE-AVG", Quoted("2022-09-26T20:00:00"))});
              },
              Sep26},
        TCase{"FitsDateAndTimeObs",
              [] {
                  return Fits({Card("DATE-OBS", Quoted("2022-09-26")),
                               Card("TIME-OBS", Quoted("20:00:00"))});
              },
              Sep26},
        TCase{"FitsOldDateWithTimeObs",
              [] {
                  // Day, month, year: 26 cannot be a month.
                  return Fits(
                      {Card("DATE-OBS", Quoted("26/09/72")), Card("TIME-OBS", Quoted("20:00:00"))});
              },
              Sep26In1972},
        TCase{
            "FitsOldDateWithUt",
            [] {
                return Fits({Card("DATE-OBS", Quoted("26/09/72")), Card("UT", Quoted("20:00:00"))});
            },
            Sep26In1972},
        TCase{"FitsWithoutDate", [] { return Fits({Card("OBJECT", Quoted("Jupiter"))}); },
              std::nullopt},
        TCase{"FitsWithGarbledDate", [] { return Fits({Card("DATE-OBS", Quoted("gestern"))}); },
              std::nullopt},
        TCase{"FitsCutBeforeTheHeaderEnds",
              [] {
                  TBytes F = Fits({Card("DATE-OBS", Quoted("2022-09-26T20:00:00"))});
                  // Keeps the five cards, END among them, but none of the blanks that complete the
                  // 2880-byte block.
                  F.resize(400);
                  return F;
              },
              std::nullopt},
        TCase{
            "PngTextRfc1123",
            [] {
                return Png({{"tEXt", TextData("Creation Time", "Mon, 26 Sep 2022 20:00:00 GMT")}});
            },
            Sep26},
        TCase{"PngTextRfc1123WithOffset",
              [] {
                  // No weekday this time, and an offset without a colon: 22:00 less two hours.
                  return Png({{"tEXt", TextData("Creation Time", "26 Sep 2022 22:00:00 +0200")}});
              },
              Sep26},
        TCase{"PngInternationalIso8601",
              [] {
                  return Png({{"iTXt", ITextData("Creation Time", "2022-09-26T22:00:00+02:00")}});
              },
              Sep26},
        TCase{"PngIso8601WithoutZoneIsLocal",
              [] {
                  // With neither Z nor an offset the time is local, and September still has summer
                  // time: 20:00 UTC.
                  return Png({{"tEXt", TextData("Creation Time", "2022-09-26 22:00:00")}});
              },
              Sep26},
        TCase{"PngOtherKeywordOnly",
              [] {
                  // The time is perfectly readable, but it stands under a keyword that does not
                  // name the time of creation.
                  return Png({{"tEXt", TextData("Software", "2022-09-26T20:00:00Z")}});
              },
              std::nullopt},
        TCase{"PngSkipsUnreadableCreationTime",
              [] {
                  // An unreadable entry must not end the search, as a later chunk with the same
                  // keyword may do better.
                  return Png({{"tEXt", TextData("Creation Time", "irgendwann")},
                              {"tEXt", TextData("Creation Time", "2022-09-26T20:00:00Z")}});
              },
              Sep26},
        TCase{"PngChunkLengthBeyondTheFile",
              [] {
                  TBytes P = Png({});
                  // Just the signature is kept. The chunk after it claims almost 2 GiB and then
                  // the file ends, so the length has to be checked against what is left before it
                  // is used.
                  TBytes Out(P.begin(), P.begin() + 8);
                  Put32Be(Out, 0x7FFFFFF0u);
                  Append(Out, std::string("tEXt"));
                  return Out;
              },
              std::nullopt},
        TCase{"BitmapHasNoTime",
              [] {
                  return test::Bmp24(1, 1, {1, 2, 3});
              },
              std::nullopt},
        TCase{"EmptyFile", [] { return TBytes{}; }, std::nullopt}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CaptureTimeMissing, NoFileNoTime) {
    test::TTempDir Dir;
    EXPECT_FALSE(CaptureTimeUtc(Dir.File("gibt-es-nicht.jpg")).has_value());
    // A folder exists and can even be opened, so it takes more than a failed open to refuse it.
    EXPECT_FALSE(CaptureTimeUtc(Dir.Path()).has_value());  // a folder
}

// A FIFO is no picture: the window asks for the time on its own thread, and
// opening a FIFO by name would wait for a writer for ever.
TEST(CaptureTimeMissing, FifoNotWaitedFor) {
    test::TTempDir Dir;
    const std::string Path = Dir.File("pipe.fits");
    // Nobody opens the other end, so a blocking open would hang the test instead of failing it.
    // The .fits name invites a reader that goes by the extension.
    ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
    EXPECT_FALSE(CaptureTimeUtc(Path).has_value());
}

// The libraries get the name of our open file, not the user's, so that
// CFITSIO's name syntax ("[1]" an extension) does not come into play.
TEST(CaptureTimeMissing, NameSyntaxNotInterpreted) {
    test::TTempDir Dir;
    // Taken as CFITSIO syntax, this would mean extension 1 of a file "Mond ", and neither exists
    // here.
    const std::string Path = Dir.File("Mond [1].fits");
    test::WriteFileBytes(Path, Fits({Card("DATE-OBS", Quoted("2022-09-26T20:00:00"))}));
    const std::optional<double> Time = CaptureTimeUtc(Path);
    ASSERT_TRUE(Time.has_value());
    // Whole seconds of this size are exact in a double, so no tolerance is needed.
    EXPECT_EQ(*Time, 1664222400.0);
}

}  // namespace
}  // namespace trosk
