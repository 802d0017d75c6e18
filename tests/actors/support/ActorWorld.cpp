/*
 * Implements the helpers that actor tests use to advance a headless world, create objects in it
 * and compare points. Rejected trees and templates are reported to GoogleTest and then thrown, so
 * the building methods can return plain references.
 */
#include "actors/support/ActorWorld.h"

#include "platform/core/World.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"

#include <sstream>

namespace actors_test {

void ActorWorld::PhysicsSteps(int count) {
    for (int i = 0; i < count; ++i)
        World().Step(kFixedStep);
}

void ActorWorld::RunFor(double seconds) {
    // The small margin absorbs rounding in the summed frame times. Half a second is 30 frames of
    // 1/60 s, and a sum just short of 0.5 must not cause a 31st.
    const double end = World().GameTime() + seconds - 1e-6;
    while (World().GameTime() < end)
        headless.Step();
}

engine::GameObject& ActorWorld::Build(const nlohmann::json& tree, engine::Transform* parent) {
    engine::Template tpl{"test", "test tree", tree};
    engine::GameObject* built = engine::Instantiate(tpl, parent);
    if (!built) {
        ADD_FAILURE() << "the test tree was rejected: " << tree.dump();
        throw std::runtime_error("test tree rejected");
    }
    return *built;
}

engine::GameObject& ActorWorld::Instantiate(std::string_view templatePath, engine::Transform* parent) {
    engine::GameObject* built = engine::Instantiate(templatePath, parent);
    if (!built) {
        ADD_FAILURE() << "the template " << templatePath << " was rejected";
        throw std::runtime_error("template rejected");
    }
    return *built;
}

engine::GameObject& ActorWorld::Node(const std::string& name, const glm::vec3& position,
                                     engine::Transform* parent) {
    engine::GameObject& object = World().CreateObject(name);
    // Attached first, placed second: SetPosition then sets the world position whatever the
    // parent's own place is.
    if (parent) object.GetTransform().SetParent(parent, false);
    object.GetTransform().SetPosition(position);
    return object;
}

std::string Show(const glm::vec3& v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

::testing::AssertionResult Vec3Near(const char* actualText, const char* expectedText, const char*,
                                    const glm::vec3& actual, const glm::vec3& expected, float tolerance) {
    // Measures the straight distance, not each axis alone. A NaN fails, as it is not less than or
    // equal to any tolerance.
    const float distance = glm::length(actual - expected);
    if (distance <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualText << " is " << Show(actual) << ", " << distance << " away from " << expectedText << " "
           << Show(expected) << " (tolerance " << tolerance << ")";
}

} // namespace actors_test
