// Whatever a scanner sends back (group query replies, identity texts, image
// dumps, SSI parameter replies) and whatever command lines are applied to an
// image, the readers stay inside the bytes they were given.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "link/command_line_import.h"
#include "link/param_image.h"
#include "link/param_image_import.h"
#include "link/ssi_packets.h"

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

    // SSI parameter replies to the requests of the block's tables, and to
    // requests for the numbers the reply names itself (a scratch buffer
    // that may be too small).
    const std::span<const std::uint8_t> reply(data, size);
    std::array<std::uint8_t, 256> out{};
    std::array<std::uint8_t, 8> scratch{};
    (void)brindle::ParseSsiReply(reply, brindle::SsiParamsA, out);
    (void)brindle::ParseSsiReply(reply, brindle::SsiParamsB, out);
    (void)brindle::ParseSsiWideReply(reply, brindle::SsiParamsWide, out);
    const auto named = reply.subspan(std::min<std::size_t>(size, 5));
    (void)brindle::ParseSsiReplyBuf(scratch, reply,
                                    named.first(std::min<std::size_t>(named.size(), 12)), out);
    std::array<std::uint16_t, 12> wide{};
    for (std::size_t i = 0; i < wide.size() && 2 * i + 1 < named.size(); ++i)
        wide[i] = static_cast<std::uint16_t>(named[2 * i] << 8 | named[2 * i + 1]);
    (void)brindle::ParseSsiWideReplyBuf(scratch, reply, std::span(wide).first(size % 13), out);
    return 0;
}
