#pragma once
// A row of radio buttons given as their control ids in value order: button i
// stands for value i.

#include <cstddef>

#include "platform/DialogHost.h"

namespace controller {

// The value a button stands for, -1 when the id is not in the row.
int indexIn(const int* group, std::size_t count, int id);
// The value of the checked button, -1 when none is checked.
int checkedIndex(const platform::DialogHost& host, const int* group, std::size_t count);
// Unchecks the row, then checks the button for value; a value outside the
// row leaves every button unchecked.
void checkRadio(platform::DialogHost& host, const int* group, std::size_t count, int value);

template <std::size_t N>
int indexIn(const int (&group)[N], int id) {
    return indexIn(group, N, id);
}
template <std::size_t N>
int checkedIndex(const platform::DialogHost& host, const int (&group)[N]) {
    return checkedIndex(host, group, N);
}
template <std::size_t N>
void checkRadio(platform::DialogHost& host, const int (&group)[N], int value) {
    checkRadio(host, group, N, value);
}

}  // namespace controller
