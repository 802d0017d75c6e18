#pragma once

// Vectors, quaternions and the few conversions the engine and the game share.
// Coordinates are left-handed: x right, y up, z forward. Euler angles are degrees,
// applied z first, then x, then y (q = qy * qx * qz), and read back in [0, 360).

#ifndef GLM_FORCE_SILENT_WARNINGS
#define GLM_FORCE_SILENT_WARNINGS
#endif
#ifndef GLM_ENABLE_EXPERIMENTAL
#define GLM_ENABLE_EXPERIMENTAL
#endif
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};
constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};

// Rotation from Euler angles in degrees (z, then x, then y).
glm::quat QuatFromEuler(const glm::vec3& degrees);
// Euler angles in degrees, each in [0, 360), that QuatFromEuler maps back to `q`.
glm::vec3 EulerFromQuat(const glm::quat& q);
// The rotation whose forward (+z) is `direction` and whose up is closest to `up`.
// A zero direction gives the identity.
glm::quat LookRotation(const glm::vec3& direction, const glm::vec3& up = kUp);
// Moves `current` toward `target` by at most `maxDistance`, never past it.
glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance);
// Angle in degrees between two rotations.
float AngleBetween(const glm::quat& a, const glm::quat& b);

} // namespace engine
