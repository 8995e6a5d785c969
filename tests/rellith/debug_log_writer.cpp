// Helper of the debug-log tests: a separate process that writes lines into a
// shared log. After its first line it creates its ready file and waits until
// the peer's ready file exists, so that both processes are users of the log
// at once. Usage: debug_log_writer <file> <tag> <lines> <ready> <peer-ready>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "rellith/debug_print.h"

int main(int argc, char** argv) {
    if (argc != 6)
        return 2;
    const std::string tag = argv[2];
    const int lines = std::atoi(argv[3]);
    const std::string padding(200, tag.empty() ? '-' : tag[0]);
    CDebugPrint log;
    if (!log.SetDebugFileName(argv[1]))
        return 3;
    log.SetWriteToLogFile(1);
    for (int i = 0; i < lines; ++i) {
        if (!log.DebugPrintf("%s %05d %s", tag.c_str(), i, padding.c_str()))
            return 4;
        if (i == 0) {
            std::ofstream(argv[4]).put('1');
            platform::Clock& clock = platform::steadyClock();
            const auto deadline = clock.now() + std::chrono::seconds(20);
            while (!std::filesystem::exists(argv[5])) {
                if (clock.now() > deadline)
                    return 5;
                clock.sleepMs(1);
            }
        }
    }
    return 0;
}
