#pragma once
// Factory defaults of the 27 models and the defaults snapshot.

#include "app/document_data.h"

namespace brindle {

// Gives every setting of `data.modelIndex` its factory default: the general
// groups, the string texts and the symbology records (by their field tables),
// the editing rules of the long string layout, the raw device blocks of
// models 17, 19 and 25 (allocated zero-filled when absent, then refilled)
// and, for model 10, the imager region. Then copies the snapshot fields into
// `settingsSnapshot`. Fields that no default names keep their values.
void applyModelDefaults(DocumentData& data);

// The older defaults that an import from a scanner starts from: the same
// fields as applyModelDefaults with a few values of their own; no rules, no
// raw block, no imager region and no snapshot.
void applyImportDefaults(DocumentData& data);

// The defaults of the raw device blocks.
LumivoModelBlock defaultLumivoModelBlock();
ZentroModelBlock defaultZentroModelBlock();
SsiValueBlock defaultSsiValueBlock(std::int32_t model);  // 17 or 19
MoltenaImageBlock defaultMoltenaImageBlock();

}  // namespace brindle
