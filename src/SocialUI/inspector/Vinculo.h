#pragma once

#include <functional>

// One field of the inspector's live card: reading gives the store's current value, writing hands the whole
// card with that field changed to the store. Editors hold no copy of the value.
template <typename T> struct Vinculo {
    std::function<T()> leer;
    std::function<void(const T&)> escribir;
};
