// Saves by one user of a file that another user owns, as three users meet
// them: the file's owner, another user in the file's group, and root. The
// file stays its owner's, with its group and bits (less set-user-ID and
// set-group-ID), or the save is refused and nothing changes.
//
// Run as root, the other users are real ones (fennick::test::kOtherUser
// owns the file, kThirdUser is in the group kTeamGroup with it). Run as
// another user, they are users of a user namespace (planted_link.h): this
// user is then the group's member and root of the namespace is root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planted_link.h"
#include "platform/file.h"
#include "syscall_faults.h"

namespace fs = std::filesystem;
using fennick::test::kOtherUser;
using fennick::test::kThirdUser;

namespace {

enum class Who { Owner, Member, Root };

const char* nameOf(Who who) {
    switch (who) {
        case Who::Owner:
            return "the owner";
        case Who::Member:
            return "a member of the file's group";
        case Who::Root:
            return "root";
    }
    return "";
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Case {
    const char* what;
    mode_t folderMode;
    Who folderOwner;  // Root where root can own it, else a third user
    mode_t fileMode;
    bool otherName;  // the file has a second name beside it
    Who saver;
    bool diskFillsPartWay;  // writes into the file fail past 64 KiB
    int error;              // what the save gives
    mode_t modeAfter;       // the file's bits after it
};

// Shown in the test's name.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

const Case kCases[] = {
    {"RootSavesAUsersPrivateFile", 0755, Who::Owner, 0600, false, Who::Root, false, 0, 0600},
    {"RootSavesAUsersFileWithAnotherName", 0755, Who::Owner, 0640, true, Who::Root, false, 0, 0640},
    {"RootSavesASetIdFile", 0755, Who::Owner, 06777, false, Who::Root, false, 0, 0777},
    {"AMemberSavesTheGroupsFileInTheGroupsFolder", 0770, Who::Root, 0660, false, Who::Member, false,
     0, 0660},
    {"AMemberSavesASetGroupIdFileOfTheGroups", 0770, Who::Root, 02770, false, Who::Member, false, 0,
     0770},
    {"AUserMayNotTakeAnotherUsersFileFromAFolderAllMayWrite", 0777, Who::Root, 0644, false,
     Who::Member, false, EACCES, 0644},
    {"TheOwnerSavesInAFolderThatTakesNoNewFile", 0555, Who::Owner, 0644, false, Who::Owner, false,
     0, 0644},
    {"TheOwnerSavesThereAndTheDiskFillsPartWay", 0555, Who::Owner, 0644, false, Who::Owner, true,
     ENOSPC, 0644},
};

class SaveOwners : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        int result = -1;
        if (const std::string why = fennick::test::runAsRoot([] { return 0; }, result);
            !why.empty())
            GTEST_SKIP() << why;
        char tmpl[] = "/tmp/fennick-owners-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // The other users pass through it.
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
        reclaim_ = std::make_unique<fennick::test::Reclaim>(root_);
    }
    void TearDown() override {
        reclaim_.reset();  // what was given away comes back first
        if (!root_.empty())
            fs::remove_all(root_);
    }

    bool asRoot() const { return geteuid() == 0; }
    // A user, as the process that sets the scene numbers it: in the user
    // namespace this user is 0 and its group 0.
    uid_t inside(Who who) const {
        switch (who) {
            case Who::Owner:
                return kOtherUser;
            case Who::Member:
                return asRoot() ? kThirdUser : 0;
            case Who::Root:
                return asRoot() ? 0 : kThirdUser;  // no user but root owns what root owns
        }
        return 0;
    }
    gid_t team() const { return asRoot() ? fennick::test::kTeamGroup : 0; }

    // Runs `body` as `who`; what it returned, or -1 and a failure.
    int run(Who who, const std::function<int()>& body) {
        int result = -1;
        std::string why;
        switch (who) {
            case Who::Root:
                why = fennick::test::runAsRoot(body, result);
                break;
            case Who::Owner:
                why = fennick::test::runAsUser(kOtherUser, body, result);
                break;
            case Who::Member:
                // As root a third user; otherwise this user, who is not the
                // owner but shares the group.
                why = asRoot() ? fennick::test::runAsUser(kThirdUser, body, result)
                               : fennick::test::runInChild(body, result);
                break;
        }
        if (!why.empty())
            ADD_FAILURE() << why;
        EXPECT_NE(result, fennick::test::kDidNotEnd) << nameOf(who) << "'s save never ended";
        return result;
    }

    fs::path root_;
    std::unique_ptr<fennick::test::Reclaim> reclaim_;
};

}  // namespace

TEST_P(SaveOwners, TheFileStaysItsOwnersOrNothingChanges) {
    const Case& c = GetParam();
    const fs::path folder = root_ / "folder";
    const fs::path file = folder / "plan3.kbf";
    const fs::path state = root_ / "state";  // the saver's XDG_STATE_HOME
    const std::string old(c.diskFillsPartWay ? 100 * 1024 : 100, 'o');
    const std::string saved(150 * 1024, 'n');
    fs::create_directory(folder);
    fs::create_directory(state);
    std::ofstream(file, std::ios::binary) << old;
    if (c.otherName)
        fs::create_hard_link(file, folder / "other-name.kbf");

    // The scene, set by root: the file the owner's, of the group, with its
    // bits; the folder and the saver's state folder.
    const uid_t owner = inside(Who::Owner);
    const gid_t group = team();
    const uid_t folderOwner = inside(c.folderOwner);
    const uid_t saver = inside(c.saver);
    ASSERT_EQ(run(Who::Root,
                  [&] {
                      if (lchown(file.c_str(), owner, group) != 0 ||
                          chmod(file.c_str(), c.fileMode) != 0 ||
                          lchown(folder.c_str(), folderOwner, group) != 0 ||
                          chmod(folder.c_str(), c.folderMode) != 0 ||
                          lchown(state.c_str(), saver, group) != 0 ||
                          chmod(state.c_str(), 0700) != 0)
                          return errno;
                      return 0;
                  }),
              0);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 07777, c.fileMode);

    const int error = run(c.saver, [&] {
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (c.diskFillsPartWay) {
            using Fault = fennick::test::SyscallFault;
            if (!fennick::test::failSyscalls(
                     {{SYS_fallocate, Fault::When::Always, -1, 0, -1, 0, EOPNOTSUPP},
                      {SYS_pwrite64, Fault::When::EndsPast, -1, 64 * 1024, -1, 0, ENOSPC}})
                     .empty())
                return ENOSYS;
        }
        const std::vector<std::uint8_t> bytes(saved.begin(), saved.end());
        return platform::replaceFile(file, bytes).systemError;
    });
    EXPECT_EQ(error, c.error) << nameOf(c.saver) << "'s save: " << std::strerror(error);

    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid) << "the file changed hands";
    EXPECT_EQ(after.st_gid, before.st_gid) << "the file changed groups";
    EXPECT_EQ(after.st_mode & 07777, c.modeAfter);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.otherName) {
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    // What the saver left in its own folders, read as this user.
    ASSERT_EQ(fennick::test::reclaim(root_), "");
    const std::string now = contents(file);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(state))
        left.push_back(entry.path().lexically_relative(state).string());
    if (c.diskFillsPartWay) {
        // The old contents were put back or are kept whole where the
        // saver finds them: in its state folder, as this folder takes no
        // new file.
        const fs::path kept = state / "OSTRAVEN SOFTWARE/saves in progress";
        bool whole = now == old;
        for (const auto& entry : fs::directory_iterator(kept))
            whole = whole || contents(entry.path()) == old;
        EXPECT_TRUE(whole) << "the old contents are neither in the file nor kept";
    } else {
        EXPECT_TRUE(now == (c.error == 0 ? saved : old))
            << "the file holds " << now.size() << " bytes, not the "
            << (c.error == 0 ? "new" : "old") << " contents";
        for (const std::string& name : left)
            EXPECT_TRUE(fs::is_directory(state / name)) << "left behind: " << name;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected =
        c.otherName ? std::vector<std::string>{"other-name.kbf", "plan3.kbf"}
                    : std::vector<std::string>{"plan3.kbf"};
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Users, SaveOwners, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.what);
                         });
