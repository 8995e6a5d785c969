#pragma once
// Loading optional libraries at run time (dlopen and dlsym).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The library's handle, or null when it cannot be loaded.
void* loadLibrary(const char* file);
// The address of an exported function, or null when the library lacks it.
void* librarySymbol(void* library, const char* name);
void unloadLibrary(void* library);
// A reference of its own on the loaded library that holds `address` (one of
// its functions): the library stays mapped until unloadLibrary() lets go of
// the reference, whoever else unloads it meanwhile. Null for the program
// itself, which is never unloaded, or when the loader gives none. Taken on
// a thread that is not inside the library's own unloading: the loader
// decides what it unmaps before the library's destructors run, so a
// reference taken there comes too late.
void* holdLibraryOf(const void* address);
// Why the last loadLibrary or librarySymbol on this thread failed (empty
// when nothing failed since the last call to this).
const char* libraryError();

// ---- A library's functions as a table ----
//
// A struct of the functions a program calls in one library, each pointer
// typed from the declaration in the library's own header (a header that
// disagrees with the call fails to compile), from one list:
//
//   #define ZIPPER_FUNCTIONS(X) X(zip_open) X(zip_close)
//   struct Zipper {
//       PLATFORM_LIBRARY_FUNCTIONS(ZIPPER_FUNCTIONS)
//   };
//   std::string why;
//   std::unique_ptr<const Zipper> zip = platform::loadFunctions<Zipper>(ZIPPER_SONAME, why);
#define PLATFORM_LIBRARY_FUNCTIONS(LIST)                 \
    LIST(PLATFORM_DETAIL_LIBRARY_MEMBER)                 \
    void resolve(::platform::SymbolResolver& resolver) { \
        LIST(PLATFORM_DETAIL_LIBRARY_RESOLVE)            \
    }
#define PLATFORM_DETAIL_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define PLATFORM_DETAIL_LIBRARY_RESOLVE(name) resolver(this->name, #name);

// Fills a table's pointers from one opened library, until one is missing.
class SymbolResolver {
public:
    SymbolResolver(void* library, const std::string& file) : library_(library), file_(file) {}

    template <class Function>
    void operator()(Function& slot, const char* name) {
        if (!error_.empty())
            return;
        slot = reinterpret_cast<Function>(librarySymbol(library_, name));
        if (!slot)
            error_ = file_ + " lacks " + name + ": " + libraryError();
    }
    // Why a function could not be found; empty while all were.
    const std::string& error() const { return error_; }

private:
    void* library_;
    const std::string& file_;
    std::string error_;
};

// Opens `file` (a name the loader searches for, or a path); null when it
// cannot be opened, `error` then saying why ("<file> could not be
// loaded: <the loader's reason>").
void* openLibrary(const std::string& file, std::string& error);

// Opens `file` and resolves every function of `Functions`: null when the
// library cannot be loaded or lacks one ("<file> lacks <function>: ..."),
// `error` then saying why. A library that loads stays loaded to the end of
// the process (its threads may outlive the table); one that lacks a
// function is closed again.
template <class Functions>
std::unique_ptr<const Functions> loadFunctions(const std::string& file, std::string& error) {
    void* library = openLibrary(file, error);
    if (!library)
        return nullptr;
    auto functions = std::make_unique<Functions>();
    SymbolResolver resolver(library, file);
    functions->resolve(resolver);
    if (!resolver.error().empty()) {
        error = resolver.error();
        unloadLibrary(library);
        return nullptr;
    }
    return functions;
}

// What a library that loaded said when it would not start: the function
// that failed and the library's own text for the error (empty when it
// gives none).
struct StartFailure {
    std::string function;
    std::string detail;
};

// loadFunctions(), then `start(functions)`, which starts the library and
// returns a StartFailure when it does not start: null when the library
// cannot be loaded, lacks a function or does not start, `error` then saying
// why ("<function> failed in <file>: <detail>"). A library that does not
// start stays loaded, as one that does.
template <class Functions, class Start>
std::unique_ptr<const Functions> loadFunctions(const std::string& file, std::string& error,
                                               Start&& start) {
    std::unique_ptr<const Functions> functions = loadFunctions<Functions>(file, error);
    if (!functions)
        return nullptr;
    if (const std::optional<StartFailure> failure = start(*functions)) {
        error = failure->function + " failed in " + file;
        if (!failure->detail.empty())
            error += ": " + failure->detail;
        return nullptr;
    }
    return functions;
}

// Writes `problem` on `out` as one line after the program's name
// ("brindle: libx.so.1 could not be loaded: ..."), as the programs report
// what they find wrong at start.
void reportLibraryProblem(std::FILE* out, std::string_view problem);

// loadFunctions(), with or without a start, writing why it failed on
// `problems` as one line.
template <class Functions, class... Start>
std::unique_ptr<const Functions> loadFunctions(const std::string& file, std::FILE* problems,
                                               Start&&... start) {
    std::string error;
    std::unique_ptr<const Functions> functions =
        loadFunctions<Functions>(file, error, std::forward<Start>(start)...);
    if (!functions)
        reportLibraryProblem(problems, error);
    return functions;
}

}  // namespace platform
