#include "print/code39.h"

#include <gtest/gtest.h>

using namespace brindle;

TEST(Code39, CheckCharacterOfProgrammingCommands) {
    // Sums worked out by hand from the Code 39 value table.
    struct Case {
        const char* command;
        char check;
    };
    const Case cases[] = {
        {"1AA00", '7'},  // 222 mod 43 = 7
        {"2AB10", 'A'},  // 225 mod 43 = 10
        {"8AA0D", 'R'},  // 242 mod 43 = 27
        {"7AO29", ' '},  // 253 mod 43 = 38
        {"9AK89", '%'},  // 257 mod 43 = 42
        {"1AA01", '8'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(programmingBarcodeData(c.command),
                  std::string("$%-") + c.command + "%%" + c.check)
            << c.command;
    }
}

TEST(Code39, ValuesOfTheDataCharacters) {
    const std::string characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    for (std::size_t i = 0; i < characters.size(); ++i) {
        EXPECT_EQ(code39Value(characters[i]), static_cast<int>(i)) << characters[i];
    }
    EXPECT_EQ(code39Value('*'), -1);
    EXPECT_EQ(code39Value('a'), -1);
}

TEST(Code39, FullAsciiExpansion) {
    struct Case {
        std::string data;
        std::optional<std::string> encoded;
    };
    const Case cases[] = {
        // Data characters only: never expanded, the frame keeps its own patterns.
        {"$%-1AA00%%7", "$%-1AA00%%7"},
        // One lower-case letter expands the whole text.
        {"a$%+/-. Z9", "+A/D/E/K/O-. Z9"},
        {std::string("\0\x1b!*,:@[`{\x7f", 11), "%U%A/A/J/L/Z%V%K%W%P%T"},
        {"\x80", std::nullopt},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code39Encode(c.data), c.encoded) << c.data;
    }
}

TEST(Code39, BarsOfOneBarcode) {
    const std::string data = programmingBarcodeData("1AA00");
    ASSERT_EQ(data.size(), 11u);
    const auto bars = code39Bars(data, 1000, 10);
    ASSERT_TRUE(bars);
    // 13 characters with start and stop, five bars each, 208 modules in all.
    EXPECT_EQ(bars->bars.size(), 65u);
    EXPECT_EQ(bars->end, 1000 + 2080);
    EXPECT_EQ(code39Width(11, 10), 2080);
    const std::vector<Code39Bar> start(bars->bars.begin(), bars->bars.begin() + 10);
    const std::vector<Code39Bar> expectedStart = {
        // "*": narrow bar, wide space, narrow, narrow space, wide, narrow space, wide, ...
        {1000, 10},
        {1040, 10},
        {1060, 30},
        {1100, 30},
        {1140, 10},
        // "$" after the gap: three wide spaces between narrow bars.
        {1160, 10},
        {1200, 10},
        {1240, 10},
        {1280, 10},
        {1300, 10}};
    EXPECT_EQ(start, expectedStart);
    const std::vector<Code39Bar> stop(bars->bars.end() - 5, bars->bars.end());
    const std::vector<Code39Bar> expectedStop = {
        {2920, 10}, {2960, 10}, {2980, 30}, {3020, 30}, {3060, 10}};
    EXPECT_EQ(stop, expectedStop);
}

TEST(Code39, NoPatternNoBars) {
    EXPECT_FALSE(code39Bars("A*B", 0, 10));
    EXPECT_FALSE(code39Bars("a", 0, 10));
}
