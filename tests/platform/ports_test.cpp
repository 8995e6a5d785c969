/*
 * Tests the serial port resolver against a fake machine built in a temporary folder, with sysfs
 * tty entries, /dev nodes and a user map file. Each resolver reads its PortSources when built,
 * then lists entries, resolves names and paths and reports problems. The tests pin down how COM
 * numbers are dealt: the override replaces everything, the map comes first and devices fill the
 * free numbers. They also cover how bad map lines are reported and how a typed path is added to
 * the map or kept for the session. Typed ports are process-wide state, so tests that add them
 * clear it with forgetTypedPorts first.
 */
#include "platform/ports.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "memory_stream.h"
#include "planted_link.h"

namespace fs = std::filesystem;
using platform::parsePortMap;
using platform::parsePortName;
using platform::parsePortOverride;
using platform::PortEntry;
using platform::PortResolver;
using platform::PortSources;

namespace {

// A fake machine: a sysfs tty class folder, a /dev folder and a config folder
// inside a temporary directory.
class FakeMachine : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of tmpl in place, so each test gets its own root and no test
    // sees another's files.
    void SetUp() override {
        char tmpl[] = "/tmp/fennick-ports-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ / "sys/class/tty");
        fs::create_directories(root_ / "dev");
        fs::create_directories(root_ / "config");
    }
    // The EXPECT does not stop the test, so remove_all still runs when reclaim reports something.
    void TearDown() override {
        EXPECT_EQ(fennick::test::reclaim(root_), "");
        fs::remove_all(root_);
    }

    // A tty in sysfs; withDevice adds the "device" link, uartType the
    // "type" attribute (-1: none), withNode the node under /dev.
    void addTty(const std::string& name, bool withDevice = true, int uartType = -1,
                bool withNode = true) {
        // The "device" link is modelled as a plain folder; only its presence is tested.
        const fs::path dir = root_ / "sys/class/tty" / name;
        fs::create_directories(dir);
        if (withDevice)
            fs::create_directories(dir / "device");
        // A type of 0 makes the tty count as an 8250 slot with no UART behind it, so it is not
        // listed; 4 keeps it.
        if (uartType >= 0)
            std::ofstream(dir / "type") << uartType << "\n";
        if (withNode)
            std::ofstream(root_ / "dev" / name).put('\0');
    }

    void writeMap(const std::string& text) {
        // Binary mode keeps \r\n line ends and a BOM exactly as given.
        std::ofstream(root_ / "config/ports.conf", std::ios::binary) << text;
    }

    // The override is left unset here, so the map and the devices are used.
    PortSources sources() const {
        PortSources s;
        s.sysRoot = root_ / "sys";
        s.devRoot = root_ / "dev";
        s.userMap = root_ / "config/ports.conf";
        return s;
    }

    std::string dev(const std::string& name) const { return (root_ / "dev" / name).string(); }

    fs::path root_;
};

// Reduces each entry to "COMn=basename", so expected lists do not depend on the temporary root.
std::vector<std::string> names(const std::vector<PortEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name + "=" + fs::path(e.path).filename().string());
    return out;
}

// Order is ttyS, ttyUSB, ttyACM, rfcomm, each by number taken as a number, so ttyUSB2 comes before
// ttyUSB10. A name with no number or a leading zero (ttyUSBx, ttyUSB07) is not listed.
TEST_F(FakeMachine, MachineDevicesComeByKindThenNumber) {
    addTty("rfcomm0");
    addTty("ttyACM1");
    addTty("ttyUSB10");
    addTty("ttyUSB2");
    addTty("ttyS1", true, 4);
    addTty("ttyS0", true, 4);
    addTty("ttyACM0");
    // Not serial devices of ours, or not real ones.
    addTty("tty0", false);
    addTty("console", false);
    addTty("ttyS2", true, 0);            // 8250 slot with no UART behind it
    addTty("ttyS3", false);              // no device at all
    addTty("ttyUSB3", true, -1, false);  // no node in /dev
    addTty("ttyUSBx");
    addTty("ttyUSB07");

    const PortResolver resolver(sources());
    EXPECT_EQ(names(resolver.list()),
              (std::vector<std::string>{"COM1=ttyS0", "COM2=ttyS1", "COM3=ttyUSB2", "COM4=ttyUSB10",
                                        "COM5=ttyACM0", "COM6=ttyACM1", "COM7=rfcomm0"}));
    // path takes a zero-based index: 2 is COM3 (ttyUSB2), and 7 is past the seven entries.
    EXPECT_EQ(resolver.path(2), dev("ttyUSB2"));
    EXPECT_EQ(resolver.path(7), std::nullopt);
    EXPECT_EQ(resolver.path(-1), std::nullopt);
}

// Map entries keep their numbers even when the path has no node (the cradle link), and ttyUSB0 is
// not listed twice, since the map names its path.
TEST_F(FakeMachine, UserMapComesFirstAndDevicesFillTheFreeNumbers) {
    addTty("ttyS0", true, 4);
    addTty("ttyUSB0");
    addTty("ttyUSB1");
    writeMap("# my scanners\nCOM3=" + dev("ttyUSB0") + "\nCOM1 = /dev/serial/by-id/cradle\n");

    const PortResolver resolver(sources());
    // ttyUSB0 is named by the map only; ttyS0 and ttyUSB1 take COM2 and COM4.
    EXPECT_EQ(names(resolver.list()), (std::vector<std::string>{"COM1=cradle", "COM2=ttyS0",
                                                                "COM3=ttyUSB0", "COM4=ttyUSB1"}));
    EXPECT_EQ(resolver.resolve("COM1"), "/dev/serial/by-id/cradle");
    EXPECT_TRUE(resolver.problems().empty());
}

// Items are trimmed, empty ones skipped and entries sorted by number, so COM1 comes first although
// it is written second.
TEST_F(FakeMachine, EnvironmentOverrideIsTheWholeTable) {
    addTty("ttyS0", true, 4);
    writeMap("COM1=/dev/ttyUSB9\n");
    PortSources s = sources();
    s.override = " COM2=/dev/pts/5 ,COM1=/dev/pts/4,, ";
    const PortResolver resolver(s);
    EXPECT_EQ(resolver.list(),
              (std::vector<PortEntry>{{0, "COM1", "/dev/pts/4"}, {1, "COM2", "/dev/pts/5"}}));

    // An empty override counts as unset.
    s.override = "  ";
    // Falling back to the map gives COM1, and the device ttyS0 fills the free COM2.
    EXPECT_EQ(names(PortResolver(s).list()),
              (std::vector<std::string>{"COM1=ttyUSB9", "COM2=ttyS0"}));
}

TEST_F(FakeMachine, ResolveAcceptsNamesAndPaths) {
    addTty("ttyUSB0");
    const PortResolver resolver(sources());
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"COM1", dev("ttyUSB0")},
        {"com1:", dev("ttyUSB0")},
        {" COM1 ", dev("ttyUSB0")},
        {"COM2", std::nullopt},  // no such port
        {"/dev/pts/7", "/dev/pts/7"},
        {"ttyUSB0", std::nullopt},        // a relative path is not taken
        {"\\\\.\\COM1", dev("ttyUSB0")},  // the device prefix of COM10 and up
        {"\\\\.\\COM1:", dev("ttyUSB0")},
        {"\\\\.\\COM2", std::nullopt},
        {"\\COM1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolver.resolve(c.text), c.expected) << c.text;
}

// Neither a missing sysfs folder nor a missing map counts as a problem.
TEST_F(FakeMachine, MissingSourcesGiveAnEmptyList) {
    PortSources s = sources();
    s.sysRoot = root_ / "nowhere";
    s.userMap = root_ / "config/absent.conf";
    const PortResolver resolver(s);
    EXPECT_TRUE(resolver.list().empty());
    EXPECT_TRUE(resolver.problems().empty());
}

TEST_F(FakeMachine, BadMapLinesAreReportedAndTheRestIsUsed) {
    writeMap(
        "\xEF\xBB\xBF[Ports]\r\n"
        "COM2=/dev/ttyUSB0\r\n"
        "garbage\r\n"
        "LPT1=/dev/lp0\r\n"
        "COM0=/dev/ttyS0\r\n"
        "COM4=\r\n"
        "COM5=ttyUSB1\r\n"
        "COM2=/dev/ttyUSB5\r\n"
        "; COM6=/dev/ttyS6\r\n"
        "COM7=/dev/ttyACM0");
    const PortResolver resolver(sources());
    EXPECT_EQ(names(resolver.list()), (std::vector<std::string>{"COM2=ttyUSB0", "COM7=ttyACM0"}));
    const auto problems = resolver.problems();
    std::vector<int> lines;
    for (const auto& p : problems)
        lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 5, 6, 7, 8}));
}

// Override problems are counted by item, not by line: item 2 here is the relative dev/b.
TEST_F(FakeMachine, ProblemsAreLinesNamingTheFileOrTheOverride) {
    writeMap("COM1=/dev/ttyS0\nCOMX=/dev/ttyUSB0\n");
    const std::string map = (root_ / "config/ports.conf").string();
    EXPECT_EQ(PortResolver(sources()).problemTexts(),
              std::vector<std::string>{map + " line 2: not a port name: COMX"});
    PortSources over = sources();
    over.override = "COM1=/dev/a,COM2=dev/b";
    EXPECT_EQ(
        PortResolver(over).problemTexts(),
        std::vector<std::string>{"FENNICK_PORTS item 2: device path must be absolute: dev/b"});
}

// reportPortProblems writes one line per problem, each with the given program name and ": " before
// it; a line with no "=" gives the expected-form message.
TEST_F(FakeMachine, ProblemsAreWrittenOneLineEachAfterTheProgramsName) {
    writeMap("COM1\nCOM2=x\n");
    const std::string map = (root_ / "config/ports.conf").string();
    test_support::MemoryStream out;
    platform::reportPortProblems(PortResolver(sources()), "brindle", out.file());
    EXPECT_EQ(out.text(), "brindle: " + map + " line 1: expected COMn=/device/path\n" +
                              "brindle: " + map + " line 2: device path must be absolute: x\n");
}

// A label is the name, a space and the path; portIndexOfLabel reads only the leading name,
// tolerating case and spaces, and gives a zero-based index.
TEST(PortLabels, NameAndPathAndBack) {
    EXPECT_EQ(platform::portLabel({2, "COM3", "/dev/ttyUSB0"}), "COM3 /dev/ttyUSB0");
    EXPECT_EQ(platform::portIndexOfLabel("COM3 /dev/ttyUSB0"), 2);
    EXPECT_EQ(platform::portIndexOfLabel(" com12 "), 11);
    EXPECT_EQ(platform::portIndexOfLabel("/dev/ttyUSB0"), std::nullopt);
    EXPECT_EQ(platform::portIndexOfLabel("COM 3"), std::nullopt);
}

TEST_F(FakeMachine, TypedPathGetsTheNextNumberAndIsKeptInTheMap) {
    // Clearing typed ports first keeps ports added by earlier tests in this process out of the
    // numbering.
    platform::forgetTypedPorts();
    addTty("ttyUSB0");
    writeMap("COM3=/dev/ttyACM0");  // no line end: the new line must not join it
    const PortResolver resolver(sources());
    const std::string usb0 = (root_ / "dev/ttyUSB0").string();

    std::string error;
    // A path that is listed keeps its port; a new one comes after the last.
    EXPECT_EQ(resolver.addPath(usb0, &error), (PortEntry{0, "COM1", usb0}));
    // The input is trimmed, and the highest number in use is COM3 from the map, so the new path
    // becomes COM4 at index 3.
    EXPECT_EQ(resolver.addPath("  /dev/pts/7 ", &error), (PortEntry{3, "COM4", "/dev/pts/7"}));
    EXPECT_EQ(resolver.path(3), "/dev/pts/7");
    EXPECT_EQ(resolver.addPath("/dev/pts/7", &error), (PortEntry{3, "COM4", "/dev/pts/7"}));

    // Kept in the user map: a later process (no typed ports) still has it.
    platform::forgetTypedPorts();
    // A fresh resolver reads COM4 back from the map; its basename "7" comes from /dev/pts/7, and
    // the map gives no problems, so the appended line did not join the unterminated COM3 line.
    EXPECT_EQ(names(PortResolver(sources()).list()),
              (std::vector<std::string>{"COM1=ttyUSB0", "COM3=ttyACM0", "COM4=7"}));
    EXPECT_TRUE(PortResolver(sources()).problems().empty());

    // Rejected are an empty text, a relative path, a port name and a path with a newline, which
    // would add a second map line.
    for (const char* bad : {"", "ttyUSB0", "COM3", "/dev/a\nCOM9=/dev/b"}) {
        error.clear();
        EXPECT_EQ(resolver.addPath(bad, &error), std::nullopt) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// A typed path is kept in the user map only as every file is written: a
// FIFO at the map's name (which the write used to open and wait on for
// ever, hanging Connect and Host RS-232 Setup), a folder there, or another
// user's link in a folder that others can write keep it for the session
// only, said at once, and change nothing.
TEST_F(FakeMachine, TypedPathIsKeptOnlyInARegularMapAndNothingWaits) {
    const fs::path map = root_ / "config/ports.conf";
    const std::string kept = "COM1 is kept for this session only: cannot write " + map.string();
    const struct {
        const char* what;
        std::function<std::string()> make;
        std::string note;
    } cases[] = {
        {"a FIFO",
         [&] { return mkfifo(map.c_str(), 0600) == 0 ? "" : std::string(std::strerror(errno)); },
         kept + ": It is a FIFO (a named pipe), not a regular file"},
        {"a folder",
         [&] {
             fs::create_directory(map);
             return std::string();
         },
         kept + ": Is a directory"},
        {"another user's link in a folder all may write",
         [&] {
             std::ofstream(root_ / "victim.txt") << "secret";
             const std::string why =
                 fennick::test::plantLink(map, root_ / "victim.txt", fennick::test::kOtherUser);
             // A sticky folder that everyone may write, the setting in which a link owned by
             // another user is refused.
             chmod((root_ / "config").c_str(), 01777);
             return why;
         },
         kept + ": it passes through " + map.string() +
             ", a link that another user owns in a folder that others can write"},
    };
    // A case whose setup fails is reported and skipped rather than failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (const std::string why = c.make(); !why.empty()) {
            std::cout << "not tried (" << why << ")\n";
            continue;
        }
        int result = -1;
        // Run in a child so that a blocked write shows up as kDidNotEnd instead of stalling the
        // whole suite.
        ASSERT_EQ(fennick::test::runInChild(
                      [&] {
                          platform::forgetTypedPorts();
                          std::string error;
                          std::string note;
                          const auto added =
                              PortResolver(sources()).addPath("/dev/pts/7", &error, &note);
                          if (added != PortEntry{0, "COM1", "/dev/pts/7"} || note != c.note) {
                              std::cerr << "added " << (added ? added->name : "nothing")
                                        << ", note: " << note << "\n";
                              return 1;
                          }
                          return 0;
                      },
                      result),
                  "");
        EXPECT_EQ(result, 0) << (result == fennick::test::kDidNotEnd ? "adding the port never ended"
                                                                     : "see the note above");
        // The linked file must still hold its text, so nothing was written through the link.
        if (fs::exists(root_ / "victim.txt")) {
            std::ifstream in(root_ / "victim.txt");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
        }
        ASSERT_EQ(fennick::test::reclaim(root_), "");
        // Restores the folder's mode and removes the map so the next case starts from an empty
        // config folder.
        chmod((root_ / "config").c_str(), 0755);
        fs::remove_all(map);
    }
}

// A map too large to be read is not made larger: the port is kept for the
// session and the note says why.
TEST_F(FakeMachine, TypedPathIsNotAddedToAMapTooLargeToRead) {
    platform::forgetTypedPorts();
    // The file is 2 + 1048566 + 1 = 1048569 bytes, (1 << 20) - 7; appending "COM1=/dev/pts/7\n"
    // (16 bytes) would pass 1 MiB.
    writeMap("# " + std::string((1 << 20) - 10, '-') + "\n");
    std::string error;
    std::string note;
    EXPECT_EQ(PortResolver(sources()).addPath("/dev/pts/7", &error, &note),
              (PortEntry{0, "COM1", "/dev/pts/7"}));
    EXPECT_EQ(note, "COM1 is kept for this session only: cannot write " +
                        (root_ / "config/ports.conf").string() +
                        ": it would be larger than the 1 MiB that are read of it");
    // The size is unchanged, so nothing was appended.
    EXPECT_EQ(fs::file_size(root_ / "config/ports.conf"), (1u << 20) - 7);
    platform::forgetTypedPorts();
}

// Under the override a typed path is numbered after its entries (COM2) and seen by new resolvers
// in this process, but no map file is created; forgetTypedPorts drops it.
TEST_F(FakeMachine, TypedPathUnderTheOverrideCountsForThisProcessOnly) {
    platform::forgetTypedPorts();
    PortSources over = sources();
    over.override = "COM1=/dev/pts/1";
    std::string error;
    EXPECT_EQ(PortResolver(over).addPath("/dev/pts/9", &error),
              (PortEntry{1, "COM2", "/dev/pts/9"}));
    EXPECT_EQ(PortResolver(over).path(1), "/dev/pts/9");
    EXPECT_FALSE(fs::exists(root_ / "config/ports.conf"));
    platform::forgetTypedPorts();
    EXPECT_EQ(PortResolver(over).path(1), std::nullopt);
}

// Names are case-insensitive and one-based with one optional colon: COM256 is index 255. Zero, a
// sign, trailing text, a second colon, a prefix and an oversized number are rejected.
TEST(PortNames, ParseTable) {
    struct Case {
        const char* text;
        std::optional<int> index;
    };
    const Case cases[] = {
        {"COM1", 0},
        {"COM12", 11},
        {"cOm3:", 2},
        {"COM256", 255},
        {"COM0", std::nullopt},
        {"COM", std::nullopt},
        {"COM-1", std::nullopt},
        {"COM1a", std::nullopt},
        {"COM+1", std::nullopt},
        {"COM1::", std::nullopt},
        {"XCOM1", std::nullopt},
        {"COM99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePortName(c.text), c.index) << c.text;
    EXPECT_EQ(platform::portName(11), "COM12");
}

// Blank lines, # and ; comments and a lone section header yield neither entries nor problems.
TEST(PortMapParser, EmptyAndCommentOnlyTextsAreEmptyMaps) {
    for (const char* text : {"", "\n", "# nothing\n\n; here\r\n", "[Ports]"}) {
        const auto map = parsePortMap(text);
        EXPECT_TRUE(map.entries.empty()) << text;
        EXPECT_TRUE(map.problems.empty()) << text;
    }
}

// Items are numbered from 1 across both separators: item 3 is "bad", and item 4 repeats COM1,
// whose first path is kept.
TEST(PortMapParser, OverrideItemsAreCommaOrNewlineSeparated) {
    const auto map = parsePortOverride("COM1=/dev/pts/1\nCOM2=/dev/pts/2,bad,COM1=/dev/pts/9");
    EXPECT_EQ(map.entries,
              (std::vector<PortEntry>{{0, "COM1", "/dev/pts/1"}, {1, "COM2", "/dev/pts/2"}}));
    ASSERT_EQ(map.problems.size(), 2u);
    EXPECT_EQ(map.problems[0].line, 3);
    EXPECT_EQ(map.problems[1].line, 4);
}

// The override is taken verbatim, and the map lies in a fixed folder under XDG_CONFIG_HOME.
TEST(PortSourcesTest, FromEnvironmentReadsTheVariables) {
    setenv("FENNICK_PORTS", "COM1=/dev/pts/3", 1);
    setenv("XDG_CONFIG_HOME", "/tmp/fennick-cfg", 1);
    const auto s = PortSources::fromEnvironment();
    EXPECT_EQ(s.override, "COM1=/dev/pts/3");
    EXPECT_EQ(s.userMap, fs::path("/tmp/fennick-cfg/OSTRAVEN SOFTWARE/ports.conf"));
    // Unsetting both keeps later tests clean and shows that an unset variable gives no override at
    // all, not an empty one.
    unsetenv("FENNICK_PORTS");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PortSources::fromEnvironment().override, std::nullopt);
}

}  // namespace
