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
    const Case cases[] = {{1.0 / 60.0, 60}, {1.0 / 30.0, 30}, {0.1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        actors_test::ActorWorld world;
        engine::GameObject& object = world.Node("Spinner");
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

TEST(RotationBehTests, TheSpinnerPrefabTurnsItsRotorOnly) {
    actors_test::ActorWorld world;
    engine::GameObject& spinner = world.Instantiate("Prefabs/Spinner");
    engine::Transform* rotor = spinner.GetTransform().Find("Spinner/Rotor");
    ASSERT_NE(rotor, nullptr);
    const glm::quat start = rotor->LocalRotation();
    world.RunFor(0.5);
    EXPECT_GT(engine::AngleBetween(rotor->LocalRotation(), start), 10.0f);
    EXPECT_LT(engine::AngleBetween(spinner.GetTransform().LocalRotation(), glm::quat(1, 0, 0, 0)), 1e-4f);
    EXPECT_NEAR(rotor->LocalPosition().y, 1.0f, 1e-5f) << "on top of its post";
}

} // namespace
