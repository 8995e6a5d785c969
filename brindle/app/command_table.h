#pragma once
// The table of every menu, toolbar and accelerator command: its id, who
// handles it, for which models it is enabled and, for three download
// commands, its model-dependent menu text. Menus, toolbars, the command
// routing and the tests all read this one table.

#include <cstdint>
#include <span>
#include <string_view>

#include "app/model_set.h"

namespace brindle {


// Where a command is handled.
enum class CommandTarget { View, Document, Frame, App };

struct ModelText {
    int model;
    std::string_view text;
};

struct CommandInfo {
    int id;
    std::string_view handler;  // the handler's name, for reading and reports
    CommandTarget target;
    ModelSet enabledFor;
    // Menu text by model (English in every interface language); otherText
    // for the models not listed. Empty: the menu's own text stands.
    std::span<const ModelText> modelTexts = {};
    std::string_view otherText = {};
};

// Models for which the print and preview commands are offered.
inline constexpr ModelSet kPrintModels = allModelsExcept(
    ModelSet::of(10) | ModelSet::of(17) | ModelSet::of(19) | ModelSet::range(21, 26));

std::span<const CommandInfo> commandTable();
// The entry of command `id`, or null.
const CommandInfo* findCommand(int id);
// Whether command `id` is enabled for `model`; commands not in the table are.
bool commandEnabled(int id, int model);
// The model-dependent menu text of command `id`, or empty when its menu text
// does not depend on the model.
std::string_view commandModelText(int id, int model);

}  // namespace brindle
