#pragma once

#include "platform/core/Math.h"

namespace engine {

// An axis-aligned rectangle in UI space: canvas units or screen pixels, y up, origin at the
// bottom-left. `min` is the bottom-left corner, `max` the top-right one.
struct UiRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};

    glm::vec2 Size() const { return max - min; }
    glm::vec2 Center() const { return (min + max) * 0.5f; }
    float Width() const { return max.x - min.x; }
    float Height() const { return max.y - min.y; }
    // Half-open: a point on the left or bottom edge is inside, one on the right or top edge is
    // not, so two rectangles that share an edge never both claim a tap.
    bool Contains(const glm::vec2& point) const {
        return point.x >= min.x && point.x < max.x && point.y >= min.y && point.y < max.y;
    }
    UiRect Scaled(float factor) const { return {min * factor, max * factor}; }
};

// Distances from the screen edges, in pixels (a notch, rounded corners, a home indicator).
struct ScreenInsets {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
};

} // namespace engine
