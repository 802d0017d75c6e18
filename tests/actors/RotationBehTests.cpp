/*
 * Checks that the spinning component turns an object at a rate given in degrees per second, for
 * different frame lengths, about each local axis and inside the real spinner prefab. Each test
 * builds its own world, steps it and compares local rotations as quaternions, since several Euler
 * triples can describe one rotation.
 */
#include "actors/RotationBeh.h"
#include "actors/support/ActorWorld.h"
#include "platform/core/World.h"

#include <gtest/gtest.h>

using handoff::RotationBeh;

namespace {

TEST(RotationBehTests, TurnsAtItsRateWhateverTheFrameRate) {
    struct Case {
        double frame;
        int frames; // one second in all
    };
    // The frame length times the count is one second in each case, so the result must be the same
    // three times.
    const Case cases[] = {{1.0 / 60.0, 60}, {1.0 / 30.0, 30}, {0.1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        actors_test::ActorWorld world;
        engine::GameObject& object = world.Node("Spinner");
        // Starts at 10 degrees so that the expected 100 shows the turn being added to the existing
        // rotation, not replacing it.
        object.GetTransform().SetLocalEulerAngles({0, 10, 0});
        object.AddComponent<RotationBeh>().speed = {0, 90, 0};
        for (int i = 0; i < c.frames; ++i)
            world.World().Step(c.frame);
        EXPECT_LT(
            engine::AngleBetween(object.GetTransform().LocalRotation(), engine::QuatFromEuler({0, 100, 0})),
            0.05f)
            << "a quarter turn in a second about the local vertical";
    }
}

// About the local x axis the Euler angles read back pass through pitch 90, where another
// triple stands for the same rotation; a spinner that read them back every frame stopped there.
TEST(RotationBehTests, TurnsRightRoundAboutEveryAxis) {
    struct Case {
        glm::vec3 speed;
        glm::vec3 axis;
    };
    const Case cases[] = {{{90, 0, 0}, {1, 0, 0}}, {{0, 90, 0}, {0, 1, 0}}, {{0, 0, 90}, {0, 0, 1}}};
    for (const Case& c : cases) {
        // Labels the case 1, 2 or 3 for the x, y or z axis.
        SCOPED_TRACE(c.axis.x + 2 * c.axis.y + 3 * c.axis.z);
        actors_test::ActorWorld world;
        engine::GameObject& object = world.Node("Spinner");
        object.AddComponent<RotationBeh>().speed = c.speed;
        // Checked every half second (45 degrees) through more than a whole turn.
        for (int step = 1; step <= 10; ++step) {
            for (int i = 0; i < 30; ++i)
                world.World().Step(1.0 / 60.0);
            // Built from the axis and the total angle, up to 450 degrees in the last step, so no
            // Euler conversion is involved.
            const glm::quat expected = glm::angleAxis(glm::radians(45.0f * static_cast<float>(step)), c.axis);
            EXPECT_LT(engine::AngleBetween(object.GetTransform().LocalRotation(), expected), 0.1f)
                << "after " << 45 * step << " degrees";
        }
    }
}

TEST(RotationBehTests, TheSpinnerPrefabTurnsItsRotorOnly) {
    actors_test::ActorWorld world;
    engine::GameObject& spinner = world.Instantiate("Prefabs/Spinner");
    engine::Transform* rotor = spinner.GetTransform().Find("Spinner/Rotor");
    ASSERT_NE(rotor, nullptr);
    const glm::quat start = rotor->LocalRotation();
    world.RunFor(0.5);
    EXPECT_GT(engine::AngleBetween(rotor->LocalRotation(), start), 10.0f);
    // The root must keep the identity rotation; a spinner placed on it would turn the post as
    // well.
    EXPECT_LT(engine::AngleBetween(spinner.GetTransform().LocalRotation(), glm::quat(1, 0, 0, 0)), 1e-4f);
    EXPECT_NEAR(rotor->LocalPosition().y, 1.0f, 1e-5f) << "on top of its post";
}

} // namespace
