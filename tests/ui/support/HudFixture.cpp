/*
 * Builds the HUD from its prefab and turns each queued press into one frame that handles it.
 */
#include "ui/support/HudFixture.h"

#include "platform/core/GameObject.h"
#include "platform/resources/TreeBuilder.h"
#include "support/UiPress.h"
#include "ui/MainUI.h"

namespace handoff::testing {

void HudFixture::SetUp() {
    engine::GameObject* root = engine::Instantiate("Prefabs/UI/MainUI");
    // A failed assertion leaves only this function, so a derived SetUp must check HasFatalFailure
    // before using hud.
    ASSERT_NE(root, nullptr);
    hud = root->GetComponent<MainUI>();
    ASSERT_NE(hud, nullptr);
    world.Step();
}

void HudFixture::PressAt(glm::vec2 point) {
    testing_support::QueuePointerPress(world.World(), point);
    world.Step();
}

void HudFixture::PressSpace() {
    testing_support::QueueSpacePress(world.World());
    world.Step();
}

} // namespace handoff::testing
