// Whatever a scanner sends back (group query replies, identity texts, image
// dumps) and whatever command lines are applied to an image, the readers
// stay inside the bytes they were given.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "link/command_line_import.h"
#include "link/param_image.h"
#include "link/param_image_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    brindle::DocumentData doc;
    for (const int model : {3, 7, 26}) {
        doc.modelIndex = model;
        for (const brindle::GroupQuery& query : brindle::groupQueries())
            brindle::readGroupReply(doc, query, text);
    }
    (void)brindle::identifiedModel(text);
    (void)brindle::HexPairsToEscapedText(text, text.size());
    (void)brindle::RadixTextToNumber(text.substr(0, 16), 16);
    (void)brindle::atoiText(text.substr(0, 16));

    brindle::ParamImage image{};
    brindle::ApplyCommandLineToImage(text, image);
    if (size >= brindle::kParamImageSerialSize) {
        for (const int model : {13, 20, 23}) {
            doc.modelIndex = model;
            brindle::DecodeParamImage(doc,
                                      std::span(data, size).first<brindle::kParamImageSerialSize>(),
                                      brindle::EscapeReplyText);
        }
    }
    return 0;
}
