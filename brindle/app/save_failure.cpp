#include "app/save_failure.h"

#include <cstring>

#include "app/interaction.h"

namespace brindle {

std::string saveFailureText(const platform::FileWriteResult& result) {
    if (result.refusedLink.empty())
        return std::strerror(result.systemError);
    return "The link \"" + fileNameText(result.refusedLink.string()) + "\" points to \"" +
           fileNameText(result.linkTarget.string()) +
           "\", but another user owns it in a folder that others can write: nothing was "
           "saved through it";
}

}  // namespace brindle
