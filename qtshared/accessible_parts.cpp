/*
 * Keeps the Qt ids of lazily made accessible parts by index, and unregisters each one made when
 * the holder is destroyed.
 */
#include "accessible_parts.h"

namespace fennick {

AccessibleParts::~AccessibleParts() {
    for (const QAccessible::Id id : ids_) {
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* AccessibleParts::at(int index,
                                          const std::function<QAccessibleInterface*()>& make) {
    const auto slot = static_cast<std::size_t>(index);
    // New slots are filled with 0, so asking for index 3 first leaves slots 0 to 2 unmade until
    // asked for.
    if (slot >= ids_.size())
        ids_.resize(slot + 1, 0);
    QAccessible::Id& id = ids_[slot];
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(make());
    return QAccessible::accessibleInterface(id);
}

int AccessibleParts::indexOf(const QAccessibleInterface* part) const {
    const QAccessible::Id id =
        part != nullptr ? QAccessible::uniqueId(const_cast<QAccessibleInterface*>(part)) : 0;
    // An id of 0, from a null or unregistered part, skips the loop, so it never matches an empty
    // slot.
    for (std::size_t i = 0; id != 0 && i < ids_.size(); ++i) {
        if (ids_[i] == id)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace fennick
