// Every generated model file: it loads, its materials name colour slots, its meshes are flat-shaded
// with outward normals, and it has the size and footing the game places it with.

#include "GltfProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace handoff::contenttests;

namespace {

struct ModelCase {
    const char* name;
    float minHeight, maxHeight; // of the rest pose's bounds
    bool standsOnGround;        // lowest point at y = 0 (else centred on its origin)
};

// Sizes the level templates are laid out with.
const ModelCase kModels[] = {
    {"Hero", 1.75f, 1.85f, true},  // an athlete, about 1.8 tall
    {"Enemy", 1.75f, 1.85f, true}, // same height, broader
    {"Ball", 0.21f, 0.23f, false}, // 0.22 across, pivot at its centre
    {"Coin", 0.45f, 0.55f, false}, // upright disc, pivot at its centre
    {"Spinner", 1.0f, 1.3f, true}, // post with a rotor at about 1 unit
    {"Exit", 2.0f, 2.8f, true},    // goal, 2 high plus pennants
    {"Cone", 0.45f, 0.55f, true},  {"Flag", 1.4f, 1.6f, true},
    {"Bench", 0.6f, 0.9f, true},   {"Post", 1.1f, 1.25f, true},
};

class ModelFile : public ::testing::TestWithParam<ModelCase> {};

} // namespace

TEST_P(ModelFile, LoadsWithOneSceneAndNamedNodes) {
    std::string error;
    tinygltf::Model m = LoadGltf(AssetsDir() / "Models" / (std::string(GetParam().name) + ".gltf"), error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(m.asset.version, "2.0");
    ASSERT_EQ(m.scenes.size(), 1u);
    EXPECT_FALSE(m.scenes[0].nodes.empty());
    for (const tinygltf::Node& n : m.nodes) {
        EXPECT_FALSE(n.name.empty());
        EXPECT_TRUE(n.skin < 0) << "rigid parts only, no skinning: " << n.name;
        EXPECT_TRUE(n.matrix.empty()) << "TRS, so clips can animate it: " << n.name;
    }
}

TEST_P(ModelFile, MaterialsAreColourSlotsOneToNine) {
    const tinygltf::Model& m = CommittedModel(GetParam().name);
    ASSERT_FALSE(m.materials.empty());
    const std::regex slotName("Color([1-9])");
    for (const tinygltf::Material& mat : m.materials) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(mat.name, match, slotName)) << mat.name;
        ASSERT_TRUE(mat.extras.Has("colorSlot")) << mat.name;
        EXPECT_EQ(mat.extras.Get("colorSlot").GetNumberAsInt(), std::stoi(match[1])) << mat.name;
        const auto& colour = mat.pbrMetallicRoughness.baseColorFactor;
        ASSERT_EQ(colour.size(), 4u);
        for (double c : colour)
            EXPECT_TRUE(c >= 0.0 && c <= 1.0) << mat.name;
    }
    for (const tinygltf::Mesh& mesh : m.meshes)
        for (const tinygltf::Primitive& p : mesh.primitives) {
            ASSERT_GE(p.material, 0) << mesh.name;
            ASSERT_LT(p.material, static_cast<int>(m.materials.size())) << mesh.name;
        }
    // One material per slot: a renderer override of a slot reaches every part drawn in it.
    for (size_t i = 0; i < m.materials.size(); ++i)
        for (size_t j = i + 1; j < m.materials.size(); ++j)
            EXPECT_NE(m.materials[i].name, m.materials[j].name);
}

TEST_P(ModelFile, MeshesAreFlatShadedWithOutwardClockwiseFaces) {
    const tinygltf::Model& m = CommittedModel(GetParam().name);
    ASSERT_FALSE(m.meshes.empty());
    for (const tinygltf::Mesh& mesh : m.meshes)
        for (const tinygltf::Primitive& p : mesh.primitives) {
            ASSERT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
            ASSERT_TRUE(p.attributes.count("POSITION") && p.attributes.count("NORMAL")) << mesh.name;
            std::vector<float> pos = Floats(m, p.attributes.at("POSITION"));
            std::vector<float> nor = Floats(m, p.attributes.at("NORMAL"));
            ASSERT_EQ(pos.size(), nor.size());
            // The declared bounds are what a loader trusts for culling.
            const tinygltf::Accessor& acc = m.accessors[p.attributes.at("POSITION")];
            ASSERT_EQ(acc.minValues.size(), 3u);
            for (size_t v = 0; v < pos.size(); v += 3)
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(pos[v + c], acc.minValues[c] - 1e-6);
                    EXPECT_LE(pos[v + c], acc.maxValues[c] + 1e-6);
                }
            std::vector<uint32_t> idx = Indices(m, p.indices);
            ASSERT_EQ(idx.size() % 3, 0u);
            for (size_t t = 0; t < idx.size(); t += 3) {
                glm::vec3 c[3], n[3];
                for (int k = 0; k < 3; ++k) {
                    ASSERT_LT(idx[t + k] * 3 + 2, pos.size());
                    c[k] = {pos[idx[t + k] * 3], pos[idx[t + k] * 3 + 1], pos[idx[t + k] * 3 + 2]};
                    n[k] = {nor[idx[t + k] * 3], nor[idx[t + k] * 3 + 1], nor[idx[t + k] * 3 + 2]};
                }
                // Flat: the three corners carry one normal of unit length.
                EXPECT_NEAR(glm::length(n[0]), 1.0f, 1e-3f);
                EXPECT_EQ(n[0], n[1]);
                EXPECT_EQ(n[0], n[2]);
                // Winding: cross(b - a, c - a) points along the normal, i.e. clockwise from outside
                // in the engine's left-handed view.
                glm::vec3 geometric = glm::cross(c[1] - c[0], c[2] - c[0]);
                ASSERT_GT(glm::length(geometric), 0.0f) << mesh.name << " has a degenerate triangle";
                EXPECT_GT(glm::dot(glm::normalize(geometric), n[0]), 0.99f)
                    << mesh.name << " triangle " << t / 3;
            }
        }
}

TEST_P(ModelFile, EveryPartEnclosesItsVolumeWithFacesTurnedOutward) {
    // The signed volume of a closed surface, summed over its triangles, is positive only when
    // the faces point out; a part built inside out has the same consistent winding and normals
    // but would be culled away from every side.
    const tinygltf::Model& m = CommittedModel(GetParam().name);
    for (const tinygltf::Mesh& mesh : m.meshes) {
        double volume = 0.0;
        for (const tinygltf::Primitive& p : mesh.primitives) {
            std::vector<float> pos = Floats(m, p.attributes.at("POSITION"));
            std::vector<uint32_t> idx = Indices(m, p.indices);
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                glm::dvec3 c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = {pos[idx[t + k] * 3], pos[idx[t + k] * 3 + 1], pos[idx[t + k] * 3 + 2]};
                volume += glm::dot(c[0], glm::cross(c[1], c[2])) / 6.0;
            }
        }
        EXPECT_GT(volume, 1e-7) << mesh.name;
    }
}

TEST_P(ModelFile, RestPoseHasTheSizeAndFootingLevelsAreLaidOutWith) {
    const ModelCase& c = GetParam();
    const tinygltf::Model& m = CommittedModel(c.name);
    glm::vec3 lo, hi;
    Bounds(PosedVertices(m, Pose(m, nullptr, 0.0f)), lo, hi);
    EXPECT_GE(hi.y - lo.y, c.minHeight);
    EXPECT_LE(hi.y - lo.y, c.maxHeight);
    if (c.standsOnGround) {
        EXPECT_NEAR(lo.y, 0.0f, 0.005f);
    } else {
        EXPECT_NEAR(lo.y + hi.y, 0.0f, 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ModelFile, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ModelFileTests, BallIsRoundAndTwentyTwoHundredthsAcross) {
    const tinygltf::Model& m = CommittedModel("Ball");
    for (const glm::vec3& v : PosedVertices(m, Pose(m, nullptr, 0.0f)))
        EXPECT_NEAR(glm::length(v), 0.11f, 0.002f);
}

TEST(ModelFileTests, AthletesFaceForwardAlongZ) {
    for (const char* name : {"Hero", "Enemy"}) {
        const tinygltf::Model& m = CommittedModel(name);
        auto zRange = [&](const char* part, const char* material, float& front, float& back) {
            int node = NodeIndex(m, part);
            ASSERT_GE(node, 0);
            front = -1e9f;
            back = 1e9f;
            for (const tinygltf::Primitive& p : m.meshes[m.nodes[node].mesh].primitives) {
                if (material && m.materials[p.material].name != material) continue;
                std::vector<float> pos = Floats(m, p.attributes.at("POSITION"));
                for (size_t v = 2; v < pos.size(); v += 3) {
                    front = std::max(front, pos[v]);
                    back = std::min(back, pos[v]);
                }
            }
        };
        float front, back;
        // Toes ahead, heels behind.
        for (const char* foot : {"Foot.L", "Foot.R"}) {
            zRange(foot, nullptr, front, back);
            EXPECT_GT(front, 2.0f * -back) << name << " " << foot;
        }
        // Eyes and mouth (the dark slot) on the front of the head.
        zRange("Head", "Color8", front, back);
        EXPECT_GT(back, 0.05f) << name;
    }
}

TEST(ModelFileTests, HeroAndEnemyWearDifferentTeamColours) {
    auto jersey = [](const tinygltf::Model& m) {
        for (const tinygltf::Material& mat : m.materials)
            if (mat.name == "Color1") return mat.pbrMetallicRoughness.baseColorFactor;
        return std::vector<double>{};
    };
    std::vector<double> hero = jersey(CommittedModel("Hero")), enemy = jersey(CommittedModel("Enemy"));
    ASSERT_EQ(hero.size(), 4u);
    ASSERT_EQ(enemy.size(), 4u);
    double distance =
        std::fabs(hero[0] - enemy[0]) + std::fabs(hero[1] - enemy[1]) + std::fabs(hero[2] - enemy[2]);
    EXPECT_GT(distance, 0.8);
}
