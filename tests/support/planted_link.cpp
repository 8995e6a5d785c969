#include "planted_link.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "child_process.h"

namespace fennick::test {

namespace {

std::string systemError(const char* call, int error) {
    return std::string(call) + ": " + std::strerror(error);
}

// The first of this user's subordinate ids in /etc/subuid when there are
// two or more, else why not.
bool subordinateIds(uid_t& first, std::string& why) {
    const uid_t me = ::geteuid();
    const passwd* user = ::getpwuid(me);
    const std::string name = user ? user->pw_name : "";
    std::ifstream file("/etc/subuid");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string who;
        unsigned long start = 0;
        unsigned long count = 0;
        char colon = 0;
        if (!std::getline(fields, who, ':') || !(fields >> start >> colon >> count) || colon != ':')
            continue;
        if ((who != name && who != std::to_string(me)) || count < 2)
            continue;
        first = static_cast<uid_t>(start);
        return true;
    }
    why = "user " + (name.empty() ? std::to_string(me) : name) +
          " has no two subordinate ids in /etc/subuid (usermod --add-subuids FIRST-LAST)";
    return false;
}

bool writeFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

bool readAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// How long a child that runs a test's body may take: a save that waits on
// what sits at its name never ends, and the test says so instead.
constexpr int kBoundMs = 20000;

// Waits for `child` (which holds the write end of `done` until it ends)
// within the bound and gives what runAsRoot and runAsUser give for it.
int resultOf(pid_t child, int done) {
    pollfd ended{done, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&ended, 1, kBoundMs)) < 0 && errno == EINTR) {
    }
    const bool timedOut = ready == 0;
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return kDidNotEnd;
    if (WIFSIGNALED(status))
        return 256 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Runs `body` in a child process that is root of a user namespace in which
// this user is 0 and kOtherUser and kThirdUser are this user's first two
// subordinate ids, and then `user` there (0 stays root; another gives up
// root's rights): a child process makes the namespace, newuidmap maps it,
// and the child runs the body. Its result, as runAsRoot gives it, in
// `result`. Empty when the body ran, else why it could not.
std::string inUserNamespace(uid_t user, const std::function<int()>& body, int& result) {
    const std::string newuidmap = findProgram("newuidmap");
    if (newuidmap.empty())
        return "newuidmap (package uidmap) is not installed";
    uid_t subordinate = 0;
    std::string why;
    if (!subordinateIds(subordinate, why))
        return why;

    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return systemError("pipe2", errno);
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(toChild[0]);
        ::close(toChild[1]);
        return systemError("pipe2", error);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        const int error = ::unshare(CLONE_NEWUSER) == 0 ? 0 : errno;
        if (::write(fromChild[1], &error, sizeof error) != sizeof error || error != 0)
            ::_exit(1);
        char go = 0;
        if (::read(toChild[0], &go, 1) != 1)
            ::_exit(1);
        if (user != 0 && ::setresuid(user, user, user) != 0)
            ::_exit(kCouldNotBecome);
        // The write end of fromChild stays open until the child ends.
        ::_exit(body() & 0xFF);
    }
    const int forkError = errno;
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (child < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return systemError("fork", forkError);
    }
    int error = 0;
    bool ran = false;
    if (!readAll(fromChild[0], &error, sizeof error)) {
        why = "the namespace's process ended before it began";
    } else if (error != 0) {
        why = "cannot make a user namespace (" + systemError("unshare", error) +
              "): this system lets no user make one";
    } else {
        // This user is 0 there, the two others follow; the group stays
        // this user's own, and the namespace may not drop groups.
        const std::string pid = std::to_string(child);
        const std::string proc = "/proc/" + pid;
        const auto mapper =
            ChildProcess::start({newuidmap, pid, "0", std::to_string(::geteuid()), "1",
                                 std::to_string(kOtherUser), std::to_string(subordinate), "2"});
        const int wait = mapper ? mapper->wait() : -1;
        const int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        if (status != 0) {
            why = "newuidmap could not map user " + std::to_string(kOtherUser) +
                  " and the next to this user's subordinate ids from " +
                  std::to_string(subordinate) + " (exit status " + std::to_string(status) + ")";
        } else if (!writeFile(proc + "/setgroups", "deny") ||
                   !writeFile(proc + "/gid_map", "0 " + std::to_string(::getegid()) + " 1")) {
            why = "cannot map this user's group in the namespace (" + systemError("write", errno) +
                  ")";
        } else {
            const char go = 1;
            if (::write(toChild[1], &go, 1) != 1) {
                why = "the namespace's process ended before it ran";
            } else {
                ran = true;
                result = resultOf(child, fromChild[0]);
            }
        }
    }
    ::close(toChild[1]);
    ::close(fromChild[0]);
    if (!ran) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return why;
}

// Gives each of `paths` (links not followed) to the user of the same index
// in `owners`, as root of a user namespace (inUserNamespace). The child is
// forked from a program that may have threads, so it makes system calls
// only. Empty when done, else why not.
std::string giveInUserNamespace(const std::vector<std::string>& paths,
                                const std::vector<uid_t>& owners) {
    std::vector<uid_t> inside;  // the owners as the namespace numbers them
    for (const uid_t owner : owners) {
        if (owner != ::geteuid() && owner != kOtherUser && owner != kThirdUser)
            return "user " + std::to_string(owner) + " is none the tests may give files to";
        inside.push_back(owner == ::geteuid() ? 0 : owner);
    }
    std::vector<const char*> names;
    for (const std::string& path : paths)
        names.push_back(path.c_str());
    int error = 0;
    const std::string why = inUserNamespace(
        0,
        [&] {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (::lchown(names[i], inside[i], static_cast<gid_t>(-1)) != 0)
                    return errno;
            }
            return 0;
        },
        error);
    if (!why.empty())
        return why;
    if (error != 0) {
        return "root of the user namespace cannot give the files away (" +
               (error < 256 ? systemError("lchown", error)
                            : "it ended with status " + std::to_string(error)) +
               ")";
    }
    return {};
}

std::string give(const std::vector<std::string>& paths, const std::vector<uid_t>& owners) {
    if (::geteuid() != 0)
        return giveInUserNamespace(paths, owners);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (::lchown(paths[i].c_str(), owners[i], static_cast<gid_t>(-1)) != 0)
            return systemError("lchown", errno);
    }
    return {};
}

}  // namespace

gid_t sharedGroup() {
    return ::geteuid() == 0 ? kTeamGroup : ::getegid();
}

std::string giveToGroup(const std::filesystem::path& path, gid_t group) {
    if (group == ::getegid())
        return {};
    if (::geteuid() != 0 || ::lchown(path.c_str(), static_cast<uid_t>(-1), group) != 0) {
        return "cannot give " + path.string() + " to group " + std::to_string(group) +
               (::geteuid() == 0 ? ": " + std::string(std::strerror(errno)) : ": needs root");
    }
    return {};
}

std::string runAsRoot(const std::function<int()>& body, int& result) {
    if (::geteuid() != 0)
        return inUserNamespace(0, body, result);
    return runAsUser(0, body, result);
}

std::string runAsUser(uid_t user, const std::function<int()>& body, int& result) {
    if (::geteuid() != 0) {
        if (user != kOtherUser && user != kThirdUser)
            return "user " + std::to_string(user) + " is none the tests may run as";
        return inUserNamespace(user, body, result);
    }
    return runInChild(
        [&] {
            if (user != 0) {
                const gid_t group = sharedGroup();
                if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0 ||
                    ::setresuid(user, user, user) != 0)
                    return kCouldNotBecome;
            }
            return body();
        },
        result);
}

std::string runInChild(const std::function<int()>& body, int& result) {
    int done[2];
    if (::pipe2(done, O_CLOEXEC) != 0)
        return systemError("pipe2", errno);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(done[0]);
        ::_exit(body() & 0xFF);
    }
    const int error = errno;
    ::close(done[1]);
    if (child < 0) {
        ::close(done[0]);
        return systemError("fork", error);
    }
    result = resultOf(child, done[0]);
    ::close(done[0]);
    return {};
}

std::string giveTo(const std::filesystem::path& path, uid_t owner) {
    if (owner == ::geteuid())
        return {};
    if (const std::string why = give({path.string()}, {owner}); !why.empty()) {
        return "cannot give " + path.string() + " to user " + std::to_string(owner) + ": " + why +
               "; making another user's files needs root or a user namespace";
    }
    return {};
}

std::string plantLink(const std::filesystem::path& link, const std::filesystem::path& target,
                      uid_t owner) {
    if (::symlink(target.c_str(), link.c_str()) != 0)
        return "cannot make the link " + link.string() + ": " + std::strerror(errno);
    return giveTo(link, owner);
}

std::string plantLinks(const std::filesystem::path& folder, const std::filesystem::path& target,
                       const std::string& extension, PlantedLinks& links) {
    links = {folder, folder / ("others" + extension), folder / ("own" + extension)};
    if (::mkdir(folder.c_str(), 0700) != 0 || ::chmod(folder.c_str(), 01777) != 0)
        return "cannot make the shared folder " + folder.string() + ": " + std::strerror(errno);
    std::string why = plantLink(links.others, target, kOtherUser);
    if (why.empty())
        why = plantLink(links.own, target, ::geteuid());
    return why;
}

std::string plantFolderLink(const std::filesystem::path& shared,
                            const std::filesystem::path& target, std::filesystem::path& link) {
    link = shared / "proj";
    if (::mkdir(shared.c_str(), 0700) != 0 || ::chmod(shared.c_str(), 01777) != 0)
        return "cannot make the shared folder " + shared.string() + ": " + std::strerror(errno);
    if (std::string why = giveTo(shared, kThirdUser); !why.empty())
        return why;
    return plantLink(link, target, kOtherUser);
}

std::string reclaim(const std::filesystem::path& folder) {
    if (::geteuid() == 0)
        return {};
    namespace fs = std::filesystem;
    // Folders another user kept to itself are seen into once given back:
    // a pass per level.
    for (int pass = 0; pass < 16; ++pass) {
        std::error_code error;
        std::vector<std::string> paths;
        const auto othersOwn = [&](const fs::path& path) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0 && info.st_uid != ::geteuid())
                paths.push_back(path.string());
        };
        othersOwn(folder);
        for (fs::recursive_directory_iterator
                 it(folder, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error))
            othersOwn(it->path());
        if (paths.empty())
            break;
        if (const std::string why = give(paths, std::vector<uid_t>(paths.size(), ::geteuid()));
            !why.empty())
            return "cannot take back what the tests gave away in " + folder.string() + ": " + why;
    }
    // Its folders this user's to change, whatever bits a test gave them.
    std::error_code error;
    const auto open = [](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
    };
    open(folder);
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error))
        open(it->path());
    return {};
}

Reclaim::~Reclaim() {
    if (const std::string why = reclaim(folder_); !why.empty())
        std::fprintf(stderr, "%s\n", why.c_str());
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fennick::test
