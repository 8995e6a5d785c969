#pragma once
// Links as another user could plant them: a shared folder as /tmp is
// (everyone may write it; its sticky bit keeps each one's names their own)
// holding a symbolic link that another user owns and one that this user
// owns, both naming a file of this user's; or one that another user owns
// naming a folder of this user's.
//
// Giving a file to another user needs the right to give files away. Root
// has it. Another user gets it where the kernel allows: in a user namespace
// of its own that newuidmap (package uidmap) maps to two of the user's
// subordinate ids (/etc/subuid), root there gives the user's files to those
// ids, which are other users to the system and to the tests. kOtherUser and
// kThirdUser then stand for those two ids. Where neither is possible, the
// functions say why, for the test to skip with that reason.
//
// A non-root user may not remove what others own in a sticky folder: a test
// that planted links calls reclaim() on its folder before removing it, or
// keeps a Reclaim for it.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fennick::test {

// A user that is not this process's and owns nothing of the tests.
inline constexpr uid_t kOtherUser = 54321;
// A third user, neither this process's nor kOtherUser: as root owns /tmp
// where another user plants a link.
inline constexpr uid_t kThirdUser = 54322;

// The group the tests give to files shared with another user: as root a
// group of the tests' own, kTeamGroup, that the users runAsUser makes have
// as their only group; otherwise this user's own group, which the user
// namespace leaves the other users.
inline constexpr gid_t kTeamGroup = 54330;
gid_t sharedGroup();

// Gives `path` (not what a link names) to `group`: this user's group, or
// sharedGroup() where this process is root. Empty when given, else why not.
std::string giveToGroup(const std::filesystem::path& path, gid_t group);

// What runAsRoot and runAsUser give as the result of a body that ran past
// its bound (20 s; the child is then killed), and of a child that could not
// take the user it was to run as. A body killed by a signal gives 256 plus
// the signal.
inline constexpr int kDidNotEnd = 1000;
inline constexpr int kCouldNotBecome = 255;

// Runs `body` in a child process as root: this process's own right where it
// is root, else root of a user namespace as giveTo makes one (root of what
// this user, kOtherUser and kThirdUser own: it may give their files to one
// another and write where any of them may). What body returned (0 to 255)
// in `result`. Empty when the body ran, else why it could not (for the test
// to skip). The child is forked: for a test program without threads of its
// own.
std::string runAsRoot(const std::function<int()>& body, int& result);

// The same as `user`, kOtherUser or kThirdUser: where this process is root,
// that user with sharedGroup() as its only group; else that user of the
// user namespace, whose group is this user's.
std::string runAsUser(uid_t user, const std::function<int()>& body, int& result);

// The same as this user, in a child process of this one.
std::string runInChild(const std::function<int()>& body, int& result);

// Gives `path` (a link itself, not what it names) to `owner`: this user,
// kOtherUser or kThirdUser. Empty when given, else why not.
std::string giveTo(const std::filesystem::path& path, uid_t owner);

// A symbolic link at `link` naming `target`, owned by `owner` (this user,
// kOtherUser or kThirdUser). Empty when made, else why not.
std::string plantLink(const std::filesystem::path& link, const std::filesystem::path& target,
                      uid_t owner);

struct PlantedLinks {
    std::filesystem::path folder;  // mode 1777, this user's
    std::filesystem::path others;  // in it, another user's link to the target
    std::filesystem::path own;     // in it, this user's link to the target
};

// Makes `folder` (mode 1777) with the two links to `target`, named
// "others" and "own" with `extension`. Empty when made, else why not.
std::string plantLinks(const std::filesystem::path& folder, const std::filesystem::path& target,
                       const std::string& extension, PlantedLinks& links);

// Makes `shared` as /tmp is (mode 1777, a third user's) holding "proj", a
// link of another user's naming the folder `target`: a path through
// `shared`/proj/ leads into `target`. Empty when made, else why not.
std::string plantFolderLink(const std::filesystem::path& shared,
                            const std::filesystem::path& target, std::filesystem::path& link);

// Gives back to this user what was given away under `folder` (itself
// included), also what other users made in folders they kept to
// themselves, and lets this user change every folder there, so that it can
// be removed. Empty when done, else why not.
std::string reclaim(const std::filesystem::path& folder);

// Reclaims `folder` when it goes: declared after what removes the folder,
// it goes first.
class Reclaim {
public:
    explicit Reclaim(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~Reclaim();
    Reclaim(const Reclaim&) = delete;
    Reclaim& operator=(const Reclaim&) = delete;

private:
    std::filesystem::path folder_;
};

// The names in `folder`, hidden ones included, in order: what a save left
// there.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

}  // namespace fennick::test
