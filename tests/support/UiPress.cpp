/*
 * Finds where a control lies on screen, checks which button a press there would hit, and queues
 * presses for a world. The queueing functions just write to the world's pending input, so the
 * world must be stepped before a press can take effect.
 */
#include "support/UiPress.h"

#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace testing_support {

glm::vec2 ScreenCentreOf(const engine::Component& target) {
    return target.GetComponent<engine::RectTransform>()->ScreenRect().Center();
}

::testing::AssertionResult PressReaches(const engine::Button& button, glm::vec2 point) {
    const engine::Button* reached = engine::UiSystem::Current().Raycast(point).button;
    // Addresses are compared, not names, so another button with the same name still fails.
    if (reached == &button) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "'" << button.GetGameObject().Name() << "' is not what a press at its place reaches (it reaches "
           << (reached ? "'" + reached->GetGameObject().Name() + "'" : std::string("no button")) << ")";
}

void QueuePointerPress(engine::World& world, glm::vec2 point) {
    engine::InputFrame& in = world.PendingInput();
    in.pointerPressed = true;
    in.pointerPosition = point;
}

void QueueSpacePress(engine::World& world) {
    world.PendingInput().keyPressed[static_cast<int>(engine::Key::Space)] = true;
}

} // namespace testing_support
