#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace handoff {

// Spins its object at a constant rate: every frame the local Euler angles grow by
// speed × the frame's duration, so the rate does not depend on the frame rate.
//
// Template field: "speed" (degrees per second about the local x, y and z axes).
// Tuning in the prefabs: the spinner's rotor (assets/Prefabs/Spinner.json) turns at
// (0, 120, 0), a full turn every 3 s; coins turn at (0, 180, 0).
class RotationBeh final : public engine::Component {
    ENGINE_COMPONENT(RotationBeh)
public:
    RotationBeh();
    ~RotationBeh() override;

    void Describe(engine::FieldVisitor& visitor) override;

    glm::vec3 speed{0.0f};

protected:
    void Update() override;

private:
    // The angles last written and the rotation they gave (see Update).
    glm::vec3 angles{0.0f};
    glm::quat written{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace handoff
