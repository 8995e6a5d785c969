// The model catalogue reader on arbitrary scan.ini texts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/model_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const brindle::ModelCatalogue catalogue = brindle::ModelCatalogue::fromIniText(text);
    // No name in ModelNameTable may be longer than the whole input text; a longer one aborts the
    // run.
    for (const std::string& name : catalogue.ModelNameTable)
        if (name.size() > size)
            std::abort();
    // Whatever the text holds, even none at all, the start model must pass isValidModel.
    if (!brindle::isValidModel(catalogue.startModel()))
        std::abort();
    return 0;
}
