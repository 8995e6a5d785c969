#pragma once
// The command-line options both programs take before a window opens: their
// own, -h/--help and --version (platform/command_line.h), and the options of
// Qt's own (-platform, -style, -display, ...), which go on to the
// application object. All are read before any application object exists,
// so that the texts answer without a display; a file operand that starts
// with "-" follows "--" (or is taken as a file where a file of that name
// exists). Without a display to open windows on, a program says so on
// standard error and ends with exit code 1, where Qt would abort.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"

namespace fennick {

class ProgramCommandLine {
public:
    // `usage.options` are the program's own; it takes up to `maxFiles` file
    // operands. argv must outlive the object.
    ProgramCommandLine(int argc, char** argv, const platform::ProgramUsage& usage,
                       std::size_t maxFiles);
    ProgramCommandLine(const ProgramCommandLine&) = delete;
    ProgramCommandLine& operator=(const ProgramCommandLine&) = delete;

    // The help or the version printed (0), or a wrong command line said
    // (2); nullopt when the program goes on.
    std::optional<int> answer() const;

    std::string_view program() const { return usage_.program; }
    // One of the program's own options was given.
    bool has(std::string_view option) const;
    const std::vector<std::string_view>& files() const { return line_.operands; }
    // Qt's -platform or -display was given: Qt is told where to draw.
    bool namesPlatform() const;
    // Where Qt is told to draw, for a message: the -platform and -display
    // given, QT_QPA_PLATFORM where it is set, DISPLAY and WAYLAND_DISPLAY
    // ("-platform xcb, DISPLAY=:0, WAYLAND_DISPLAY not set").
    std::string displaySettings() const;

    // The arguments of the application object: the program's name and the
    // options of Qt's own that were given. Both live as long as this.
    int& qtArgc() { return qtArgc_; }
    char** qtArgv() { return qtArgv_.data(); }

private:
    std::vector<platform::CommandOption> options_;  // the program's, then Qt's
    std::size_t ownCount_;
    platform::ProgramUsage usage_;
    platform::CommandLine line_;
    std::vector<std::string> qtWords_;
    std::vector<char*> qtArgv_;
    int qtArgc_ = 0;
};

// Why no window can open, judged before the application object exists:
// no platform named (-platform, -display, QT_QPA_PLATFORM) and no display
// in the environment (DISPLAY, WAYLAND_DISPLAY, WAYLAND_SOCKET, or the
// default Wayland socket in XDG_RUNTIME_DIR). Empty when one may open.
std::string missingDisplay(const ProgramCommandLine& line);

// While it lives, a fatal message of Qt (it could start no platform: the
// one named does not exist, DISPLAY names a server that does not answer)
// ends the program with "<program>: cannot open a window (<settings>): "
// and Qt's message on one line on standard error and exit code 1, where Qt
// would abort. `settings` says where Qt was told to draw
// (ProgramCommandLine::displaySettings()). Other messages go where they
// went, Qt's warnings that say what failed among them.
class WindowStartGuard {
public:
    WindowStartGuard(std::string_view program, std::string settings);
    ~WindowStartGuard();
    WindowStartGuard(const WindowStartGuard&) = delete;
    WindowStartGuard& operator=(const WindowStartGuard&) = delete;
};

// The program's application object (QApplication), or null after saying on
// standard error why no window can open here; the program then ends with
// exit code 1.
template <class Application>
std::unique_ptr<Application> startApplication(ProgramCommandLine& line) {
    if (const std::string why = missingDisplay(line); !why.empty()) {
        std::fprintf(stderr, "%s: %s\n", std::string(line.program()).c_str(), why.c_str());
        return nullptr;
    }
    const WindowStartGuard guard(line.program(), line.displaySettings());
    return std::make_unique<Application>(line.qtArgc(), line.qtArgv());
}

}  // namespace fennick
