#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/physics/Rigidbody.h"

namespace engine {

class PhysicsWorld;
namespace physics_detail {
struct JointRecord;
class WorldImpl;
} // namespace physics_detail

// Links the body on this object to `connectedBody` at `anchor` (in this object's local
// space). Limits are measured from the pose the two objects had when the joint was created
// (the template's rest pose), not from wherever animation has put them since. The two
// bodies never collide with each other. The joint acts while at least one of the two bodies
// is dynamic; without a body on this object or a connected body it does nothing.
//
// Scene fields: "connectedBody", "anchor", "axis", then the kind's own limits.
class Joint : public Component {
public:
    static constexpr const char* kTypeName = "Joint";
    ~Joint() override;

    Rigidbody* ConnectedBody() const { return connectedBody.Get(); }
    glm::vec3 Anchor() const { return anchor; }
    glm::vec3 Axis() const { return axis; }

    // The joint's frame on this object (origin at the anchor) and the same frame in the
    // connected object's space at rest.
    struct Frames {
        glm::vec3 ownPosition{0.0f};
        glm::quat ownRotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 connectedPosition{0.0f};
        glm::quat connectedRotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    Frames RestFrames() const;

    void Describe(FieldVisitor& visitor) override;
    // Joined to a dynamic body, this object's pose is where that body hangs from.
    bool NeedsCurrentPose() const override;

protected:
    Joint() = default;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // The joint frame's rotation in this object's space, built from the kind's axes.
    virtual glm::quat FrameBasis() const = 0;

    Ref<Rigidbody> connectedBody;
    glm::vec3 anchor{0.0f};
    glm::vec3 axis{1.0f, 0.0f, 0.0f};

private:
    friend class PhysicsWorld;
    friend class physics_detail::WorldImpl;
    void CaptureRest() const;
    mutable bool restCaptured = false;
    mutable Frames rest;
    PhysicsWorld* world = nullptr;
    physics_detail::JointRecord* record = nullptr;
};

// A ball joint whose swing stays inside an elliptic cone around `axis` and whose twist
// about `axis` is limited. `swingAxis` picks the direction of the first swing limit.
// Limits in degrees, each symmetric. Scene fields: "swingAxis", "swing1Limit",
// "swing2Limit", "twistLimit".
class ConeTwistJoint final : public Joint {
    ENGINE_COMPONENT(ConeTwistJoint)
public:
    glm::vec3 SwingAxis() const { return swingAxis; }
    float Swing1Limit() const { return swing1Limit; }
    float Swing2Limit() const { return swing2Limit; }
    float TwistLimit() const { return twistLimit; }

    void Describe(FieldVisitor& visitor) override;

protected:
    glm::quat FrameBasis() const override;

private:
    glm::vec3 swingAxis{0.0f, 0.0f, 1.0f};
    float swing1Limit = 45.0f;
    float swing2Limit = 45.0f;
    float twistLimit = 20.0f;
};

// A hinge about `axis`, its angle limited to [lowerLimit, upperLimit] degrees, positive by
// the right-hand rule about `axis` from the rest pose. Scene fields: "lowerLimit", "upperLimit".
class HingeJoint final : public Joint {
    ENGINE_COMPONENT(HingeJoint)
public:
    float LowerLimit() const { return lowerLimit; }
    float UpperLimit() const { return upperLimit; }
    // The angle of this body about the hinge, relative to the rest pose, in degrees.
    float Angle() const;

    void Describe(FieldVisitor& visitor) override;

protected:
    glm::quat FrameBasis() const override;

private:
    float lowerLimit = -90.0f;
    float upperLimit = 90.0f;
};

} // namespace engine
