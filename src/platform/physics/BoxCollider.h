#pragma once

#include "platform/physics/Collider.h"

namespace engine {

// A box. Scene fields: those of Collider, and "size" (full extents).
class BoxCollider final : public Collider {
    ENGINE_COMPONENT(BoxCollider)
public:
    glm::vec3 Size() const { return size; }
    void SetSize(const glm::vec3& value);

    ColliderShape Shape() const override;
    void Describe(FieldVisitor& visitor) override;

private:
    glm::vec3 size{1.0f};
};

} // namespace engine
