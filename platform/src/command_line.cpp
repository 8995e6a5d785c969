/*
 * Parses argv against a caller's table of options into a CommandLine record, then turns that
 * record into the program's answer. readCommandLine stops at the first error, so the record holds
 * the options, operands and help or version flags read up to that point. answerCommandLine checks
 * help and version before the error, so "--help --bogus" still prints help. It prints to stdout
 * and returns 0, or 1 if flushing fails; on an error it returns 2 through refuseCommandLine;
 * otherwise it returns no value and the caller goes on. helpText lists options from the same
 * table, and CommandLine::values and has find options by their index in that table.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// These built-in names are checked before the caller's table, so a table entry with one of these
// names is never matched.
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kShortHelp = "-h";
constexpr std::string_view kVersion = "--version";
// The widest line of --help.
constexpr std::size_t kHelpWidth = 79;

// Wraps the text in single quotes for error messages. Quotes inside the text are not escaped.
std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

// Collects every value given for the option at this table index, in command-line order. An option
// that takes no value contributes an empty view. The views point into the argv strings, so they
// live only as long as argv does.
std::vector<std::string_view> CommandLine::values(std::size_t option) const {
    std::vector<std::string_view> found;
    for (const Given& given : options) {
        if (given.option == option)
            found.push_back(given.value);
    }
    return found;
}

// True if the option was given at least once, with or without a value.
bool CommandLine::has(std::size_t option) const {
    return std::any_of(options.begin(), options.end(),
                       [option](const Given& given) { return given.option == option; });
}

// argv[0] is skipped. A word counts as an operand when it does not start with '-', when it is a
// lone "-", or when it comes after "--". An operand beyond maxOperands is an error. dashOperand
// can accept an unknown dash word, such as "-5", as an operand. A value is attached with '=' or
// taken from the next word.
CommandLine readCommandLine(int argc, const char* const* argv,
                            std::span<const CommandOption> options, std::size_t maxOperands,
                            const std::function<bool(std::string_view)>& dashOperand) {
    CommandLine line;
    bool optionsEnded = false;
    // Records the operand, or sets the error and returns false once maxOperands are already held.
    const auto operand = [&](std::string_view word) {
        if (line.operands.size() >= maxOperands) {
            line.error = "unexpected argument " + quoted(word);
            return false;
        }
        line.operands.push_back(word);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // The size check makes a lone "-" an operand rather than an option.
        if (optionsEnded || word.size() < 2 || word.front() != '-') {
            if (!operand(word))
                return line;
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Without '=', equals is npos, and substr(0, npos) makes the name the whole word.
        const std::size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        // A value given to a built-in option, as in "-h=x", is rejected.
        if (name == kHelp || name == kShortHelp || name == kVersion) {
            if (equals != std::string_view::npos) {
                line.error = "option " + quoted(name) + " takes no value";
                return line;
            }
            (name == kVersion ? line.version : line.help) = true;
            continue;
        }
        // Names match exactly, so "--out=x" finds "--out". Abbreviations and grouped short options
        // are not recognised.
        const auto option = std::find_if(options.begin(), options.end(),
                                         [name](const CommandOption& o) { return o.name == name; });
        if (option == options.end()) {
            // dashOperand sees the whole word, including any "=value".
            if (dashOperand && dashOperand(word)) {
                if (!operand(word))
                    return line;
                continue;
            }
            line.error = "unknown option " + quoted(word);
            return line;
        }
        // Given holds the table index, the value, the argv position and how many words were used.
        // For example, "--out file" at i=3 gives position 3 and count 2.
        CommandLine::Given given{static_cast<std::size_t>(option - options.begin()), {}, i, 1};
        if (option->valueName.empty()) {
            if (equals != std::string_view::npos) {
                line.error = "option " + quoted(name) + " takes no value";
                return line;
            }
        } else if (equals != std::string_view::npos) {
            // "--out=" is accepted and gives an empty value.
            given.value = word.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next word becomes the value even if it starts with '-' or is "--".
            given.value = argv[++i];
            given.count = 2;
        } else {
            line.error = "option " + quoted(name) + " needs a value (" +
                         std::string(option->valueName) + ")";
            return line;
        }
        line.options.push_back(given);
    }
    return line;
}

// Lays out the help in two columns. The left column is as wide as the widest option text, and help
// text starts at an indent of width + 4. For example, with "--out FILE" and "-h, --help" (10
// characters each), help text starts at column 14: 2 spaces, then 10 characters, then 2 spaces.
std::string helpText(const ProgramUsage& usage) {
    struct Row {
        std::string left;
        std::string_view help;
    };
    std::vector<Row> rows;
    for (const CommandOption& option : usage.options) {
        if (option.help.empty())
            continue;
        std::string left(option.name);
        if (!option.valueName.empty())
            left.append(" ").append(option.valueName);
        rows.push_back({std::move(left), option.help});
    }
    // The built-in rows always come last, after the caller's options.
    rows.push_back({"-h, --help", "print this help and exit"});
    rows.push_back({"--version", "print the version and exit"});
    std::size_t width = 0;
    for (const Row& row : rows)
        width = std::max(width, row.left.size());

    std::string text = "Usage: " + std::string(usage.synopsis) + "\n";
    text += usage.description;
    text += "\nOptions:\n";
    // Each help is wrapped at word ends to the line's width, its further
    // lines standing under its first.
    const std::size_t indent = width + 4;
    for (const Row& row : rows) {
        // The padding brings every left cell to the same width, plus two spaces.
        text += "  " + row.left + std::string(width - row.left.size() + 2, ' ');
        std::size_t column = indent;
        std::string_view rest = row.help;
        // Splits the help on single spaces. Two spaces in a row give an empty word.
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find(' '), rest.size());
            const std::string_view word = rest.substr(0, end);
            // The first word on a line never causes a break, so a word wider than the remaining
            // space runs past kHelpWidth instead of looping forever.
            if (column > indent && column + 1 + word.size() > kHelpWidth) {
                text += "\n" + std::string(indent, ' ');
                column = indent;
            } else if (column > indent) {
                text += ' ';
                ++column;
            }
            text += word;
            column += word.size();
            // Removes the word and the space after it, or only the word when it ends the text.
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        text += "\n";
    }
    return text;
}

std::optional<int> answerCommandLine(const CommandLine& line, const ProgramUsage& usage) {
    if (line.help || line.version) {
        const std::string text = line.help ? helpText(usage) : std::string(usage.version) + "\n";
        std::fputs(text.c_str(), stdout);
        // A flush failure, such as a closed stdout, turns into exit status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!line.error.empty())
        return refuseCommandLine(usage.program, line.error);
    return std::nullopt;
}

// Uses %.*s because the error view need not be NUL-terminated. Always returns exit status 2.
int refuseCommandLine(std::string_view program, std::string_view error) {
    const std::string name(program);
    std::fprintf(stderr, "%s: %.*s\nTry '%s --help' for more information.\n", name.c_str(),
                 static_cast<int>(error.size()), error.data(), name.c_str());
    return 2;
}

}  // namespace platform
