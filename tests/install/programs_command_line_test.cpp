// The built programs and every simulator program, run as a user runs them
// (and what both programs hand on to Qt):
// -h/--help and --version answer on standard output with exit code 0, a
// wrong option or value gets one line and a pointer to --help on standard
// error with exit code 2, each with a display (a private X server) and
// without one; without a display, or where Qt can start no platform, the
// programs that open windows say so and end with exit code 1 instead of
// aborting.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "xvfb.h"

namespace fs = std::filesystem;
using fennick::test::ChildProcess;
using fennick::test::XvfbServer;

namespace {

struct Outcome {
    int exitCode = -1;  // -1: it did not end by itself within 10 s
    std::string out;
    std::string err;
};

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramsCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/fennick-command-line-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        scratch_ = folder;
        fs::create_directories(scratch_ / "runtime");
        fs::permissions(scratch_ / "runtime", fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(scratch_, error);
    }

    // Runs `argv` with `display` as DISPLAY (empty: no display at all, nor a
    // Wayland one, nor a platform chosen for Qt), and `more` in its
    // environment.
    Outcome run(const std::vector<std::string>& argv, const std::string& display,
                const std::vector<std::string>& more = {}) {
        // In the scratch folder, where out and err go.
        std::vector<std::string> command = {"sh", "-c", "cd \"$0\" && exec \"$@\" >out 2>err",
                                            scratch_.string()};
        command.insert(command.end(), argv.begin(), argv.end());
        fs::remove(scratch_ / "out");
        fs::remove(scratch_ / "err");
        const std::vector<std::string> env = {
            "DISPLAY=" + display, "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=", "QT_QPA_PLATFORM=",
            "XDG_RUNTIME_DIR=" + (scratch_ / "runtime").string()};
        std::vector<std::string> environment = env;
        environment.insert(environment.end(), more.begin(), more.end());
        auto child = ChildProcess::start(command, environment);
        Outcome outcome;
        if (!child) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return outcome;
        }
        if (!fennick::test::waitUntil([&] { return !child->running(); },
                                      std::chrono::seconds(20))) {
            child->terminate();
        } else {
            const int status = child->wait();
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        outcome.out = contents(scratch_ / "out");
        outcome.err = contents(scratch_ / "err");
        return outcome;
    }

    fs::path scratch_;
};

struct Case {
    std::vector<std::string> argv;
    int exitCode;
    std::vector<std::string> out;  // each found in standard output, in order
    std::string err;               // all of standard error
};

std::string refusal(const std::string& program, const std::string& error) {
    return program + ": " + error + "\nTry '" + program + " --help' for more information.\n";
}

// The options of every program and what each answers with either display.
std::vector<Case> optionCases() {
    std::vector<Case> cases = {
        {{BRINDLE_PROGRAM, "--help"},
         0,
         {"Usage: brindle [OPTION]... [FILE]\n", "\n  --installation-folder ", "\n  -h, --help ",
          "\n  --version "},
         ""},
        {{BRINDLE_PROGRAM, "-h"}, 0, {"Usage: brindle [OPTION]... [FILE]\n"}, ""},
        {{BRINDLE_PROGRAM, "--version"}, 0, {"brindle (Fennick) 2.25\n"}, ""},
        {{BRINDLE_PROGRAM, "--bogus"}, 2, {}, refusal("brindle", "unknown option '--bogus'")},
        {{BRINDLE_PROGRAM, "-x", "--help"}, 2, {}, refusal("brindle", "unknown option '-x'")},
        {{BRINDLE_PROGRAM, "--version=2"},
         2,
         {},
         refusal("brindle", "option '--version' takes no value")},
        {{BRINDLE_PROGRAM, "a.kbf", "b.kbf"},
         2,
         {},
         refusal("brindle", "unexpected argument 'b.kbf'")},
        {{PELLORAN_PROGRAM, "--help"},
         0,
         {"Usage: pelloran [OPTION]...\n", "\n  -h, --help ", "\n  --version "},
         ""},
        {{PELLORAN_PROGRAM, "-h"}, 0, {"Usage: pelloran [OPTION]...\n"}, ""},
        {{PELLORAN_PROGRAM, "--version"}, 0, {"pelloran (Fennick) 2.00\n"}, ""},
        {{PELLORAN_PROGRAM, "--bogus"}, 2, {}, refusal("pelloran", "unknown option '--bogus'")},
        {{PELLORAN_PROGRAM, "scan.txt"},
         2,
         {},
         refusal("pelloran", "unexpected argument 'scan.txt'")},
    };
    struct Simulator {
        const char* path;
        const char* name;
        std::vector<std::string> optionLines;  // each option with its range or values
        std::vector<std::string> wrongValue;
        std::string mistake;
    };
    const Simulator simulators[] = {
        {ECHO_SIM,
         "echo-sim",
         {"  --delay-ms N  echo each byte N ms after it came, 0 to 3600000"},
         {"--delay-ms", "10ms"},
         "option '--delay-ms': '10ms' is not a whole number from 0 to "
         "3600000"},
        {COMMAND_LINE_SCANNER_SIM,
         "command-line-scanner-sim",
         {"  --rate N            the line speed it listens at in bit/s, 1 to 4000000\n",
          "  --reply-delay-ms N  answer N ms after a command, 0 to 3600000"},
         {"--rate", "0"},
         "option '--rate': '0' is not a whole number from 1 to 4000000"},
        {IMAGE_SCANNER_SIM,
         "image-scanner-sim",
         {"  --model N           the image model it plays: 13, 14, 15, 16, 18, 20, 21, 22,\n"
          "                      23, 24 or 26 (default 23)\n",
          "  --rate N ", "  --reply-delay-ms N "},
         {"--model", "99"},
         "option '--model': '99' is not one of 13, 14, 15, 16, 18, 20, 21, 22, 23, 24 or 26"},
        {CRADLE_SIM,
         "cradle-sim",
         {"  --model N           the model it plays: 17 (Lumivo cradle), 19 (Zentro\n",
          "  --rate N            the line speed it listens at in bit/s, 1 to 4000000\n",
          "  --reply-delay-ms N  answer N ms after a command, 0 to 3600000"},
         {"--model", "18"},
         "option '--model': '18' is not one of 17, 19 or 25"},
        {ENGINE_SIM,
         "engine-sim",
         {"  --silent ", "  --nak ", "  --enq ", "  --garbage ", "  --delay-ms N ", "  --gap-ms N ",
          "  --rate N       the engine's own line speed in bit/s: 300, 600, 1200, 2400,\n",
          "  --decode TEXT ", "  --picture WxH "},
         {"--picture", "0x10"},
         "option '--picture': '0x10' is not WxH with each side 1 to 2048"},
    };
    for (const Simulator& s : simulators) {
        std::vector<std::string> help = {"Usage: " + std::string(s.name) + " [OPTION]...\n"};
        help.insert(help.end(), s.optionLines.begin(), s.optionLines.end());
        help.push_back("  -h, --help ");
        cases.push_back({{s.path, "--help"}, 0, help, ""});
        cases.push_back({{s.path, "-h"}, 0, {help.front()}, ""});
        cases.push_back({{s.path, "--version"}, 0, {std::string(s.name) + " (Fennick) "}, ""});
        cases.push_back({{s.path, "--bogus"}, 2, {}, refusal(s.name, "unknown option '--bogus'")});
        std::vector<std::string> wrong = {s.path};
        wrong.insert(wrong.end(), s.wrongValue.begin(), s.wrongValue.end());
        cases.push_back({wrong, 2, {}, refusal(s.name, s.mistake)});
    }
    return cases;
}

void expectOutcome(const Case& c, const Outcome& got) {
    // One that did not end (it served a terminal or opened a window) stops
    // the test: the others would wait as long.
    ASSERT_NE(got.exitCode, -1) << "still running after 10 s:\n" << got.out << got.err;
    EXPECT_EQ(got.exitCode, c.exitCode) << got.err;
    std::size_t from = 0;
    for (const std::string& part : c.out) {
        const std::size_t at = got.out.find(part, from);
        EXPECT_NE(at, std::string::npos) << "'" << part << "' not (in order) in:\n" << got.out;
        if (at != std::string::npos)
            from = at + part.size();
    }
    if (c.out.empty()) {
        EXPECT_EQ(got.out, "");
    }
    EXPECT_EQ(got.err, c.err);
}

std::string withArguments(const Case& c) {
    std::string text = fs::path(c.argv[0]).filename().string();
    for (std::size_t i = 1; i < c.argv.size(); ++i)
        text += " " + c.argv[i];
    return text;
}

TEST_F(ProgramsCommandLine, OptionsAnswerWithoutADisplay) {
    for (const Case& c : optionCases()) {
        SCOPED_TRACE(withArguments(c));
        ASSERT_NO_FATAL_FAILURE(expectOutcome(c, run(c.argv, "")));
    }
}

TEST_F(ProgramsCommandLine, OptionsAnswerWithADisplayAndOpenNoWindow) {
    if (!XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    std::string why;
    const auto server = XvfbServer::start(&why);
    ASSERT_TRUE(server) << why;
    for (const Case& c : optionCases()) {
        SCOPED_TRACE(withArguments(c));
        ASSERT_NO_FATAL_FAILURE(expectOutcome(c, run(c.argv, server->display())));
    }
}

// Without any display the programs that open windows say so and end with
// exit code 1. A file after "--" is a file, however it is named: it gets as
// far as the display.
TEST_F(ProgramsCommandLine, WithoutADisplayTheProgramsSaySoAndEnd) {
    const auto noDisplay = [](const std::string& program) {
        return program +
               ": cannot open a window: there is no display (DISPLAY and "
               "WAYLAND_DISPLAY are not set). Start it in a desktop session; '" +
               program + " --help' works without one.\n";
    };
    const Case cases[] = {
        {{BRINDLE_PROGRAM}, 1, {}, noDisplay("brindle")},
        {{BRINDLE_PROGRAM, "--", "-settings.kbf"}, 1, {}, noDisplay("brindle")},
        {{BRINDLE_PROGRAM, "--", "--help"}, 1, {}, noDisplay("brindle")},
        {{PELLORAN_PROGRAM}, 1, {}, noDisplay("pelloran")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(withArguments(c));
        ASSERT_NO_FATAL_FAILURE(expectOutcome(c, run(c.argv, "")));
    }
}

// Where Qt can start no platform, the programs end with exit code 1 after
// Qt's own lines (what failed), with one of their own: where Qt was told
// to draw, and what Qt said. A display that no server answers; with a
// display that works, a platform that does not exist, named on the command
// line or in the environment.
TEST_F(ProgramsCommandLine, WhereQtStartsNoPlatformTheProgramsSayWhatQtSaid) {
    if (!XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    std::string why;
    const auto server = XvfbServer::start(&why);
    ASSERT_TRUE(server) << why;
    const std::string display = server->display();
    const struct {
        std::vector<std::string> arguments;
        std::string display;
        std::vector<std::string> environment;
        std::string settings;  // where Qt was told to draw, as the program says it
        std::string qtLine;    // a line of Qt's own before the program's
    } cases[] = {
        {{}, ":65000", {}, "DISPLAY=:65000, WAYLAND_DISPLAY not set", "display :65000"},
        {{"-platform", "bogus"},
         display,
         {},
         "-platform bogus, DISPLAY=" + display + ", WAYLAND_DISPLAY not set",
         "\"bogus\""},
        {{"--platform=bogus"},
         display,
         {},
         "-platform bogus, DISPLAY=" + display + ", WAYLAND_DISPLAY not set",
         "\"bogus\""},
        {{},
         display,
         {"QT_QPA_PLATFORM=bogus"},
         "QT_QPA_PLATFORM=bogus, DISPLAY=" + display + ", WAYLAND_DISPLAY not set",
         "\"bogus\""},
    };
    for (const std::string program : {"brindle", "pelloran"}) {
        for (const auto& c : cases) {
            std::vector<std::string> argv = {program == "brindle" ? BRINDLE_PROGRAM
                                                                  : PELLORAN_PROGRAM};
            argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
            SCOPED_TRACE(program + " " + c.settings);
            const Outcome got = run(argv, c.display, c.environment);
            EXPECT_EQ(got.exitCode, 1) << got.err;
            // The program's line is the last; Qt's, with what failed, come
            // before it.
            const std::string opening = program + ": cannot open a window (" + c.settings + "): ";
            const std::size_t at = got.err.rfind("\n" + opening);
            ASSERT_NE(at, std::string::npos) << got.err;
            EXPECT_NE(got.err.substr(0, at).find(c.qtLine), std::string::npos) << got.err;
            // Qt's message, on the one line: no guess at what went wrong.
            const std::string said = got.err.substr(at + 1 + opening.size());
            EXPECT_GT(said.size(), 1u) << got.err;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << got.err;
            EXPECT_EQ(said.find("no display"), std::string::npos) << got.err;
        }
    }
}

// An argument that starts with "-" and names an existing file is that file.
TEST_F(ProgramsCommandLine, AnExistingFileNamedLikeAnOptionIsAFile) {
    std::ofstream(scratch_ / "-settings.kbf") << "";
    const Outcome got = run({BRINDLE_PROGRAM, "-settings.kbf"}, "");
    EXPECT_EQ(got.exitCode, 1) << got.err;
    EXPECT_EQ(got.err.find("cannot open a window: there is no display"), 9u) << got.err;
}

// Qt's own options go on to the application object, one word each, and
// name the platform Qt is to use; files are what is left.
TEST(ProgramCommandLine, QtsOwnOptionsGoOnToTheApplication) {
    const char* words[] = {"brindle",  "-style=fusion", "--platform", "offscreen",
                           "-reverse", "--session=s1",  "--",         "-x.kbf"};
    std::vector<char*> argv;
    for (const char* w : words)
        argv.push_back(const_cast<char*>(w));
    const std::array<platform::CommandOption, 1> own{{{"--installation-folder", {}, "print"}}};
    fennick::ProgramCommandLine line(static_cast<int>(argv.size()), argv.data(),
                                     {"brindle", "brindle [FILE]", "", "1", own}, 1);
    EXPECT_EQ(line.answer(), std::nullopt);
    EXPECT_FALSE(line.has("--installation-folder"));
    std::vector<std::string> qt(line.qtArgv(), line.qtArgv() + line.qtArgc());
    EXPECT_EQ(qt, (std::vector<std::string>{"brindle", "-style", "fusion", "-platform", "offscreen",
                                            "-reverse", "-session", "s1"}));
    EXPECT_EQ(line.qtArgv()[line.qtArgc()], nullptr);
    EXPECT_EQ(line.files(), std::vector<std::string_view>{"-x.kbf"});
    EXPECT_TRUE(line.namesPlatform());
    EXPECT_EQ(fennick::missingDisplay(line), "") << "Qt is told where to draw";
}

// Where Qt is told to draw, as a program says it when Qt can start no
// platform: the -platform and -display given, then the environment.
TEST(ProgramCommandLine, DisplaySettingsSayWhereQtIsToldToDraw) {
    const struct {
        std::vector<const char*> words;
        const char* platformVariable;  // null: unset
        const char* settings;
    } cases[] = {
        {{"brindle"}, nullptr, "DISPLAY=:7, WAYLAND_DISPLAY not set"},
        {{"brindle", "-platform", "bogus", "a.kbf"},
         nullptr,
         "-platform bogus, DISPLAY=:7, WAYLAND_DISPLAY not set"},
        {{"brindle", "--display=:9", "-style", "fusion", "--platform", "xcb"},
         "offscreen",
         "-display :9, -platform xcb, QT_QPA_PLATFORM=offscreen, DISPLAY=:7, "
         "WAYLAND_DISPLAY not set"},
        {{"brindle", "--", "-platform"}, "", "DISPLAY=:7, WAYLAND_DISPLAY not set"},
    };
    // The environment as it was comes back at the end.
    const auto setOrUnset = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    std::vector<std::pair<const char*, std::optional<std::string>>> before;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        before.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("DISPLAY", ":7", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        setOrUnset("QT_QPA_PLATFORM", c.platformVariable
                                          ? std::optional<std::string>(c.platformVariable)
                                          : std::nullopt);
        std::vector<char*> argv;
        for (const char* w : c.words)
            argv.push_back(const_cast<char*>(w));
        fennick::ProgramCommandLine line(static_cast<int>(argv.size()), argv.data(),
                                         {"brindle", "brindle [FILE]", "", "1", {}}, 1);
        ASSERT_EQ(line.answer(), std::nullopt);
        EXPECT_EQ(line.displaySettings(), c.settings);
    }
    for (const auto& [name, value] : before)
        setOrUnset(name, value);
}

}  // namespace
