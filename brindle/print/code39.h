#pragma once
// Code 39 programming barcodes: the check character, the Full ASCII
// extension, and the bars of an encoded text.
//
// A programming barcode carries "$%-", a command text, "%%" and the
// modulo-43 check character. Its bars are rectangles in device units; a
// character is six narrow and three wide elements plus a narrow gap, 16
// narrow modules in all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

// The value of one of the 43 Code 39 data characters ("0"-"9" 0-9, "A"-"Z"
// 10-35, "-" 36, "." 37, space 38, "$" 39, "/" 40, "+" 41, "%" 42), or -1.
int code39Value(char ch);

// The modulo-43 check character of a text made of data characters; a
// character outside the 43 carries no value.
char code39CheckCharacter(std::string_view data);

// "$%-" + command + "%%" + check character.
std::string programmingBarcodeData(std::string_view command);

// The characters that the bars encode, start and stop not included. When any
// character needs the Full ASCII extension the whole text is expanded: each
// such character becomes its shift pair, and "$", "%", "+" and "/" become
// "/D", "/E", "/K" and "/O". Empty when a byte has no Code 39 form (above 127).
std::optional<std::string> code39Encode(std::string_view data);

struct Code39Bar {
    int x;
    int width;
    bool operator==(const Code39Bar&) const = default;
};

// The bars of an encoded text from x on, start and stop characters included,
// and the x after the stop character's gap. Nothing when a character has no
// pattern.
struct Code39Bars {
    std::vector<Code39Bar> bars;
    int end = 0;
};
std::optional<Code39Bars> code39Bars(std::string_view encoded, int x, int narrow);

// Width of a barcode of k encoded characters: 16 narrow modules a character,
// start and stop included.
constexpr int code39Width(int encodedLength, int narrow) {
    return 16 * narrow * (encodedLength + 2);
}

}  // namespace brindle
