/*
 * Fixes a joint's frame at its rest pose, so that limits and the hinge angle are measured from
 * there and not from later movement. Waking stores the frame twice, once relative to each of the
 * two objects, and enabling then registers the joint with the physics world until it is disabled.
 * The joint kinds differ in how they build the frame's axes, which the shared capture code obtains
 * through FrameBasis.
 */
#include "platform/physics/Joint.h"

#include "platform/core/World.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <cmath>

namespace engine {

ENGINE_REGISTER_COMPONENT(ConeTwistJoint);
ENGINE_REGISTER_COMPONENT(HingeJoint);

namespace {

// Expects a unit vector. The y axis takes over when v lies close to x, where the cross product
// would shrink towards zero: (1, 0, 0) gives (0, 0, 1).
glm::vec3 AnyPerpendicular(const glm::vec3& v) {
    glm::vec3 other = std::fabs(v.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    return glm::normalize(glm::cross(v, other));
}

glm::vec3 SafeNormalize(const glm::vec3& v, const glm::vec3& fallback) {
    float length = glm::length(v);
    return length > 1e-6f ? v / length : fallback;
}

// The rotation whose columns are the given orthonormal axes.
glm::quat FromAxes(const glm::vec3& x, const glm::vec3& y, const glm::vec3& z) {
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

} // namespace

Joint::~Joint() = default;

bool Joint::NeedsCurrentPose() const {
    const Rigidbody* connected = connectedBody.Get();
    return connected && !connected->IsKinematic();
}

void Joint::Describe(FieldVisitor& v) {
    v.Field("connectedBody", connectedBody);
    v.Field("anchor", anchor);
    v.Field("axis", axis);
}

void Joint::Awake() {
    CaptureRest();
}

void Joint::OnEnable() {
    world = &World::Current().Service<PhysicsWorld>();
    world->impl->AddJoint(*this);
}

void Joint::OnDisable() {
    if (world) world->impl->RemoveJoint(*this);
    world = nullptr;
}

void Joint::CaptureRest() const {
    Rigidbody* connected = connectedBody.Get();
    // Without a connected body nothing is marked captured, so RestFrames tries again on its next
    // call and returns identity frames until then.
    if (!connected) return;
    const Transform& own = GetTransform();
    const Transform& other = connected->GetTransform();
    glm::vec3 anchorWorld = own.TransformPoint(anchor);
    glm::quat ownInverse = glm::inverse(own.Rotation());
    glm::quat otherInverse = glm::inverse(other.Rotation());
    // Only rotation and position are undone, not scale, because bodies and joints work in unscaled
    // frames.
    rest.ownPosition = ownInverse * (anchorWorld - own.Position());
    rest.ownRotation = FrameBasis();
    rest.connectedPosition = otherInverse * (anchorWorld - other.Position());
    rest.connectedRotation = glm::normalize(otherInverse * own.Rotation() * rest.ownRotation);
    restCaptured = true;
}

Joint::Frames Joint::RestFrames() const {
    if (!restCaptured) CaptureRest();
    return rest;
}

void ConeTwistJoint::Describe(FieldVisitor& v) {
    Joint::Describe(v);
    v.Field("swingAxis", swingAxis);
    v.Field("swing1Limit", swing1Limit);
    v.Field("swing2Limit", swing2Limit);
    v.Field("twistLimit", twistLimit);
}

glm::quat ConeTwistJoint::FrameBasis() const {
    // The cone's axis is the frame's x; the first swing limit is about its z.
    glm::vec3 x = SafeNormalize(axis, glm::vec3(1, 0, 0));
    // Drops the part of swingAxis along x: with x = (1, 0, 0), a swingAxis of (1, 0, 1) leaves (0,
    // 0, 1). A parallel swingAxis leaves nothing, and the fallback below applies.
    glm::vec3 z = swingAxis - x * glm::dot(swingAxis, x);
    z = SafeNormalize(z, AnyPerpendicular(x));
    // This order keeps the axes right-handed, which the conversion to a quaternion needs.
    glm::vec3 y = glm::cross(z, x);
    return FromAxes(x, y, z);
}

void HingeJoint::Describe(FieldVisitor& v) {
    Joint::Describe(v);
    v.Field("lowerLimit", lowerLimit);
    v.Field("upperLimit", upperLimit);
}

glm::quat HingeJoint::FrameBasis() const {
    // The hinge turns about the frame's z.
    glm::vec3 z = SafeNormalize(axis, glm::vec3(1, 0, 0));
    glm::vec3 x = AnyPerpendicular(z);
    glm::vec3 y = glm::cross(z, x);
    return FromAxes(x, y, z);
}

float HingeJoint::Angle() const {
    const Rigidbody* connected = ConnectedBody();
    if (!connected) return 0.0f;
    // Both ends of the hinge frame in world space; at rest they coincide.
    Frames f = RestFrames();
    glm::quat ownFrame = GetTransform().Rotation() * f.ownRotation;
    glm::quat connectedFrame = connected->GetTransform().Rotation() * f.connectedRotation;
    glm::quat relative = glm::inverse(connectedFrame) * ownFrame;
    // A turn by t about z has z = sin(t/2) and w = cos(t/2).
    float angle = glm::degrees(2.0f * std::atan2(relative.z, relative.w));
    // A quaternion and its negative are the same rotation, so a 90 degree turn may come out as
    // -270; wrapping brings both to 90.
    if (angle > 180.0f) angle -= 360.0f;
    if (angle < -180.0f) angle += 360.0f;
    return angle;
}

} // namespace engine
