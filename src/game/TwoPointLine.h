#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <array>

namespace handoff {

// A straight line between two world points with a width and a colour: what the aim line
// draws. It only holds the two points; the renderer reads them.
//
// Template fields: "width" (world units), "color" (RGBA).
class TwoPointLine final : public engine::Component {
    ENGINE_COMPONENT(TwoPointLine)
public:
    // `index` 0 or 1; anything else throws std::out_of_range.
    void SetPosition(int index, const glm::vec3& position);
    glm::vec3 GetPosition(int index) const;

    void Describe(engine::FieldVisitor& visitor) override;

    float width = 0.1f;
    glm::vec4 color{1.0f};

private:
    std::array<glm::vec3, 2> points{glm::vec3(0.0f), glm::vec3(0.0f)};
};

} // namespace handoff
