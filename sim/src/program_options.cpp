/*
 * Builds option handlers that parse a number into a caller's variable, and reads the command line
 * with the platform parser. Each ProgramOption carries a take function that returns an empty
 * string on success or a message saying why the value was refused. readProgramOptions copies each
 * option's name, value name and help into the platform table. It lets the platform answer the
 * command line first, then feeds each given value to its option's take in order and stops at the
 * first refusal.
 */
#include "sim/program_options.h"

#include <algorithm>

#include "platform/command_line.h"
#include "sim/limits.h"

namespace sim {

std::function<std::string(std::string_view)> numberIn(std::uint64_t min, std::uint64_t max,
                                                      std::uint64_t& value) {
    // The lambda holds a reference to value, so the variable must outlive the returned function;
    // value changes only when the text parses within min and max.
    return [min, max, &value](std::string_view text) -> std::string {
        const auto number = parseNumberArgument(text, min, max);
        if (!number) {
            return "'" + std::string(text) + "' is not a whole number from " + std::to_string(min) +
                   " to " + std::to_string(max);
        }
        value = *number;
        return {};
    };
}

std::function<std::string(std::string_view)> numberOneOf(std::vector<std::uint64_t> choices,
                                                         std::uint64_t& value) {
    // Any whole number is parsed first, then refused unless it is one of choices; the message
    // lists all of them.
    return [choices = std::move(choices), &value](std::string_view text) -> std::string {
        const auto number = parseNumberArgument(text, 0, UINT64_MAX);
        if (!number || std::find(choices.begin(), choices.end(), *number) == choices.end())
            return "'" + std::string(text) + "' is not one of " + listOfValues(choices);
        value = *number;
        return {};
    };
}

// Commas between values and " or " before the last: {1, 2, 3} gives "1, 2 or 3", one value gives
// "1" and none gives "".
std::string listOfValues(std::span<const std::uint64_t> values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += i + 1 == values.size() ? " or " : ", ";
        text += std::to_string(values[i]);
    }
    return text;
}

ProgramOption rateOption(std::uint64_t& rate) {
    // The help shows rate's value when the option is built, so the default must be set before this
    // call.
    return {"--rate", "N",
            "the line speed it listens at in bit/s, 1 to " + std::to_string(kMaxRate) +
                " (default " + std::to_string(rate) + ")",
            numberIn(1, kMaxRate, rate)};
}

ProgramOption delayOption(std::string_view name, std::string_view help, std::uint64_t& delayMs) {
    // As for the rate, the default in the help is delayMs at the time of this call.
    return {name, "N",
            std::string(help) + ", 0 to " + std::to_string(kMaxDelayMs) + " (default " +
                std::to_string(delayMs) + ")",
            numberIn(0, kMaxDelayMs, delayMs)};
}

ProgramOption replyDelayOption(std::uint64_t& delayMs) {
    return delayOption("--reply-delay-ms", "answer N ms after a command", delayMs);
}

std::optional<int> readProgramOptions(int argc, const char* const* argv, std::string_view program,
                                      std::string_view description,
                                      std::span<const ProgramOption> options) {
    std::vector<platform::CommandOption> table;
    for (const ProgramOption& option : options)
        table.push_back({option.name, option.valueName, option.help});
    const std::string synopsis = std::string(program) + " [OPTION]...";
    const std::string version = std::string(program) + " (Fennick) " FENNICK_VERSION;
    const platform::ProgramUsage usage{program, synopsis, description, version, table};
    const platform::CommandLine line = platform::readCommandLine(argc, argv, table, 0);
    // A code here ends the run with that code before any option's value is taken.
    if (const auto code = platform::answerCommandLine(line, usage))
        return code;
    for (const platform::CommandLine::Given& given : line.options) {
        // table was built in the same order as options, so an index into table also indexes
        // options.
        const ProgramOption& option = options[given.option];
        // Values are taken in command-line order, so a repeated option ends with its last value,
        // unless a refusal stops the run first.
        if (const std::string mistake = option.take(given.value); !mistake.empty()) {
            return platform::refuseCommandLine(
                program, "option '" + std::string(option.name) + "': " + mistake);
        }
    }
    return std::nullopt;
}

}  // namespace sim
