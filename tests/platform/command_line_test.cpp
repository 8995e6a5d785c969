// Command lines read as programs on Linux read them: options with and
// without values, operands, "--", the first mistake, and the help text.

#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::CommandLine;
using platform::CommandOption;

// Each entry is a name, a value placeholder (empty: the option takes no value) and help text
// (empty: the option is accepted but left out of the help).
const std::vector<CommandOption> kOptions = {
    {"--rate", "N", "the rate"},
    {"--silent", {}, "say nothing"},
    {"-style", "STYLE", {}},  // a library's own, not listed
};

CommandLine read(std::vector<const char*> words, std::size_t maxOperands = 1,
                 const std::function<bool(std::string_view)>& dashOperand = {}) {
    // The program name fills the first argument slot, so each case lists only the real arguments;
    // by default one operand is allowed and no dash word counts as an operand.
    words.insert(words.begin(), "program");
    return platform::readCommandLine(static_cast<int>(words.size()), words.data(), kOptions,
                                     maxOperands, dashOperand);
}

struct Read {
    // An option given without a value appears as "name=", as with --silent.
    std::vector<std::string> options{};  // "name=value" in the order given
    std::vector<std::string> operands{};
    bool help = false;
    bool version = false;
    std::string error{};
    bool operator==(const Read&) const = default;
};

// Prints a Read so that GoogleTest can show both sides when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Read& r) {
    out << "options";
    for (const auto& o : r.options)
        out << " " << o;
    out << "; operands";
    for (const auto& o : r.operands)
        out << " " << o;
    return out << "; help " << r.help << ", version " << r.version << ", error '" << r.error << "'";
}

Read summary(const CommandLine& line) {
    Read r;
    for (const auto& given : line.options)
        r.options.push_back(std::string(kOptions[given.option].name) + "=" +
                            std::string(given.value));
    r.operands.assign(line.operands.begin(), line.operands.end());
    r.help = line.help;
    r.version = line.version;
    r.error = line.error;
    return r;
}

TEST(CommandLine, ReadsOptionsOperandsAndTheFirstMistake) {
    struct Case {
        std::vector<const char*> words;
        Read expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--rate", "9600", "file"}, {{"--rate=9600"}, {"file"}}},
        {{"--rate=9600", "--rate="}, {{"--rate=9600", "--rate="}}},
        {{"--silent", "-style", "fusion"}, {{"--silent=", "-style=fusion"}}},
        {{"-style=fusion"}, {{"-style=fusion"}}},
        // A value is the next word, whatever it looks like.
        {{"--rate", "--silent"}, {{"--rate=--silent"}}},
        {{"-"}, {{}, {"-"}}},
        {{"--", "--rate", "-x"}, {{}, {"--rate"}, false, false, "unexpected argument '-x'"}},
        {{"-h"}, {{}, {}, true}},
        {{"--version", "--help"}, {{}, {}, true, true}},
        {{"--help", "--bogus"}, {{}, {}, true, false, "unknown option '--bogus'"}},
        {{"--bogus", "--help"}, {{}, {}, false, false, "unknown option '--bogus'"}},
        {{"-x"}, {{}, {}, false, false, "unknown option '-x'"}},
        {{"--rate"}, {{}, {}, false, false, "option '--rate' needs a value (N)"}},
        {{"--silent=yes"}, {{}, {}, false, false, "option '--silent' takes no value"}},
        {{"--help=all"}, {{}, {}, false, false, "option '--help' takes no value"}},
        {{"a", "b"}, {{}, {"a"}, false, false, "unexpected argument 'b'"}},
    };
    for (const Case& c : cases) {
        std::string words;
        for (const char* w : c.words)
            words += std::string(" ") + w;
        EXPECT_EQ(summary(read(c.words)), c.expected) << words;
    }
}

TEST(CommandLine, ADashArgumentTheProgramTakesIsAnOperand) {
    const auto isFile = [](std::string_view word) { return word == "-file.kbf"; };
    EXPECT_EQ(summary(read({"-file.kbf"}, 1, isFile)), (Read{{}, {"-file.kbf"}}));
    // The callback only turns dash words into operands when it accepts them; a rejected one is an
    // unknown option.
    EXPECT_EQ(summary(read({"-other.kbf"}, 1, isFile)).error, "unknown option '-other.kbf'");
    // Options stay options whatever files exist.
    EXPECT_EQ(summary(read({"--silent"}, 1, [](std::string_view) { return true; })),
              (Read{{"--silent="}}));
}

TEST(CommandLine, HelpListsTheOptionsAlignedAndWrapped) {
    const std::vector<CommandOption> options = {
        {"--rate", "N",
         "the line speed in bit/s: 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or "
         "115200 (default 9600)"},
        {"--silent", {}, "say nothing"},
        {"-style", "STYLE", {}},
    };
    // The usage line follows "Usage: " and the description is printed verbatim after it.
    const platform::ProgramUsage usage{"sim", "sim [OPTION]...", "Plays a device.\n", "sim 1",
                                       options};
    // Descriptions start at column 14: the longest label, "-h, --help" (10 characters), plus two
    // spaces of indent and two of gap. Long help wraps at word boundaries, with continuation lines
    // indented to the same column. -style has no help text and is not listed; -h/--help and
    // --version are added after the program's own options.
    EXPECT_EQ(platform::helpText(usage),
              "Usage: sim [OPTION]...\n"
              "Plays a device.\n"
              "\n"
              "Options:\n"
              "  --rate N    the line speed in bit/s: 300, 600, 1200, 2400, 4800, 9600, 19200,\n"
              "              38400, 57600 or 115200 (default 9600)\n"
              "  --silent    say nothing\n"
              "  -h, --help  print this help and exit\n"
              "  --version   print the version and exit\n");
}

}  // namespace
