#pragma once

// Builders for the low-poly solids our models are made of. Every builder appends flat faces to a
// mesh, oriented outward, after moving them by `place` (a node-local placement matrix).

#include "Model.h"

#include <glm/glm.hpp>

#include <vector>

namespace content {

// A cross-section of a lathed solid: an ellipse of radii (rx, rz) at height y, centred at (x, z).
struct Ring {
    float y = 0.0f;
    float rx = 0.0f;
    float rz = 0.0f;
    float x = 0.0f;
    float z = 0.0f;
};

// Newell normal of a polygon (unit length; zero for a degenerate one).
glm::vec3 FaceNormal(const std::vector<glm::vec3>& corners);

// Adds a face, reversing its corners if its normal points against `outward`.
void AddFace(Mesh& mesh, std::vector<glm::vec3> corners, int slot, glm::vec3 outward);

// A solid swept along local y through `rings` (bottom to top) with `sides` flat sides; the first
// side vertex sits at `angleOffsetDeg` from +x. Open ends are closed with flat caps unless their
// radius is zero (a point).
void AddLathe(Mesh& mesh, const std::vector<Ring>& rings, int sides, int slot, const glm::mat4& place,
              float angleOffsetDeg = 0.0f, bool capBottom = true, bool capTop = true);

// An axis-aligned box (before `place`) between `lo` and `hi`.
void AddBox(Mesh& mesh, glm::vec3 lo, glm::vec3 hi, int slot, const glm::mat4& place = glm::mat4(1.0f));

// A box whose top face is scaled by `topScale` (x, z) about its centre: wedges, tapered limbs.
void AddTaperedBox(Mesh& mesh, glm::vec3 lo, glm::vec3 hi, glm::vec2 topScale, int slot,
                   const glm::mat4& place = glm::mat4(1.0f), glm::vec2 topShift = glm::vec2(0.0f));

// Placement helpers.
glm::mat4 Translate(glm::vec3 t);
glm::mat4 RotateDeg(glm::vec3 eulerDeg); // the engine's Euler order: z, then x, then y
glm::quat EulerDeg(glm::vec3 eulerDeg);

} // namespace content
