// The simulator programs' command lines and the bounds of what the
// simulators keep.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/echo_device.h"
#include "sim/limits.h"

namespace {

// Only plain decimal digits are accepted, leading zeros allowed, within [min, max] inclusive.
// Signs, spaces, exponents, hex, empty text and values that overflow are all refused.
TEST(NumberArgument, OnlyWholeNumbersInRange) {
    struct Case {
        const char* text;
        std::uint64_t min, max;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0, 10, 0},
        {"10", 0, 10, 10},
        {"0009", 0, 10, 9},
        {"11", 0, 10, std::nullopt},
        {"0", 1, 10, std::nullopt},
        {"4294967296", 0, 4'000'000, std::nullopt},             // wrapped to 0 as 32 bits
        {"18446744073709551616", 0, UINT64_MAX, std::nullopt},  // beyond 64 bits
        {"-1", 0, 10, std::nullopt},
        {"+1", 0, 10, std::nullopt},
        {" 1", 0, 10, std::nullopt},
        {"1 ", 0, 10, std::nullopt},
        {"1e3", 0, 10000, std::nullopt},
        {"0x10", 0, 100, std::nullopt},
        {"", 0, 10, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::parseNumberArgument(c.text, c.min, c.max), c.value) << c.text;
}

TEST(Transcript, KeepsTheNewestPartOnly) {
    std::string transcript;
    sim::appendBounded(transcript, "abcdef", 8);
    sim::appendBounded(transcript, "ghij", 8);
    // "abcdef" plus "ghij" makes 10 characters, and the newest 8 are kept. A single 10-character
    // append also keeps only its last 8.
    EXPECT_EQ(transcript, "cdefghij");
    sim::appendBounded(transcript, "0123456789", 8);
    EXPECT_EQ(transcript, "23456789");

    std::vector<int> list;
    for (int i = 0; i < 10; ++i)
        sim::pushBounded(list, i, 4);
    // The oldest entries are dropped: pushing 0 to 9 with a bound of 4 leaves 6 to 9.
    EXPECT_EQ(list, (std::vector<int>{6, 7, 8, 9}));
}

// A line that discards what is sent and reports default settings, for calling a device directly.
class NullLine final : public sim::Line {
public:
    void send(std::string_view, platform::Clock::Duration) override {}
    platform::SerialSettings hostSettings() const override { return {}; }
};

TEST(Transcript, EchoDeviceKeepsAtMostItsBound) {
    sim::EchoDevice echo;
    NullLine line;
    const std::string chunk(64 * 1024, 'x');
    // The loop keeps sending until more than kTranscriptBytes have gone in, so the bound is passed
    // for certain.
    for (std::size_t sent = 0; sent <= sim::kTranscriptBytes; sent += chunk.size())
        echo.receive(chunk, line);
    echo.receive("end", line);
    const std::string kept = echo.received();
    EXPECT_EQ(kept.size(), sim::kTranscriptBytes);
    // The transcript is exactly at its bound and ends with the newest bytes.
    EXPECT_EQ(kept.substr(kept.size() - 3), "end");
}

// Runs a program with its output collected; the wait status and the output.
std::pair<int, std::string> run(const std::vector<std::string>& argv) {
    std::string command;
    // Each argument is wrapped in single quotes for the shell. Standard error is merged into the
    // output, and standard input is empty.
    for (const std::string& arg : argv)
        command += "'" + arg + "' ";
    command += "2>&1 </dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 512> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    // pclose() returns the wait status, which callers read with WIFEXITED and WEXITSTATUS.
    return {::pclose(pipe), output};
}

// A number a program cannot take is refused with the option named and a
// pointer to its help, before any pseudo-terminal is served.
TEST(SimulatorPrograms, RefuseOverflowingAndMalformedNumbers) {
    struct Case {
        std::vector<std::string> argv;
        std::string name;
    };
    const std::string engine = "engine-sim";
    const std::string scanner = "command-line-scanner-sim";
    const std::string echo = "echo-sim";
    const std::string image = "image-scanner-sim";
    const Case cases[] = {
        {{ENGINE_SIM_PROGRAM, "--rate", "4294967296"}, engine},
        {{ENGINE_SIM_PROGRAM, "--delay-ms", "9223372036854775808"}, engine},
        {{ENGINE_SIM_PROGRAM, "--gap-ms", "3600001"}, engine},
        {{ENGINE_SIM_PROGRAM, "--rate", "-1"}, engine},
        {{COMMAND_LINE_SCANNER_SIM, "--rate", "4294967296"}, scanner},
        {{COMMAND_LINE_SCANNER_SIM, "--rate", "0"}, scanner},
        {{COMMAND_LINE_SCANNER_SIM, "--reply-delay-ms", "99999999999999999999"}, scanner},
        {{ECHO_SIM_PROGRAM, "--delay-ms", "18446744073709551615"}, echo},
        {{ECHO_SIM_PROGRAM, "--delay-ms", "10ms"}, echo},
        {{IMAGE_SCANNER_SIM, "--rate", "4294967296"}, image},
        {{IMAGE_SCANNER_SIM, "--model", "27"}, image},
        {{IMAGE_SCANNER_SIM, "--model", "0"}, image},  // not an image model
        {{IMAGE_SCANNER_SIM, "--reply-delay-ms", "-5"}, image},
        {{IMAGE_SCANNER_SIM, "--rate"}, image},       // no number
        {{ECHO_SIM_PROGRAM, "--delay", "10"}, echo},  // no such option
    };
    // Every case must exit with status 2. Its output must start with the program's name and ": ",
    // end with the help hint, and show no pseudo-terminal path.
    for (const Case& c : cases) {
        const auto [status, output] = run(c.argv);
        ASSERT_TRUE(WIFEXITED(status)) << c.argv[1];
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.argv[0] << " " << c.argv[1];
        EXPECT_EQ(output.rfind(c.name + ": ", 0), 0u) << output;
        const std::string help = "\nTry '" + c.name + " --help' for more information.\n";
        EXPECT_TRUE(output.ends_with(help)) << output;
        EXPECT_EQ(output.find("/dev/pts/"), std::string::npos) << output;
    }
}

}  // namespace
