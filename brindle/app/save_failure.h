#pragma once
// Why a user's file could not be saved, as one message for every road that
// writes one (Save, Save As, Save Image, auto-save, a print to a PDF file):
// the file, then the reason as the system or the rule gives it.

#include <string>

#include "platform/file.h"

namespace brindle {

// "Unable to save the file \"%1\": " and `reason`, ending with one full
// stop; "%1" stands for the file (Interaction::fileMessage).
std::string saveFailureText(const std::string& reason);
// The same with the reason of a failed save: the system's text of the
// error or what the name holds that a save does not replace
// (FileWriteResult::reason), with where the old contents are kept when a
// save into the file could not put them back; for a link the save would
// not follow, the link and where it points (names as fileNameText gives
// them).
std::string saveFailureText(const platform::FileWriteResult& result);

}  // namespace brindle
