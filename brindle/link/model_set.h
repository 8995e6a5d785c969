#pragma once
// Sets of scanner models by ModelIndex (0-26), for the tables that say on
// which models a row, an item or a block applies.

#include <cstdint>
#include <initializer_list>

namespace brindle {

inline constexpr int kModelCount = 27;

class ModelSet {
public:
    constexpr ModelSet() = default;
    constexpr ModelSet(std::initializer_list<int> models) {
        for (int m : models) bits_ |= bit(m);
    }

    // Models first to last, both included.
    static constexpr ModelSet range(int first, int last) {
        ModelSet s;
        for (int m = first; m <= last; ++m) s.bits_ |= bit(m);
        return s;
    }

    constexpr bool contains(int model) const {
        return model >= 0 && model < kModelCount && (bits_ & bit(model)) != 0;
    }
    constexpr bool empty() const { return bits_ == 0; }

    constexpr ModelSet operator|(ModelSet other) const { return fromBits(bits_ | other.bits_); }
    constexpr ModelSet operator&(ModelSet other) const { return fromBits(bits_ & other.bits_); }
    constexpr ModelSet operator-(ModelSet other) const { return fromBits(bits_ & ~other.bits_); }
    constexpr bool operator==(const ModelSet&) const = default;

private:
    static constexpr std::uint32_t bit(int m) { return std::uint32_t{1} << m; }
    static constexpr ModelSet fromBits(std::uint32_t bits) {
        ModelSet s;
        s.bits_ = bits;
        return s;
    }
    std::uint32_t bits_ = 0;
};

namespace models {

inline constexpr ModelSet kAll = ModelSet::range(0, kModelCount - 1);
// Models whose settings live in a parameter image and that have the long
// string layout and the editing rules: 13-16 and 18-26.
inline constexpr ModelSet kImageLayout = ModelSet::range(13, 16) | ModelSet::range(18, 26);
// Models with the short string layout and no editing rules: 0-12 and 17.
inline constexpr ModelSet kLine = kAll - kImageLayout;
inline constexpr ModelSet k6To9 = ModelSet::range(6, 9);
inline constexpr ModelSet k0To9 = ModelSet::range(0, 9);

}  // namespace models

}  // namespace brindle
