#pragma once
// The command lines of the simulator programs: each option with its value,
// its range and its default in --help, a wrong option or value refused with
// the values that exist (platform/command_line.h gives the conventions:
// -h/--help and --version on standard output with exit code 0, a mistake
// on standard error with exit code 2).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ProgramOption {
    std::string_view name;       // "--rate"
    std::string_view valueName;  // "N"; empty for a flag
    std::string help;            // with the values it takes and its default
    // Takes the value (a flag's is empty): the mistake in it, or empty when
    // it was taken.
    std::function<std::string(std::string_view)> take;
};

// A taker of a whole number from `min` to `max` into `value`.
std::function<std::string(std::string_view)> numberIn(std::uint64_t min, std::uint64_t max,
                                                      std::uint64_t& value);
// A taker of a whole number that is one of `choices` into `value`.
std::function<std::string(std::string_view)> numberOneOf(std::vector<std::uint64_t> choices,
                                                         std::uint64_t& value);

// "13, 14, 15 or 16"
std::string listOfValues(std::span<const std::uint64_t> values);

// The options the simulators share; each default is the value as given.
// "--rate N", the line speed it listens at, 1 to kMaxRate bit/s.
ProgramOption rateOption(std::uint64_t& rate);
// A delay of N ms, 0 to kMaxDelayMs: "<help>, 0 to 3600000 (default N)".
ProgramOption delayOption(std::string_view name, std::string_view help, std::uint64_t& delayMs);
// "--reply-delay-ms N", how late it answers a command.
ProgramOption replyDelayOption(std::uint64_t& delayMs);

// Reads the program's command line and lets each option take its value.
// nullopt when the program goes on; else its exit code, once the help or
// the version is printed or the mistake said.
std::optional<int> readProgramOptions(int argc, const char* const* argv, std::string_view program,
                                      std::string_view description,
                                      std::span<const ProgramOption> options);

}  // namespace sim
