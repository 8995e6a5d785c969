#pragma once
// Command lines read the way programs on Linux read them: options
// ("--name", "--name VALUE", "--name=VALUE"), the short "-h", operands, and
// "--" ending the options so that an operand may start with "-". Every
// program takes -h/--help and --version, which print to standard output and
// end it with exit code 0; a wrong option or value is said in one line on
// standard error, followed by "Try '<program> --help' for more
// information.", and ends it with exit code 2.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One option of a program.
struct CommandOption {
    std::string_view name;       // "--rate" (or "-style" for a library's own)
    std::string_view valueName;  // "N" for an option that takes a value; empty for a flag
    std::string help;            // its line in --help (ranges included); empty: not listed
};

// What a command line holds, read against a program's options.
struct CommandLine {
    // An option given, with where it stood (argv[first], one or two words).
    struct Given {
        std::size_t option;  // index in the program's options
        std::string_view value;
        int first;
        int count;
    };
    std::vector<Given> options;  // in the order given
    std::vector<std::string_view> operands;
    bool help = false;     // -h or --help came before any mistake
    bool version = false;  // --version came before any mistake
    std::string error;     // the first mistake, one line; empty when there is none

    // The option's values, in the order given.
    std::vector<std::string_view> values(std::size_t option) const;
    bool has(std::size_t option) const;
};

// Reads argv[1] to argv[argc - 1]. An argument that starts with "-" and is
// none of the options (nor -h, --help, --version) is a mistake, unless
// `dashOperand` takes it as an operand (a file of that name). More operands
// than `maxOperands` are a mistake. Reading stops at the first mistake.
CommandLine readCommandLine(int argc, const char* const* argv,
                            std::span<const CommandOption> options, std::size_t maxOperands,
                            const std::function<bool(std::string_view)>& dashOperand = {});

// How a program presents itself on its command line.
struct ProgramUsage {
    std::string_view program;      // "engine-sim"
    std::string_view synopsis;     // "engine-sim [OPTION]..."
    std::string_view description;  // lines after the synopsis, each ended by "\n"
    std::string_view version;      // "engine-sim (Fennick) 2.22"
    std::span<const CommandOption> options;
};

// The text --help prints: "Usage: " and the synopsis, the description, then
// the listed options with -h/--help and --version, their help aligned.
std::string helpText(const ProgramUsage& usage);

// Answers what every program answers alike: the help or the version on
// standard output (0), or the mistake and where to find help on standard
// error (2). nullopt when the program goes on.
std::optional<int> answerCommandLine(const CommandLine& line, const ProgramUsage& usage);

// Says "<program>: <error>" and "Try '<program> --help' for more
// information." on standard error; returns 2, the exit code of a wrong
// command line.
int refuseCommandLine(std::string_view program, std::string_view error);

}  // namespace platform
