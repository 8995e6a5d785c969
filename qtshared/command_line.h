#pragma once
// The programs' command-line options that ask for a text instead of the
// window (--help and the like). They are looked for before any application
// object exists, so that they answer without a display.
#include <initializer_list>
#include <string_view>

namespace fennick {

inline constexpr std::string_view kHelpOption = "--help";

// The first argument after the program's name that is one of `options`;
// empty when there is none.
std::string_view findTextOption(int argc, char** argv,
                                std::initializer_list<std::string_view> options);

}  // namespace fennick
