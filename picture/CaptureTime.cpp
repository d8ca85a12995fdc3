// The moment a picture was taken, as its file says it: EXIF in JPEG and
// TIFF, the header of a FITS file, a text chunk of a PNG. Whatever is broken
// or missing just means no time: this never throws and never stops a load.
#include "picture/PictureFile.h"
#include "picture/CaptureTimeReaders.h"
#include "picture/FitsHeader.h"
#include "picture/PictureFormats.h"
#include "picture/PictureReaders.h"

// Codec libraries
#include <fitsio.h>
#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <tiffio.h>

// Standard
#include <array>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

namespace trosk {
namespace {

constexpr double SecondsPerDay = 86400.0;

// A calendar moment as a file writes it, before its zone is known.
struct TCivilTime {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0;
    double Second = 0;  // fractions allowed
};

enum class TZoneKind { Utc, Offset, Local };

struct TZone {
    TZoneKind Kind = TZoneKind::Local;
    int OffsetMinutes = 0;  // east of Greenwich positive, for Kind == Offset
};

bool IsLeapYear(int Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

int DaysInMonth(int Y, int M) {
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return M == 2 && IsLeapYear(Y) ? 29 : Days[M - 1];
}

bool Valid(const TCivilTime& T) {
    return T.Year >= 1 && T.Year <= 9999 && T.Month >= 1 && T.Month <= 12 && T.Day >= 1 &&
           T.Day <= DaysInMonth(T.Year, T.Month) && T.Hour >= 0 && T.Hour <= 23 && T.Minute >= 0 &&
           T.Minute <= 59 && T.Second >= 0 && T.Second < 61;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t Y, int64_t M, int64_t D) {
    Y -= M <= 2;
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t YearOfEra = Y - Era * 400;
    const int64_t DayOfYear = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    return Era * 146097 + DayOfEra - 719468;
}

std::optional<double> ToUnix(const TCivilTime& T, const TZone& Zone) {
    if (!Valid(T)) return std::nullopt;
    const double Whole = std::floor(T.Second);
    const double Fraction = T.Second - Whole;
    if (Zone.Kind == TZoneKind::Local) {
        // A camera clock without a zone runs on the local time of the
        // computer's zone at that date; mktime finds out whether summer
        // time applied then.
        std::tm Tm{};
        Tm.tm_year = T.Year - 1900;
        Tm.tm_mon = T.Month - 1;
        Tm.tm_mday = T.Day;
        Tm.tm_hour = T.Hour;
        Tm.tm_min = T.Minute;
        Tm.tm_sec = static_cast<int>(Whole);
        Tm.tm_isdst = -1;
        Tm.tm_wday = -1;  // mktime sets it on success only: -1 is a valid time
        const std::time_t Local = std::mktime(&Tm);
        if (Tm.tm_wday < 0) return std::nullopt;
        return static_cast<double>(Local) + Fraction;
    }
    const double Days = static_cast<double>(DaysFromCivil(T.Year, T.Month, T.Day));
    double Seconds = Days * SecondsPerDay + T.Hour * 3600.0 + T.Minute * 60.0 + Whole + Fraction;
    if (Zone.Kind == TZoneKind::Offset) Seconds -= Zone.OffsetMinutes * 60.0;
    return Seconds;
}

// A tiny reader over one text: digits, fixed characters, the end.
class TScanner {
public:
    explicit TScanner(const std::string& Text) : FText(Text) {}

    bool AtEnd() const { return FPos >= FText.size(); }
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
    bool Take(char C) {
        if (Peek() != C) return false;
        ++FPos;
        return true;
    }
    // Exactly Count digits.
    bool Number(int Count, int& Value) {
        Value = 0;
        for (int I = 0; I < Count; ++I) {
            if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
            Value = Value * 10 + (FText[FPos++] - '0');
        }
        return true;
    }
    // "." or "," and one or more digits, as a fraction; nothing when absent.
    bool Fraction(double& Value) {
        Value = 0;
        if (Peek() != '.' && Peek() != ',') return true;
        ++FPos;
        double Scale = 0.1;
        bool Any = false;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            Value += (FText[FPos++] - '0') * Scale;
            Scale /= 10;
            Any = true;
        }
        return Any;
    }
    void SkipSpaces() {
        while (Peek() == ' ') ++FPos;
    }
    std::string Rest() const { return AtEnd() ? std::string() : FText.substr(FPos); }

private:
    const std::string& FText;
    size_t FPos = 0;
};

std::string Trimmed(const std::string& S) {
    const size_t First = S.find_first_not_of(" \t\r\n");
    if (First == std::string::npos) return {};
    const size_t Last = S.find_last_not_of(" \t\r\n");
    return S.substr(First, Last - First + 1);
}

// "+HH:MM", "-HH:MM", "+HHMM", "+HH" or "Z"; the whole text must be used.
bool ParseOffset(TScanner& S, TZone& Zone) {
    if (S.Take('Z')) {
        Zone.Kind = TZoneKind::Utc;
        return true;
    }
    const int Sign = S.Take('+') ? 1 : (S.Take('-') ? -1 : 0);
    if (Sign == 0) return false;
    int H = 0, M = 0;
    if (!S.Number(2, H)) return false;
    if (!S.AtEnd()) {
        S.Take(':');
        if (!S.Number(2, M)) return false;
    }
    if (H > 14 || M > 59) return false;
    Zone.Kind = TZoneKind::Offset;
    Zone.OffsetMinutes = Sign * (H * 60 + M);
    return true;
}

// EXIF "YYYY:MM:DD HH:MM:SS" (a zero or blank date means unknown).
std::optional<TCivilTime> ParseExifDateTime(const std::string& Text) {
    TScanner S(Text);
    TCivilTime T;
    int Sec = 0;
    if (!S.Number(4, T.Year) || !S.Take(':') || !S.Number(2, T.Month) || !S.Take(':') ||
        !S.Number(2, T.Day) || !S.Take(' ') || !S.Number(2, T.Hour) || !S.Take(':') ||
        !S.Number(2, T.Minute) || !S.Take(':') || !S.Number(2, Sec))
        return std::nullopt;
    T.Second = Sec;
    return T;
}

// EXIF SubSecTime: digits of the fraction of the second ("123" = 0.123).
double ParseSubSeconds(const std::string& Text) {
    const std::string Digits = Trimmed(Text);
    double Value = 0, Scale = 0.1;
    for (char C : Digits) {
        if (!std::isdigit(static_cast<unsigned char>(C))) return 0;
        Value += (C - '0') * Scale;
        Scale /= 10;
    }
    return Value;
}

std::optional<double> FromExifFields(const std::string& DateTime, const std::string& SubSec,
                                     const std::string& Offset) {
    std::optional<TCivilTime> T = ParseExifDateTime(DateTime);
    if (!T) return std::nullopt;
    T->Second += ParseSubSeconds(SubSec);
    TZone Zone;
    const std::string O = Trimmed(Offset);
    if (!O.empty()) {
        TScanner S(O);
        // An offset that cannot be read is as good as none: local time.
        if (!ParseOffset(S, Zone) || !S.AtEnd()) Zone = TZone{};
    }
    return ToUnix(*T, Zone);
}

// ISO 8601: "YYYY-MM-DD", then "T" or a blank and "hh:mm[:ss[.s]]", then
// an optional zone. Without a zone the time is local.
std::optional<double> ParseIso8601(const std::string& Text, bool DefaultUtc) {
    TScanner S(Text);
    TCivilTime T;
    if (!S.Number(4, T.Year) || !S.Take('-') || !S.Number(2, T.Month) || !S.Take('-') ||
        !S.Number(2, T.Day))
        return std::nullopt;
    TZone Zone;
    if (DefaultUtc) Zone.Kind = TZoneKind::Utc;
    if (S.AtEnd()) return ToUnix(T, Zone);
    if (!S.Take('T') && !S.Take(' ')) return std::nullopt;
    int Sec = 0;
    double Fraction = 0;
    if (!S.Number(2, T.Hour) || !S.Take(':') || !S.Number(2, T.Minute)) return std::nullopt;
    if (S.Take(':') && (!S.Number(2, Sec) || !S.Fraction(Fraction))) return std::nullopt;
    T.Second = Sec + Fraction;
    S.SkipSpaces();
    if (!S.AtEnd() && (!ParseOffset(S, Zone) || !S.AtEnd())) return std::nullopt;
    return ToUnix(T, Zone);
}

// RFC 1123 (and RFC 2822): "[Tue, ]15 Nov 1994 08:12:31 GMT" or "+0100".
std::optional<double> ParseRfc1123(const std::string& Text) {
    static const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string Rest = Text;
    const size_t Comma = Rest.find(',');
    if (Comma != std::string::npos) Rest = Trimmed(Rest.substr(Comma + 1));
    TScanner S(Rest);
    TCivilTime T;
    int Sec = 0;
    if (!S.Number(2, T.Day) && !S.Number(1, T.Day)) return std::nullopt;
    if (!S.Take(' ')) return std::nullopt;
    const std::string MonthName = S.Rest().substr(0, 3);
    T.Month = 0;
    for (int I = 0; I < 12; ++I)
        if (MonthName == Months[I]) T.Month = I + 1;
    if (T.Month == 0) return std::nullopt;
    for (int I = 0; I < 3; ++I) S.Take(MonthName[static_cast<size_t>(I)]);
    if (!S.Take(' ') || !S.Number(4, T.Year) || !S.Take(' ') || !S.Number(2, T.Hour) ||
        !S.Take(':') || !S.Number(2, T.Minute))
        return std::nullopt;
    if (S.Take(':') && !S.Number(2, Sec)) return std::nullopt;
    T.Second = Sec;
    S.SkipSpaces();
    const std::string ZoneText = S.Rest();
    TZone Zone;
    static const struct {
        const char* Name;
        int Minutes;
    } Named[] = {{"GMT", 0},    {"UT", 0},     {"UTC", 0},    {"Z", 0},
                 {"EST", -300}, {"EDT", -240}, {"CST", -360}, {"CDT", -300},
                 {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420}};
    bool Found = false;
    for (const auto& N : Named) {
        if (ZoneText == N.Name) {
            Zone.Kind = TZoneKind::Offset;
            Zone.OffsetMinutes = N.Minutes;
            Found = true;
        }
    }
    if (!Found) {
        TScanner Z(ZoneText);
        if (ZoneText.size() != 5 || !ParseOffset(Z, Zone) || !Z.AtEnd()) return std::nullopt;
    }
    return ToUnix(T, Zone);
}

// --- JPEG: EXIF through libexif --------------------------------------------

struct TExifDataFree {
    void operator()(ExifData* D) const { exif_data_unref(D); }
};
struct TExifLoaderFree {
    void operator()(ExifLoader* L) const { exif_loader_unref(L); }
};

std::string ExifText(ExifData* Data, ExifTag Tag) {
    ExifEntry* Entry = exif_content_get_entry(Data->ifd[EXIF_IFD_EXIF], Tag);
    if (Entry == nullptr || Entry->format != EXIF_FORMAT_ASCII || Entry->data == nullptr) return {};
    // The value need not end in a NUL in a broken file.
    const char* Bytes = reinterpret_cast<const char*>(Entry->data);
    return std::string(Bytes, strnlen(Bytes, Entry->size));
}

std::optional<double> ReadJpegTime(const std::string& FileName) {
    std::unique_ptr<ExifLoader, TExifLoaderFree> Loader(exif_loader_new());
    if (!Loader) return std::nullopt;
    exif_loader_write_file(Loader.get(), FileName.c_str());
    const unsigned char* Buffer = nullptr;
    unsigned int Size = 0;
    exif_loader_get_buf(Loader.get(), &Buffer, &Size);
    if (Buffer == nullptr || Size == 0) return std::nullopt;
    std::unique_ptr<ExifData, TExifDataFree> Data(exif_data_new());
    if (!Data) return std::nullopt;
    // libexif would otherwise add the EXIF entries a file must have, a date
    // among them, and invent a capture time: take the file as it stands.
    exif_data_unset_option(Data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(Data.get(), Buffer, Size);
    return FromExifFields(ExifText(Data.get(), EXIF_TAG_DATE_TIME_ORIGINAL),
                          ExifText(Data.get(), EXIF_TAG_SUB_SEC_TIME_ORIGINAL),
                          ExifText(Data.get(), EXIF_TAG_OFFSET_TIME_ORIGINAL));
}

// --- TIFF: libtiff's EXIF directory ----------------------------------------

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffOptionsFree {
    void operator()(TIFFOpenOptions* O) const { TIFFOpenOptionsFree(O); }
};
struct TTiffClose {
    void operator()(TIFF* T) const { TIFFClose(T); }
};

std::string TiffText(TIFF* Tiff, uint32_t Tag) {
    const char* Value = nullptr;
    if (TIFFGetField(Tiff, Tag, &Value) != 1 || Value == nullptr) return {};
    return Value;
}

std::optional<double> ReadTiffTime(const std::string& FileName) {
    std::unique_ptr<TIFFOpenOptions, TTiffOptionsFree> Options(TIFFOpenOptionsAlloc());
    if (!Options) return std::nullopt;
    // Messages of a broken file stay with this handle, not on the console.
    TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), TiffQuiet, nullptr);
    std::unique_ptr<TIFF, TTiffClose> Tiff(TIFFOpenExt(FileName.c_str(), "r", Options.get()));
    if (!Tiff) return std::nullopt;
    toff_t ExifOffset = 0;
    if (TIFFGetField(Tiff.get(), TIFFTAG_EXIFIFD, &ExifOffset) != 1 || ExifOffset == 0)
        return std::nullopt;
    if (!TIFFReadEXIFDirectory(Tiff.get(), ExifOffset)) return std::nullopt;
    return FromExifFields(TiffText(Tiff.get(), EXIFTAG_DATETIMEORIGINAL),
                          TiffText(Tiff.get(), EXIFTAG_SUBSECTIMEORIGINAL),
                          TiffText(Tiff.get(), EXIFTAG_OFFSETTIMEORIGINAL));
}

// --- FITS: the header through CFITSIO ----------------------------------------

std::string FitsKeyword(fitsfile* File, const char* Name) {
    char Value[FLEN_VALUE] = {};
    int Status = 0;
    if (fits_read_key_str(File, Name, Value, nullptr, &Status) != 0) return {};
    return Trimmed(Value);
}

// hh:mm:ss[.s] as seconds of the day.
std::optional<double> ParseTimeOfDay(const std::string& Text) {
    TScanner S(Text);
    int H = 0, M = 0, Sec = 0;
    double Fraction = 0;
    if (!S.Number(2, H) || !S.Take(':') || !S.Number(2, M) || !S.Take(':') || !S.Number(2, Sec) ||
        !S.Fraction(Fraction) || !S.AtEnd())
        return std::nullopt;
    if (H > 23 || M > 59 || Sec > 60) return std::nullopt;
    return H * 3600.0 + M * 60.0 + Sec + Fraction;
}

// DATE-OBS: ISO 8601 in UTC, or the old "DD/MM/YY" of 19YY with the time
// of day in TIME-OBS or UT.
std::optional<double> FitsDateObs(const std::string& DateObs, const std::string& TimeObs) {
    if (DateObs.size() == 8 && DateObs[2] == '/' && DateObs[5] == '/') {
        TScanner S(DateObs);
        TCivilTime T;
        int YY = 0;
        if (!S.Number(2, T.Day) || !S.Take('/') || !S.Number(2, T.Month) || !S.Take('/') ||
            !S.Number(2, YY))
            return std::nullopt;
        T.Year = 1900 + YY;
        std::optional<double> Midnight = ToUnix(T, TZone{TZoneKind::Utc, 0});
        if (!Midnight) return std::nullopt;
        if (TimeObs.empty()) return Midnight;
        std::optional<double> Time = ParseTimeOfDay(TimeObs);
        return Time ? std::optional<double>(*Midnight + *Time) : std::nullopt;
    }
    if (DateObs.size() == 10 && !TimeObs.empty()) {
        // A date alone, the time of day beside it.
        std::optional<double> Midnight = ParseIso8601(DateObs, true);
        std::optional<double> Time = ParseTimeOfDay(TimeObs);
        if (Midnight && Time) return *Midnight + *Time;
    }
    return ParseIso8601(DateObs, true);
}

std::optional<double> ReadFitsTime(const std::string& FileName) {
    const TFitsHeaderFile File = OpenFitsHeader(FileName);
    if (!File) return std::nullopt;
    // The middle of the exposure, when the file gives it, is the better
    // moment for a size that changes by the hour.
    const std::string DateAvg = FitsKeyword(File.get(), "DATE-AVG");
    if (!DateAvg.empty()) {
        if (std::optional<double> T = ParseIso8601(DateAvg, true)) return T;
    }
    const std::string DateObs = FitsKeyword(File.get(), "DATE-OBS");
    if (DateObs.empty()) return std::nullopt;
    std::string TimeObs = FitsKeyword(File.get(), "TIME-OBS");
    if (TimeObs.empty()) TimeObs = FitsKeyword(File.get(), "UT");
    return FitsDateObs(DateObs, TimeObs);
}

// --- PNG: tEXt and iTXt chunks read by hand ---------------------------------

constexpr uint32_t LargestTextChunk = 1u << 16;
constexpr char CreationTimeKey[] = "Creation Time";

uint32_t BigEndian32(const unsigned char* P) {
    return (uint32_t{P[0]} << 24) | (uint32_t{P[1]} << 16) | (uint32_t{P[2]} << 8) | P[3];
}

std::optional<double> ParsePngTime(const std::string& Text) {
    const std::string T = Trimmed(Text);
    if (std::optional<double> Iso = ParseIso8601(T, false)) return Iso;
    return ParseRfc1123(T);
}

// The text of a "Creation Time" chunk, or nothing.
std::optional<std::string> CreationText(const std::string& Type, const std::string& Data) {
    const size_t KeyEnd = Data.find('\0');
    if (KeyEnd == std::string::npos || Data.compare(0, KeyEnd, CreationTimeKey) != 0)
        return std::nullopt;
    if (Type == "tEXt") return Data.substr(KeyEnd + 1);
    // iTXt: keyword, NUL, compression flag, method, language, NUL,
    // translated keyword, NUL, text. A compressed text is left alone.
    if (Data.size() < KeyEnd + 3 || Data[KeyEnd + 1] != 0) return std::nullopt;
    const size_t LanguageEnd = Data.find('\0', KeyEnd + 3);
    if (LanguageEnd == std::string::npos) return std::nullopt;
    const size_t TranslatedEnd = Data.find('\0', LanguageEnd + 1);
    if (TranslatedEnd == std::string::npos) return std::nullopt;
    return Data.substr(TranslatedEnd + 1);
}

std::optional<double> ReadPngTime(std::ifstream& In) {
    In.seekg(8);
    unsigned char Head[8];
    while (In.read(reinterpret_cast<char*>(Head), 8)) {
        const uint32_t Length = BigEndian32(Head);
        const std::string Type(reinterpret_cast<const char*>(Head + 4), 4);
        if (Type == "IEND" || Length > 0x7FFFFFFFu) break;
        if ((Type == "tEXt" || Type == "iTXt") && Length <= LargestTextChunk) {
            std::string Data(Length, '\0');
            if (!In.read(Data.data(), Length)) break;
            if (std::optional<std::string> Text = CreationText(Type, Data)) {
                if (std::optional<double> T = ParsePngTime(*Text)) return T;
            }
            In.seekg(4, std::ios::cur);  // CRC
        } else {
            In.seekg(static_cast<std::streamoff>(Length) + 4, std::ios::cur);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> JpegCaptureTime(const std::string& FileName, TCaptureSource& Source) {
    Source = TCaptureSource::Exif;
    return ReadJpegTime(FileName);
}

std::optional<double> TiffCaptureTime(const std::string& FileName, TCaptureSource& Source) {
    Source = TCaptureSource::Exif;
    return ReadTiffTime(FileName);
}

std::optional<double> PngCaptureTime(const std::string& FileName, TCaptureSource& Source) {
    Source = TCaptureSource::PngText;
    std::ifstream In(FileName, std::ios::binary);
    if (!In) return std::nullopt;
    return ReadPngTime(In);
}

std::optional<double> FitsCaptureTime(const std::string& FileName, TCaptureSource& Source) {
    Source = TCaptureSource::FitsHeader;
    return ReadFitsTime(FileName);
}

std::optional<double> UtcCivilToUnix(int Year, int Month, int Day, int Hour, int Minute,
                                     double Second) {
    return ToUnix(TCivilTime{Year, Month, Day, Hour, Minute, Second}, TZone{TZoneKind::Utc, 0});
}

std::optional<double> LocalCivilToUnix(int Year, int Month, int Day, int Hour, int Minute,
                                       double Second) {
    return ToUnix(TCivilTime{Year, Month, Day, Hour, Minute, Second}, TZone{});
}

std::optional<double> ParseIsoTime(const std::string& Text, bool DefaultUtc) {
    return ParseIso8601(Trimmed(Text), DefaultUtc);
}

// What the file itself says, by its first bytes, not its name: a time is
// only read where it can be.
std::optional<double> FileCaptureTime(const std::string& Name, TCaptureSource& Source) {
    Source = TCaptureSource::None;
    std::optional<double> Time;
    try {
        // The same check as loading: only a regular file, opened without
        // waiting (a FIFO would block the window's thread). The libraries
        // below open by name; the name of our open descriptor reaches the
        // same file and carries no name syntax of theirs.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> Opened(OpenRegularFile(Name), std::fclose);
        const std::string FileName = "/proc/self/fd/" + std::to_string(fileno(Opened.get()));
        std::ifstream In(FileName, std::ios::binary);
        if (!In) return std::nullopt;
        uint8_t Head[HeadBytes] = {};
        In.read(reinterpret_cast<char*>(Head), sizeof Head);
        const TPictureFormat* Format =
            PictureFormatOfContent(Head, static_cast<size_t>(In.gcount()));
        if (Format != nullptr && Format->CaptureTime != nullptr)
            Time = Format->CaptureTime(FileName, Source);
    } catch (const std::exception&) {
        // Out of memory for a chunk, a stream failure: no time.
        Time.reset();
    }
    if (!Time) Source = TCaptureSource::None;
    return Time;
}

std::optional<double> CaptureTimeUtc(const std::string& FileName) {
    TCaptureSource Source = TCaptureSource::None;
    return CaptureTimeUtc(FileName, Source);
}

}  // namespace trosk
