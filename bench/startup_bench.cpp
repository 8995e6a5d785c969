// Start-up of Brindle against a bare Qt main window (bare_window.cpp): each
// program is started in turn, interleaved, on a private X server without a
// window manager, and timed from just before the process is started to the
// MapNotify of its main window on an X connection of our own; the processor
// time the program has used by then is read as well. Once the program has
// gone idle its resident memory is read. Prints the medians of both and
// Brindle's ratios to the bare window.
//
//   startup_bench [--runs N] [--verbose] [--brindle PATH] [--reference PATH]
//
// --verbose prints each start's steady-clock times on standard error.
//
// Brindle runs as scripts/run starts it in the build tree: in its own folder
// (which holds scan.bmp), here with a configuration folder of the bench's own
// so every run starts alike. Both programs see the rest of the environment
// as it is.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_windows.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using fennick::test::ChildProcess;
using fennick::test::XWindows;

struct Program {
    std::string name;
    std::string path;
    std::vector<double> startMs;
    std::vector<double> cpuMs;
    std::vector<double> residentKb;
};

// Waits for the MapNotify of a top-level window of process `pid` and
// returns when it came; nullopt when none comes within `limit`.
std::optional<Clock::time_point> waitForMap(Display* display, const XWindows& windows, pid_t pid,
                                            std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const Clock::time_point at = Clock::now();
            if (event.type == MapNotify && !event.xmap.override_redirect &&
                windows.property(event.xmap.window, "_NET_WM_PID") == std::vector<long>{pid})
                return at;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

// User and system time of a process in clock ticks, or -1 once it is gone.
long long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // Fields after the command's closing parenthesis; utime and stime are
    // the 14th and 15th of the whole line.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14)
            ticks += std::stoll(field);
    return ticks;
}

// Processor time of a process's live threads in milliseconds
// (/proc/PID/task/TID/schedstat, nanoseconds on a processor first): less
// swayed than the wall-clock time when other work shares the machine.
double cpuMs(pid_t pid) {
    double ns = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double onCpu = 0;
        if (schedstat >> onCpu)
            ns += onCpu;
    }
    return ns / 1e6;
}

// Resident memory in kB (VmRSS), or 0.
double residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6));
    return 0;
}

// Resident memory once the program is idle: its processor time has stopped
// growing for a quarter of a second (at most five seconds of waiting).
double idleResidentKb(pid_t pid) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    long long last = cpuTicks(pid);
    int quiet = 0;
    while (quiet < 5 && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long long now = cpuTicks(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    return residentKb(pid);
}

bool verbose = false;

bool runOnce(Program& program, Display* display, const XWindows& windows,
             const std::vector<std::string>& env) {
    XSync(display, True);  // drops what earlier runs left
    const Clock::time_point start = Clock::now();
    std::unique_ptr<ChildProcess> child = ChildProcess::start({program.path}, env);
    if (!child) {
        std::fprintf(stderr, "startup_bench: cannot start %s\n", program.path.c_str());
        return false;
    }
    const std::optional<Clock::time_point> mapped =
        waitForMap(display, windows, child->pid(), std::chrono::seconds(30));
    if (!mapped) {
        std::fprintf(stderr, "startup_bench: %s mapped no window\n", program.name.c_str());
        return false;
    }
    program.cpuMs.push_back(cpuMs(child->pid()));
    program.startMs.push_back(std::chrono::duration<double, std::milli>(*mapped - start).count());
    if (verbose) {
        // Steady-clock milliseconds, to set beside a trace of the program's own.
        const auto ms = [](Clock::time_point t) {
            return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
        };
        std::fprintf(stderr, "%s: started %.1f, mapped %.1f (%.1f ms)\n", program.name.c_str(),
                     ms(start), ms(*mapped), program.startMs.back());
    }
    program.residentKb.push_back(idleResidentKb(child->pid()));
    child->terminate();
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 40;
    Program brindle{"brindle", FENNICK_BRINDLE_PATH, {}, {}, {}};
    Program bare{"bare window", FENNICK_BARE_WINDOW_PATH, {}, {}, {}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--brindle" && i + 1 < argc) {
            brindle.path = std::filesystem::absolute(argv[++i]).string();
        } else if (arg == "--reference" && i + 1 < argc) {
            bare.path = std::filesystem::absolute(argv[++i]).string();
        } else {
            std::fprintf(stderr,
                         "usage: startup_bench [--runs N] [--verbose] [--brindle PATH] "
                         "[--reference PATH]\n");
            return 2;
        }
    }

    std::string why;
    const std::unique_ptr<fennick::test::XvfbServer> server =
        fennick::test::XvfbServer::start(&why);
    if (!server) {
        std::fprintf(stderr, "startup_bench: %s\n", why.c_str());
        return 1;
    }
    Display* display = XOpenDisplay(server->display().c_str());
    if (display == nullptr) {
        std::fprintf(stderr, "startup_bench: cannot open %s\n", server->display().c_str());
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // Window properties are read on a connection of their own.
    const std::unique_ptr<XWindows> windows = XWindows::open(server->display());
    if (!windows) {
        std::fprintf(stderr, "startup_bench: cannot open %s\n", server->display().c_str());
        return 1;
    }

    char configTemplate[] = "/tmp/startup-bench-XXXXXX";
    const char* config = mkdtemp(configTemplate);
    if (config == nullptr) {
        std::perror("startup_bench: mkdtemp");
        return 1;
    }
    std::vector<std::string> env = {"DISPLAY=" + server->display(), "QT_QPA_PLATFORM=xcb",
                                    std::string("XDG_CONFIG_HOME=") + config};
    // Qt wants a runtime folder of the user's own (mode 0700, as mkdtemp
    // makes it) and warns at every start without one.
    if (getenv("XDG_RUNTIME_DIR") == nullptr)
        env.push_back(std::string("XDG_RUNTIME_DIR=") + config);
    // Brindle's installation folder in the build tree is its own folder.
    std::filesystem::current_path(std::filesystem::path(brindle.path).parent_path());

    // One start of each first, not counted: it fills the file caches.
    Program warmBrindle = brindle;
    Program warmBare = bare;
    bool ok =
        runOnce(warmBrindle, display, *windows, env) && runOnce(warmBare, display, *windows, env);
    // Interleaved, each program first in every other pair.
    for (int i = 0; ok && i < runs; ++i) {
        Program& first = i % 2 == 0 ? brindle : bare;
        Program& second = i % 2 == 0 ? bare : brindle;
        ok = runOnce(first, display, *windows, env) && runOnce(second, display, *windows, env);
    }
    XCloseDisplay(display);
    std::filesystem::remove_all(config);
    if (!ok)
        return 1;

    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("%d interleaved starts each, process start to MapNotify of the main window\n",
                runs);
    std::printf("  %-12s %10s %14s %18s\n", "", "median ms", "processor ms", "idle resident kB");
    for (const Program* p : {&brindle, &bare})
        std::printf("  %-12s %10.1f %14.1f %18.0f\n", p->name.c_str(), median(p->startMs),
                    median(p->cpuMs), median(p->residentKb));
    std::printf("  ratio: start-up %.2f x (processor time %.2f x), memory %.2f x\n",
                ratio(median(brindle.startMs), median(bare.startMs)),
                ratio(median(brindle.cpuMs), median(bare.cpuMs)),
                ratio(median(brindle.residentKb), median(bare.residentKb)));
    // The two starts of a pair ran side by side, under the same load: the
    // median of the pairs' ratios steadies the figure on a busy machine.
    std::vector<double> pairs;
    for (std::size_t i = 0; i < brindle.startMs.size() && i < bare.startMs.size(); ++i)
        pairs.push_back(ratio(brindle.startMs[i], bare.startMs[i]));
    std::sort(pairs.begin(), pairs.end());
    // The middle half of the pairs' ratios shows how much one start varies.
    const auto quartile = [&pairs](std::size_t q) { return pairs[(pairs.size() - 1) * q / 4]; };
    std::printf("  median of the pairs' start-up ratios: %.2f x (middle half %.2f-%.2f x)\n",
                median(pairs), quartile(1), quartile(3));
    return 0;
}
