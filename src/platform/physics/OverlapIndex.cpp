#include "platform/physics/OverlapIndex.h"

#include <algorithm>
#include <iterator>

namespace engine::physics_detail {

void OverlapIndex::Clear() {
    sorted.clear();
    long_.clear();
    longest = 0.0f;
}

void OverlapIndex::Add(ColliderRecord* collider, const glm::vec3& min, const glm::vec3& max) {
    sorted.push_back({min, max, collider});
}

void OverlapIndex::Build() {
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
    std::sort(sorted.begin(), sorted.end(), [&](const Box& a, const Box& b) { return a.min[axis] < b.min[axis]; });
    Resort();
}

void OverlapIndex::Resort() {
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
            --j;
            ++shifts;
        }
        sorted[j] = moving;
    }
    if (shifts > budget)
        std::sort(sorted.begin(), sorted.end(), [&](const Box& a, const Box& b) { return a.min[axis] < b.min[axis]; });
    longest = 0.0f;
    for (const Box& box : sorted)
        longest = std::max(longest, box.max[axis] - box.min[axis]);
}

} // namespace engine::physics_detail
