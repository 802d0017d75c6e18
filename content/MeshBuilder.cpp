#include "MeshBuilder.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace content {

namespace {

glm::vec3 Apply(const glm::mat4& m, glm::vec3 p) {
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

// Drops repeated corners (a side that meets a point ring becomes a triangle).
std::vector<glm::vec3> Dedupe(const std::vector<glm::vec3>& corners) {
    std::vector<glm::vec3> out;
    for (const glm::vec3& c : corners) {
        bool repeated = false;
        for (const glm::vec3& o : out)
            if (glm::distance(c, o) < 1e-6f) repeated = true;
        if (!repeated) out.push_back(c);
    }
    return out;
}

} // namespace

glm::vec3 FaceNormal(const std::vector<glm::vec3>& corners) {
    glm::vec3 n(0.0f);
    for (size_t i = 0; i < corners.size(); ++i) {
        const glm::vec3& a = corners[i];
        const glm::vec3& b = corners[(i + 1) % corners.size()];
        // Newell's formula, signed so that a clockwise loop seen from outside (left-handed view)
        // yields the outward normal, the same as cross(b - a, c - a).
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    float len = glm::length(n);
    return len > 1e-12f ? n / len : glm::vec3(0.0f);
}

void AddFace(Mesh& mesh, std::vector<glm::vec3> corners, int slot, glm::vec3 outward) {
    corners = Dedupe(corners);
    if (corners.size() < 3) return;
    glm::vec3 n = FaceNormal(corners);
    if (glm::length(n) == 0.0f) return;
    if (glm::dot(n, outward) < 0.0f) std::reverse(corners.begin(), corners.end());
    mesh.faces.push_back(Face{std::move(corners), slot});
}

void AddLathe(Mesh& mesh, const std::vector<Ring>& rings, int sides, int slot, const glm::mat4& place,
              float angleOffsetDeg, bool capBottom, bool capTop) {
    auto corner = [&](const Ring& r, int j) {
        float a = glm::radians(angleOffsetDeg) + 2.0f * glm::pi<float>() * static_cast<float>(j) / sides;
        return glm::vec3(r.x + r.rx * std::cos(a), r.y, r.z + r.rz * std::sin(a));
    };
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        const Ring& lo = rings[i];
        const Ring& hi = rings[i + 1];
        for (int j = 0; j < sides; ++j) {
            std::vector<glm::vec3> local = {corner(lo, j), corner(lo, j + 1), corner(hi, j + 1),
                                            corner(hi, j)};
            glm::vec3 mid(0.0f);
            for (const glm::vec3& c : local)
                mid += c;
            mid /= 4.0f;
            glm::vec3 axis((lo.x + hi.x) * 0.5f, mid.y, (lo.z + hi.z) * 0.5f);
            std::vector<glm::vec3> placed;
            for (const glm::vec3& c : local)
                placed.push_back(Apply(place, c));
            glm::vec3 outward = Apply(place, mid) - Apply(place, axis);
            // A flat step between rings of equal height faces up or down rather than outward.
            if (std::fabs(hi.y - lo.y) < 1e-6f)
                outward = Apply(place, mid + glm::vec3(0, hi.rx > lo.rx ? -1 : 1, 0)) - Apply(place, mid);
            AddFace(mesh, placed, slot, outward);
        }
    }
    auto cap = [&](const Ring& r, float dir) {
        if (r.rx <= 0.0f || r.rz <= 0.0f) return;
        std::vector<glm::vec3> placed;
        for (int j = 0; j < sides; ++j)
            placed.push_back(Apply(place, corner(r, j)));
        glm::vec3 c(r.x, r.y, r.z);
        AddFace(mesh, placed, slot, Apply(place, c + glm::vec3(0, dir, 0)) - Apply(place, c));
    };
    if (capBottom) cap(rings.front(), -1.0f);
    if (capTop) cap(rings.back(), 1.0f);
}

void AddTaperedBox(Mesh& mesh, glm::vec3 lo, glm::vec3 hi, glm::vec2 topScale, int slot,
                   const glm::mat4& place, glm::vec2 topShift) {
    glm::vec3 c = (lo + hi) * 0.5f;
    glm::vec3 h = (hi - lo) * 0.5f;
    glm::vec3 b[4], t[4];
    const float sx[4] = {-1, 1, 1, -1};
    const float sz[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        b[i] = glm::vec3(c.x + sx[i] * h.x, lo.y, c.z + sz[i] * h.z);
        t[i] = glm::vec3(c.x + topShift.x + sx[i] * h.x * topScale.x, hi.y,
                         c.z + topShift.y + sz[i] * h.z * topScale.y);
    }
    glm::vec3 pc = Apply(place, c);
    auto add = [&](std::vector<glm::vec3> local) {
        std::vector<glm::vec3> placed;
        glm::vec3 mid(0.0f);
        for (const glm::vec3& p : local) {
            placed.push_back(Apply(place, p));
            mid += placed.back();
        }
        mid /= static_cast<float>(placed.size());
        AddFace(mesh, placed, slot, mid - pc);
    };
    add({b[0], b[1], b[2], b[3]});
    add({t[0], t[1], t[2], t[3]});
    for (int i = 0; i < 4; ++i)
        add({b[i], b[(i + 1) % 4], t[(i + 1) % 4], t[i]});
}

void AddBox(Mesh& mesh, glm::vec3 lo, glm::vec3 hi, int slot, const glm::mat4& place) {
    AddTaperedBox(mesh, lo, hi, glm::vec2(1.0f), slot, place);
}

glm::mat4 Translate(glm::vec3 t) {
    return glm::translate(glm::mat4(1.0f), t);
}

glm::quat EulerDeg(glm::vec3 e) {
    glm::quat qx = glm::angleAxis(glm::radians(e.x), glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(glm::radians(e.y), glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(glm::radians(e.z), glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

glm::mat4 RotateDeg(glm::vec3 eulerDeg) {
    return glm::mat4_cast(EulerDeg(eulerDeg));
}

} // namespace content
