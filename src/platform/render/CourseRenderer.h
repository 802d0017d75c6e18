#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

// The playing surface of a level: a mown grass pitch with white lines, lying in the
// object's local x-z plane and centred on it, inside a wide surround that runs out to the
// horizon. Drawn by the renderer in one pass; it takes the shadows of everything above it.
// Colours are linear, like the materials'.
//
// Scene fields: "size" (vec2: width along x, length along z; default [12, 80]),
// "stripeLength" (length of one mowing stripe along z, default 4), "grassColor" and
// "grassColor2" (the two stripe colours), "lineColor", "lineWidth" (default 0.12),
// "lineSpacing" (distance between the cross lines along z, 0 for none; default 10),
// "surroundColor" (the ground outside the pitch), "surroundSize" (how far the surround
// reaches from the centre, default 400).
class CourseRenderer final : public Component {
    ENGINE_COMPONENT(CourseRenderer)
public:
    glm::vec2 size{12.0f, 80.0f};
    float stripeLength = 4.0f;
    glm::vec4 grassColor{0.066f, 0.29f, 0.026f, 1.0f};
    glm::vec4 grassColor2{0.11f, 0.43f, 0.043f, 1.0f};
    glm::vec4 lineColor{0.92f, 0.92f, 0.90f, 1.0f};
    float lineWidth = 0.12f;
    float lineSpacing = 10.0f;
    glm::vec4 surroundColor{0.045f, 0.19f, 0.03f, 1.0f};
    float surroundSize = 400.0f;

    void Describe(FieldVisitor& visitor) override;
};

} // namespace engine
