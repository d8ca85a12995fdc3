// Opening a FITS file to read its header keywords (capture time, pixel size).
#pragma once

// CFITSIO
#include <fitsio.h>

// Standard
#include <memory>
#include <string>

namespace trosk {

struct TFitsClose {
    void operator()(fitsfile* F) const {
        int Status = 0;
        fits_close_file(F, &Status);
    }
};
using TFitsHeaderFile = std::unique_ptr<fitsfile, TFitsClose>;

// The file at its primary header, or null. The disk-file form: a name is
// only a name here, never CFITSIO's extended syntax (filters, URLs, "!" to
// overwrite).
inline TFitsHeaderFile OpenFitsHeader(const std::string& FileName) {
    fitsfile* Raw = nullptr;
    int Status = 0;
    if (fits_open_diskfile(&Raw, FileName.c_str(), READONLY, &Status) != 0 || Raw == nullptr) {
        if (Raw != nullptr) TFitsClose()(Raw);
        return nullptr;
    }
    return TFitsHeaderFile(Raw);
}

}  // namespace trosk
