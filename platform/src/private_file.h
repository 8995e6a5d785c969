#pragma once
// New files that only the user can open, under names nobody can guess:
// the temporaries of a save and the copies of old contents it keeps while
// it writes into a file.

#include <functional>
#include <string>

#include "unique_fd.h"

namespace platform::detail {

// How many names createPrivateFile tries before it gives up.
inline constexpr int kNameAttempts = 64;

// Sixteen hexadecimal digits from the system's random source (getrandom);
// empty, with errno set, where it gives none.
std::string randomName();

// Makes a new regular file in `folder` for reading and writing, mode 0600
// from the moment it exists, under the first name that `nextName` gives
// that nothing holds yet: a name that holds anything (a file, a link, a
// FIFO) is neither opened nor followed, and the next name is tried, up to
// kNameAttempts names. An empty name ends the attempts with errno as
// nextName left it. The name made in `name`; an invalid descriptor, with
// errno set (EEXIST when every name was taken) and `name` empty, when none
// was made.
UniqueFd createPrivateFile(int folder, const std::function<std::string()>& nextName,
                           std::string& name);

}  // namespace platform::detail
