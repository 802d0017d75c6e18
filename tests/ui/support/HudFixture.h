#pragma once

#include "support/HeadlessWorld.h"

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

namespace handoff {
class MainUI;
}

namespace handoff::testing {

// The HUD as the game ships it, instantiated from its template on a headless world, its first
// frame run (Init is left to the test).
class HudFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // A press of the primary pointer at `point` (pixels from the bottom-left) in the next frame,
    // which is run.
    void PressAt(glm::vec2 point);
    // Space in the next frame, which is run.
    void PressSpace();

    testing_support::HeadlessWorld world;
    MainUI* hud = nullptr;
};

} // namespace handoff::testing
