#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "planted_link.h"

namespace fs = std::filesystem;
using platform::FileStatus;
using platform::readRegularFile;
using platform::replaceFile;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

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
    // The system error of replacing `path` with `text`, the save made in a
    // child process: one that has not ended within seconds fails the test
    // there, where a save that follows links without counting them would
    // go round a loop of links until the test's time ran out.
    int systemErrorOfReplace(const fs::path& path, const std::string& text) {
        constexpr int kBoundMs = 10000;
        int answer[2];
        if (pipe2(answer, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
            return -1;
        }
        const pid_t child = fork();
        if (child == 0) {
            const int error = replaceFile(path, bytesOf(text)).systemError;
            _exit(::write(answer[1], &error, sizeof error) == sizeof error ? 0 : 1);
        }
        close(answer[1]);
        int error = -1;
        pollfd ready{answer[0], POLLIN, 0};
        if (child < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
        } else if (poll(&ready, 1, kBoundMs) != 1) {
            ADD_FAILURE() << "replacing " << path << " had not ended after " << kBoundMs / 1000
                          << " s: the save goes on following links (a loop of links is not "
                             "refused after a bounded number)";
            kill(child, SIGKILL);
        } else if (::read(answer[0], &error, sizeof error) != sizeof error) {
            ADD_FAILURE() << "the save's process ended without an answer";
        }
        close(answer[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        return error;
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
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i) {
                const std::string& text = i % 2 ? second : first;
                if (!replaceFile(file, bytesOf(text)).ok())
                    _exit(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string after = contents(file);
        ASSERT_TRUE(after == before || after == first || after == second) << after.size();
        for (const std::string& name : names())
            ASSERT_TRUE(name == "a.kbf" || platform::isReplaceTemporary(name, "a.kbf")) << name;
    }
    ASSERT_TRUE(replaceFile(file, bytesOf("last")).ok());
    EXPECT_EQ(names(), std::vector<std::string>{"a.kbf"});
    EXPECT_EQ(contents(file), "last");
}

}  // namespace
