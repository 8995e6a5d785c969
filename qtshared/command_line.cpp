#include "command_line.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fennick {

namespace {

// The options QGuiApplication and QApplication document for every program,
// with the value each takes; they are not listed in --help. Qt takes each
// with one dash or two: both spellings are read, and Qt is given the first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kQtOptions{{
    {"--platform", "NAME"},
    {"--platformpluginpath", "PATH"},
    {"--platformtheme", "NAME"},
    {"--plugin", "NAME"},
    {"--qwindowgeometry", "GEOMETRY"},
    {"--qwindowicon", "ICON"},
    {"--qwindowtitle", "TITLE"},
    {"--reverse", ""},
    {"--session", "SESSION"},
    {"--display", "DISPLAY"},
    {"--geometry", "GEOMETRY"},
    {"--style", "STYLE"},
    {"--stylesheet", "FILE"},
    {"--widgetcount", ""},
}};

// A Qt option as Qt is given it: with one dash.
std::string_view qtName(std::string_view name) {
    return name.starts_with("--") ? name.substr(1) : name;
}

bool setAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A name as it stands in the environment, for a message.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::string(name) + " not set";
    return std::string(name) + "=" + value;
}

}  // namespace

ProgramCommandLine::ProgramCommandLine(int argc, char** argv, const platform::ProgramUsage& usage,
                                       std::size_t maxFiles)
    : options_(usage.options.begin(), usage.options.end()),
      ownCount_(usage.options.size()),
      usage_(usage) {
    for (const auto& [name, value] : kQtOptions) {
        options_.push_back({name, value, {}});
        options_.push_back({name.substr(1), value, {}});
    }
    usage_.options = options_;
    // An argument that starts with "-" and names no option is a file where
    // a file of that name exists.
    const auto existingFile = [](std::string_view word) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(word, error));
    };
    line_ = platform::readCommandLine(argc, argv, options_, maxFiles, existingFile);
    // Qt's own options go on as Qt reads them: the name, then the value as
    // a word of its own ("-platform=xcb" becomes "-platform" "xcb").
    qtWords_.emplace_back(argv[0]);
    for (const platform::CommandLine::Given& given : line_.options) {
        if (given.option < ownCount_)
            continue;
        qtWords_.emplace_back(qtName(options_[given.option].name));
        if (!options_[given.option].valueName.empty())
            qtWords_.emplace_back(given.value);
    }
    for (std::string& word : qtWords_)
        qtArgv_.push_back(word.data());
    qtArgc_ = static_cast<int>(qtArgv_.size());
    qtArgv_.push_back(nullptr);
}

std::optional<int> ProgramCommandLine::answer() const {
    return platform::answerCommandLine(line_, usage_);
}

bool ProgramCommandLine::has(std::string_view option) const {
    return std::any_of(line_.options.begin(), line_.options.end(), [&](const auto& given) {
        return given.option < ownCount_ && options_[given.option].name == option;
    });
}

bool ProgramCommandLine::namesPlatform() const {
    return std::any_of(line_.options.begin(), line_.options.end(), [&](const auto& given) {
        const std::string_view name = qtName(options_[given.option].name);
        return given.option >= ownCount_ && (name == "-platform" || name == "-display");
    });
}

std::string ProgramCommandLine::displaySettings() const {
    std::string settings;
    for (const platform::CommandLine::Given& given : line_.options) {
        const std::string_view name = qtName(options_[given.option].name);
        if (given.option >= ownCount_ && (name == "-platform" || name == "-display"))
            settings.append(name).append(" ").append(given.value).append(", ");
    }
    if (setAndNotEmpty("QT_QPA_PLATFORM"))
        settings += environmentValue("QT_QPA_PLATFORM") + ", ";
    return settings + environmentValue("DISPLAY") + ", " + environmentValue("WAYLAND_DISPLAY");
}

std::string missingDisplay(const ProgramCommandLine& line) {
    if (line.namesPlatform() || setAndNotEmpty("QT_QPA_PLATFORM") || setAndNotEmpty("DISPLAY") ||
        setAndNotEmpty("WAYLAND_DISPLAY") || setAndNotEmpty("WAYLAND_SOCKET"))
        return {};
    // Without WAYLAND_DISPLAY a Wayland client looks for "wayland-0".
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(runtime) / "wayland-0", error))
            return {};
    }
    return "cannot open a window: there is no display (DISPLAY and WAYLAND_DISPLAY are not set)."
           " Start it in a desktop session; '" +
           std::string(line.program()) + " --help' works without one.";
}

namespace {

std::string guardedProgram;
std::string guardedSettings;
QtMessageHandler handlerBefore = nullptr;

void endWithoutWindows(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (handlerBefore)
            handlerBefore(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        return;
    }
    // Qt's message may run over lines (the platforms it has, after a blank
    // line): one line here.
    const QString said = text.simplified();
    std::fprintf(stderr, "%s: cannot open a window (%s): %s\n", guardedProgram.c_str(),
                 guardedSettings.c_str(), said.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

WindowStartGuard::WindowStartGuard(std::string_view program, std::string settings) {
    guardedProgram = program;
    guardedSettings = std::move(settings);
    handlerBefore = qInstallMessageHandler(endWithoutWindows);
}

WindowStartGuard::~WindowStartGuard() {
    qInstallMessageHandler(handlerBefore);
}

}  // namespace fennick
