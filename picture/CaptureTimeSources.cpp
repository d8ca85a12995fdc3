// Self
#include "picture/CaptureTimeSources.h"

// Local
#include "picture/CaptureTimeReaders.h"
#include "picture/PictureReaders.h"
#include "picture/SerReader.h"

// Standard
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace trosk {

namespace {

namespace fs = std::filesystem;

// Gathers when a picture was taken from three places: the file's own content, a text log that a
// capture program left nearby, and a date in the file or folder name. CaptureTimeReadings asks
// them in that order, so the order of its pushes is the precedence: CaptureTimeUtc answers with
// the first reading, and DisagreeingReadings measures the others against it. For the log,
// FindCaptureLog matches text files by name and ParseCaptureLog tries one program's keys after the
// other's. For names, StampsIn finds the stamps and FolderDatedTime steps in when there are none.
// Times are seconds since 1970 in UTC, and an empty optional means a source said nothing.
constexpr double SecondsPerDay = 86400.0;
// A settings file is a page of text; anything larger is something else.
constexpr std::uintmax_t LargestLog = 256 * 1024;

std::string Trim(const std::string& S) {
    const size_t First = S.find_first_not_of(" \t\r\n");
    if (First == std::string::npos) return {};
    const size_t Last = S.find_last_not_of(" \t\r\n");
    return S.substr(First, Last - First + 1);
}

std::string Lower(std::string S) {
    // tolower is undefined for negative values, and bytes above 127 are negative where char is
    // signed, hence the cast.
    for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return S;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// "Key=Value" lines; keys compared in lower case, the first of a key counts.
std::map<std::string, std::string> KeyValues(const std::string& Text) {
    // Each line is split at its first "=", so a value may hold further ones. Trim also removes the
    // "\r" that getline leaves behind in files with Windows line ends. Lines without "=", such as
    // section headings, are skipped, and emplace keeps the earlier value when a key repeats.
    std::map<std::string, std::string> Values;
    std::istringstream In(Text);
    std::string Line;
    while (std::getline(In, Line)) {
        const size_t Eq = Line.find('=');
        if (Eq == std::string::npos) continue;
        Values.emplace(Lower(Trim(Line.substr(0, Eq))), Trim(Line.substr(Eq + 1)));
    }
    return Values;
}

// A date written in FireCapture's Date_format: runs of y, M and d stand for
// as many digits; other characters must match.
bool ParseFormattedDate(const std::string& Date, const std::string& Format, int& Y, int& M, int& D) {
    // Equal lengths are what lets Date be indexed by positions of Format below without further
    // bounds checks.
    if (Date.size() != Format.size()) return false;
    // A part that Format never names stays at -1 and fails the last test. "231101" read with
    // "yyMMdd" gives 2023, 11 and 1. Whether that day exists in the calendar is left to
    // UtcCivilToUnix.
    Y = M = D = -1;
    size_t I = 0;
    while (I < Format.size()) {
        const char F = Format[I];
        size_t Run = I;
        while (Run < Format.size() && Format[Run] == F) ++Run;
        if (F == 'y' || F == 'M' || F == 'd') {
            int Value = 0;
            for (size_t K = I; K < Run; ++K) {
                if (!IsDigit(Date[K])) return false;
                Value = Value * 10 + (Date[K] - '0');
            }
            // Only a run of exactly two digits gets the century added: "23" becomes 2023, while
            // "2023" is taken as written.
            if (F == 'y') Y = Run - I == 2 ? 2000 + Value : Value;
            if (F == 'M') M = Value;
            if (F == 'd') D = Value;
        } else {
            for (size_t K = I; K < Run; ++K)
                if (Date[K] != F) return false;
        }
        I = Run;
    }
    return Y > 0 && M > 0 && D > 0;
}

// "HHmmss[.SSS]" or "HH:mm:ss[.SSS]" as seconds of the day.
std::optional<double> ParseDayTime(const std::string& Text) {
    // Colons are dropped wherever they stand, so "19:44:51" and "194451" both leave the six digits
    // 194451. A point or comma ends this part and starts the fraction.
    std::string Digits;
    size_t I = 0;
    for (; I < Text.size() && Text[I] != '.' && Text[I] != ','; ++I) {
        if (IsDigit(Text[I]))
            Digits += Text[I];
        else if (Text[I] != ':')
            return std::nullopt;
    }
    if (Digits.size() != 6) return std::nullopt;
    double Fraction = 0, Scale = 0.1;
    for (++I; I < Text.size(); ++I, Scale /= 10) {
        if (!IsDigit(Text[I])) return std::nullopt;
        Fraction += (Text[I] - '0') * Scale;
    }
    const int H = std::stoi(Digits.substr(0, 2)), M = std::stoi(Digits.substr(2, 2)),
              S = std::stoi(Digits.substr(4, 2));
    // Second 60 is let through for a leap second.
    if (H > 23 || M > 59 || S > 60) return std::nullopt;
    return H * 3600.0 + M * 60.0 + S + Fraction;
}

// "UT +2h", "UT -5h", "UT+1", "UT": local time minus UT, in seconds.
std::optional<double> ParseLocalOffset(const std::string& Text) {
    // Blanks go first, then the case, so "UT +2h" becomes "ut+2h", then "+2", and finally 7200. A
    // bare "UT" means no difference and gives 0, which is not the same as the empty result for
    // text that cannot be read.
    std::string T;
    for (char C : Text)
        if (C != ' ') T += C;
    T = Lower(T);
    if (T.rfind("ut", 0) != 0) return std::nullopt;
    T = T.substr(2);
    if (!T.empty() && T.back() == 'h') T.pop_back();
    if (T.empty()) return 0.0;
    if (T[0] != '+' && T[0] != '-') return std::nullopt;
    char* End = nullptr;
    const double Hours = std::strtod(T.c_str(), &End);
    // The whole rest must be a number, so trailing text rejects the entry, as does an offset of
    // more than 14 hours.
    if (End == T.c_str() || *End != '\0' || std::fabs(Hours) > 14) return std::nullopt;
    return Hours * 3600.0;
}

// Builds each moment from the log's single date plus a UT time of day. One readable moment out of
// start, middle and end is enough for a log; without a valid date there is none.
std::optional<TCaptureLog> ParseFireCapture(const std::map<std::string, std::string>& V) {
    const auto Get = [&V](const char* Key) {
        const auto It = V.find(Key);
        return It == V.end() ? std::string() : It->second;
    };
    int Y = 0, M = 0, D = 0;
    const std::string Format = Get("date_format").empty() ? "yyMMdd" : Get("date_format");
    if (!ParseFormattedDate(Get("date"), Format, Y, M, D)) return std::nullopt;
    const std::optional<double> Midnight = UtcCivilToUnix(Y, M, D, 0, 0, 0);
    if (!Midnight) return std::nullopt;
    // The date is the computer's: near midnight the UT day differs. Where
    // the local time and its offset from UT are given, they settle it.
    const std::optional<double> Offset = ParseLocalOffset(Get("lt"));
    // The UT time is required. The local time only helps to choose the day, so when it or the
    // offset is missing the log's date is used as it stands.
    const auto AtUt = [&](const char* UtKey, const char* LocalKey) -> std::optional<double> {
        const std::optional<double> Ut = ParseDayTime(Get(UtKey));
        if (!Ut) return std::nullopt;
        double T = *Midnight + *Ut;
        const std::optional<double> Local = ParseDayTime(Get(LocalKey));
        if (Local && Offset) {
            // Example: local start 00:30 on 1 November at UT +2h, UT start 22:30. T is first 22:30
            // on 1 November, Expected is 22:30 on 31 October, the difference is -86400, and
            // rounding gives -1 day. Rounding to whole days moves only the date, so the UT time of
            // day stays exactly as logged even if the two clocks differ by some seconds.
            const double Expected = *Midnight + *Local - *Offset;
            T += SecondsPerDay * std::round((Expected - T) / SecondsPerDay);
        }
        return T;
    };
    TCaptureLog Log;
    Log.Program = "FireCapture";
    Log.Start = AtUt("start(ut)", "start");
    Log.Mid = AtUt("mid(ut)", "mid");
    Log.End = AtUt("end(ut)", "end");
    if (!Log.Start && !Log.Mid && !Log.End) return std::nullopt;
    return Log;
}

std::optional<TCaptureLog> ParseSharpCap(const std::map<std::string, std::string>& V) {
    const auto Get = [&V](const char* Key) -> std::optional<double> {
        const auto It = V.find(Key);
        if (It == V.end()) return std::nullopt;
        // The values carry their zone ("Z"); one without is taken as UT.
        return ParseIsoTime(It->second, true);
    };
    TCaptureLog Log;
    Log.Program = "SharpCap";
    Log.Start = Get("startcapture");
    Log.Mid = Get("midcapture");
    Log.End = Get("endcapture");
    if (!Log.Start && !Log.Mid && !Log.End) return std::nullopt;
    return Log;
}

// The name's part before ".txt" and a ".CameraSettings" before that.
std::string LogStem(const std::string& Name) {
    // The caller has made sure that Name is longer than four characters and ends in ".txt" in some
    // case. "19_44_51.CameraSettings.txt" gives "19_44_51", the stem of the video it belongs to.
    std::string Stem = Name.substr(0, Name.size() - 4);
    const std::string Settings = ".camerasettings";
    if (Stem.size() > Settings.size() && Lower(Stem.substr(Stem.size() - Settings.size())) == Settings)
        Stem.resize(Stem.size() - Settings.size());
    return Stem;
}

bool IsSeparator(char C) { return C == '_' || C == '-' || C == ' ' || C == '.'; }

// --- File names --------------------------------------------------------------

struct TNameStamp {
    // Where the stamp starts in the name and how far it reaches, from the first digit of the year
    // to the last digit of the time.
    size_t At = 0, Length = 0;
    double Utc = 0;
};

// Digits Count at Pos of S, as a number; false when any is not a digit.
bool DigitsAt(const std::string& S, size_t Pos, size_t Count, int& Value) {
    // Checked before any access, so callers may pass a position beyond the end. On false, Value
    // may already hold part of a number and must not be used.
    if (Pos + Count > S.size()) return false;
    Value = 0;
    for (size_t I = Pos; I < Pos + Count; ++I) {
        if (!IsDigit(S[I])) return false;
        Value = Value * 10 + (S[I] - '0');
    }
    return true;
}

// strchr also finds the terminating NUL of Set, so a NUL character has to be ruled out first.
bool OneOf(char C, const char* Set) { return C != '\0' && std::strchr(Set, C) != nullptr; }

// The zone a name states after its stamp, in seconds to subtract from the
// civil time to get UT; nothing for "LT" (local time of this computer).
struct TNameZone {
    // When a name states both, Local wins: Civil then ignores OffsetSeconds. With neither, the
    // stamp is taken as UT.
    bool Local = false;
    double OffsetSeconds = 0;
};

TNameZone ZoneAfter(const std::string& Name) {
    TNameZone Zone;
    // The whole name is searched, so the zone may stand before or after the stamp, and it applies
    // to each stamp found. Only letters count as part of a word, so "lt" directly after a digit or
    // an underscore is still recognised.
    const std::string L = Lower(Name);
    // Whole words only: "lt" inside "filter" says nothing.
    const auto Word = [&L](const std::string& W, size_t& At) {
        for (size_t P = L.find(W); P != std::string::npos; P = L.find(W, P + 1)) {
            const bool Before = P == 0 || !std::isalpha(static_cast<unsigned char>(L[P - 1]));
            const size_t E = P + W.size();
            const bool After = E >= L.size() || !std::isalpha(static_cast<unsigned char>(L[E]));
            if (Before && After) {
                At = P;
                return true;
            }
        }
        return false;
    };
    size_t At = 0;
    if (Word("lt", At)) Zone.Local = true;
    if (Word("utc", At) && At + 4 < L.size() && (L[At + 3] == '+' || L[At + 3] == '-') &&
        IsDigit(L[At + 4])) {
        char* End = nullptr;
        // strtod stops at the first character that is not part of the number, so "utc+2_rgb" gives
        // 2 hours, or 7200 seconds. A value beyond 14 hours is ignored and leaves the name at UT.
        const double Hours = std::strtod(L.c_str() + At + 3, &End);
        if (std::fabs(Hours) <= 14) Zone.OffsetSeconds = Hours * 3600.0;
    }
    return Zone;
}

std::optional<double> Civil(int Y, int Mo, int D, int H, int Mi, double S, const TNameZone& Zone) {
    if (Zone.Local) return LocalCivilToUnix(Y, Mo, D, H, Mi, S);
    const std::optional<double> T = UtcCivilToUnix(Y, Mo, D, H, Mi, S);
    if (!T) return std::nullopt;
    // A zone east of Greenwich is ahead of UT, so its offset is subtracted: 21:44 with "UTC+2" is
    // 19:44 UT.
    return *T - Zone.OffsetSeconds;
}

// Every stamp in the name, longest reading first at each place.
std::vector<TNameStamp> StampsIn(const std::string& Name, const TNameZone& Zone) {
    std::vector<TNameStamp> Found;
    for (size_t P = 0; P + 8 <= Name.size(); ++P) {
        if (P > 0 && IsDigit(Name[P - 1])) continue;  // a stamp starts a run of digits
        int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, T = 0;
        size_t Q = P;
        bool Dashed = false;
        // The bounds test must come before Name[Q + 4] and Name[Q + 7] are read. Both date forms
        // start with four digits, so the dashed one is tried first and the plain YYYYMMDD after
        // it.
        if (DigitsAt(Name, Q, 4, Y) && Q + 10 <= Name.size() && Name[Q + 4] == '-' &&
            DigitsAt(Name, Q + 5, 2, Mo) && Name[Q + 7] == '-' && DigitsAt(Name, Q + 8, 2, D)) {
            Q += 10;
            Dashed = true;
        } else if (DigitsAt(Name, Q, 4, Y) && DigitsAt(Name, Q + 4, 2, Mo) &&
                   DigitsAt(Name, Q + 6, 2, D)) {
            Q += 8;
        } else {
            continue;
        }
        // Eight digits may just as well be a running number; an unlikely year rules such a match
        // out.
        if (Y < 1900 || Y > 2200) continue;
        std::optional<double> Utc;
        size_t End = Q;
        // WinJUPOS: "-HHMM_T".
        if (Dashed && Q + 7 <= Name.size() && Name[Q] == '-' && DigitsAt(Name, Q + 1, 4, H) &&
            Name[Q + 5] == '_' && DigitsAt(Name, Q + 6, 1, T) &&
            (Q + 7 == Name.size() || !IsDigit(Name[Q + 7]))) {
            Mi = H % 100;
            H /= 100;
            if (H <= 23 && Mi <= 59) Utc = Civil(Y, Mo, D, H, Mi, T * 6.0, Zone);
            End = Q + 7;
        } else if (Q < Name.size() && OneOf(Name[Q], "-_T ")) {
            // "HH-MM-SS", "HH_MM_SS", "HH:MM:SS" or "HHMMSS", fractions optional.
            const size_t R = Q + 1;
            bool Ok = false;
            // The second separator must equal the first, so "19-44_51" is not taken as a time. If
            // this form fails, H and Mi may already be overwritten, but the next branch reads them
            // again.
            if (DigitsAt(Name, R, 2, H) && R + 8 <= Name.size() && OneOf(Name[R + 2], "-_:") &&
                Name[R + 5] == Name[R + 2] && DigitsAt(Name, R + 3, 2, Mi) &&
                DigitsAt(Name, R + 6, 2, S)) {
                End = R + 8;
                Ok = true;
            } else if (DigitsAt(Name, R, 2, H) && DigitsAt(Name, R + 2, 2, Mi) &&
                       DigitsAt(Name, R + 4, 2, S) &&
                       (R + 6 == Name.size() || !IsDigit(Name[R + 6]))) {
                End = R + 6;
                Ok = true;
            }
            double Fraction = 0;
            // A digit must follow the point, or the point of an extension such as ".ser" would be
            // taken for the start of a fraction.
            if (Ok && End + 1 < Name.size() && Name[End] == '.' && IsDigit(Name[End + 1])) {
                double Scale = 0.1;
                for (++End; End < Name.size() && IsDigit(Name[End]); ++End, Scale /= 10)
                    Fraction += (Name[End] - '0') * Scale;
            }
            // A digit right after the time means the run is longer than a time, so the stamp is
            // dropped.
            if (Ok && (End == Name.size() || !IsDigit(Name[End])) && H <= 23 && Mi <= 59 && S <= 60)
                Utc = Civil(Y, Mo, D, H, Mi, S + Fraction, Zone);
        }
        // A date without a readable time is not a stamp, and neither is one that Civil finds not
        // to exist. Length runs up to End, so it includes any fraction.
        if (Utc) Found.push_back({P, End - P, *Utc});
    }
    return Found;
}

// A capture program's video named by local time alone, in a folder named
// by the date: ".../2023-11-01/19_44_51.ser".
std::optional<double> FolderDatedTime(const fs::path& Path) {
    const std::string Stem = Path.stem().string();
    int H = 0, Mi = 0, S = 0, Y = 0, Mo = 0, D = 0;
    // The stem may go on after the time, as in "19_44_51_stacked", but not with another digit. The
    // length test comes first because fixed positions are read after it.
    if (Stem.size() < 8 || !DigitsAt(Stem, 0, 2, H) || Stem[2] != '_' || !DigitsAt(Stem, 3, 2, Mi) ||
        Stem[5] != '_' || !DigitsAt(Stem, 6, 2, S) || (Stem.size() > 8 && IsDigit(Stem[8])))
        return std::nullopt;
    // The stacked result may sit one folder further down.
    for (fs::path Folder = Path.parent_path(); !Folder.empty(); Folder = Folder.parent_path()) {
        const std::string F = Folder.filename().string();
        // The nearest folder with a date decides, even if the date does not exist:
        // LocalCivilToUnix then returns nothing and the search does not go on upwards.
        if (F.size() == 10 && DigitsAt(F, 0, 4, Y) && F[4] == '-' && DigitsAt(F, 5, 2, Mo) &&
            F[7] == '-' && DigitsAt(F, 8, 2, D))
            return LocalCivilToUnix(Y, Mo, D, H, Mi, S);
        // Ends the walk after the folder one level above the picture's own, so a dated folder
        // further up is not mistaken for the day of the capture.
        if (Folder == Path.parent_path().parent_path() || Folder == Folder.parent_path()) break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TCaptureLog> ParseCaptureLog(const std::string& Text) {
    // The two programs use different keys, so a log of one yields nothing in the other's parser
    // and the text falls through to the second.
    const std::map<std::string, std::string> Values = KeyValues(Text);
    if (std::optional<TCaptureLog> Log = ParseSharpCap(Values)) return Log;
    return ParseFireCapture(Values);
}

std::optional<TCaptureLog> FindCaptureLog(const std::string& Picture) {
    try {
        const fs::path Path(Picture);
        const std::string Base = Path.stem().string();
        std::vector<fs::path> Folders = {Path.parent_path().empty() ? fs::path(".") : Path.parent_path()};
        Folders.push_back(fs::absolute(Folders[0]).parent_path());
        std::optional<TCaptureLog> Best;
        // Length of the stem that gave Best. It grows only when a log was parsed, so an unrelated
        // text file with a longer matching name does not hide a usable log.
        size_t BestLength = 0;
        for (const fs::path& Folder : Folders) {
            // The error_code forms are used so that a folder that cannot be read just ends its own
            // loop; an exception would abandon the whole search, including a log already found.
            std::error_code Error;
            for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
                const std::string Name = It->path().filename().string();
                if (Name.size() <= 4 || Lower(Name.substr(Name.size() - 4)) != ".txt") continue;
                const std::string Stem = LogStem(Name);
                // The log's stem must be the beginning of the picture's, and the longest one wins.
                // Since an equal length is skipped too, a tie stays with the log found first, and
                // the picture's own folder is searched first.
                if (Stem.empty() || Stem.size() <= BestLength || Base.compare(0, Stem.size(), Stem) != 0)
                    continue;
                // Without this test the log of "jup_1" would also claim "jup_12.ser".
                // "jup_1_stacked.tif" still matches, because a separator follows the stem.
                if (Base.size() > Stem.size() && !IsSeparator(Base[Stem.size()])) continue;
                std::error_code SizeError;
                // When the size cannot be read, file_size returns the largest possible value, so
                // the same comparison skips that file.
                if (!It->is_regular_file(SizeError) || It->file_size(SizeError) > LargestLog) continue;
                std::ifstream In(It->path(), std::ios::binary);
                std::ostringstream Text;
                Text << In.rdbuf();
                if (std::optional<TCaptureLog> Log = ParseCaptureLog(Text.str())) {
                    Log->Path = It->path().string();
                    Best = Log;
                    BestLength = Stem.size();
                }
            }
        }
        return Best;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> FileNameTimeUtc(const std::string& FileName) {
    try {
        const fs::path Path(FileName);
        const std::string Name = Path.filename().string();
        // The zone is worked out once for the whole name and handed to the search, since each
        // stamp needs it to become UTC.
        const std::vector<TNameStamp> Stamps = StampsIn(Name, ZoneAfter(Name));
        if (!Stamps.empty()) {
            // A name may repeat its moment in two notations, so stamps within half a second of the
            // first count as the same. If they differ more, nothing is returned and the folder is
            // not asked either.
            for (const TNameStamp& S : Stamps)
                if (std::fabs(S.Utc - Stamps.front().Utc) > 0.5) return std::nullopt;  // ambiguous
            return Stamps.front().Utc;
        }
        return FolderDatedTime(Path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<TCaptureTimeReading> CaptureTimeReadings(const std::string& FileName, int32_t Frame) {
    std::vector<TCaptureTimeReading> Readings;
    const bool Video = PictureKindOf(FileName) == TPictureKind::Ser;
    // Only a later frame of a video needs its own stamp. If there is none, Readings stays empty
    // and the time of the file as a whole is read below.
    if (Video && Frame > 0) {
        try {
            TSerVideo Ser(FileName);
            if (std::optional<double> T = Ser.FrameTimeUtc(Frame))
                Readings.push_back({TCaptureSource::SerTrailer, *T});
        } catch (const std::exception&) {
            // No video, no stamp: the other sources still speak.
        }
    }
    TCaptureSource Source = TCaptureSource::None;
    if (Readings.empty()) {
        if (std::optional<double> T = FileCaptureTime(FileName, Source))
            Readings.push_back({Source, *T});
    }
    if (std::optional<TCaptureLog> Log = FindCaptureLog(FileName)) {
        // A video shows its first frame: the capture's start. A stacked
        // result stands for the whole capture: its middle.
        std::optional<double> T = Video ? (Log->Start ? Log->Start : Log->Mid) : Log->Mid;
        // A log without a middle gets the mean of its ends: start 19:44:00 and end 19:46:00 give
        // 19:45:00. If one end is missing as well, the next line settles for whichever is there.
        if (!T && Log->Start && Log->End) T = (*Log->Start + *Log->End) / 2;
        if (!T) T = Log->Start ? Log->Start : Log->End;
        if (T) Readings.push_back({TCaptureSource::CaptureLog, *T});
    }
    if (std::optional<double> T = FileNameTimeUtc(FileName))
        Readings.push_back({TCaptureSource::FileName, *T});
    return Readings;
}

std::string CaptureSourceName(TCaptureSource Source) {
    // Labels in German. None leaves the switch and gives an empty string, and so does a value
    // outside the enumeration.
    switch (Source) {
        case TCaptureSource::Exif: return "EXIF";
        case TCaptureSource::FitsHeader: return "FITS-Kopf";
        case TCaptureSource::PngText: return "PNG-Text";
        case TCaptureSource::SerHeader: return "SER-Kopf";
        case TCaptureSource::SerTrailer: return "SER-Zeitstempel";
        case TCaptureSource::CaptureLog: return "Aufnahmeprotokoll";
        case TCaptureSource::FileName: return "Dateiname";
        case TCaptureSource::None: break;
    }
    return {};
}

std::vector<TCaptureTimeReading> DisagreeingReadings(
    const std::vector<TCaptureTimeReading>& Readings) {
    std::vector<TCaptureTimeReading> Out;
    // Starting at 1 leaves out the reference itself and makes an empty or single-entry list give
    // an empty result. A difference of exactly CaptureTimeTolerance still counts as agreement, and
    // the later readings are not compared with one another.
    for (size_t I = 1; I < Readings.size(); ++I)
        if (std::fabs(Readings[I].Utc - Readings[0].Utc) > CaptureTimeTolerance)
            Out.push_back(Readings[I]);
    return Out;
}

std::optional<double> CaptureTimeUtc(const std::string& FileName, TCaptureSource& Source) {
    // Cleared before anything can fail, so the caller never sees an old source beside an empty
    // result.
    Source = TCaptureSource::None;
    try {
        const std::vector<TCaptureTimeReading> Readings = CaptureTimeReadings(FileName);
        if (Readings.empty()) return std::nullopt;
        Source = Readings.front().Source;
        return Readings.front().Utc;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace trosk
