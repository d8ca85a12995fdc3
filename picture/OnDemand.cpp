/*
 * Turns a null answer from dlopen or dlsym into an exception with a German text; the handle Open
 * returns is what Symbol searches.
 */
#include "picture/OnDemand.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace trosk::ondemand {

void* Open(const char* SoName, const char* Format) {
    // RTLD_NOW resolves the library's undefined functions here, so a gap shows as this error and
    // not at a later call.
    void* Handle = dlopen(SoName, RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        const char* Why = dlerror();
        throw std::runtime_error(std::string("Die Bibliothek ") + SoName + " fehlt; " + Format +
                                 "-Dateien lassen sich nicht lesen: " + (Why ? Why : ""));
    }
    return Handle;
}

void* Symbol(void* Library, const char* Name, const char* SoName) {
    void* Address = dlsym(Library, Name);
    if (!Address)
        throw std::runtime_error(std::string("Der Bibliothek ") + SoName +
                                 " fehlt die Funktion " + Name);
    return Address;
}

}  // namespace trosk::ondemand
