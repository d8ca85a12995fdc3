/*
 * Gives the tests plain values to compare: file bytes, reference pixels, difference reports and
 * packed colours. Bitmap rows hold B, G, R while the references hold R, G, B, so the comparisons
 * mirror the channel index with 2 - C. The file readers throw std::runtime_error instead of
 * returning partial data, which keeps a broken fixture apart from a wrong picture. For failed
 * loads, a test calls MakePrevious first and IsPrevious afterwards; both rely on the same fixed
 * pattern.
 */
#include "PictureTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace trosk::test {

std::string DataPath(const std::string& Relative) {
    return std::string(TROSK_TEST_DATA) + "/" + Relative;
}

std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error("cannot read " + Path);
    // The stream-buffer iterator takes every byte as it is, white space included, and the empty
    // braces stand for the end of the stream. An empty file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

TPpm ReadPpm(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::string Magic;
    int32_t MaxValue = 0;
    TPpm Ppm;
    In >> Magic >> Ppm.Width >> Ppm.Height >> MaxValue;
    In.get();  // the single white-space character before the pixels
    // A header with a '#' comment line also ends here, because the numbers are read with plain >>.
    if (!In || Magic != "P6" || MaxValue != 255 || Ppm.Width <= 0 || Ppm.Height <= 0)
        throw std::runtime_error("not a P6 file: " + Path);
    // The cast comes first so that the whole product is computed in size_t rather than in 32 bits.
    Ppm.Rgb.resize(static_cast<size_t>(Ppm.Width) * Ppm.Height * 3);
    In.read(reinterpret_cast<char*>(Ppm.Rgb.data()), static_cast<std::streamsize>(Ppm.Rgb.size()));
    if (!In) throw std::runtime_error("short P6 file: " + Path);
    return Ppm;
}

std::string ComparePicture(const TBitmap24& Picture, const TPpm& Expected) {
    std::ostringstream Report;
    if (Picture.Width() != Expected.Width || Picture.Height() != Expected.Height) {
        Report << "size " << Picture.Width() << "x" << Picture.Height() << ", expected "
               << Expected.Width << "x" << Expected.Height;
        return Report.str();
    }
    size_t Differences = 0;
    for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
        const uint8_t* Row = Picture.ScanLine(Y);
        for (int32_t X = 0; X < Picture.Width(); ++X) {
            // For a width of 4, pixel (2, 1) starts at byte (1 * 4 + 2) * 3 = 18.
            const uint8_t* Want = &Expected.Rgb[(static_cast<size_t>(Y) * Expected.Width + X) * 3];
            const uint8_t* Got = Row + X * 3;
            for (int32_t C = 0; C < 3; ++C) {
                if (Got[2 - C] == Want[C]) continue;
                // Counts bytes, not pixels: a pixel wrong in all three channels adds 3. Only the
                // first one is described, which keeps the report short.
                if (Differences++ == 0)
                    Report << "first difference at (" << X << ", " << Y << "): got RGB "
                           << int(Got[2]) << "," << int(Got[1]) << "," << int(Got[0])
                           << ", expected " << int(Want[0]) << "," << int(Want[1]) << ","
                           << int(Want[2]);
            }
        }
    }
    if (Differences == 0) return std::string();
    return std::to_string(Differences) + " bytes differ; " + Report.str();
}

TDifference Difference(const TBitmap24& Picture, const TPpm& Expected) {
    TDifference D;
    if (Picture.Width() != Expected.Width || Picture.Height() != Expected.Height) {
        // No two bytes can differ by more than 255, so 256 exceeds every tolerance that could be
        // met by real pixels.
        D.Largest = 256;
        D.Mean = 256;
        return D;
    }
    uint64_t Sum = 0;
    for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
        const uint8_t* Row = Picture.ScanLine(Y);
        for (int32_t X = 0; X < Picture.Width(); ++X)
            for (int32_t C = 0; C < 3; ++C) {
                // The bytes are promoted to int before the subtraction, so 10 against 200 gives
                // -190 and then 190 instead of wrapping round.
                const int32_t Diff =
                    std::abs(Row[X * 3 + 2 - C] -
                             Expected.Rgb[(static_cast<size_t>(Y) * Expected.Width + X) * 3 + C]);
                Sum += Diff;
                D.Largest = std::max(D.Largest, Diff);
            }
    }
    D.Mean = static_cast<double>(Sum) / (static_cast<double>(Picture.SizeBytes()));
    return D;
}

std::vector<uint32_t> PixelsRgb(const TBitmap24& Picture) {
    std::vector<uint32_t> Result;
    for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
        const uint8_t* Row = Picture.ScanLine(Y);
        for (int32_t X = 0; X < Picture.Width(); ++X)
            Result.push_back(uint32_t(Row[X * 3 + 2]) << 16 | uint32_t(Row[X * 3 + 1]) << 8 |
                             Row[X * 3]);
    }
    return Result;
}

bool SamePicture(const TBitmap24& A, const TBitmap24& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    // Leaves before ScanLine(0) is asked of a picture without rows.
    if (A.Empty()) return true;
    // One comparison covers the whole picture, which relies on the rows lying one after another in
    // memory from row 0 on.
    return std::memcmp(A.ScanLine(0), B.ScanLine(0), A.SizeBytes()) == 0;
}

// X and Y are not checked and must lie inside the picture.
uint32_t PixelAt(const TBitmap24& Picture, int32_t X, int32_t Y) {
    const uint8_t* P = Picture.ScanLine(Y) + 3 * X;
    return uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
}

void MakePrevious(TBitmap24& Picture) {
    Picture.SetSize(2, 2);
    // Row 0 becomes 90, 97, 104, 111, 118, 125 and row 1 the same plus one. All twelve bytes
    // differ, so swapped rows or channels are noticed too.
    for (int32_t Y = 0; Y < 2; ++Y)
        for (size_t I = 0; I < 6; ++I) Picture.ScanLine(Y)[I] = uint8_t(90 + 7 * I + Y);
}

bool IsPrevious(const TBitmap24& Picture) {
    TBitmap24 Want;
    MakePrevious(Want);
    return SamePicture(Picture, Want);
}

bool TWatcher::Progress(double Fraction) {
    Fractions.push_back(Fraction);
    // The current question is already counted: with FStopAt 1 the first answer is no, with 3 the
    // first two are yes.
    return FStopAt == 0 || static_cast<int>(Fractions.size()) < FStopAt;
}

TTempDir::TTempDir() {
    std::string Pattern =
        (std::filesystem::temp_directory_path() / "trosk-picture-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so Pattern holds the real name only
    // after this call.
    if (mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Pattern;
}

TTempDir::~TTempDir() {
    std::error_code Ignored;
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the program.
    std::filesystem::remove_all(FPath, Ignored);
}

}  // namespace trosk::test
