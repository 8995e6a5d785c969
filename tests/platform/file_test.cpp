#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "planted_link.h"
#include "private_file.h"
#include "syscall_faults.h"

namespace fs = std::filesystem;
using platform::FileStatus;
using platform::readRegularFile;
using platform::replaceFile;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// What a save in a child process gave (FileTest::inChild).
struct Outcome {
    int error = -1;  // -1: no answer
    unsigned type = 0;
    char kept[512] = {};
    char refused[512] = {};
};

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fennick-file-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // What a test gave to other users comes back first: a user who is
        // not root may not remove it from a sticky folder.
        EXPECT_EQ(fennick::test::reclaim(dir_), "");
        fs::remove_all(dir_);
    }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // What `save` gave, run in a child process: one that has not ended
    // within seconds fails the test there, where a save that follows links
    // without counting them would go round a loop of links, or a write
    // would wait on a FIFO, until the test's time ran out.
    Outcome inChild(const std::function<platform::FileWriteResult()>& save) {
        constexpr int kBoundMs = 10000;
        Outcome outcome;
        int answer[2];
        if (pipe2(answer, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
            return outcome;
        }
        const pid_t child = fork();
        if (child == 0) {
            const platform::FileWriteResult got = save();
            Outcome sent;
            sent.error = got.systemError;
            sent.type = got.refusedType;
            std::snprintf(sent.kept, sizeof sent.kept, "%s", got.oldContentsKept.c_str());
            std::snprintf(sent.refused, sizeof sent.refused, "%s", got.refusedLink.c_str());
            // Sent with writev: a test may have made write() fail.
            const iovec piece{&sent, sizeof sent};
            _exit(::writev(answer[1], &piece, 1) == sizeof sent ? 0 : 1);
        }
        close(answer[1]);
        pollfd ready{answer[0], POLLIN, 0};
        if (child < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
        } else if (poll(&ready, 1, kBoundMs) != 1) {
            ADD_FAILURE() << "the save had not ended after " << kBoundMs / 1000
                          << " s: it goes on following links, or waits on what sits at the name";
            kill(child, SIGKILL);
        } else if (::read(answer[0], &outcome, sizeof outcome) != sizeof outcome) {
            ADD_FAILURE() << "the save's process ended without an answer";
        }
        close(answer[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        return outcome;
    }
    int systemErrorOfReplace(const fs::path& path, const std::string& text) {
        return inChild([&] { return replaceFile(path, bytesOf(text)); }).error;
    }
    std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> names() {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir_))
            all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }

    fs::path dir_;
};

TEST_F(FileTest, ReadsRegularFilesWithinTheBound) {
    const fs::path file = write("a.kbf", "hello");
    auto got = readRegularFile(file, 5);
    ASSERT_TRUE(got.ok()) << got.reason(5);
    EXPECT_EQ(got.bytes, bytesOf("hello"));
    EXPECT_EQ(readRegularFile(write("empty", ""), 0).status, FileStatus::Ok);
    // A file under /proc reports a size of 0 but has contents.
    got = readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(got.ok());
    EXPECT_GT(got.bytes.size(), 10u);
}

TEST_F(FileTest, RefusesWhatIsNotASmallRegularFile) {
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
    fs::create_directory(dir_ / "folder");
    const fs::path big = write("big", std::string(6, 'x'));
    const fs::path bigger = write("bigger", std::string((1 << 20) + 1, 'x'));
    struct Case {
        fs::path path;
        std::size_t bound;
        FileStatus status;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {dir_ / "fifo", 100, FileStatus::NotRegular, "Not a regular file"},
        {dir_ / "link-to-fifo", 100, FileStatus::NotRegular, "Not a regular file"},
        {"/dev/zero", 100, FileStatus::NotRegular, "Not a regular file"},
        {dir_ / "folder", 100, FileStatus::NotRegular, "Not a regular file"},
        {big, 5, FileStatus::TooLarge, "Larger than 5 bytes"},
        {bigger, 1 << 20, FileStatus::TooLarge, "Larger than 1 MiB"},
        {bigger, 2048, FileStatus::TooLarge, "Larger than 2 KiB"},
        {bigger, 1500, FileStatus::TooLarge, "Larger than 1500 bytes"},
        {"/proc/self/status", 10, FileStatus::TooLarge, "Larger than 10 bytes"},
        {dir_ / "missing", 100, FileStatus::OpenFailed, "No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const auto got = readRegularFile(c.path, c.bound);
        EXPECT_EQ(got.status, c.status) << c.path;
        EXPECT_EQ(got.reason(c.bound), c.reason) << c.path;
        EXPECT_TRUE(got.bytes.empty()) << c.path;
        if (c.path != "/proc/self/status") {  // reports a size of 0: only reading tells
            EXPECT_EQ(platform::inspectRegularFile(c.path, c.bound).status, c.status) << c.path;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.path;
    }
}

TEST_F(FileTest, FifoWithAWriterIsRefusedToo) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "data", 4), 4);
    EXPECT_EQ(readRegularFile(fifo, 100).status, FileStatus::NotRegular);
    ::close(writer);
    ::close(reader);
}

TEST_F(FileTest, NamesAreTheSystemsBytes) {
    const fs::path name = dir_ / std::string("caf\xE9-\xFF\xFE.kbf");  // not UTF-8
    const auto bytes = bytesOf("settings");
    ASSERT_TRUE(replaceFile(name, bytes).ok());
    const auto got = readRegularFile(name, 100);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.bytes, bytes);
    EXPECT_EQ(names(), std::vector<std::string>{name.filename().string()});
}

TEST_F(FileTest, ReplaceKeepsModeAndLinksAndLeavesNoTemporary) {
    const fs::path file = write("a.kbf", "old");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    fs::create_symlink("a.kbf", dir_ / "link.kbf");
    ASSERT_TRUE(replaceFile(dir_ / "link.kbf", bytesOf("new")).ok());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.kbf"));
    EXPECT_EQ(contents(file), "new");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.kbf", "link.kbf"}));
}

// What a folder holds, all the way down, without following links: each
// name with "=" and a file's contents, "->" and what a link names, or "/"
// for a folder.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        if (entry.is_symlink()) {
            tree[name] = "->" + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            tree[name] = "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            tree[name] = "=" + text.str();
        }
    }
    return tree;
}

// A save follows every link on its path (a folder on the way as well as
// the file itself, and links that links lead to) when the user owns it, or
// when nobody but the user can write into the folder that holds it. Another
// user's link in a folder that others can write (everybody or the group
// may, or another user owns it), sticky or not, is refused, whatever the
// system's protection of links (fs.protected_symlinks) is set to: nothing
// is written anywhere and the result names the link, as the path reached
// it, and what it names. That goes beyond the system's own rule, which
// follows such a link in a folder without the sticky bit, or when the
// folder's owner owns it.
TEST_F(FileTest, ReplaceFollowsOnlyTheLinksTheRuleAllowsAnywhereOnThePath) {
    using fennick::test::kOtherUser;
    using fennick::test::kThirdUser;
    using fennick::test::plantLink;
    if (const std::string why = plantLink(dir_ / "probe", dir_, kOtherUser); !why.empty())
        GTEST_SKIP() << why;
    fs::remove(dir_ / "probe");
    const uid_t me = geteuid();
    // Each case has the user's folder "home" (mode 755) with "mine.kbf",
    // and the folder "shared" of the mode and owner given, both in a folder
    // of the case's own. A link's target that starts with "/" is made in
    // that folder.
    struct Link {
        const char* path;
        const char* target;
        uid_t owner;
    };
    const struct {
        const char* what;
        mode_t sharedMode;
        uid_t sharedOwner;
        std::vector<Link> links;
        const char* saved;    // the path saved to
        const char* written;  // the file that took the save; null when refused
        const char* refused;  // the link the refusal names
    } cases[] = {
        // The link is the file saved to.
        {"the user's own link in a shared sticky folder",
         01777,
         kThirdUser,
         {{"shared/l.kbf", "/home/mine.kbf", me}},
         "shared/l.kbf",
         "home/mine.kbf",
         nullptr},
        {"the user's own link in a shared folder without the sticky bit",
         0777,
         kThirdUser,
         {{"shared/l.kbf", "/home/mine.kbf", me}},
         "shared/l.kbf",
         "home/mine.kbf",
         nullptr},
        {"another user's link in a shared sticky folder a third user owns",
         01777,
         kThirdUser,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         nullptr,
         "shared/l.kbf"},
        {"another user's link in the user's shared sticky folder",
         01777,
         me,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         nullptr,
         "shared/l.kbf"},
        {"the folder owner's link in a shared sticky folder (the system follows it)",
         01777,
         kOtherUser,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         nullptr,
         "shared/l.kbf"},
        {"another user's link in a shared folder without the sticky bit",
         0777,
         kThirdUser,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         nullptr,
         "shared/l.kbf"},
        {"another user's link in that user's own shared folder",
         0777,
         kOtherUser,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         nullptr,
         "shared/l.kbf"},
        {"another user's link in that user's own folder",
         0755,
         kOtherUser,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         nullptr,
         "shared/l.kbf"},
        {"another user's link in a third user's folder others may not write",
         01755,
         kThirdUser,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         nullptr,
         "shared/l.kbf"},
        {"another user's link in the user's folder that its group may write",
         0770,
         me,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         nullptr,
         "shared/l.kbf"},
        {"another user's link in a folder only the user can write",
         0755,
         me,
         {{"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "shared/l.kbf",
         "home/mine.kbf",
         nullptr},
        // The link is a folder on the path.
        {"the user's own folder link in a shared sticky folder",
         01777,
         kThirdUser,
         {{"shared/proj", "/home", me}},
         "shared/proj/new.kbf",
         "home/new.kbf",
         nullptr},
        {"another user's folder link there, to a new file",
         01777,
         kThirdUser,
         {{"shared/proj", "/home", kOtherUser}},
         "shared/proj/new.kbf",
         nullptr,
         "shared/proj"},
        {"another user's folder link there, to a file that exists",
         01777,
         kThirdUser,
         {{"shared/proj", "/home", kOtherUser}},
         "shared/proj/mine.kbf",
         nullptr,
         "shared/proj"},
        {"another user's folder link there, written relative to it",
         01777,
         kThirdUser,
         {{"shared/proj", "../home", kOtherUser}},
         "shared/proj/new.kbf",
         nullptr,
         "shared/proj"},
        {"the folder owner's folder link in a shared sticky folder",
         01777,
         kOtherUser,
         {{"shared/proj", "/home", kOtherUser}},
         "shared/proj/new.kbf",
         nullptr,
         "shared/proj"},
        {"another user's folder link in a shared folder without the sticky bit",
         0777,
         kThirdUser,
         {{"shared/proj", "/home", kOtherUser}},
         "shared/proj/new.kbf",
         nullptr,
         "shared/proj"},
        {"another user's folder link in a folder only the user can write",
         0755,
         me,
         {{"shared/proj", "/home", kOtherUser}},
         "shared/proj/new.kbf",
         "home/new.kbf",
         nullptr},
        // Chains of links.
        {"the user's own links, a folder and then the file",
         01777,
         kThirdUser,
         {{"shared/proj", "/home", me}, {"home/l.kbf", "mine.kbf", me}},
         "shared/proj/l.kbf",
         "home/mine.kbf",
         nullptr},
        {"the user's own link to another user's link",
         01777,
         kThirdUser,
         {{"home/chain.kbf", "../shared/l.kbf", me},
          {"shared/l.kbf", "/home/mine.kbf", kOtherUser}},
         "home/chain.kbf",
         nullptr,
         "shared/l.kbf"},
        {"the user's own folder link to another user's folder link",
         01777,
         kThirdUser,
         {{"home/up", "/shared", me}, {"shared/proj", "/home", kOtherUser}},
         "home/up/proj/new.kbf",
         nullptr,
         "shared/proj"},
        {"another user's link where it may be followed, to one where it may not",
         01777,
         kThirdUser,
         {{"home/there", "/shared", kOtherUser}, {"shared/proj", "/home", kOtherUser}},
         "home/there/proj/new.kbf",
         nullptr,
         "shared/proj"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = dir_ / ("case" + std::to_string(n++));
        const auto made = [&](const std::string& target) {
            return target.front() == '/' ? root.string() + target : target;
        };
        fs::create_directories(root / "home");
        ASSERT_EQ(chmod((root / "home").c_str(), 0755), 0);
        std::ofstream(root / "home/mine.kbf", std::ios::binary) << "mine";
        // The links first: a user who is not root cannot make them in a
        // folder given away.
        ASSERT_EQ(mkdir((root / "shared").c_str(), 0700), 0);
        for (const Link& link : c.links)
            ASSERT_EQ(plantLink(root / link.path, made(link.target), link.owner), "");
        ASSERT_EQ(chmod((root / "shared").c_str(), c.sharedMode), 0);
        ASSERT_EQ(fennick::test::giveTo(root / "shared", c.sharedOwner), "");
        std::map<std::string, std::string> expected = treeOf(root);

        const platform::FileWriteResult got = replaceFile(root / c.saved, bytesOf("new"));
        if (c.written) {
            EXPECT_TRUE(got.ok()) << std::strerror(got.systemError);
            expected[c.written] = "=new";
        } else {
            EXPECT_EQ(got.systemError, EACCES);
            EXPECT_EQ(got.refusedLink, root / c.refused);
            const auto refused = std::find_if(c.links.begin(), c.links.end(), [&](const Link& l) {
                return std::string_view(l.path) == c.refused;
            });
            ASSERT_NE(refused, c.links.end());
            EXPECT_EQ(got.linkTarget, made(refused->target));
        }
        EXPECT_EQ(treeOf(root), expected);
    }
}

// Links are followed as the system follows them: a link to a file that is
// not there yet makes that file, and a loop of links is refused.
TEST_F(FileTest, ReplaceThroughDanglingLinksAndLoops) {
    fs::create_symlink("later.kbf", dir_ / "link.kbf");
    ASSERT_TRUE(replaceFile(dir_ / "link.kbf", bytesOf("new")).ok());
    EXPECT_EQ(contents(dir_ / "later.kbf"), "new");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.kbf"));

    fs::create_symlink("loop.kbf", dir_ / "loop.kbf");
    EXPECT_EQ(systemErrorOfReplace(dir_ / "loop.kbf", "new"), ELOOP);
    EXPECT_TRUE(fs::is_symlink(dir_ / "loop.kbf"));
    EXPECT_EQ(names(), (std::vector<std::string>{"later.kbf", "link.kbf", "loop.kbf"}));
}

TEST_F(FileTest, FailedReplaceLeavesTheOldFile) {
    const fs::path file = write("a.kbf", "old");
    // A file in a folder that does not exist.
    EXPECT_EQ(replaceFile(dir_ / "none" / "a.kbf", bytesOf("new")).systemError, ENOENT);
    // A folder as the target: the new contents cannot be renamed over it.
    fs::create_directory(dir_ / "folder");
    EXPECT_FALSE(replaceFile(dir_ / "folder", bytesOf("new")).ok());
    EXPECT_EQ(contents(file), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.kbf", "folder"}));
}

TEST_F(FileTest, StaleTemporariesOfTheTargetAreRemoved) {
    // The id of a process that has ended.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string stale = ".a.kbf.~" + std::to_string(dead) + "-3";
    const std::string live = ".a.kbf.~" + std::to_string(getppid()) + "-0";
    write(stale, "half");
    write(live, "writing");
    write(".a.kbf.~x-1", "not ours");
    write(".b.kbf.~" + std::to_string(dead) + "-0", "another target's");
    EXPECT_TRUE(platform::isReplaceTemporary(stale, "a.kbf"));
    EXPECT_FALSE(platform::isReplaceTemporary(".a.kbf.~x-1", "a.kbf"));

    ASSERT_TRUE(replaceFile(dir_ / "a.kbf", bytesOf("new")).ok());
    std::vector<std::string> expected = {".a.kbf.~x-1", live,
                                         ".b.kbf.~" + std::to_string(dead) + "-0", "a.kbf"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

// Saves `first` and `second` in turn into `file` in a child, killed at a
// random point within 3 ms.
void killSavesOfTwoContents(const fs::path& file, const std::string& first,
                            const std::string& second, std::mt19937& random) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (unsigned i = 0;; ++i) {
            if (!replaceFile(file, bytesOf(i % 2 ? second : first)).ok())
                _exit(1);
        }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;
}

// A save killed at random points leaves the old or the new file whole; a
// temporary it may leave (killed between naming and renaming) goes with the
// next save.
TEST_F(FileTest, KilledSavesLeaveOldOrNewAndNoTemporary) {
    const std::string first(256 * 1024, 'a');
    const std::string second(300 * 1024, 'b');
    const fs::path file = write("a.kbf", "original");
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        const std::string before = contents(file);
        ASSERT_NO_FATAL_FAILURE(killSavesOfTwoContents(file, first, second, random));
        const std::string after = contents(file);
        ASSERT_TRUE(after == before || after == first || after == second) << after.size();
        for (const std::string& name : names())
            ASSERT_TRUE(name == "a.kbf" || platform::isReplaceTemporary(name, "a.kbf")) << name;
    }
    ASSERT_TRUE(replaceFile(file, bytesOf("last")).ok());
    EXPECT_EQ(names(), std::vector<std::string>{"a.kbf"});
    EXPECT_EQ(contents(file), "last");
}

// What a name holds, without following a link: its type and, for a
// device, its number.
std::string nodeOf(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return "nothing";
    return std::to_string(info.st_mode & S_IFMT) + ":" + std::to_string(info.st_rdev);
}

// Only a regular file is replaced or appended to: a FIFO, a socket or a
// folder at the name (or where the user's own link leads) is refused at
// once with what it is, and stays as it was; the check before a save finds
// the same. Nothing waits on a FIFO.
TEST_F(FileTest, OnlyARegularFileIsReplaced) {
    ASSERT_EQ(mkfifo((dir_ / "fifo.kbf").c_str(), 0600), 0);
    ASSERT_EQ(mknod((dir_ / "socket.kbf").c_str(), S_IFSOCK | 0600, 0), 0);
    fs::create_directory(dir_ / "folder.kbf");
    fs::create_symlink("fifo.kbf", dir_ / "link-to-fifo.kbf");
    const struct {
        const char* name;
        int error;
        unsigned type;
        const char* reason;
    } cases[] = {
        {"fifo.kbf", EINVAL, S_IFIFO, "It is a FIFO (a named pipe), not a regular file"},
        {"link-to-fifo.kbf", EINVAL, S_IFIFO, "It is a FIFO (a named pipe), not a regular file"},
        {"socket.kbf", EINVAL, S_IFSOCK, "It is a socket, not a regular file"},
        {"folder.kbf", EISDIR, 0, "Is a directory"},
    };
    const std::vector<std::string> before = names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / c.name;
        const std::string node = nodeOf(fs::canonical(path));
        const Outcome saved = inChild([&] { return replaceFile(path, bytesOf("new")); });
        EXPECT_EQ(saved.error, c.error);
        EXPECT_EQ(saved.type, c.type);
        const Outcome appended = inChild([&] {
            int fd = -1;
            platform::FileWriteResult got = platform::openForAppending(path, 0600, fd);
            if (fd >= 0)
                close(fd);
            return got;
        });
        EXPECT_EQ(appended.error, c.error);
        EXPECT_EQ(appended.type, c.type);
        bool exists = true;
        const platform::FileWriteResult checked = platform::checkSaveTarget(path, exists);
        EXPECT_EQ(checked.systemError, c.error);
        EXPECT_EQ(checked.refusedType, c.type);
        EXPECT_EQ(checked.reason(), c.reason);
        EXPECT_EQ(nodeOf(fs::canonical(path)), node);
    }
    EXPECT_EQ(names(), before);
}

// Root saving over a copy of /dev/null (Save As, answered Yes) leaves the
// device as it was: only a regular file is replaced.
TEST_F(FileTest, ADeviceIsNeverReplaced) {
    const fs::path null = dir_ / "null.kbf";
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node (" << std::strerror(errno)
                     << "): that needs root";
    fs::create_symlink("null.kbf", dir_ / "link.kbf");
    const std::string node = nodeOf(null);
    for (const char* name : {"null.kbf", "link.kbf"}) {
        SCOPED_TRACE(name);
        const Outcome saved = inChild([&] { return replaceFile(dir_ / name, bytesOf("new")); });
        EXPECT_EQ(saved.error, EINVAL);
        EXPECT_EQ(saved.type, static_cast<unsigned>(S_IFCHR));
        EXPECT_EQ(nodeOf(null), node);
        bool exists = true;
        EXPECT_EQ(platform::checkSaveTarget(dir_ / name, exists).refusedType,
                  static_cast<unsigned>(S_IFCHR));
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"link.kbf", "null.kbf"}));
}

// A file with other names (hard links) keeps them: every name shows the
// new contents, and it stays one file with its bits.
TEST_F(FileTest, OtherNamesOfTheFileKeepItsNewContents) {
    const fs::path file = write("a.kbf", "old contents");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    fs::create_directory(dir_ / "elsewhere");
    fs::create_hard_link(file, dir_ / "b.kbf");
    fs::create_hard_link(file, dir_ / "elsewhere/c.kbf");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    for (const std::string& text : {std::string("new"), std::string(200 * 1024, 'n')}) {
        ASSERT_TRUE(replaceFile(dir_ / "b.kbf", bytesOf(text)).ok());
        for (const fs::path& name : {file, dir_ / "b.kbf", dir_ / "elsewhere/c.kbf"}) {
            struct stat info {};
            ASSERT_EQ(stat(name.c_str(), &info), 0);
            EXPECT_EQ(info.st_ino, before.st_ino) << name;
            EXPECT_EQ(info.st_nlink, 3u) << name;
            EXPECT_EQ(info.st_mode & 07777, 0640u) << name;
            EXPECT_EQ(contents(name), text) << name;
        }
    }
    // The copy of the old contents went with the save.
    EXPECT_EQ(names(), (std::vector<std::string>{"a.kbf", "b.kbf", "elsewhere"}));
}

// A saved file never keeps set-user-ID or set-group-ID, whether a new file
// replaced it or it was written into.
TEST_F(FileTest, SavedFilesDropSetIdBits) {
    const struct {
        const char* what;
        mode_t mode;
        bool otherName;
        mode_t after;
    } cases[] = {
        {"set-user-ID and set-group-ID", 06755, false, 0755},
        {"set-group-ID", 02775, false, 0775},
        {"set-user-ID, written into (another name)", 04755, true, 0755},
        {"both and sticky, written into", 07777, true, 01777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = write("a.kbf", "old");
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        if (c.otherName)
            fs::create_hard_link(file, dir_ / "b.kbf");
        ASSERT_TRUE(replaceFile(file, bytesOf("new")).ok());
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after);
        EXPECT_EQ(contents(file), "new");
        fs::remove(file);
        fs::remove(dir_ / "b.kbf");
    }
}

// A save keeps the file's access control list (another user's right to it)
// and the attributes its users gave it.
TEST_F(FileTest, AttributesAndAccessListStay) {
    const fs::path file = write("a.kbf", "old");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    if (setxattr(file.c_str(), "user.origin", "scanner 7", 9, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    // user::rw-, user:<other>:rw-, group::r--, mask::rw-, other::---
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Entry acl[] = {{0x01, 6, ~0u},
                         {0x02, 6, fennick::test::kOtherUser},
                         {0x04, 4, ~0u},
                         {0x10, 6, ~0u},
                         {0x20, 0, ~0u}};
    std::string blob(4, '\0');
    blob[0] = 2;  // the version
    blob.append(reinterpret_cast<const char*>(acl), sizeof acl);
    if (setxattr(file.c_str(), "system.posix_acl_access", blob.data(), blob.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(errno);
    const auto attribute = [&](const char* name) {
        std::string value(256, '\0');
        const ssize_t n = getxattr(file.c_str(), name, value.data(), value.size());
        value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return value;
    };
    const std::string listBefore = attribute("system.posix_acl_access");
    ASSERT_TRUE(replaceFile(file, bytesOf("new")).ok());
    EXPECT_EQ(contents(file), "new");
    EXPECT_EQ(attribute("user.origin"), "scanner 7");
    EXPECT_EQ(attribute("system.posix_acl_access"), listBefore);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);  // the mask shows as the group's bits
}

// The contents a killed save left: the old or the new in the file, or, for
// a save that was writing into the file, the old whole in a copy beside it
// (".a.kbf.~old-..."), which stays for the user to take back; a temporary
// goes with the next save.
TEST_F(FileTest, KilledSavesIntoTheFileLeaveTheOldContentsWhole) {
    const std::string first(256 * 1024, 'a');
    const std::string second(300 * 1024, 'b');
    const fs::path file = write("a.kbf", "original");
    fs::create_hard_link(file, dir_ / "other-name.kbf");  // written into
    std::mt19937 random(23);
    for (int round = 0; round < 40; ++round) {
        const std::string before = contents(file);
        ASSERT_NO_FATAL_FAILURE(killSavesOfTwoContents(file, first, second, random));
        const std::string after = contents(file);
        const bool whole = after == before || after == first || after == second;
        bool copied = false;
        for (const std::string& name : names()) {
            if (name == "a.kbf" || name == "other-name.kbf" ||
                platform::isReplaceTemporary(name, "a.kbf"))
                continue;
            ASSERT_TRUE(name.starts_with(".a.kbf.~old-")) << name;
            // A copy has its name only once it is whole: the contents
            // before this round (which a round before may have torn), or
            // of a save this round that the next save then wrote over.
            const std::string kept = contents(dir_ / name);
            ASSERT_TRUE(kept == before || kept == first || kept == second)
                << name << " holds " << kept.size() << " bytes, none of the contents saved";
            copied = copied || kept == before;
            fs::remove(dir_ / name);
        }
        ASSERT_TRUE(whole || copied)
            << "the file holds " << after.size()
            << " bytes, none of the contents saved, and no copy holds the old ones";
    }
    ASSERT_TRUE(replaceFile(file, bytesOf("last")).ok());
    EXPECT_EQ(names(), (std::vector<std::string>{"a.kbf", "other-name.kbf"}));
    EXPECT_EQ(contents(dir_ / "other-name.kbf"), "last");
}

// Whether this system lets a test filter its system calls; empty when so.
std::string filtersWhyNot() {
    int result = -1;
    const std::string why = fennick::test::runInChild(
        [] { return fennick::test::failSyscalls({}).empty() ? 0 : 1; }, result);
    if (!why.empty())
        return why;
    return result == 0 ? "" : "this system lets no test filter its system calls (seccomp)";
}

// Every file a save makes (the temporary, a copy of old contents) is
// created with bits for its owner only, whether the file system makes
// unnamed files or not (as NFS does not, where the named temporary used to
// be readable by all until the contents were in); its name cannot be
// guessed, so links planted at the names a save once used change nothing.
// The file then takes its bits: the old file's, or for a new file 0666 as
// the umask leaves them.
TEST_F(FileTest, FilesASaveMakesArePrivateFromTheirCreation) {
    if (const std::string why = filtersWhyNot(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path victim = write("victim.txt", "the user's secret");
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "with unnamed temporary files" : "without (as on NFS)");
        const fs::path kept = write("kept.kbf", "old");
        ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
        const fs::path linked = write("linked.kbf", "old");
        fs::create_hard_link(linked, dir_ / "linked-too.kbf");
        ASSERT_EQ(chmod(linked.c_str(), 0604), 0);
        const Outcome saved = inChild([&] {
            // Links where the process id and a counter used to name the
            // temporaries.
            for (const char* target : {"new.kbf", "kept.kbf", "linked.kbf"}) {
                for (int n = 0; n < 64; ++n) {
                    const std::string name = "." + std::string(target) + ".~" +
                                             std::to_string(getpid()) + "-" + std::to_string(n);
                    (void)symlink(victim.c_str(), (dir_ / name).c_str());
                }
            }
            umask(027);
            std::vector<fennick::test::SyscallFault> faults =
                fennick::test::onlyPrivateCreation(EDOM);
            if (!unnamed) {
                const auto refused = fennick::test::noUnnamedTemporaries();
                faults.insert(faults.end(), refused.begin(), refused.end());
            }
            if (!fennick::test::failSyscalls(faults).empty())
                return platform::FileWriteResult{ENOSYS};
            for (const fs::path& path : {dir_ / "new.kbf", kept, linked}) {
                const platform::FileWriteResult got = replaceFile(path, bytesOf("new"));
                if (!got.ok())
                    return got;
            }
            return platform::FileWriteResult{};
        });
        ASSERT_NE(saved.error, ENOSYS) << "the filter could not be installed";
        EXPECT_EQ(saved.error, 0) << std::strerror(saved.error)
                                  << (saved.error == EDOM
                                          ? ": a file was created with bits for others"
                                          : "");
        for (const auto& [name, mode] : std::vector<std::pair<std::string, mode_t>>{
                 {"new.kbf", 0640}, {"kept.kbf", 0600}, {"linked.kbf", 0604}}) {
            struct stat info {};
            ASSERT_EQ(lstat((dir_ / name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_mode & 07777, mode) << name;
            EXPECT_EQ(contents(dir_ / name), "new") << name;
        }
        EXPECT_EQ(contents(victim), "the user's secret");
        for (const std::string& name : names()) {
            if (fs::is_symlink(dir_ / name))
                fs::remove(dir_ / name);
        }
        EXPECT_EQ(names(), (std::vector<std::string>{"kept.kbf", "linked-too.kbf", "linked.kbf",
                                                     "new.kbf", "victim.txt"}));
        for (const char* name : {"new.kbf", "kept.kbf", "linked.kbf", "linked-too.kbf"})
            fs::remove(dir_ / name);
    }
}

// A private file is made under the first name nothing holds: a name taken
// by a link (to the user's file) or a FIFO is neither opened nor followed
// but tried again with the next; the names come from the system's random
// source.
TEST_F(FileTest, ANameTakenIsTriedAgain) {
    const fs::path victim = write("victim.txt", "secret");
    fs::create_symlink(victim, dir_ / "taken-by-a-link");
    ASSERT_EQ(mkfifo((dir_ / "taken-by-a-fifo").c_str(), 0666), 0);
    const platform::detail::UniqueFd folder(open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    std::vector<std::string> offered = {"taken-by-a-link", "taken-by-a-fifo", "free"};
    std::size_t next = 0;
    std::string name;
    const platform::detail::UniqueFd made = platform::detail::createPrivateFile(
        folder.get(), [&] { return offered.at(next++); }, name);
    ASSERT_TRUE(made) << std::strerror(errno);
    EXPECT_EQ(name, "free");
    struct stat info {};
    ASSERT_EQ(fstat(made.get(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(contents(victim), "secret");

    // Every name taken: it gives up after a bounded number, saying so.
    int asked = 0;
    const platform::detail::UniqueFd none = platform::detail::createPrivateFile(
        folder.get(),
        [&] {
            ++asked;
            return std::string("taken-by-a-link");
        },
        name);
    EXPECT_FALSE(none);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(asked, platform::detail::kNameAttempts);
    EXPECT_EQ(name, "");

    const std::string a = platform::detail::randomName();
    const std::string b = platform::detail::randomName();
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

// A full disk, or a file system that runs out part way, leaves the old
// contents whole: in the file, or where even putting them back failed, in
// the copy the result names. Saves that make a new file, and saves into the
// file (another name keeps it one file) with and without the space reserved
// first.
TEST_F(FileTest, AFullDiskLeavesTheOldContentsWhole) {
    if (const std::string why = filtersWhyNot(); !why.empty())
        GTEST_SKIP() << why;
    using Fault = fennick::test::SyscallFault;
    // Writes into the file go by pwrite, the copy of its old contents by
    // write: a disk full past a point for pwrite takes the copy whole.
    const std::string small(1000, 'o');
    const std::string large(100 * 1024, 'O');
    const std::string larger(150 * 1024, 'n');
    const struct {
        const char* what;
        bool otherName;  // written into the file
        const std::string& old;
        std::vector<Fault> faults;
        bool putBack;  // else the copy is kept
    } cases[] = {
        {"a new file replaces it; the disk is full",
         false,
         small,
         {{SYS_write, Fault::When::Always, -1, 0, -1, 0, ENOSPC}},
         true},
        {"written into; no room to reserve",
         true,
         small,
         {{SYS_fallocate, Fault::When::Always, -1, 0, -1, 0, ENOSPC},
          {SYS_pwrite64, Fault::When::Always, -1, 0, -1, 0, EIO},
          {SYS_ftruncate, Fault::When::Always, -1, 0, -1, 0, EIO}},
         true},
        {"written into; nothing reserved, full after 64 KiB",
         true,
         small,
         {{SYS_fallocate, Fault::When::Always, -1, 0, -1, 0, EOPNOTSUPP},
          {SYS_pwrite64, Fault::When::EndsPast, -1, 64 * 1024, -1, 0, ENOSPC}},
         true},
        {"written into; nothing reserved, full after 64 KiB, the old as large",
         true,
         large,
         {{SYS_fallocate, Fault::When::Always, -1, 0, -1, 0, EOPNOTSUPP},
          {SYS_pwrite64, Fault::When::EndsPast, -1, 64 * 1024, -1, 0, ENOSPC}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = write("a.kbf", c.old);
        if (c.otherName)
            fs::create_hard_link(file, dir_ / "b.kbf");
        const Outcome saved = inChild([&] {
            if (!fennick::test::failSyscalls(c.faults).empty())
                return platform::FileWriteResult{ENOSYS};
            return replaceFile(file, bytesOf(larger));
        });
        EXPECT_EQ(saved.error, ENOSPC) << std::strerror(saved.error);
        std::vector<std::string> expected = {"a.kbf"};
        if (c.otherName)
            expected.push_back("b.kbf");
        if (c.putBack) {
            EXPECT_TRUE(contents(file) == c.old) << "the old contents are not back whole";
            EXPECT_STREQ(saved.kept, "");
        } else {
            const fs::path kept = saved.kept;
            EXPECT_EQ(kept.parent_path(), dir_);
            EXPECT_TRUE(kept.filename().string().starts_with(".a.kbf.~old-")) << kept;
            EXPECT_TRUE(contents(kept) == c.old) << kept << " does not hold the old contents";
            expected.insert(expected.begin(), kept.filename().string());
        }
        EXPECT_EQ(names(), expected);
        for (const std::string& name : names())
            fs::remove(dir_ / name);
    }
}

// A log or a list opened to be added to: the user's file, or a new one of
// the bits asked (as the umask leaves them), added at its end.
TEST_F(FileTest, AppendingAddsToTheEndOfARegularFile) {
    const fs::path file = write("log.txt", "one\n");
    fs::create_symlink("log.txt", dir_ / "own-link.txt");
    for (const fs::path& path : {file, dir_ / "own-link.txt", dir_ / "new.txt"}) {
        int fd = -1;
        ASSERT_TRUE(platform::openForAppending(path, 0640, fd).ok()) << path;
        ASSERT_EQ(::write(fd, "two\n", 4), 4);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        close(fd);
    }
    EXPECT_EQ(contents(file), "one\ntwo\ntwo\n");
    EXPECT_EQ(contents(dir_ / "new.txt"), "two\n");
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u & ~0022u & 0777u);
}

}  // namespace
