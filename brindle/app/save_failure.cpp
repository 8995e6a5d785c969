/*
 * Builds the message shown when a save fails, from a FileWriteResult or from a ready-made reason,
 * leaving "%1" for the file name to be filled in later.
 */
#include "app/save_failure.h"

#include "app/interaction.h"

namespace brindle {
namespace {

// Checked in order: a kept copy of the old contents comes before a refused link, and only when
// both paths are empty is the bare reason used.
std::string saveFailureReason(const platform::FileWriteResult& result) {
    if (!result.oldContentsKept.empty()) {
        return result.reason() + "; the file's old contents are kept whole in \"" +
               fileNameText(result.oldContentsKept.string()) + "\"";
    }
    if (result.refusedLink.empty())
        return result.reason();
    return "The link \"" + fileNameText(result.refusedLink.string()) + "\" points to \"" +
           fileNameText(result.linkTarget.string()) +
           "\", but another user owns it in a folder that others can write: nothing was "
           "saved through it";
}

}  // namespace

std::string saveFailureText(const std::string& reason) {
    std::string text = "Unable to save the file \"%1\": " + reason;
    // The text is never empty, so back() is always valid. A full stop is added unless the text
    // already ends a sentence: "disk full" gets one, "denied!" stays as it is.
    if (text.back() != '.' && text.back() != '!' && text.back() != '?')
        text += '.';
    return text;
}

std::string saveFailureText(const platform::FileWriteResult& result) {
    return saveFailureText(saveFailureReason(result));
}

}  // namespace brindle
