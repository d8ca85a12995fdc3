// Where planetary imagers keep the capture time when the picture does not:
// the capture program's log beside the video, and time stamps in file
// names. Pure C++, no Qt; nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/PictureFile.h"

namespace trosk {

// What a capture log says, in UTC seconds since 1970.
struct TCaptureLog {
    std::string Program;  // "FireCapture" or "SharpCap"
    std::string Path;     // the log file, when read from one
    std::optional<double> Start, Mid, End;
};

// The text of a FireCapture or SharpCap settings file. FireCapture writes
// "Date=" in its Date_format (the computer's local date) and
// "Start(UT)=", "Mid(UT)=", "End(UT)=" as HHmmss.SSS; its "LT=UT +2h" or the
// local "Mid=" beside settle which UT day that is. SharpCap writes
// "StartCapture=", "MidCapture=", "EndCapture=" in ISO 8601 with a zone.
// Nothing when the text has no capture time.
std::optional<TCaptureLog> ParseCaptureLog(const std::string& Text);

// The log of the capture that Picture came from: a ".txt" file in the
// picture's folder or the one above whose name, without ".txt" and
// ".CameraSettings", is the picture's base name or its start (a stacked
// result keeps its video's name and adds to it). The longest such name
// wins. Nothing when none is found or none can be read.
std::optional<TCaptureLog> FindCaptureLog(const std::string& Picture);

// A time stamp in the file's name (its folder is looked at only for a
// time-only name): the WinJUPOS convention "YYYY-MM-DD-HHMM_T" (T tenths of
// a minute), "YYYY-MM-DD[-_T ]HH[-_:]MM[-_:]SS[.fff]" and
// "YYYYMMDD[-_T]HHMMSS", all UT unless the name says "LT" (this computer's
// local time) or "UTC+h"/"UTC-h"; a name "HH_MM_SS" in a folder named
// "YYYY-MM-DD", as one capture program names its videos, in local time.
// Nothing without a time, or when the name holds two different ones.
std::optional<double> FileNameTimeUtc(const std::string& FileName);

// One source's statement of the capture time.
struct TCaptureTimeReading {
    TCaptureSource Source = TCaptureSource::None;
    double Utc = 0;
};

// Every source that states a time, in precedence order: the file itself
// (EXIF, FITS header, PNG text, SER trailer or header), the capture log
// (its middle; its start for a SER video, whose first frame is shown), the
// file name. CaptureTimeUtc takes the first. Frame: the frame of a SER video
// that is shown; its own trailer stamp then comes first.
std::vector<TCaptureTimeReading> CaptureTimeReadings(const std::string& FileName,
                                                     int32_t Frame = 0);

// German name of a source, as the planet dialog shows it ("SER-Kopf", ...).
std::string CaptureSourceName(TCaptureSource Source);

// Seconds by which sources may differ before a window says they disagree.
constexpr double CaptureTimeTolerance = 60.0;
// The readings that differ from the first by more than the tolerance.
std::vector<TCaptureTimeReading> DisagreeingReadings(
    const std::vector<TCaptureTimeReading>& Readings);

}  // namespace trosk
