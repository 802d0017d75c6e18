#pragma once

// An unordered list of records in which each record keeps its own place (its slot), so that it
// is put in once and taken out in constant time: the last record moves into the freed place.
// The physics world keeps its pending transform watches, its posed colliders and its joints to
// check this way.

#include <vector>

namespace engine::physics_detail {

// Puts `item` at the end of `list` unless its slot says it is in already.
template <class T, class Slot>
void AddToSlotList(std::vector<T*>& list, T& item, Slot T::*slot, Slot none) {
    if (item.*slot != none) return;
    item.*slot = static_cast<Slot>(list.size());
    list.push_back(&item);
}

// Takes `item` out of `list` (nothing when its slot says it is not in); the last one takes its place.
template <class T, class Slot>
void RemoveFromSlotList(std::vector<T*>& list, T& item, Slot T::*slot, Slot none) {
    if (item.*slot == none) return;
    T* last = list.back();
    list[item.*slot] = last;
    last->*slot = item.*slot;
    list.pop_back();
    item.*slot = none;
}

} // namespace engine::physics_detail
