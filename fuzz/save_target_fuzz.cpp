// Fuzzes the check before a save (platform::checkSaveTarget) on paths
// through links whose contents come from the input, as another user may
// plant them in a shared folder: up to six links in a scratch folder of the
// process (in it, in a folder below it, in a shared folder with the sticky
// bit; given to another user where the process may do that), then a path.
// The check writes, creates and removes nothing, whatever the links say; a
// refusal names a link and is EACCES; what it finds gives the message of
// every failed save its opening and its one full stop.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/save_failure.h"
#include "fuzz_support.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 54321;
const char* const kFolders[] = {"", "a/", "shared/"};

// The scratch folder, made once and removed as the process ends: "a" (the
// user's) and "shared" (mode 1777).
struct Scratch {
    Scratch() : root(fuzz::scratchPath("save-target", "")) {
        fs::remove_all(root);
        fs::create_directories(root / "a");
        fs::create_directories(root / "shared");
        fuzz::check(::chmod((root / "shared").c_str(), 01777) == 0);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    const fs::path root;
};

const fs::path& scratch() {
    static const Scratch made;
    return made.root;
}

// The folders' change times and link counts: any name made or removed in
// one changes them.
std::string stateOfFolders() {
    std::string state;
    for (const char* folder : kFolders) {
        struct stat info {};
        fuzz::check(::lstat((scratch() / folder).c_str(), &info) == 0);
        state += std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                 "/" + std::to_string(info.st_nlink) + " ";
    }
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in{data, size};
    std::vector<fs::path> links;
    const unsigned count = in.take() % 7;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned how = in.take();
        std::string target(in.takePiece(64));
        target = target.substr(0, target.find('\0'));
        if (target.empty())
            target = ".";
        const fs::path link = scratch() / kFolders[how % 3] / ("l" + std::to_string(i));
        if (::symlink(target.c_str(), link.c_str()) != 0)
            continue;
        links.push_back(link);
        if ((how & 4) != 0 && ::geteuid() == 0)
            (void)::lchown(link.c_str(), kOtherUser, static_cast<gid_t>(-1));
    }
    std::string path(in.takePiece(128));
    path = path.substr(0, path.find('\0'));
    const fs::path checked =
        !path.empty() && path.front() == '/' ? fs::path(path) : scratch() / path;

    const std::string before = stateOfFolders();
    bool exists = true;
    const platform::FileWriteResult result = platform::checkSaveTarget(checked, exists);
    fuzz::check(stateOfFolders() == before);
    fuzz::check(result.ok() || !exists);
    fuzz::check(result.refusedLink.empty() || result.systemError == EACCES);
    if (!result.ok()) {
        const std::string text = brindle::saveFailureText(result);
        fuzz::check(text.starts_with("Unable to save the file \"%1\": ") && text.back() == '.');
    }
    for (const fs::path& link : links)
        ::unlink(link.c_str());
    return 0;
}
