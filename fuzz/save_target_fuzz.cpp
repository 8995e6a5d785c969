// Fuzzes the save road (platform::checkSaveTarget, platform::replaceFile)
// on scenes another user may set in shared folders: up to eight names in a
// scratch folder of the process (in it, in a folder of its own, in a folder
// all may write with and without the sticky bit, in a folder its group may
// write, in another user's folder): links whose contents come from the
// input, regular files of chosen bits, owner and group, second names (hard
// links) of those, FIFOs, sockets, copies of /dev/null and folders. Where
// the process is root, names go to another user and the save is made as
// root or as a third user of the group. Then a path, and new contents.
//
// The check writes, creates and removes nothing; a refusal names a link and
// is EACCES, or names what is not a regular file and is EINVAL; what it
// finds gives the message of every failed save its opening and its one
// full stop. Where the path stays in the scratch folder the save is made:
// it fails as the check did, or as the saver's rights say, changing
// nothing; or the file it found holds the new contents and keeps its
// owner, group, bits (never set-user-ID, never set-group-ID with group
// execute) and names, every other name stays as it was, and no temporary
// or copy is left.
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/save_failure.h"
#include "fuzz_support.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 54321;
constexpr uid_t kThirdUser = 54322;
constexpr gid_t kTeamGroup = 54330;

struct Folder {
    const char* name;
    mode_t mode;
    bool others;  // another user's, where the process may give it
};
const Folder kFolders[] = {
    {"", 0755, false},      {"a/", 0755, false},     {"shared/", 01777, false},
    {"open/", 0777, false}, {"group/", 0770, false}, {"others/", 0755, true},
};

bool asRoot() {
    return ::geteuid() == 0;
}

// The scratch folder, on a file system in memory where there is one (a save
// syncs what it writes), removed as the process ends; the saver's state
// folder lies in it.
struct Scratch {
    Scratch() {
        const char* shm = "/dev/shm";
        struct stat info {};
        const bool memory =
            ::stat(shm, &info) == 0 && S_ISDIR(info.st_mode) && ::access(shm, W_OK | X_OK) == 0;
        root = memory ? fs::path(shm) / ("save-target-" + std::to_string(::getpid()))
                      : fuzz::scratchPath("save-target", "");
        fs::remove_all(root);
        fs::create_directories(root / "scene");
        fs::create_directories(root / "state");
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        ::umask(022);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

const fs::path& scratch() {
    static const Scratch made;
    return made.root;
}

fs::path scene() {
    return scratch() / "scene";
}

bool inside(const fs::path& path, const fs::path& folder) {
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// What one name is, without following it or opening what is not a regular
// file.
struct Node {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    nlink_t links = 0;
    ino_t inode = 0;
    dev_t device = 0;
    std::string what;   // contents, link target
    std::string times;  // a folder's change time

    bool sameAs(const Node& o, bool withTimes) const {
        return mode == o.mode && uid == o.uid && gid == o.gid && links == o.links &&
               inode == o.inode && device == o.device && what == o.what &&
               (!withTimes || times == o.times);
    }
};

Node nodeAt(const fs::path& path) {
    struct stat info {};
    fuzz::check(::lstat(path.c_str(), &info) == 0);
    Node node{info.st_mode, info.st_uid,  info.st_gid, info.st_nlink,
              info.st_ino,  info.st_rdev, "",          ""};
    if (S_ISLNK(info.st_mode)) {
        node.what = fs::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode)) {
        const platform::FileContents file = platform::readRegularFile(path, 1 << 20);
        fuzz::check(file.ok());
        node.what.assign(file.bytes.begin(), file.bytes.end());
    } else if (S_ISDIR(info.st_mode)) {
        node.times = std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec) + "/" +
                     std::to_string(info.st_ctim.tv_nsec);
    }
    return node;
}

// Every name under the scratch folder, the files in the state folder too
// (where a save may make folders for its copies, and must leave no file).
std::map<fs::path, Node> stateOf() {
    std::map<fs::path, Node> state;
    for (const auto& entry : fs::recursive_directory_iterator(scratch())) {
        const Node node = nodeAt(entry.path());
        if (!S_ISDIR(node.mode) || inside(entry.path(), scene()))
            state[entry.path()] = node;
    }
    state[scene()] = nodeAt(scene());
    return state;
}

// Where the system's own walk takes `path` with every link followed, a
// link at its end too (to the name it gives, there or not); empty after
// as many links as the system follows.
fs::path resolve(const fs::path& path) {
    std::vector<std::string> rest;  // the parts still to walk, the next last
    const auto push = [&](const fs::path& more) {
        std::vector<std::string> parts;
        for (const fs::path& part : more.relative_path())
            parts.push_back(part.string());
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    };
    fs::path at = path.is_absolute() ? fs::path("/") : fs::current_path();
    push(path);
    for (int links = 0; !rest.empty();) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / part;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            at = next;
            continue;
        }
        if (++links > 40)
            return {};
        const fs::path target = fs::read_symlink(next);
        if (target.is_absolute())
            at = "/";
        push(target);
    }
    return at;
}

void giveAway(const fs::path& path, uid_t owner, gid_t group) {
    if (asRoot())
        fuzz::check(::lchown(path.c_str(), owner, group) == 0);
}

// Sets the scene afresh: the folders, then the names the input asks for.
void setScene(fuzz::Input& in) {
    fs::remove_all(scene());
    fs::remove_all(scratch() / "state");
    fs::create_directories(scratch() / "state");
    fuzz::check(::chmod(scratch().c_str(), 0755) == 0);
    fuzz::check(::mkdir(scene().c_str(), 0755) == 0);
    for (const Folder& folder : kFolders) {
        if (*folder.name)
            fuzz::check(::mkdir((scene() / folder.name).c_str(), 0700) == 0);
    }
    std::vector<fs::path> files;
    const unsigned count = in.take() % 9;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned how = in.take();
        const Folder& folder = kFolders[(how >> 3) % std::size(kFolders)];
        const fs::path name = scene() / folder.name / ("n" + std::to_string(i));
        const bool others = (how & 0x80) != 0;
        switch (how % 7) {
            case 0: {  // a link
                std::string target(in.takePiece(64));
                target = target.substr(0, target.find('\0'));
                if (target.empty() || ::symlink(target.c_str(), name.c_str()) != 0)
                    break;
                if (others)
                    giveAway(name, kOtherUser, static_cast<gid_t>(-1));
                break;
            }
            case 1: {  // a regular file
                const mode_t mode = static_cast<mode_t>((in.take() << 8 | in.take()) & 07777);
                const std::string_view text = in.takePiece(32);
                const bool team = (in.take() & 1) != 0;
                const std::vector<std::uint8_t> bytes(text.begin(), text.end());
                if (!platform::replaceFile(name, bytes).ok())
                    break;
                files.push_back(name);
                giveAway(name, others ? kOtherUser : 0, team ? kTeamGroup : 0);
                // Without root, the process keeps its own files readable.
                fuzz::check(::chmod(name.c_str(), mode | (asRoot() ? 0 : 0600)) == 0);
                break;
            }
            case 2: {  // another name of a file
                if (!files.empty())
                    (void)::link(files[in.take() % files.size()].c_str(), name.c_str());
                break;
            }
            case 3:
                fuzz::check(::mkfifo(name.c_str(), 0666) == 0);
                break;
            case 4:
                fuzz::check(::mknod(name.c_str(), S_IFSOCK | 0666, 0) == 0);
                break;
            case 5:  // a copy of /dev/null, where the process may make one
                if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                    fuzz::check(::mkfifo(name.c_str(), 0666) == 0);
                break;
            case 6: {
                fuzz::check(::mkdir(name.c_str(), 0700) == 0);
                fuzz::check(::chmod(name.c_str(), (in.take() & 07777) | 0700) == 0);
                break;
            }
        }
    }
    for (const Folder& folder : kFolders) {
        if (!*folder.name)
            continue;
        const fs::path path = scene() / folder.name;
        fuzz::check(::chmod(path.c_str(), folder.mode) == 0);
        if (std::string(folder.name) == "group/")
            giveAway(path, 0, kTeamGroup);
        else if (folder.others)
            giveAway(path, kOtherUser, static_cast<gid_t>(-1));
    }
}

// Runs `save` as the third user of the team where `asThird`, else as the
// process is.
platform::FileWriteResult saveAs(bool asThird,
                                 const std::function<platform::FileWriteResult()>& save) {
    if (!asThird)
        return save();
    const gid_t team = kTeamGroup;
    fuzz::check(::setgroups(1, &team) == 0 && ::setegid(kTeamGroup) == 0 &&
                ::seteuid(kThirdUser) == 0);
    const platform::FileWriteResult result = save();
    fuzz::check(::seteuid(0) == 0 && ::setegid(0) == 0 && ::setgroups(0, nullptr) == 0);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in{data, size};
    const bool third = (in.take() & 1) != 0;
    const bool asThird = asRoot() && third;
    setScene(in);
    std::string path(in.takePiece(128));
    path = path.substr(0, path.find('\0'));
    const bool relative = path.empty() || path.front() != '/';
    const fs::path saved = relative ? scene() / path : fs::path(path);
    const std::string bytesText(in.take() & 1 ? 70000 : in.take() % 40, 'x');
    const std::vector<std::uint8_t> bytes(bytesText.begin(), bytesText.end());

    const std::map<fs::path, Node> before = stateOf();
    bool exists = true;
    const platform::FileWriteResult checked =
        saveAs(asThird, [&] { return platform::checkSaveTarget(saved, exists); });
    const std::map<fs::path, Node> afterCheck = stateOf();
    fuzz::check(afterCheck.size() == before.size());
    for (const auto& [name, node] : before)
        fuzz::check(afterCheck.count(name) == 1 && afterCheck.at(name).sameAs(node, true));
    fuzz::check(checked.ok() || !exists);
    fuzz::check(checked.refusedLink.empty() || checked.systemError == EACCES);
    const unsigned type = checked.refusedType;
    fuzz::check(type == 0 ||
                (checked.systemError == EINVAL &&
                 (type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK)));
    if (!checked.ok()) {
        const std::string text = brindle::saveFailureText(checked);
        fuzz::check(text.starts_with("Unable to save the file \"%1\": ") && text.back() == '.' &&
                    text[text.size() - 2] != '.');
    }

    // The save, where what it would write lies in the scratch folder.
    fs::path target;
    if (checked.ok()) {
        target = resolve(saved);
        if (target.empty() || !inside(target, scene()))
            return 0;
    }
    if (!relative)
        return 0;
    const platform::FileWriteResult result =
        saveAs(asThird, [&] { return platform::replaceFile(saved, bytes); });
    const std::map<fs::path, Node> after = stateOf();
    if (!checked.ok()) {
        fuzz::check(result.systemError == checked.systemError &&
                    result.refusedLink == checked.refusedLink &&
                    result.linkTarget == checked.linkTarget && result.refusedType == type);
    }
    if (!result.ok()) {
        fuzz::check(result.oldContentsKept.empty());
        fuzz::check(after.size() == before.size());
        for (const auto& [name, node] : before)
            fuzz::check(after.count(name) == 1 && after.at(name).sameAs(node, false));
        return 0;
    }
    // Saved: the file found holds the new contents and is what it was.
    fuzz::check(checked.ok() && after.count(target) == 1);
    const Node& now = after.at(target);
    fuzz::check(S_ISREG(now.mode) && now.what == bytesText);
    const mode_t bits = now.mode & 07777;
    fuzz::check((bits & S_ISUID) == 0 && !((bits & S_ISGID) && (bits & S_IXGRP)));
    const auto was = before.find(target);
    fuzz::check(exists == (was != before.end()));
    if (was != before.end()) {
        const Node& old = was->second;
        fuzz::check(now.uid == old.uid && now.gid == old.gid && now.links == old.links);
        fuzz::check((bits & 01777) == (old.mode & 01777));
        fuzz::check(old.links == 1 || now.inode == old.inode);
    } else {
        fuzz::check(bits == 0644 && now.links == 1);
    }
    // Every other name as it was (the other names of the file aside), and
    // no name more than the file's.
    fuzz::check(after.size() == before.size() + (exists ? 0 : 1));
    for (const auto& [name, node] : before) {
        fuzz::check(after.count(name) == 1);
        const Node& later = after.at(name);
        if (name == target || (S_ISREG(node.mode) && node.inode == now.inode))
            continue;
        fuzz::check(later.sameAs(node, false));
    }
    return 0;
}
