// The capture-time readers of the single formats, for the format table, and
// the calendar arithmetic the log and file-name readers share with them.
// Each returns nothing when its file says nothing; none throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "picture/PictureFile.h"

namespace trosk {

std::optional<double> JpegCaptureTime(const std::string& FileName, TCaptureSource& Source);
std::optional<double> TiffCaptureTime(const std::string& FileName, TCaptureSource& Source);
std::optional<double> PngCaptureTime(const std::string& FileName, TCaptureSource& Source);
std::optional<double> FitsCaptureTime(const std::string& FileName, TCaptureSource& Source);

// What the file itself says, by its content (the format table's content
// checks): EXIF, FITS header, PNG text, SER trailer or header.
std::optional<double> FileCaptureTime(const std::string& FileName, TCaptureSource& Source);

// A calendar moment in UTC (fractions of a second allowed) as seconds since
// 1970; nothing for a date or time that does not exist.
std::optional<double> UtcCivilToUnix(int Year, int Month, int Day, int Hour, int Minute,
                                     double Second);
// The same moment read as local time of this computer's zone at that date.
std::optional<double> LocalCivilToUnix(int Year, int Month, int Day, int Hour, int Minute,
                                       double Second);
// ISO 8601 date and time ("YYYY-MM-DDThh:mm:ss.sss", a zone optional); a
// time without a zone is UTC when DefaultUtc, else local time.
std::optional<double> ParseIsoTime(const std::string& Text, bool DefaultUtc);

}  // namespace trosk
