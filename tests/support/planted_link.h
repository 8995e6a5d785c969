#pragma once
// Links as another user could plant them: a shared folder as /tmp is
// (everyone may write it; its sticky bit keeps each one's names their own)
// holding a symbolic link that another user owns and one that this user
// owns, both naming a file of this user's; or one that another user owns
// naming a folder of this user's. Giving a link to another user needs the
// right to give files away, which root has: without it, plantLinks and
// plantFolderLink say why, for the test to skip with that reason.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fennick::test {

// A user that is not this process's and owns nothing of the tests.
inline constexpr uid_t kOtherUser = 54321;
// A third user, neither this process's nor kOtherUser: as root owns /tmp
// where another user plants a link.
inline constexpr uid_t kThirdUser = 54322;

// A symbolic link at `link` naming `target`, owned by `owner`. Empty when
// made, else why not.
inline std::string plantLink(const std::filesystem::path& link, const std::filesystem::path& target,
                             uid_t owner) {
    if (::symlink(target.c_str(), link.c_str()) != 0)
        return "cannot make the link " + link.string() + ": " + std::strerror(errno);
    if (owner != ::geteuid() && ::lchown(link.c_str(), owner, static_cast<gid_t>(-1)) != 0) {
        return "cannot give the link " + link.string() + " to user " + std::to_string(owner) +
               " (lchown: " + std::strerror(errno) + "): making another user's link needs root";
    }
    return {};
}

struct PlantedLinks {
    std::filesystem::path folder;  // mode 1777, this user's
    std::filesystem::path others;  // in it, another user's link to the target
    std::filesystem::path own;     // in it, this user's link to the target
};

// Makes `folder` (mode 1777) with the two links to `target`, named
// "others" and "own" with `extension`. Empty when made, else why not.
inline std::string plantLinks(const std::filesystem::path& folder,
                              const std::filesystem::path& target, const std::string& extension,
                              PlantedLinks& links) {
    links = {folder, folder / ("others" + extension), folder / ("own" + extension)};
    if (::mkdir(folder.c_str(), 0700) != 0 || ::chmod(folder.c_str(), 01777) != 0)
        return "cannot make the shared folder " + folder.string() + ": " + std::strerror(errno);
    std::string why = plantLink(links.others, target, kOtherUser);
    if (why.empty())
        why = plantLink(links.own, target, ::geteuid());
    return why;
}

// Makes `shared` as /tmp is (mode 1777, a third user's) holding "proj", a
// link of another user's naming the folder `target`: a path through
// `shared`/proj/ leads into `target`. Empty when made, else why not.
inline std::string plantFolderLink(const std::filesystem::path& shared,
                                   const std::filesystem::path& target,
                                   std::filesystem::path& link) {
    link = shared / "proj";
    if (::mkdir(shared.c_str(), 0700) != 0 || ::chmod(shared.c_str(), 01777) != 0)
        return "cannot make the shared folder " + shared.string() + ": " + std::strerror(errno);
    if (::chown(shared.c_str(), kThirdUser, static_cast<gid_t>(-1)) != 0) {
        return "cannot give the shared folder " + shared.string() + " to user " +
               std::to_string(kThirdUser) + " (chown: " + std::strerror(errno) +
               "): that needs root";
    }
    return plantLink(link, target, kOtherUser);
}

// The names in `folder`, hidden ones included, in order: what a save left
// there.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fennick::test
