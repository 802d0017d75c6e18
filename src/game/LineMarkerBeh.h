#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace engine {
class LineRenderer;
class Transform;
} // namespace engine

namespace handoff {

// The aim line from the ball holder to the next pass target. Late in every frame in which
// its object is shown, after everything else has moved, it places its start marker at
// `from`, its head at `to` pulled back by p2ZOffset toward the start, draws the line between
// them and turns both markers along it. Whether it is shown is the level controller's call.
//
// Template fields: "p1", "p2" (the marker nodes), "line" (the LineRenderer), "offset"
// (added to both ends), "p2ZOffset" (world units).
class LineMarkerBeh final : public engine::Component {
    ENGINE_COMPONENT(LineMarkerBeh)
public:
    LineMarkerBeh();
    ~LineMarkerBeh() override;

    // Sets both ends; either may be none, and the marker then keeps its last drawing.
    void BindTo(engine::Transform* from, engine::Transform* to);
    engine::Transform* From() const { return from.Get(); }
    engine::Transform* To() const { return to.Get(); }

    void Describe(engine::FieldVisitor& visitor) override;

    engine::Ref<engine::Transform> p1;
    engine::Ref<engine::Transform> p2;
    engine::Ref<engine::LineRenderer> line;
    glm::vec3 offset{0.0f};
    float p2ZOffset = 0.0f;

protected:
    void LateUpdate() override;

private:
    engine::Ref<engine::Transform> from;
    engine::Ref<engine::Transform> to;
};

} // namespace handoff
