/*
 * Tests CDebugPrint, which writes CR LF terminated lines into a log file that opens with a banner
 * block and ends with a separator line. The DebugLog fixture gives each test a fresh temporary
 * folder. Each test writes through one or more CDebugPrint objects, then reads the file back whole
 * and checks its shape with lines() and body(). CDebugPrintProbe reads the private file name and
 * calls the private mutex-name builder. The later tests cover sharing the log: two objects in one
 * process, a held line lock timed on a virtual clock, FIFOs and links tried in a child process,
 * and two spawned writer processes.
 */
#include "rellith/debug_print.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "planted_link.h"
#include "platform/clock.h"

// The process environment, passed unchanged to the writer processes that posix_spawn starts.
extern char** environ;

// Reaches the private members the tests check.
struct CDebugPrintProbe {
    // Returns the name the object will write to; FileNameRules uses it to see the default that
    // SetWriteToLogFile picks when no name was set.
    static std::string fileName(const CDebugPrint& d) { return d.fileName_; }
    // Forwards to the private CreateMutexName, which fills the buffer and returns the length of
    // the name, or 0 when it refuses.
    static uint32_t mutexName(CDebugPrint& d, char* buffer, uint32_t size) {
        return d.CreateMutexName(buffer, size);
    }
};

namespace {

namespace fs = std::filesystem;

// The 79 asterisks of the banner block's second and fourth lines and of the closing line.
const std::string kSeparator(79, '*');
// A banner line is two spaces, the banner text (group 1), " - ", a date of two, two and four
// digits, two spaces and a time of three two-digit fields.
const std::regex kBannerLine(R"(  (.*) - \d\d/\d\d/\d\d\d\d  \d\d:\d\d:\d\d)");

class DebugLog : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place and creates the folder under that unique name. If it
    // fails, the ASSERT ends SetUp before dir_ is set.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "debuglog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // reclaim must return an empty string for the folder; remove_all then deletes it together with
    // every log the test left.
    void TearDown() override {
        EXPECT_EQ(fennick::test::reclaim(dir_), "");
        fs::remove_all(dir_);
    }

    // A file name inside this test's own folder.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Binary mode keeps every CR LF as written. A missing file reads as empty text.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The file split at CR LF; every line must end with it.
    static std::vector<std::string> lines(const std::string& text) {
        // Example: "\r\nab\r\n" gives {"", "ab"}. Empty text gives no lines.
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            // Any bytes after the last CR LF fail the test and are left out of the result.
            size_t end = text.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "a line without CR LF";
            if (end == std::string::npos)
                break;
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }

    // Checks the banner block at the start and the closing line at the end,
    // and returns the lines between them.
    static std::vector<std::string> body(const std::string& text, const std::string& banner) {
        // A log with no body lines still has five lines: the empty first line, a separator, the
        // banner line, a separator and the closing separator.
        std::vector<std::string> all = lines(text);
        EXPECT_GE(all.size(), 5u);
        if (all.size() < 5)
            return {};
        EXPECT_EQ(all[0], "");
        EXPECT_EQ(all[1], kSeparator);
        std::smatch m;
        EXPECT_TRUE(std::regex_match(all[2], m, kBannerLine)) << all[2];
        // On a failed match m is empty, so "" stands in for the banner text and the mismatch is
        // still reported.
        EXPECT_EQ(m.size() > 1 ? m[1].str() : "", banner);
        EXPECT_EQ(all[3], kSeparator);
        EXPECT_EQ(all.back(), kSeparator);
        return std::vector<std::string>(all.begin() + 4, all.end() - 1);
    }

    fs::path dir_;
};

// Only the file name is set and logging is never turned on. DebugPrintf still returns 1 with no
// error, and no file appears even after the object is destroyed.
TEST_F(DebugLog, LoggingOffWritesNothing) {
    std::string file = path("off.log");
    {
        CDebugPrint log;
        ASSERT_EQ(log.SetDebugFileName(file.c_str()), 1);
        EXPECT_EQ(log.DebugPrintf("hello %d", 1), 1);
        EXPECT_EQ(log.GetLastError(), 0u);
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(DebugLog, FileNameRules) {
    CDebugPrint log;
    // Turning logging on a second time is accepted and keeps the default name.
    log.SetWriteToLogFile(1);
    log.SetWriteToLogFile(1);
    EXPECT_EQ(CDebugPrintProbe::fileName(log), "KVXDebug.log");
    log.SetWriteToLogFile(0);

    struct Row {
        std::string name;
        bool isNull;
        int result;
        uint32_t error;
    };
    // The accepted name length is 1 to 259 characters. Null and empty names give
    // kErrorBadArgument, and 260 characters give kErrorNameTooLong.
    const std::vector<Row> rows = {
        {"", true, 0, CDebugPrint::kErrorBadArgument},
        {"", false, 0, CDebugPrint::kErrorBadArgument},
        {std::string(259, 'a'), false, 1, 0},
        {std::string(260, 'b'), false, 0, CDebugPrint::kErrorNameTooLong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.size());
        // A fresh object for each row, so that no row sees the last error of an earlier one.
        CDebugPrint d;
        EXPECT_EQ(d.SetDebugFileName(row.isNull ? nullptr : row.name.c_str()), row.result);
        EXPECT_EQ(d.GetLastError(), row.error);
    }

    CDebugPrint named;
    named.SetDebugFileName("mine.log");
    named.SetWriteToLogFile(1);
    EXPECT_EQ(CDebugPrintProbe::fileName(named), "mine.log") << "a given name is kept";
    named.SetWriteToLogFile(0);
}

// The name is "DbgPrtMutex" followed by the end of the file name, with ':', '\\' and '.' turned
// into '_' and '/' left as it is. The tail is shortened to fit the buffer with its NUL.
TEST_F(DebugLog, MutexNameTakesTheEndOfTheFileName) {
    struct Row {
        std::string file;
        uint32_t size;
        std::string name;
    };
    // With 260 bytes, the 26-character path keeps only its last 16 characters. A 15-byte buffer
    // leaves room for three characters after the 11-character prefix and the NUL. A 12-byte buffer
    // holds the prefix alone.
    const std::vector<Row> rows = {
        {"C:\\logs\\a.log", 260, "DbgPrtMutexC__logs_a_log"},
        {"/var/log/imager/driver.log", 260, "DbgPrtMutexmager/driver_log"},
        {"C:\\logs\\a.log", 15, "DbgPrtMutexlog"},
        {"C:\\logs\\a.log", 12, "DbgPrtMutex"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file + " " + std::to_string(row.size));
        CDebugPrint d;
        d.SetDebugFileName(row.file.c_str());
        // The buffer is filled with 'x' so that any byte left unwritten before the NUL would show
        // in the compared string.
        std::vector<char> buffer(row.size, 'x');
        // The return value is the name's length without the NUL.
        EXPECT_EQ(CDebugPrintProbe::mutexName(d, buffer.data(), row.size), row.name.size());
        EXPECT_EQ(std::string(buffer.data()), row.name);
    }
    CDebugPrint d;
    // Eleven bytes hold the prefix but not its NUL, so the call returns 0 with kErrorBadArgument.
    // A null buffer returns 0 as well.
    char small[11];
    EXPECT_EQ(CDebugPrintProbe::mutexName(d, small, 11), 0u);
    EXPECT_EQ(d.GetLastError(), CDebugPrint::kErrorBadArgument);
    EXPECT_EQ(CDebugPrintProbe::mutexName(d, nullptr, 100), 0u);
}

TEST_F(DebugLog, LineFormatBannerAndClosingLine) {
    std::string file = path("format.log");
    {
        CDebugPrint log;
        log.SetDebugFileName(file.c_str());
        log.SetWriteToLogFile(1);
        // The caller's "\n" is not taken as the line end; CR LF is still added after it.
        EXPECT_EQ(log.DebugPrintf("    CComImager::StopThread - Thread Not Ended\n"), 1);
        EXPECT_EQ(log.DebugPrintf("value %d - %x", 12, 255), 1);
        // A 400-character line is cut to 259 characters.
        EXPECT_EQ(log.DebugPrintf("%s", std::string(400, 'L').c_str()), 1);
        // A null format writes nothing, so the body below has only three lines.
        EXPECT_EQ(log.DebugPrintf(nullptr), 0);
        EXPECT_EQ(log.GetLastError(), CDebugPrint::kErrorBadArgument);
        // Between lines the file is closed: it can be read meanwhile.
        EXPECT_NE(read(file).find("value 12 - ff\r\n"), std::string::npos);
    }
    const std::string text = read(file);
    // The default banner text, since SetDebugBanner was never called.
    std::vector<std::string> b = body(text, "KVX Lumatrel");
    ASSERT_EQ(b.size(), 3u);
    // The caller's own newline stays inside the line, before the CR LF.
    EXPECT_EQ(b[0], "    CComImager::StopThread - Thread Not Ended\n");
    EXPECT_EQ(b[1], "value 12 - ff");
    EXPECT_EQ(b[2], std::string(259, 'L')) << "a line holds at most 259 characters";
    // The file begins with the CR LF of the empty first line of the banner block.
    EXPECT_EQ(text.substr(0, 2), "\r\n");
}

// The banner is set before the file name. Null and empty banners both leave the banner text empty.
TEST_F(DebugLog, BannerText) {
    struct Row {
        const char* banner;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"Imager SDK", "Imager SDK"},
        {nullptr, ""},
        {"", ""},
    };
    // A 100-character banner is cut to the width of the separator, 79 characters.
    const std::string longBanner(100, 'B');
    int n = 0;
    for (const Row& row : rows) {
        std::string file = path("banner" + std::to_string(n++) + ".log");
        {
            CDebugPrint log;
            log.SetDebugBanner(row.banner);
            log.SetDebugFileName(file.c_str());
            log.SetWriteToLogFile(1);
            log.DebugPrintf("x");
        }
        // body() reports its failures itself; its return value is not needed here.
        body(read(file), row.expected);
    }
    std::string file = path("long.log");
    {
        CDebugPrint log;
        log.SetDebugBanner(longBanner.c_str());
        log.SetDebugFileName(file.c_str());
        log.SetWriteToLogFile(1);
        log.DebugPrintf("x");
    }
    body(read(file), std::string(79, 'B'));
}

// Two objects in one process write to one file but produce a single banner block. Only when the
// last of them is destroyed is the closing line written.
TEST_F(DebugLog, TwoUsersInOneProcessShareOneBannerAndOneClosingLine) {
    std::string file = path("shared.log");
    auto first = std::make_unique<CDebugPrint>();
    auto second = std::make_unique<CDebugPrint>();
    // Both objects are set up before either writes.
    for (auto* log : {first.get(), second.get()}) {
        log->SetDebugFileName(file.c_str());
        log->SetWriteToLogFile(1);
    }
    first->DebugPrintf("one");
    second->DebugPrintf("two");
    // The first user leaves, but the second still holds the file, so no closing line is written
    // yet.
    first.reset();
    EXPECT_EQ(lines(read(file)).back(), "two") << "a user remains: no closing line yet";
    second->DebugPrintf("three");
    second.reset();
    // The three lines come in the order written, under one banner.
    EXPECT_EQ(body(read(file), "KVX Lumatrel"), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(DebugLog, ChangingTheFileClosesTheOldLogAndOpensTheNew) {
    std::string a = path("a.log");
    std::string b = path("b.log");
    {
        CDebugPrint log;
        log.SetDebugFileName(a.c_str());
        log.SetWriteToLogFile(1);
        log.DebugPrintf("in a");
        // Changing the name closes a.log at once, closing line included, while the object lives
        // on.
        ASSERT_EQ(log.SetDebugFileName(b.c_str()), 1);
        EXPECT_EQ(body(read(a), "KVX Lumatrel"), std::vector<std::string>{"in a"});
        log.DebugPrintf("in b");
    }
    EXPECT_EQ(body(read(b), "KVX Lumatrel"), std::vector<std::string>{"in b"});
    // a.log is unchanged by what was later written to b.log.
    EXPECT_EQ(body(read(a), "KVX Lumatrel"), std::vector<std::string>{"in a"});
}

// A virtual clock times the wait, so the bounded wait costs no real time and its length can be
// checked exactly.
TEST_F(DebugLog, LineIsWrittenAfterTheBoundedWaitForTheLineLock) {
    std::string file = path("busy.log");
    platform::VirtualClock clock;
    CDebugPrint log;
    log.setClock(&clock);
    log.SetDebugFileName(file.c_str());
    log.SetWriteToLogFile(1);

    // Another writer holds the line lock and never lets go.
    int other = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The one byte locked here is the byte whose lock the test expects DebugPrintf to wait for.
    lock.l_start = 0x7FFFFFFFFFFFFFF1;
    lock.l_len = 1;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);

    // The line is still written and returns 1 after the bounded wait of kLineWaitMs, with less
    // than 10 ms more.
    EXPECT_EQ(log.DebugPrintf("late"), 1);
    EXPECT_GE(clock.elapsed(), std::chrono::milliseconds(CDebugPrint::kLineWaitMs));
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(CDebugPrint::kLineWaitMs + 10));
    EXPECT_NE(read(file).find("late\r\n"), std::string::npos);
    ::close(other);

    // Once the lock is released, a line costs no time on the virtual clock.
    auto before = clock.elapsed();
    EXPECT_EQ(log.DebugPrintf("free"), 1);
    EXPECT_EQ(clock.elapsed(), before) << "no wait once the lock is free";
}

TEST_F(DebugLog, UnwritableFileFailsWithTheSystemError) {
    CDebugPrint log;
    std::string file = path("missing-dir/x.log");
    log.SetDebugFileName(file.c_str());
    log.SetWriteToLogFile(1);
    // The folder does not exist. DebugPrintf fails with 0 and keeps the open call's errno, ENOENT,
    // as its last error.
    EXPECT_EQ(log.DebugPrintf("x"), 0);
    EXPECT_EQ(log.GetLastError(), static_cast<uint32_t>(ENOENT));
}

// The log is written as every file is: a FIFO at its name (the default
// KVXDebug.log lies in the current folder) fails the line at once instead of
// blocking every later one, another user's link in a folder that others
// can write is not followed, and the user's own link is.
TEST_F(DebugLog, LogIsWrittenOnlyIntoARegularFileWithoutFollowingPlantedLinks) {
    const fs::path victim = dir_ / "victim.txt";
    std::ofstream(victim) << "secret";
    // A FIFO has no reader here, so a write that waited for one would never end. The expected
    // result is an immediate EINVAL.
    ASSERT_EQ(mkfifo(path("fifo.log").c_str(), 0600), 0);
    // A relative link, owned by the test user, to mine.log in the same folder. It is followed, so
    // the line lands in mine.log.
    fs::create_symlink("mine.log", dir_ / "own-link.log");
    const struct {
        const char* name;
        uint32_t error;
    } cases[] = {
        {"fifo.log", EINVAL},
        {"others-link.log", EACCES},
        {"own-link.log", 0},
    };
    // plantLink creates others-link.log pointing at victim.txt, owned by kOtherUser. A non-empty
    // result is printed as the reason that row is skipped.
    const std::string planted =
        fennick::test::plantLink(dir_ / "others-link.log", victim, fennick::test::kOtherUser);
    // The folder others can write, as /tmp is.
    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!planted.empty() && std::string(c.name) == "others-link.log") {
            std::cout << "not tried: " << planted << "\n";
            continue;
        }
        int result = -1;
        // The lambda runs in a child process and its return value lands in result. A blocked write
        // shows up as kDidNotEnd instead of hanging this process.
        ASSERT_EQ(fennick::test::runInChild(
                      [&] {
                          CDebugPrint log;
                          log.SetDebugFileName(path(c.name).c_str());
                          log.SetWriteToLogFile(1);
                          const int written = log.DebugPrintf("a line");
                          // A row expecting error 0 must write its line (1). Every other row must
                          // return 0 and leave its own errno as the last error.
                          if (written != (c.error == 0 ? 1 : 0) || log.GetLastError() != c.error) {
                              std::cerr << "DebugPrintf gave " << written << ", last error "
                                        << log.GetLastError() << "\n";
                              return 1;
                          }
                          return 0;
                      },
                      result),
                  "");
        EXPECT_EQ(result, 0) << (result == fennick::test::kDidNotEnd ? "the line never ended"
                                                                     : "see above");
    }
    // The file behind the other user's link keeps its content. The FIFO is checked with lstat, so
    // that it is not followed, and is still a FIFO, not replaced by a regular file.
    EXPECT_EQ(read(victim.string()), "secret");
    EXPECT_EQ(body(read(path("mine.log")), "KVX Lumatrel"), std::vector<std::string>{"a line"});
    struct stat info {};
    ASSERT_EQ(lstat(path("fifo.log").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Two writer processes each write 400 lines. Each waits after its first line until its peer has
// written one too, so both hold the log while the rest is written.
TEST_F(DebugLog, TwoProcessesWriteWholeLinesUnderOneBanner) {
    const std::string file = path("two.log");
    const int kLines = 400;
    std::vector<pid_t> children;
    // Each tag is a copy, so tag.data() is a writable char* for argv.
    for (std::string tag : {"A", "B"}) {
        std::string count = std::to_string(kLines);
        std::string ready = path(tag + ".ready");
        std::string peer = path(tag == "A" ? "B.ready" : "A.ready");
        // The writer executable, used as both the spawned path and argv[0]. The other arguments
        // are the log file, the tag, the line count, its own ready file and its peer's ready file.
        std::vector<char*> argv = {const_cast<char*>(RELLITH_LOG_WRITER),
                                   const_cast<char*>(file.c_str()),
                                   tag.data(),
                                   count.data(),
                                   ready.data(),
                                   peer.data(),
                                   nullptr};
        pid_t pid = 0;
        // posix_spawn copies argv into the child, so the loop-local strings may end after this
        // call.
        ASSERT_EQ(posix_spawn(&pid, RELLITH_LOG_WRITER, nullptr, nullptr, argv.data(), environ), 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit status 0 means every DebugPrintf succeeded and the peer's ready file appeared
        // within the writer's 20 s deadline.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    std::vector<std::string> b = body(read(file), "KVX Lumatrel");
    // The body holds exactly 800 lines, so no second banner or closing line was written between
    // them.
    ASSERT_EQ(b.size(), 2u * kLines) << "one banner block, one closing line, every line once";
    // A whole line is the tag, five digits and 200 copies of the tag. A line with the other
    // writer's bytes mixed in fails to match.
    const std::regex line(R"(([AB]) (\d{5}) ([AB]{200}))");
    // The next index expected from each writer, so that a lost, repeated or reordered line fails.
    std::map<std::string, int> next = {{"A", 0}, {"B", 0}};
    for (const std::string& l : b) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << "torn line: " << l;
        EXPECT_EQ(m[3].str(), std::string(200, m[1].str()[0]));
        EXPECT_EQ(std::stoi(m[2].str()), next[m[1].str()]++) << "lines of one writer in order";
    }
    EXPECT_EQ(next["A"], kLines);
    EXPECT_EQ(next["B"], kLines);
}

}  // namespace
