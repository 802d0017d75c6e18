#pragma once

// Internal to the physics layer: the boxes the trigger pass looks up.

#include "platform/core/Math.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace engine::physics_detail {

struct ColliderRecord;

// Axis-aligned boxes kept sorted by their lower edge along one axis, so that the boxes touching
// a given box are found by a binary search and a short scan. The trigger pass asks it once for
// every trigger; Bullet's broadphase tree answers the same question, but its trees degrade when
// characters stand in a long row (the tree grows into a chain), and each query then walks a
// part of the row.
//
// The boxes keep their order from one step to the next: they are refreshed in place and sorted
// again by insertion, which costs one pass when little moved. Boxes far longer than most along
// the axis (a floor) are kept apart and tested against every query.
class OverlapIndex {
public:
    struct Box {
        glm::vec3 min, max;
        ColliderRecord* collider = nullptr;
        // The box's number in the order it was added (see `BoxOf`).
        uint32_t key = 0;
        // Looked for by ForEachQueryCandidate (a trigger's box).
        bool query = false;
    };

    // Starts over with a new set of boxes (`Add`, then `Build`).
    void Clear();
    // Adds a box; it is the `Count()`-th, counted from 0, and keeps that number as its key.
    void Add(ColliderRecord* collider, const glm::vec3& min, const glm::vec3& max, bool query = false);
    // Chooses the axis along which the boxes spread most and sorts them along it.
    void Build();
    bool Empty() const { return sorted.empty() && long_.empty(); }
    size_t Count() const { return slotOfKey.size(); }

    // Gives every box its present bounds (`bounds(box)` writes them into `box.min` and
    // `box.max`), then sorts again. The set of boxes stays the same.
    template <typename Bounds> void Refresh(Bounds&& bounds) {
        for (Box& box : sorted)
            bounds(box);
        for (Box& box : long_)
            bounds(box);
        Resort();
    }

    // The box added with `key`, wherever sorting moved it: new bounds may be written into it,
    // and `Resort` must follow before the next look-up.
    Box& BoxOf(uint32_t key) {
        const uint32_t slot = slotOfKey[key];
        return (slot & kLongSlot) ? long_[slot & ~kLongSlot] : sorted[slot];
    }
    // Sorts again after bounds were written through `BoxOf`.
    void Resort();

    // Calls `visit(box)` for every box that touches [min, max] (touching faces count), in no
    // particular order.
    template <typename Visit> void ForEachTouching(const glm::vec3& min, const glm::vec3& max, Visit&& visit) const {
        for (const Box& box : long_)
            if (Touch(box, min, max)) visit(box);
        if (sorted.empty()) return;
        // Every box that starts at or before `max` along the axis and ends at or after `min`:
        // those that start after `min - longest` may.
        const float from = min[axis] - longest;
        size_t lo = 0, hi = sorted.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (sorted[mid].min[axis] < from)
                lo = mid + 1;
            else
                hi = mid;
        }
        const float to = max[axis];
        for (size_t i = lo; i < sorted.size() && sorted[i].min[axis] <= to; ++i)
            if (Touch(sorted[i], min, max)) visit(sorted[i]);
    }

    // For every box marked as a query, calls `visit(query, box)` for every box touching the
    // query's bounds widened by `margin` on each side (the query's own box among them), in no
    // particular order: what ForEachTouching finds for each query, found in one walk along the
    // axis instead of a search per query.
    template <typename Visit> void ForEachQueryCandidate(float margin, Visit&& visit) const {
        for (const Box& query : long_)
            if (query.query)
                ForEachTouching(query.min - margin, query.max + margin,
                                [&](const Box& box) { visit(query, box); });
        // The queries come in the order of their lower edges, so where each scan starts only
        // moves forward.
        size_t lo = 0;
        for (const Box& query : sorted) {
            if (!query.query) continue;
            const glm::vec3 min = query.min - margin, max = query.max + margin;
            for (const Box& box : long_)
                if (Touch(box, min, max)) visit(query, box);
            const float from = min[axis] - longest;
            while (lo < sorted.size() && sorted[lo].min[axis] < from)
                ++lo;
            const float to = max[axis];
            for (size_t i = lo; i < sorted.size() && sorted[i].min[axis] <= to; ++i)
                if (Touch(sorted[i], min, max)) visit(query, sorted[i]);
        }
    }

    static bool Touch(const Box& box, const glm::vec3& min, const glm::vec3& max) {
        return box.min.x <= max.x && box.max.x >= min.x && box.min.y <= max.y && box.max.y >= min.y &&
               box.min.z <= max.z && box.max.z >= min.z;
    }

private:
    // Marks a slot in `slotOfKey` as one in `long_`.
    static constexpr uint32_t kLongSlot = 0x80000000u;
    void SortAll() {
        std::sort(sorted.begin(), sorted.end(), [&](const Box& a, const Box& b) { return a.min[axis] < b.min[axis]; });
        for (size_t i = 0; i < sorted.size(); ++i)
            slotOfKey[sorted[i].key] = static_cast<uint32_t>(i);
    }

    std::vector<Box> sorted; // by min[axis]
    std::vector<Box> long_;  // the long ones, in the order added
    // Where the box of each key is: an index into `sorted`, or one into `long_` with kLongSlot.
    std::vector<uint32_t> slotOfKey;
    std::vector<float> lengths;
    int axis = 0;
    float longest = 0.0f; // the greatest length along the axis among `sorted`
};

// Header-only: a few small functions, used by the trigger pass and its test.
inline void OverlapIndex::Clear() {
    sorted.clear();
    long_.clear();
    slotOfKey.clear();
    longest = 0.0f;
}

inline void OverlapIndex::Add(ColliderRecord* collider, const glm::vec3& min, const glm::vec3& max, bool query) {
    const auto key = static_cast<uint32_t>(slotOfKey.size());
    slotOfKey.push_back(key);
    sorted.push_back({min, max, collider, key, query});
}

inline void OverlapIndex::Build() {
    if (sorted.empty()) return;
    // The axis along which the boxes' centres spread most keeps the scans shortest.
    glm::vec3 low = sorted.front().min + sorted.front().max, high = low;
    for (const Box& box : sorted) {
        const glm::vec3 centre2 = box.min + box.max;
        low = glm::min(low, centre2);
        high = glm::max(high, centre2);
    }
    const glm::vec3 spread = high - low;
    axis = spread.x >= spread.y ? (spread.x >= spread.z ? 0 : 2) : (spread.y >= spread.z ? 1 : 2);

    // A box much longer than most along the axis would make every scan start before it.
    lengths.clear();
    for (const Box& box : sorted)
        lengths.push_back(box.max[axis] - box.min[axis]);
    auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    const float limit = std::max(8.0f * *middle, 1e-3f);
    auto isLong = [&](const Box& box) { return box.max[axis] - box.min[axis] > limit; };
    std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(long_), isLong);
    std::erase_if(sorted, isLong);
    for (size_t i = 0; i < long_.size(); ++i)
        slotOfKey[long_[i].key] = static_cast<uint32_t>(i) | kLongSlot;
    SortAll();
    Resort();
}

inline void OverlapIndex::Resort() {
    // Insertion sort: linear when the order barely changed since the last step. Should much
    // have changed, a full sort takes over before the shifts grow as the square of the count.
    const size_t budget = 8 * sorted.size() + 64;
    size_t shifts = 0;
    for (size_t i = 1; i < sorted.size() && shifts <= budget; ++i) {
        const float key = sorted[i].min[axis];
        if (!(key < sorted[i - 1].min[axis])) continue;
        Box moving = sorted[i];
        size_t j = i;
        while (j > 0 && key < sorted[j - 1].min[axis]) {
            sorted[j] = sorted[j - 1];
            slotOfKey[sorted[j].key] = static_cast<uint32_t>(j);
            --j;
            ++shifts;
        }
        sorted[j] = moving;
        slotOfKey[moving.key] = static_cast<uint32_t>(j);
    }
    if (shifts > budget)
        SortAll();
    longest = 0.0f;
    for (const Box& box : sorted)
        longest = std::max(longest, box.max[axis] - box.min[axis]);
}

} // namespace engine::physics_detail
