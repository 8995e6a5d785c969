/*
 * Wraps the dynamic loader. Libraries are opened with every symbol bound at once and kept out of
 * the global namespace. A null or empty argument gives a null result without calling the loader.
 * openLibrary turns a failed load into a message, which must be read before another loader call
 * replaces the loader's error.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cerrno>

namespace platform {

void* loadLibrary(const char* file) {
    return file && *file ? dlopen(file, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

void* librarySymbol(void* library, const char* name) {
    return library && name ? dlsym(library, name) : nullptr;
}

void unloadLibrary(void* library) {
    if (library)
        dlclose(library);
}

void* holdLibraryOf(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return nullptr;
    // With RTLD_NOLOAD a handle comes back only where the object holding the address is already
    // loaded; nothing new is loaded.
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

const char* libraryError() {
    const char* error = dlerror();
    return error ? error : "";
}

void* openLibrary(const std::string& file, std::string& error) {
    void* library = loadLibrary(file.c_str());
    if (!library)
        error = file + " could not be loaded: " + libraryError();
    return library;
}

void reportLibraryProblem(std::FILE* out, std::string_view problem) {
    // The name the program was started by, as glibc keeps it: the
    // platform layer is not told which program it serves.
    std::fprintf(out, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(problem.size()),
                 problem.data());
    std::fflush(out);
}

}  // namespace platform
