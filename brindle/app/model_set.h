#pragma once
// The 27 scanner models by index, sets of them, and the model classes that
// the settings document and its file depend on.

#include <cstdint>
#include <initializer_list>

namespace brindle {

inline constexpr int kModelCount = 27;

// Models whose document is carried by a raw block or the imager region
// rather than by the generic settings groups.
inline constexpr int kXandrelModel = 10;
inline constexpr int kLumivoModel = 17;
inline constexpr int kZentroModel = 19;
inline constexpr int kMoltenaModel = 25;

inline constexpr bool isValidModel(std::int32_t model) {
    return model >= 0 && model < kModelCount;
}

// A set of model indexes (bit n = model n).
class ModelSet {
public:
    constexpr ModelSet() = default;
    static constexpr ModelSet of(int model) { return ModelSet(std::uint32_t{1} << model); }
    // The listed models.
    static constexpr ModelSet of(std::initializer_list<int> models) {
        ModelSet set;
        for (int m : models)
            set = set | of(m);
        return set;
    }
    // Models first..last inclusive.
    static constexpr ModelSet range(int first, int last) {
        ModelSet set;
        for (int m = first; m <= last; ++m)
            set = set | of(m);
        return set;
    }

    constexpr bool contains(std::int32_t model) const {
        return isValidModel(model) && ((bits_ >> model) & 1u) != 0;
    }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr ModelSet operator|(ModelSet other) const { return ModelSet(bits_ | other.bits_); }
    // The models of this set that are not in `other`.
    constexpr ModelSet operator-(ModelSet other) const { return ModelSet(bits_ & ~other.bits_); }
    constexpr bool operator==(const ModelSet&) const = default;

private:
    constexpr explicit ModelSet(std::uint32_t bits) : bits_(bits) {}
    std::uint32_t bits_ = 0;
};

inline constexpr ModelSet kAllModels = ModelSet::range(0, kModelCount - 1);

// Every model but those of `excluded`.
constexpr ModelSet allModelsExcept(ModelSet excluded) {
    return kAllModels - excluded;
}

// Short shorthands for the defaults tables: m(5), mr(6, 9).
namespace model_sets {
constexpr ModelSet m(int model) {
    return ModelSet::of(model);
}
constexpr ModelSet mr(int first, int last) {
    return ModelSet::range(first, last);
}
}  // namespace model_sets

// The two string layouts: short (slot 9 = configuration ID, slot 10 = GTIN ID,
// slots 11-17 unused) and long (slots 9-14 = insert groups 5-10, then the
// configuration, GTIN and UCC/EAN IDs).
inline constexpr ModelSet kShortLayout = ModelSet::range(0, 12) | ModelSet::of(17);
inline constexpr ModelSet kLongLayout = ModelSet::range(13, 16) | ModelSet::range(18, 26);

inline constexpr bool isLongLayout(std::int32_t model) {
    return kLongLayout.contains(model);
}

// Models whose file payload is the generic settings groups.
inline constexpr bool hasGenericPayload(std::int32_t model) {
    return isValidModel(model) && model != kXandrelModel && model != kLumivoModel &&
           model != kZentroModel && model != kMoltenaModel;
}

}  // namespace brindle
