#pragma once
// Why a file could not be saved, as message text.

#include <string>

#include "platform/file.h"

namespace brindle {

// The system's reason; for a link the save would not follow, the link and
// where it points (names as fileNameText gives them).
std::string saveFailureText(const platform::FileWriteResult& result);

}  // namespace brindle
