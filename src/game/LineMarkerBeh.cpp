#include "game/LineMarkerBeh.h"

#include "platform/core/Transform.h"
#include "platform/render/LineRenderer.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(LineMarkerBeh);

LineMarkerBeh::LineMarkerBeh() = default;
LineMarkerBeh::~LineMarkerBeh() = default;

void LineMarkerBeh::BindTo(engine::Transform* fromNode, engine::Transform* toNode) {
    from = engine::Ref<engine::Transform>(fromNode);
    to = engine::Ref<engine::Transform>(toNode);
}

void LineMarkerBeh::LateUpdate() {
    // Late, so that the holder, the target and the camera have all moved this frame.
    engine::Transform* start = from.Get();
    engine::Transform* end = to.Get();
    if (!start || !end) return;
    engine::Transform& head = *p2;
    engine::Transform& tail = *p1;
    tail.SetPosition(start->Position() + offset);
    head.SetPosition(end->Position() + offset);
    const glm::vec3 back = tail.Position() - head.Position();
    const float length = glm::length(back);
    if (length > 0.0f) head.SetPosition(head.Position() + back / length * p2ZOffset);
    line->SetPosition(0, tail.Position());
    line->SetPosition(1, head.Position());
    tail.LookAt(head.Position(), engine::kUp);
    // A point beyond the head on the line: the head points away from the start.
    head.LookAt(2.0f * head.Position() - tail.Position(), engine::kUp);
}

void LineMarkerBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("p1", p1);
    visitor.Field("p2", p2);
    visitor.Field("line", line);
    visitor.Field("offset", offset);
    visitor.Field("p2ZOffset", p2ZOffset);
}

} // namespace handoff
