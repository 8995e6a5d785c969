#pragma once
// Loading optional libraries at run time (dlopen and dlsym).

namespace platform {

// The library's handle, or null when it cannot be loaded.
void* loadLibrary(const char* file);
// The address of an exported function, or null when the library lacks it.
void* librarySymbol(void* library, const char* name);
void unloadLibrary(void* library);
// Why the last loadLibrary or librarySymbol on this thread failed (empty
// when nothing failed since the last call to this).
const char* libraryError();

}  // namespace platform
