// CFITSIO, opened on its first call (see OnDemand.h): the functions the
// program calls, each forwarding to the library's. Not linking CFITSIO is
// what makes this work: add a function here when the program starts
// calling it.
#include <fitsio.h>

#include "picture/OnDemand.h"

namespace {

void* Library() {
    // A function-local static is initialised once even when several threads arrive together: the
    // others wait for the first. What Open returns is then kept for the rest of the process. Were
    // Open to leave by an exception, the static would stay uninitialised and the next call would
    // try again.
    static void* const Handle = trosk::ondemand::Open(TROSK_CFITSIO_SONAME, "FITS");
    // The handle is not closed here, because the forwarders keep pointers into the library;
    // unloading it would leave them dangling.
    return Handle;
}

}  // namespace

// Each resolves its function once; CFITSIO's own prototypes (from fitsio.h)
// check the parameter lists.
#define TROSK_FORWARD(Name, Parameters, Arguments)                         \
    int Name Parameters {                                                  \
        static decltype(Name)* const Real =                               \
            trosk::ondemand::Function<decltype(Name)>(Library(), #Name,      \
                                                      TROSK_CFITSIO_SONAME); \
        return Real Arguments;                                             \
    }

// Name must be the real exported symbol, such as ffclos, not the long alias fits_close_file:
// fitsio.h makes that alias a macro, which would expand in the definition but not in #Name, so the
// lookup would ask for a symbol the library does not have. The parentheses round each list keep
// its commas inside one macro argument. The third list must repeat the parameters in order; the
// compiler would not notice two of the same type exchanged, such as headstart and datastart in
// ffghadll.
TROSK_FORWARD(ffclos, (fitsfile* fptr, int* status), (fptr, status))
TROSK_FORWARD(ffcrim, (fitsfile* fptr, int bitpix, int naxis, long* naxes, int* status),
              (fptr, bitpix, naxis, naxes, status))
TROSK_FORWARD(ffcrtb,
              (fitsfile* fptr, int tbltype, LONGLONG naxis2, int tfields, char** ttype,
               char** tform, char** tunit, const char* extname, int* status),
              (fptr, tbltype, naxis2, tfields, ttype, tform, tunit, extname, status))
TROSK_FORWARD(ffdkopn, (fitsfile** fptr, const char* filename, int iomode, int* status),
              (fptr, filename, iomode, status))
TROSK_FORWARD(ffgcno, (fitsfile* fptr, int casesen, char* templt, int* colnum, int* status),
              (fptr, casesen, templt, colnum, status))
TROSK_FORWARD(ffgcv,
              (fitsfile* fptr, int datatype, int colnum, LONGLONG firstrow, LONGLONG firstelem,
               LONGLONG nelem, void* nulval, void* array, int* anynul, int* status),
              (fptr, datatype, colnum, firstrow, firstelem, nelem, nulval, array, anynul, status))
TROSK_FORWARD(ffgdesll,
              (fitsfile* fptr, int colnum, LONGLONG rownum, LONGLONG* length, LONGLONG* heapaddr,
               int* status),
              (fptr, colnum, rownum, length, heapaddr, status))
TROSK_FORWARD(ffghadll,
              (fitsfile* fptr, LONGLONG* headstart, LONGLONG* datastart, LONGLONG* dataend,
               int* status),
              (fptr, headstart, datastart, dataend, status))
TROSK_FORWARD(ffgidm, (fitsfile* fptr, int* naxis, int* status), (fptr, naxis, status))
TROSK_FORWARD(ffgidt, (fitsfile* fptr, int* imgtype, int* status), (fptr, imgtype, status))
TROSK_FORWARD(ffgiszll, (fitsfile* fptr, int nlen, LONGLONG* naxes, int* status),
              (fptr, nlen, naxes, status))
TROSK_FORWARD(ffgknm, (char* card, char* name, int* length, int* status),
              (card, name, length, status))
TROSK_FORWARD(ffgky,
              (fitsfile* fptr, int datatype, const char* keyname, void* value, char* comm,
               int* status),
              (fptr, datatype, keyname, value, comm, status))
TROSK_FORWARD(ffgkyd,
              (fitsfile* fptr, const char* keyname, double* value, char* comm, int* status),
              (fptr, keyname, value, comm, status))
TROSK_FORWARD(ffgkys, (fitsfile* fptr, const char* keyname, char* value, char* comm, int* status),
              (fptr, keyname, value, comm, status))
TROSK_FORWARD(ffgnrw, (fitsfile* fptr, long* nrows, int* status), (fptr, nrows, status))
TROSK_FORWARD(ffgpxvll,
              (fitsfile* fptr, int datatype, LONGLONG* firstpix, LONGLONG nelem, void* nulval,
               void* array, int* anynul, int* status),
              (fptr, datatype, firstpix, nelem, nulval, array, anynul, status))
TROSK_FORWARD(ffinit, (fitsfile** fptr, const char* filename, int* status),
              (fptr, filename, status))
TROSK_FORWARD(ffmahd, (fitsfile* fptr, int hdunum, int* exttype, int* status),
              (fptr, hdunum, exttype, status))
TROSK_FORWARD(ffopentest,
              (int soname, fitsfile** fptr, const char* filename, int iomode, int* status),
              (soname, fptr, filename, iomode, status))
TROSK_FORWARD(ffpcl,
              (fitsfile* fptr, int datatype, int colnum, LONGLONG firstrow, LONGLONG firstelem,
               LONGLONG nelem, void* array, int* status),
              (fptr, datatype, colnum, firstrow, firstelem, nelem, array, status))
TROSK_FORWARD(ffppx,
              (fitsfile* fptr, int datatype, long* firstpix, LONGLONG nelem, void* array,
               int* status),
              (fptr, datatype, firstpix, nelem, array, status))
TROSK_FORWARD(ffpscl, (fitsfile* fptr, double scale, double zeroval, int* status),
              (fptr, scale, zeroval, status))
TROSK_FORWARD(ffpsvc, (char* card, char* value, char* comm, int* status),
              (card, value, comm, status))
TROSK_FORWARD(fftopn, (fitsfile** fptr, const char* filename, int iomode, int* status),
              (fptr, filename, iomode, status))
TROSK_FORWARD(fits_is_compressed_image, (fitsfile* fptr, int* status), (fptr, status))

#undef TROSK_FORWARD
