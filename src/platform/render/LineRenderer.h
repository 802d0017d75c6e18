#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <array>

namespace engine {

// A straight line between two world points, drawn as a flat band that turns to face the
// camera (the aim line). Optionally dashed, with dashes that march from point 0 toward
// point 1. Colours are linear, like the materials'.
//
// Scene fields: "positions" (two vec3, world space, default both at the origin), "width"
// (world units, default 0.1), "color" (vec4 or "#RRGGBB", default white), "dashLength" and
// "gapLength" (world units; a dash length of 0 draws a solid line), "scrollSpeed" (world
// units per second of game time the dashes march, default 0).
class LineRenderer final : public Component {
    ENGINE_COMPONENT(LineRenderer)
public:
    static constexpr int kPositionCount = 2;

    float width = 0.1f;
    glm::vec4 color{1.0f};
    float dashLength = 0.0f;
    float gapLength = 0.0f;
    float scrollSpeed = 0.0f;

    int PositionCount() const { return kPositionCount; }
    // Index 0 or 1; other indices are ignored (reads give the origin).
    void SetPosition(int index, const glm::vec3& position);
    glm::vec3 GetPosition(int index) const;

    void Describe(FieldVisitor& visitor) override;

private:
    std::array<glm::vec3, kPositionCount> positions{};
};

} // namespace engine
