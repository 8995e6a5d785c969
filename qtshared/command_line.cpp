#include "command_line.h"

#include <algorithm>

namespace fennick {

std::string_view findTextOption(int argc, char** argv,
                                std::initializer_list<std::string_view> options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (std::find(options.begin(), options.end(), argument) != options.end())
            return argument;
    }
    return {};
}

}  // namespace fennick
