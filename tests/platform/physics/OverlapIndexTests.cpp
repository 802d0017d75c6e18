#include "platform/physics/OverlapIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using engine::physics_detail::ColliderRecord;
using engine::physics_detail::OverlapIndex;

// Stand-ins for the colliders: the index only carries their addresses.
ColliderRecord* Tag(size_t i) {
    return reinterpret_cast<ColliderRecord*>((i + 1) * 16);
}

struct Bounds {
    glm::vec3 min, max;
};

std::vector<ColliderRecord*> Found(const OverlapIndex& index, const Bounds& query) {
    std::vector<ColliderRecord*> found;
    index.ForEachTouching(query.min, query.max, [&](const OverlapIndex::Box& box) { found.push_back(box.collider); });
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<ColliderRecord*> Touching(const std::vector<Bounds>& boxes, const Bounds& query) {
    std::vector<ColliderRecord*> found;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (OverlapIndex::Touch({boxes[i].min, boxes[i].max, nullptr}, query.min, query.max)) found.push_back(Tag(i));
    std::sort(found.begin(), found.end());
    return found;
}

// A row of characters along z (the case the index is for), a floor under them all and a few
// walls: every query finds exactly the boxes a test of every box finds, through steps in which
// the boxes move a little (the insertion sort) and steps in which they are thrown about (the
// full sort).
TEST(OverlapIndexTests, FindsExactlyTheTouchingBoxesAsTheyMove) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Bounds> boxes;
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 centre(unit(random) * 10.0f, 1.0f, static_cast<float>(i) * 2.0f + unit(random));
        const glm::vec3 half(0.3f + unit(random), 0.9f, 0.3f + unit(random));
        boxes.push_back({centre - half, centre + half});
    }
    boxes.push_back({{-5.0f, -1.0f, -5.0f}, {15.0f, 0.0f, 605.0f}});  // floor, touching every foot
    boxes.push_back({{-6.0f, 0.0f, -5.0f}, {-5.0f, 3.0f, 605.0f}});   // wall along the row
    boxes.push_back({{-5.0f, 0.0f, 100.0f}, {15.0f, 3.0f, 100.5f}});  // wall across it

    OverlapIndex index;
    for (size_t i = 0; i < boxes.size(); ++i)
        index.Add(Tag(i), boxes[i].min, boxes[i].max);
    index.Build();

    auto check = [&](int step) {
        for (int q = 0; q < 200; ++q) {
            const glm::vec3 centre(unit(random) * 12.0f - 1.0f, unit(random) * 2.0f, unit(random) * 620.0f - 10.0f);
            const glm::vec3 half(unit(random) * 3.0f, unit(random), unit(random) * 3.0f);
            const Bounds query{centre - half, centre + half};
            ASSERT_EQ(Found(index, query), Touching(boxes, query)) << "step " << step << ", query " << q;
        }
        // A box's own bounds, and a query that only touches a face of the floor.
        ASSERT_EQ(Found(index, boxes[17]), Touching(boxes, boxes[17])) << "step " << step;
        const Bounds face{{2.0f, -2.0f, 50.0f}, {2.0f, -1.0f, 50.0f}};
        ASSERT_EQ(Found(index, face), Touching(boxes, face)) << "step " << step;
    };
    check(0);
    for (int step = 1; step <= 12; ++step) {
        // Small moves, then every fourth step a shuffle of the row.
        const float reach = step % 4 == 0 ? 400.0f : 1.5f;
        for (size_t i = 0; i < 300; ++i) {
            const glm::vec3 move((unit(random) - 0.5f) * 0.5f, 0.0f, (unit(random) - 0.5f) * reach);
            boxes[i].min += move;
            boxes[i].max += move;
        }
        index.Refresh([&](OverlapIndex::Box& box) {
            const size_t i = reinterpret_cast<size_t>(box.collider) / 16 - 1;
            box.min = boxes[i].min;
            box.max = boxes[i].max;
        });
        check(step);
    }
}

// The trigger pass's walk: for every query box, the boxes touching its widened bounds, the same
// as a test of every box, while only the boxes that moved are given new bounds (through their
// keys, wherever sorting took them) and the rest keep theirs. The queries stand among the row,
// on the floor and on the long wall (a long box that asks too).
TEST(OverlapIndexTests, QueryWalkFindsWhatEachQueryTouchesWhileOnlyMovedBoxesAreRefreshed) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Bounds> boxes;
    std::vector<bool> query;
    for (int i = 0; i < 400; ++i) {
        const glm::vec3 centre(unit(random) * 10.0f, 1.0f, static_cast<float>(i) * 1.5f + unit(random));
        const glm::vec3 half(0.3f + unit(random), 0.9f, 0.3f + unit(random));
        boxes.push_back({centre - half, centre + half});
        query.push_back(i % 3 == 0);
    }
    boxes.push_back({{-5.0f, -1.0f, -5.0f}, {15.0f, 0.0f, 605.0f}}); // floor
    query.push_back(false);
    boxes.push_back({{-6.0f, 0.0f, -5.0f}, {-5.0f, 3.0f, 605.0f}}); // long wall, a query
    query.push_back(true);
    constexpr float kMargin = 0.02f;

    OverlapIndex index;
    for (size_t i = 0; i < boxes.size(); ++i)
        index.Add(Tag(i), boxes[i].min, boxes[i].max, query[i]);
    index.Build();

    using Pair = std::pair<ColliderRecord*, ColliderRecord*>;
    auto walked = [&] {
        std::vector<Pair> found;
        index.ForEachQueryCandidate(kMargin, [&](const OverlapIndex::Box& q, const OverlapIndex::Box& box) {
            found.emplace_back(q.collider, box.collider);
        });
        std::sort(found.begin(), found.end());
        return found;
    };
    auto expected = [&] {
        std::vector<Pair> found;
        for (size_t q = 0; q < boxes.size(); ++q) {
            if (!query[q]) continue;
            const Bounds widened{boxes[q].min - kMargin, boxes[q].max + kMargin};
            for (ColliderRecord* box : Touching(boxes, widened))
                found.emplace_back(Tag(q), box);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    ASSERT_EQ(walked(), expected());
    for (int step = 1; step <= 12; ++step) {
        // A third of the row moves each step, every fourth step far along it.
        const float reach = step % 4 == 0 ? 300.0f : 2.0f;
        for (size_t i = static_cast<size_t>(step) % 3; i < 400; i += 3) {
            const glm::vec3 move((unit(random) - 0.5f) * 0.5f, 0.0f, (unit(random) - 0.5f) * reach);
            boxes[i].min += move;
            boxes[i].max += move;
            OverlapIndex::Box& box = index.BoxOf(static_cast<uint32_t>(i));
            ASSERT_EQ(box.collider, Tag(i)) << "step " << step;
            box.min = boxes[i].min;
            box.max = boxes[i].max;
        }
        index.Resort();
        ASSERT_EQ(walked(), expected()) << "step " << step;
        ASSERT_EQ(Found(index, boxes[30]), Touching(boxes, boxes[30])) << "step " << step;
    }
}

} // namespace
