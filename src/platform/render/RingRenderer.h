#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

// A flat ring lying in the object's local x-z plane, centred on it: the marker under the
// ball holder or on a pass target. It can pulse (grow and fade in a loop on game time).
// Drawn blended over the ground, under characters. Colours are linear.
//
// Scene fields: "radius" (outer radius, world units, default 0.6), "thickness" (default
// 0.12), "color" (default warm yellow), "fill" (alpha of the disc inside the ring, 0..1,
// default 0.15), "pulseSpeed" (pulses per second, 0 for none; default 0), "pulseScale"
// (how much larger the ring grows at the top of a pulse, default 0.15).
class RingRenderer final : public Component {
    ENGINE_COMPONENT(RingRenderer)
public:
    float radius = 0.6f;
    float thickness = 0.12f;
    glm::vec4 color{1.0f, 0.8f, 0.1f, 0.9f};
    float fill = 0.15f;
    float pulseSpeed = 0.0f;
    float pulseScale = 0.15f;

    void Describe(FieldVisitor& visitor) override;
};

} // namespace engine
