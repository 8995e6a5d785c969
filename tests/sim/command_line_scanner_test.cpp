// The command-line scanner: what its memory takes from command lines, how it
// answers, how it follows its RS-232 row, and its program on a pseudo-terminal.

#include "sim/command_line_scanner.h"
#include "sim/in_process_port.h"
#include "sim/pty_runner.h"
#include "sim_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>

using namespace std::chrono_literals;
using platform::SerialSettings;
using platform::VirtualClock;
using sim::CommandLineScanner;
using Answer = CommandLineScanner::Answer;

namespace {

std::string readAll(platform::SerialPort& port) {
    std::string got;
    char buffer[64];
    while (const auto n = port.read(buffer, sizeof buffer))
        got.append(buffer, n);
    return got;
}

struct Bench {
    explicit Bench(CommandLineScanner::Options options = {}) : scanner(withClock(options)) {}

    CommandLineScanner::Options withClock(CommandLineScanner::Options options) {
        options.clock = &clock;
        return options;
    }

    // Writes the text and returns what has come back 1 s later.
    std::string exchange(std::string_view text) {
        port.writeAll(text, 1s);
        clock.advance(1s);
        return readAll(port);
    }

    VirtualClock clock;
    CommandLineScanner scanner;
    sim::InProcessPort port{clock, scanner};
};

}  // namespace

TEST(CommandLineScanner, RowsAndItemsLandAtTheirPositions) {
    Bench b;
    EXPECT_EQ(b.exchange(">5#0101010726100000000000\r"), "OK\r");
    EXPECT_EQ(b.scanner.groupText('5'), "0101010726100000000000");
    EXPECT_EQ(b.scanner.number('5', 'D'), 7);
    EXPECT_EQ(b.scanner.number('5', 'E'), 26);

    // A row of group 4 fills items A-G; the supplement items J-P stay apart.
    EXPECT_EQ(b.exchange(">4AJ01\r>4AP01\r"), "OK\rOK\r");
    EXPECT_EQ(b.exchange(">4#01020300000506\r"), "OK\r");
    EXPECT_EQ(b.scanner.groupText('4'), "01020300000506000001000000000001");

    // A four-character item command fills two items.
    EXPECT_EQ(b.exchange(">9AM0AFF\r"), "OK\r");
    EXPECT_EQ(b.scanner.item('9', 'M'), "0A");
    EXPECT_EQ(b.scanner.item('9', 'N'), "FF");

    // A symbology row: items A-G, the code identifier, the insert digits, J-M.
    EXPECT_EQ(b.exchange(">B#010000480100004D001200000001\r"), "OK\r");
    EXPECT_EQ(b.scanner.item('B', 'D'), "48");
    EXPECT_EQ(b.scanner.item('B', 'H'), "4D00");
    EXPECT_EQ(b.scanner.item('B', 'I'), "12");
    EXPECT_EQ(b.scanner.item('B', 'M'), "01");
    EXPECT_EQ(b.scanner.item('B', 'N'), std::nullopt);

    // Texts: hexadecimal pairs to bytes; "00" empties a text.
    EXPECT_EQ(b.exchange(">8AB0D0A\r"), "OK\r");
    EXPECT_EQ(b.scanner.text('B'), "\r\n");
    EXPECT_EQ(b.exchange(">8AB00\r"), "OK\r");
    EXPECT_EQ(b.scanner.text('B'), "");
    EXPECT_EQ(b.scanner.text('L'), std::nullopt);
}

TEST(CommandLineScanner, RefusesLinesThatDoNotFitItsMemory) {
    const char* const kRefused[] = {
        ">5#01010107261000000000\r",            // row two characters short
        ">5#010101072610000000000000\r",        // row two characters long
        ">5#010101072610000000000G\r",          // not a hexadecimal digit
        ">B#010000480100004D41420000000001\r",  // a code identifier of three bytes
        ">8#00\r",                              // the strings have no row
        ">9031406\r",                           // an editing rule
        ">8AL41\r",                             // no string L
        ">8AA4\r",                              // half a pair
        ">5AL01\r",                             // group 5 has no item L
        ">!VR\r",                               // not a settings command
        "5#0101010726100000000000\r",           // no ">"
    };
    for (const char* line : kRefused) {
        Bench b;
        const std::string before = b.scanner.dump();
        EXPECT_EQ(b.exchange(line), "NG\r") << line;
        EXPECT_EQ(b.scanner.dump(), before) << line;
        EXPECT_TRUE(b.scanner.appliedLines().empty()) << line;
    }
}

TEST(CommandLineScanner, AnswersAsATestAsksAndOnlyOkApplies) {
    struct Case {
        Answer answer;
        std::string reply;
        bool applied;
    };
    const Case cases[] = {
        {Answer::Ok, "OK\r", true},
        {Answer::Refuse, "NG\r", false},
        {Answer::Silent, "", false},
        {Answer::Garbled, "\xCF\xCB\x8D", false},
    };
    for (const Case& c : cases) {
        Bench b;
        b.scanner.addFault({"5#", c.answer, std::nullopt, 1});
        EXPECT_EQ(b.exchange(">5#0101010726100000000000\r"), c.reply);
        EXPECT_EQ(b.scanner.number('5', 'D'), c.applied ? 7 : 0);
        // The fault was for one line only.
        EXPECT_EQ(b.exchange(">5#0101010826100000000000\r"), "OK\r");
        EXPECT_EQ(b.scanner.number('5', 'D'), 8);
    }
}

TEST(CommandLineScanner, LateAnswerArrivesAfterItsDelay) {
    Bench b;
    b.scanner.addFault({"6#", Answer::Ok, 450ms});
    b.port.writeAll(">6#0000000000000000000000\r", 1s);
    b.clock.advance(449ms);
    EXPECT_EQ(readAll(b.port), "");
    b.clock.advance(1ms);
    EXPECT_EQ(readAll(b.port), "OK\r");
    // Other lines keep the normal delay of 10 ms.
    b.port.writeAll(">5#0101010726100000000000\r", 1s);
    b.clock.advance(10ms);
    EXPECT_EQ(readAll(b.port), "OK\r");
}

TEST(CommandLineScanner, FollowsItsRs232RowAfterAnswering) {
    Bench b;
    // Flow 02, baud index 09, parity 01 (odd), data bits 01 (7), stop bits 01 (2).
    EXPECT_EQ(b.exchange(">3#0200000009010101\r"), "OK\r");
    SerialSettings expected{115200, 7, platform::Parity::Odd, platform::StopBits::Two,
                            platform::FlowControl::XonXoff};
    EXPECT_EQ(b.scanner.lineSettings(), expected);

    // At the old settings the scanner hears only noise and answers nothing.
    EXPECT_EQ(b.exchange(">5#0101010726100000000000\r"), "");
    const auto history = b.scanner.history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_TRUE(history.back().noise);
    EXPECT_EQ(b.scanner.number('5', 'D'), 0);

    b.port.configure(expected);
    EXPECT_EQ(b.exchange(">5#0101010726100000000000\r"), "OK\r");
    EXPECT_EQ(b.scanner.number('5', 'D'), 7);
}

TEST(CommandLineScanner, Rs232RowMapsEveryBaudIndex) {
    for (int index = 0; index <= 9; ++index) {
        Bench b;
        const std::string row = ">3#000000000" + std::to_string(index) + "000000\r";
        EXPECT_EQ(b.exchange(row), "OK\r");
        EXPECT_EQ(b.scanner.lineSettings().baudRate, *CommandLineScanner::rateOfBaudIndex(index));
    }
    // An index the scanner does not know leaves its speed.
    Bench b;
    EXPECT_EQ(b.exchange(">3#0000000012000000\r"), "OK\r");
    EXPECT_EQ(b.scanner.lineSettings().baudRate, 9600u);
}

TEST(CommandLineScanner, LineMaySpanSeveralWritesAndAWriteSeveralLines) {
    Bench b;
    b.port.writeAll(">5#01010107", 1s);
    b.port.writeAll("26100000000000\r>1#010000000000000000\r", 1s);
    b.clock.advance(1s);
    EXPECT_EQ(readAll(b.port), "OK\rOK\r");
    EXPECT_EQ(b.scanner.appliedLines(),
              (std::vector<std::string>{">5#0101010726100000000000", ">1#010000000000000000"}));
    // Arrival times come from the clock.
    const auto history = b.scanner.history();
    EXPECT_EQ(history[0].at, history[1].at);
}

TEST(CommandLineScanner, DumpShowsTheLineAndEveryGroup) {
    Bench b;
    b.exchange(">8AA41\r>7#000000000000000000000000000000\r");
    const std::string dump = b.scanner.dump();
    EXPECT_EQ(dump.rfind("line 9600 8N1\n1#000000000000000000\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("\n8AA=41\n8AB=00\n"), std::string::npos);
    EXPECT_NE(dump.find("\nZ#000000000000000000000000\n"), std::string::npos);
}

// A dump loads into another scanner whole; a line that does not fit the
// memory refuses the whole load.
TEST(CommandLineScanner, LoadsTheMemoryADumpLists) {
    Bench a;
    for (const char* line : {">5#0101010726100000000000\r", ">8AB0D0A\r", ">4AJ01\r",
                             ">B#0100000001000041000000000000\r"})
        EXPECT_EQ(a.exchange(line), "OK\r") << line;
    Bench b;
    ASSERT_TRUE(b.scanner.loadMemory(a.scanner.dump()));
    EXPECT_EQ(b.scanner.dump(), a.scanner.dump());
    EXPECT_EQ(b.scanner.text('B'), "\r\n");

    const std::string before = b.scanner.dump();
    for (const char* bad : {"5#01010107261000000000",     // a character short
                            "5#01010107261000000000000",  // one too many
                            "5#0101010726100000000G00",   // not hexadecimal
                            "0#00", "8AL=41", "8AB=0", "8AB=", "8AB=0G", "5=00", "#", "B"}) {
        EXPECT_FALSE(b.scanner.loadMemory(std::string("1#000000000000000001\n") + bad)) << bad;
        EXPECT_EQ(b.scanner.dump(), before) << bad;
    }
    // The line settings and empty lines are passed over.
    EXPECT_TRUE(b.scanner.loadMemory("line 300 7E2\n\n1#090000000000000000\n"));
    EXPECT_EQ(b.scanner.number('1', 'A'), 9);
    EXPECT_EQ(b.scanner.dump().rfind("line 9600 8N1\n", 0), 0u);
}

// The Ozzandel defaults are a whole memory: loaded over a memory in which
// every group and every text differs from them, they leave nothing of it.
TEST(CommandLineScanner, OzzandelSettingsFillEveryGroup) {
    Bench b;
    // The memory the scanner keeps, each group's digits made 9s and each
    // text "Z".
    std::string changed;
    std::istringstream fresh(b.scanner.dump());
    for (std::string line; std::getline(fresh, line);) {
        const std::size_t value = line.find_first_of("#=") + 1;
        if (value == 0)
            continue;  // the line settings
        changed +=
            line.substr(0, value) +
            (line[value - 1] == '=' ? std::string("5A") : std::string(line.size() - value, '9')) +
            "\n";
    }
    ASSERT_TRUE(b.scanner.loadMemory(changed));
    const std::string before = b.scanner.dump();
    ASSERT_NE(before.find("\n5#9999"), std::string::npos) << before;

    ASSERT_TRUE(b.scanner.loadMemory(CommandLineScanner::ozzandelSettings()));
    EXPECT_EQ(b.scanner.groupText('5'), "0101010726100000000000");
    EXPECT_EQ(b.scanner.text('C'), "PREAMBLE");
    EXPECT_EQ(b.scanner.text('D'), "POSTAMBLE");
    std::istringstream was(before);
    std::istringstream now(b.scanner.dump());
    std::string lineWas;
    std::string lineNow;
    int lines = 0;
    while (std::getline(was, lineWas) && std::getline(now, lineNow)) {
        if (lines++ > 0) {
            EXPECT_NE(lineNow, lineWas) << "kept from before";
        }
    }
    EXPECT_EQ(lines, 1 + 7 + 11 + 1 + 26) << "the line, groups 1-7, texts A-K, group 9, groups A-Z";
}

// The program, served on a pseudo-terminal in real time.
TEST(CommandLineScannerProgram, AnswersOnAPtyAndDumpsWhenStopped) {
    std::string why;
    const auto program =
        fennick::test::SimProgram::start({COMMAND_LINE_SCANNER_SIM, "--rate", "115200"}, &why);
    ASSERT_TRUE(program) << why;
    const std::string& path = program->ptyPath();

    {
        auto port = platform::openSerialPort(path, SerialSettings{115200});
        port->writeAll(">5#0101010726100000000000\r", 1s);
        std::string reply;
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        char buffer[16];
        while (reply.size() < 3 && std::chrono::steady_clock::now() < giveUp) {
            if (port->waitReadable(100ms) == platform::WaitResult::Readable) {
                reply.append(buffer, port->read(buffer, sizeof buffer));
            }
        }
        EXPECT_EQ(reply, "OK\r");
    }

    const auto stopped = program->stop();
    const std::string& dump = stopped.output;
    EXPECT_TRUE(WIFEXITED(stopped.status));
    EXPECT_EQ(WEXITSTATUS(stopped.status), 0);
    EXPECT_NE(dump.find("line 115200 8N1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n5#0101010726100000000000\n"), std::string::npos) << dump;
}

// Without --rate the program listens at 4800 bit/s, the speed a fresh
// Brindle document opens its port with, so the README's export demo works
// with no options.
TEST(CommandLineScannerProgram, DefaultRateIsAFreshDocumentsRate) {
    std::string why;
    const auto program = fennick::test::SimProgram::start({COMMAND_LINE_SCANNER_SIM}, &why);
    ASSERT_TRUE(program) << why;
    {
        auto port = platform::openSerialPort(program->ptyPath(), SerialSettings{4800});
        port->writeAll(">5#0101010726100000000000\r", 1s);
        std::string reply;
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        char buffer[16];
        while (reply.size() < 3 && std::chrono::steady_clock::now() < giveUp) {
            if (port->waitReadable(100ms) == platform::WaitResult::Readable)
                reply.append(buffer, port->read(buffer, sizeof buffer));
        }
        EXPECT_EQ(reply, "OK\r");
    }
    const auto stopped = program->stop();
    EXPECT_NE(stopped.output.find("line 4800 8N1\n"), std::string::npos) << stopped.output;
}

TEST(CommandLineScanner, AnswersQueriesFromItsMemory) {
    Bench b;
    EXPECT_EQ(b.exchange(">5#0101010726100000000000\r"), "OK\r");
    EXPECT_EQ(b.exchange(">5?\r"), "50101010726100000000000\rOK\r");
    EXPECT_EQ(b.exchange(">8AB0D0A\r"), "OK\r");
    EXPECT_EQ(b.exchange(">8AB?\r"), "8AB0D0A00\rOK\r");
    EXPECT_EQ(b.exchange(">8AC?\r"), "8AC0000\rOK\r");
    EXPECT_EQ(b.exchange(">B?\r").substr(0, 21), "B00000000000000000000");
    for (const char* unknown : {">8?\r", ">8AL?\r", ">!OM\r", ">!VR\r"})
        EXPECT_EQ(b.exchange(unknown), "NG\r") << unknown;
    // With an identity it names itself after a "/".
    b.scanner.setIdentity("Pemmick");
    EXPECT_EQ(b.exchange(">!OM\r"), "OK\rOM /Pemmick\r");
    EXPECT_EQ(b.exchange(">!VR\r"), "OK\rFW 1.00 /Pemmick\r");
    // Queries follow the fault plan and change nothing.
    b.scanner.addFault({"5?", Answer::Refuse, std::nullopt, 1});
    EXPECT_EQ(b.exchange(">5?\r"), "NG\r");
    EXPECT_EQ(b.scanner.groupText('5'), "0101010726100000000000");
}
