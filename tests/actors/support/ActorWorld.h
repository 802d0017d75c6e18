#pragma once

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace actors_test {

// A headless world for actor tests. Objects are built from JSON object trees (the format of
// templates), so that the components' fields go through the same description the game
// loads them with, or instantiated from the real prefabs.
class ActorWorld {
public:
    static constexpr float kFixedStep = 0.02f;

    engine::World& World() { return headless.World(); }

    // Frames of exactly one physics step each (0.02 s of game time).
    void PhysicsSteps(int count = 1);
    // Frames of the headless clock (1/60 s each).
    void Frames(int count = 1) { headless.Step(count); }
    // Frames of 1/60 s until at least `seconds` of game time have passed since now.
    void RunFor(double seconds);

    // Instantiates an object tree written in the template format; fails the test when the
    // tree is rejected.
    engine::GameObject& Build(const nlohmann::json& tree, engine::Transform* parent = nullptr);
    // Instantiates a prefab by asset path ("Prefabs/Ball").
    engine::GameObject& Instantiate(std::string_view templatePath, engine::Transform* parent = nullptr);
    // An empty object at a world position.
    engine::GameObject& Node(const std::string& name, const glm::vec3& position = glm::vec3(0.0f),
                             engine::Transform* parent = nullptr);

private:
    testing_support::HeadlessWorld headless;
};

// Reference field values of the template format.
inline nlohmann::json RefTo(const std::string& path) {
    return {{"ref", path}};
}

// glm vectors in gtest messages.
std::string Show(const glm::vec3& v);

// Whether two points lie within `tolerance` of each other, for EXPECT_VEC3_NEAR.
::testing::AssertionResult Vec3Near(const char* actualText, const char* expectedText,
                                    const char* toleranceText, const glm::vec3& actual,
                                    const glm::vec3& expected, float tolerance);

#define EXPECT_VEC3_NEAR(actual, expected, tolerance)                                                        \
    EXPECT_PRED_FORMAT3(::actors_test::Vec3Near, actual, expected, tolerance)

} // namespace actors_test
