/*
 * Translates between a button's control id, its checked state and its position in the row by
 * linear search.
 */
#include "controller/RadioGroup.h"

namespace controller {

int indexIn(const int* group, std::size_t count, int id) {
    for (std::size_t i = 0; i < count; ++i)
        if (group[i] == id) return static_cast<int>(i);
    return -1;
}

int checkedIndex(const platform::DialogHost& host, const int* group, std::size_t count) {
    // If several buttons are checked, the first in the row wins.
    for (std::size_t i = 0; i < count; ++i)
        if (host.isChecked(group[i])) return static_cast<int>(i);
    return -1;
}

void checkRadio(platform::DialogHost& host, const int* group, std::size_t count, int value) {
    for (std::size_t i = 0; i < count; ++i) host.setChecked(group[i], false);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (value >= 0 && static_cast<std::size_t>(value) < count) host.setChecked(group[value], true);
}

}  // namespace controller
