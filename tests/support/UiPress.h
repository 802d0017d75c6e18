#pragma once

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

namespace engine {
class Button;
class Component;
class World;
} // namespace engine

namespace testing_support {

// The centre of `target`'s rect as laid out now, in pixels from the bottom-left: where a
// player's press on it lands. `target`'s object must have a RectTransform.
glm::vec2 ScreenCentreOf(const engine::Component& target);

// Success when the UI's hit-testing finds `button` at `point`, so that a press there reaches
// it and not something laid over it.
::testing::AssertionResult PressReaches(const engine::Button& button, glm::vec2 point);

// A press of the primary pointer at `point` (pixels from the bottom-left) in `world`'s next frame.
void QueuePointerPress(engine::World& world, glm::vec2 point);
// A press of Space in `world`'s next frame.
void QueueSpacePress(engine::World& world);

} // namespace testing_support
