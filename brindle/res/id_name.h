#pragma once
// The objectName that a widget or action of resource id `id` carries.

#include <QString>

namespace brindle::res {

inline QString idName(int id) {
    return QString::number(id);
}

}  // namespace brindle::res
