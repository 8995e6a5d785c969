#include "platform/dynamic_library.h"

#include <dlfcn.h>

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

const char* libraryError() {
    const char* error = dlerror();
    return error ? error : "";
}

}  // namespace platform
