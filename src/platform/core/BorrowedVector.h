#pragma once

// Lends a vector kept by its owner for the length of a scope, so that a path run in every frame
// reuses the capacity it grew once instead of allocating again. The lend is safe against nesting:
// a second borrower while the first still holds it (a callback that leads back into the same
// path) finds the store empty and grows a vector of its own, and whichever ends last leaves its
// storage behind for the next frame.

#include <vector>

namespace engine {

template <class T>
class BorrowedVector {
public:
    explicit BorrowedVector(std::vector<T>& store) : store(store) {
        items.swap(store);
        items.clear();
    }
    ~BorrowedVector() {
        items.clear();
        if (items.capacity() >= store.capacity()) store.swap(items);
    }
    BorrowedVector(const BorrowedVector&) = delete;
    BorrowedVector& operator=(const BorrowedVector&) = delete;

    std::vector<T>& operator*() { return items; }
    std::vector<T>* operator->() { return &items; }

private:
    std::vector<T>& store;
    std::vector<T> items;
};

} // namespace engine
