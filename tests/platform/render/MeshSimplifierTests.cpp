// Coarser copies of meshes for drawing them small: fewer triangles, corners near the surface,
// flat outward faces, slots kept, small details gone first, and the shipped figures kept whole.
#include "platform/render/MeshSimplifier.h"
#include "platform/render/ModelAsset.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

size_t Triangles(const ModelMesh& mesh) {
    size_t n = 0;
    for (const MeshPrimitive& prim : mesh.primitives)
        n += prim.indices.size() / 3;
    return n;
}

// Appends a flat-shaded face (each face its own corners, as our models store them).
void AddTriangle(MeshPrimitive& prim, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    for (const glm::vec3& p : {a, b, c}) {
        prim.indices.push_back(static_cast<uint32_t>(prim.positions.size()));
        prim.positions.push_back(p);
        prim.normals.push_back(n);
    }
}

// A closed cylinder of radius 1 from y = -1 to 1 with `sides` flat sides cut into `rings`
// bands, its faces turned outward.
MeshPrimitive Cylinder(int sides, int rings, int slot) {
    MeshPrimitive prim;
    prim.colorSlot = slot;
    const auto at = [&](int side, float y) {
        const float a = 6.2831853f * static_cast<float>(side) / static_cast<float>(sides);
        return glm::vec3(std::cos(a), y, std::sin(a));
    };
    for (int s = 0; s < sides; ++s) {
        for (int r = 0; r < rings; ++r) {
            const float y0 = -1.0f + 2.0f * static_cast<float>(r) / static_cast<float>(rings);
            const float y1 = -1.0f + 2.0f * static_cast<float>(r + 1) / static_cast<float>(rings);
            AddTriangle(prim, at(s, y0), at(s, y1), at(s + 1, y1));
            AddTriangle(prim, at(s, y0), at(s + 1, y1), at(s + 1, y0));
        }
        AddTriangle(prim, {0.0f, 1.0f, 0.0f}, at(s + 1, 1.0f), at(s, 1.0f));
        AddTriangle(prim, {0.0f, -1.0f, 0.0f}, at(s, -1.0f), at(s + 1, -1.0f));
    }
    // Turn every face outward (the winding above depends on the direction the sides go round).
    for (size_t i = 0; i < prim.indices.size(); i += 3) {
        glm::vec3& a = prim.positions[i];
        glm::vec3& b = prim.positions[i + 1];
        const glm::vec3& c = prim.positions[i + 2];
        const glm::vec3 centre = (a + b + c) / 3.0f;
        if (glm::dot(glm::cross(b - a, c - a), centre) < 0.0f) std::swap(a, b);
        const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        for (size_t k = i; k < i + 3; ++k)
            prim.normals[k] = n;
    }
    return prim;
}

// A box between lo and hi, faces outward.
MeshPrimitive Box(glm::vec3 lo, glm::vec3 hi, int slot) {
    MeshPrimitive prim;
    prim.colorSlot = slot;
    const glm::vec3 centre = (lo + hi) * 0.5f;
    const auto corner = [&](int i) { return glm::vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        glm::vec3 a = corner(q[0]), b = corner(q[1]), c = corner(q[2]), d = corner(q[3]);
        if (glm::dot(glm::cross(b - a, c - a), (a + c) * 0.5f - centre) < 0.0f) {
            std::swap(b, d);
        }
        AddTriangle(prim, a, b, c);
        AddTriangle(prim, a, c, d);
    }
    return prim;
}

// How far a point lies from the surface of the cylinder above.
float FromCylinder(const glm::vec3& p) {
    const float radial = std::abs(std::sqrt(p.x * p.x + p.z * p.z) - 1.0f);
    const float cap = std::abs(std::abs(p.y) - 1.0f);
    const bool onSide = std::abs(p.y) <= 1.0f, onCap = p.x * p.x + p.z * p.z <= 1.0f;
    if (onSide && onCap) return std::min(radial, cap);
    return onSide ? radial : onCap ? cap : std::hypot(radial, cap);
}

TEST(MeshSimplifierTests, AFinelyCutSolidLosesTrianglesButKeepsItsSurfaceAndOutwardFlatFaces) {
    ModelMesh mesh;
    mesh.primitives.push_back(Cylinder(24, 6, 3));
    const size_t before = Triangles(mesh);
    struct Case {
        float error;
        float atMost; // share of the triangles left
    };
    // Rows: a small error merges the bands along the sides; a large one also the sides round.
    for (const Case& c : {Case{0.01f, 0.5f}, Case{0.08f, 0.4f}}) {
        SCOPED_TRACE(c.error);
        const ModelMesh coarse = SimplifyMesh(mesh, c.error);
        ASSERT_EQ(coarse.primitives.size(), 1u);
        EXPECT_EQ(coarse.primitives[0].colorSlot, 3);
        const size_t after = Triangles(coarse);
        EXPECT_GT(after, 8u);
        EXPECT_LT(static_cast<float>(after), c.atMost * static_cast<float>(before));
        const MeshPrimitive& prim = coarse.primitives[0];
        for (size_t i = 0; i + 2 < prim.indices.size(); i += 3) {
            const glm::vec3 a = prim.positions[prim.indices[i]], b = prim.positions[prim.indices[i + 1]],
                            d = prim.positions[prim.indices[i + 2]];
            const glm::vec3 face = glm::normalize(glm::cross(b - a, d - a));
            for (size_t k = i; k < i + 3; ++k) {
                EXPECT_NEAR(glm::dot(prim.normals[prim.indices[k]], face), 1.0f, 1e-4f) << "flat, from its corners";
                EXPECT_LE(FromCylinder(prim.positions[prim.indices[k]]), 2.0f * c.error) << "near the surface";
            }
            EXPECT_GT(glm::dot(face, (a + b + d) / 3.0f), 0.0f) << "facing out";
        }
        EXPECT_GT(SurfaceArea(coarse), 0.9f * SurfaceArea(mesh));
        EXPECT_TRUE(KeepsShape(mesh, coarse));
    }
    EXPECT_EQ(Triangles(SimplifyMesh(mesh, 0.0f)), before) << "no error allowed: a copy";
}

TEST(MeshSimplifierTests, SmallDetailsGoFirstAndTheLevelsOnlyEverLoseTriangles) {
    // A body with an eye-sized box on its front, in a slot of its own.
    ModelMesh mesh;
    mesh.primitives.push_back(Cylinder(16, 4, 1));
    mesh.primitives.push_back(Box({-0.01f, 0.3f, 0.99f}, {0.01f, 0.32f, 1.01f}, 8));
    const std::vector<ModelMesh> levels = SimplifyMeshLevels(mesh, {0.002f, 0.01f, 0.05f, 0.2f});
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[0].primitives[1].indices.size(), 36u) << "finer than the detail: it stays";
    EXPECT_EQ(levels[2].primitives[1].indices.size(), 0u) << "coarser than the detail: it goes";
    EXPECT_EQ(levels[2].primitives[1].colorSlot, 8) << "the emptied primitive keeps its place and slot";
    for (size_t k = 1; k < levels.size(); ++k)
        EXPECT_LE(Triangles(levels[k]), Triangles(levels[k - 1]));
    // Each level is what one run at its error gives.
    EXPECT_EQ(Triangles(levels[2]), Triangles(SimplifyMesh(mesh, 0.05f)));
}

TEST(MeshSimplifierTests, ALimbMergedIntoALineDoesNotKeepItsShape) {
    ModelMesh limb;
    limb.primitives.push_back(Box({-0.03f, -0.3f, -0.03f}, {0.03f, 0.0f, 0.03f}, 2));
    ModelMesh line;
    line.primitives.push_back(Box({-0.001f, -0.3f, -0.001f}, {0.001f, 0.0f, 0.001f}, 2));
    ModelMesh empty;
    empty.primitives.push_back(MeshPrimitive{});
    EXPECT_TRUE(KeepsShape(limb, limb));
    EXPECT_FALSE(KeepsShape(limb, line));
    EXPECT_FALSE(KeepsShape(limb, empty));
}

// The shipped figure at the renderer's levels: together its parts lose much of their triangles
// where they keep their shape, and the head loses its small face details before its shape.
TEST(MeshSimplifierTests, TheFiguresPartsGetCoarserStepByStep) {
    testing_support::HeadlessWorld world; // the assets folder
    const auto hero = ModelAsset::Load("Models/Hero.gltf");
    ASSERT_TRUE(hero);
    const float size = glm::length(hero->boundsMax - hero->boundsMin);
    size_t full = 0, coarsest = 0;
    for (const ModelMesh& part : hero->meshes) {
        SCOPED_TRACE(part.name);
        const std::vector<ModelMesh> levels =
            SimplifyMeshLevels(part, {size / 80.0f, size / 40.0f, size / 20.0f, size / 10.0f});
        full += Triangles(part);
        size_t kept = Triangles(part);
        for (const ModelMesh& level : levels) {
            EXPECT_LE(Triangles(level), Triangles(part));
            if (KeepsShape(part, level)) kept = std::min(kept, Triangles(level));
        }
        coarsest += kept;
    }
    EXPECT_LT(static_cast<float>(coarsest), 0.6f * static_cast<float>(full));
    const auto head = std::find_if(hero->meshes.begin(), hero->meshes.end(),
                                   [](const ModelMesh& m) { return m.name == "Head"; });
    ASSERT_NE(head, hero->meshes.end());
    const ModelMesh headLevel = SimplifyMesh(*head, size / 40.0f);
    EXPECT_TRUE(KeepsShape(*head, headLevel));
    EXPECT_LT(Triangles(headLevel), Triangles(*head) * 3 / 4);
}

} // namespace
