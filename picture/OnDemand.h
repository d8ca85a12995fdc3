// Libraries opened on their first call instead of at start: their
// functions are defined in *OnDemand.cpp with the library's own
// declarations and forward to the library's, opened by its versioned name.
// Binding a codec's dependencies (for CFITSIO libcurl with its TLS and
// Kerberos libraries) cost the program's start more than its whole window.
#pragma once

namespace trosk::ondemand {

// The library, opened once (thread-safe: each caller passes its own static).
// Throws std::runtime_error with a German message naming Format when it is
// missing.
void* Open(const char* SoName, const char* Format);
// A function of Library; throws std::runtime_error when it lacks it.
void* Symbol(void* Library, const char* Name, const char* SoName);

template <typename TFunction>
TFunction* Function(void* Library, const char* Name, const char* SoName) {
    return reinterpret_cast<TFunction*>(Symbol(Library, Name, SoName));
}

}  // namespace trosk::ondemand
