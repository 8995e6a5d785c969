/*
 * Encodes text as Code 39 bars. programmingBarcodeData frames a command and appends a modulo-43
 * check character. code39Encode rewrites the text with full ASCII pairs when any character lies
 * outside the 43 data characters. code39Bars then turns the encoded text into bar positions
 * between a start and a stop '*'. The full ASCII table is built once, on first use.
 */
#include "print/code39.h"

#include <array>
#include <cstdint>

namespace brindle {
namespace {

// A character's position in this string is its value for the check sum, from 0 to 42.
constexpr std::string_view kDataCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Element widths of each character, bar first, alternating bar and space:
// "n" narrow, "w" wide (ISO/IEC 16388). The inter-character gap follows.
struct Pattern {
    char ch;
    std::string_view elements;
};
constexpr std::array<Pattern, 44> kPatterns{{
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"},
    {'4', "nnnwwnnnw"}, {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"},
    {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"}, {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"},
    {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"}, {'F', "nnwnwwnnn"},
    {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"},
    {'O', "wnnnwnnwn"}, {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"},
    {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"}, {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"},
    {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"}, {'Z', "nwwnwnnnn"},
    {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'$', "nwnwnwnnn"},
    {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"}, {'*', "nwnnwnwnn"},
}};

// A linear search over the 44 patterns; an empty view means the character has no pattern.
std::string_view patternOf(char ch) {
    for (const Pattern& p : kPatterns) {
        if (p.ch == ch) {
            return p.elements;
        }
    }
    return {};
}

// Full ASCII pairs of the characters 0-127 that are not data characters.
std::string_view fullAsciiPair(unsigned char ch) {
    // Slots left empty are the data characters, which need no pair. Each loop maps a run of codes
    // to consecutive letters; for example, c = 1 gives "$A" and c = 26 gives "$Z".
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> t{};
        t[0] = "%U";
        for (int c = 1; c <= 26; ++c) {
            t[c] = std::string{'$', static_cast<char>('A' + c - 1)};
        }
        for (int c = 27; c <= 31; ++c) {
            t[c] = std::string{'%', static_cast<char>('A' + c - 27)};
        }
        for (int c = '!'; c <= '#'; ++c) {
            t[c] = std::string{'/', static_cast<char>('A' + c - '!')};
        }
        for (int c = '&'; c <= '*'; ++c) {
            t[c] = std::string{'/', static_cast<char>('F' + c - '&')};
        }
        t[','] = "/L";
        t[':'] = "/Z";
        for (int c = ';'; c <= '?'; ++c) {
            t[c] = std::string{'%', static_cast<char>('F' + c - ';')};
        }
        t['@'] = "%V";
        for (int c = '['; c <= '_'; ++c) {
            t[c] = std::string{'%', static_cast<char>('K' + c - '[')};
        }
        t['`'] = "%W";
        for (int c = 'a'; c <= 'z'; ++c) {
            t[c] = std::string{'+', static_cast<char>('A' + c - 'a')};
        }
        for (int c = '{'; c <= '~'; ++c) {
            t[c] = std::string{'%', static_cast<char>('P' + c - '{')};
        }
        t[127] = "%T";
        return t;
    }();
    // A byte of 128 or more gets an empty view, the same as a data character.
    return ch < 128 ? std::string_view(table[ch]) : std::string_view();
}

// Full ASCII pairs of the data characters that the extension uses as shifts.
std::string_view shiftPair(char ch) {
    switch (ch) {
        case '$':
            return "/D";
        case '%':
            return "/E";
        case '+':
            return "/K";
        case '/':
            return "/O";
        default:
            return {};
    }
}

}  // namespace

int code39Value(char ch) {
    const auto pos = kDataCharacters.find(ch);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

char code39CheckCharacter(std::string_view data) {
    int sum = 0;
    for (char ch : data) {
        const int value = code39Value(ch);
        if (value >= 0) {
            sum += value;
        }
    }
    // Characters outside the data set add nothing. Example: "AB" sums 10 + 11 = 21, and position
    // 21 is 'L'.
    return kDataCharacters[static_cast<std::size_t>(sum % 43)];
}

std::string programmingBarcodeData(std::string_view command) {
    std::string data = "$%-";
    data += command;
    data += "%%";
    // The check covers the leading and trailing frame characters as well as the command.
    data += code39CheckCharacter(data);
    return data;
}

std::optional<std::string> code39Encode(std::string_view data) {
    // A first pass decides whether any pair is needed; if none is, the text is returned as it is.
    bool expand = false;
    for (char ch : data) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte > 127) {
            return std::nullopt;
        }
        if (!fullAsciiPair(byte).empty()) {
            expand = true;
        }
    }
    if (!expand) {
        return std::string(data);
    }
    std::string encoded;
    encoded.reserve(data.size() * 2);
    for (char ch : data) {
        std::string_view pair = fullAsciiPair(static_cast<unsigned char>(ch));
        if (pair.empty()) {
            // Once the text is expanded, the shift characters $ % + / are also written as pairs,
            // so they are not read as shifts.
            pair = shiftPair(ch);
        }
        if (pair.empty()) {
            encoded += ch;
        } else {
            encoded += pair;
        }
    }
    return encoded;
}

std::optional<Code39Bars> code39Bars(std::string_view encoded, int x, int narrow) {
    Code39Bars result;
    // Each character has five bars, and the start and stop characters add two more.
    result.bars.reserve((encoded.size() + 2) * 5);
    const auto paint = [&](std::string_view pattern) {
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            // A wide element is three narrow modules. Example: a pattern with three 'w' and six
            // 'n' spans 3*3 + 6 = 15 modules, plus one module of gap.
            const int width = pattern[i] == 'w' ? 3 * narrow : narrow;
            // Even positions are bars and odd ones are spaces. Only bars are stored, as a start x
            // and a width, while spaces just move x.
            if (i % 2 == 0) {
                result.bars.push_back({x, width});
            }
            x += width;
        }
        x += narrow;  // the gap between characters
    };
    paint(patternOf('*'));
    for (char ch : encoded) {
        // A '*' in the text is refused because it only frames the barcode. Any character without a
        // pattern makes the whole result empty.
        const std::string_view pattern = ch == '*' ? std::string_view() : patternOf(ch);
        if (pattern.empty()) {
            return std::nullopt;
        }
        paint(pattern);
    }
    paint(patternOf('*'));
    // end includes the gap after the stop character.
    result.end = x;
    return result;
}

}  // namespace brindle
