/*
 * Drives a headless game session frame by frame for the tests. Start creates the session and runs
 * its first frame; the input helpers then queue a tap, press or key and step once, so its effect
 * can be checked when they return. The accessors look their object up again at each call and
 * dereference it unchecked, so Start must have succeeded first.
 */
#include "game/support/GameSessionFixture.h"

#include "app/SceneList.h"
#include "game/LevelController.h"
#include "game/LevelInstancesLocator.h"
#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "support/UiPress.h"
#include "ui/MainUI.h"

#include <gtest/gtest.h>

namespace handoff::testing {

void GameSessionFixture::TearDown() {
    // The world's components may still use the store while they are torn down.
    session.reset();
    StoreFixture::TearDown();
}

void GameSessionFixture::Start(std::optional<int> level, std::vector<int> taps) {
    HeadlessSession::Settings settings;
    settings.buildList = BuildScenes();
    settings.level = level;
    settings.taps = std::move(taps);
    session = std::make_unique<HeadlessSession>(settings);
    session->Step();
    ASSERT_NE(session->Level(), nullptr);
    ASSERT_NE(session->Level()->InstancesLocator(), nullptr) << "the level did not set up";
}

void GameSessionFixture::TapAndStep() {
    // Frame() is the frame already reached, so the tap is set for the one after it.
    session->TapAt(session->Frame() + 1);
    session->Step();
}

void GameSessionFixture::TapOn(const engine::Button& button) {
    const glm::vec2 at = testing_support::ScreenCentreOf(button);
    // A failed check leaves this method before a press is queued, but the calling test goes on.
    ASSERT_TRUE(testing_support::PressReaches(button, at));
    PressAtAndStep(at);
}

void GameSessionFixture::PressAtAndStep(glm::vec2 point) {
    testing_support::QueuePointerPress(session->World(), point);
    session->Step();
}

void GameSessionFixture::SpaceAndStep() {
    testing_support::QueueSpacePress(session->World());
    session->Step();
}

bool GameSessionFixture::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        session->Step();
    }
    // The loop tests before each step, so this last look catches a condition the final frame
    // fulfilled. With maxFrames 0 it is the only check.
    return done();
}

LevelInstancesLocator& GameSessionFixture::Instance() {
    return *Level().InstancesLocator();
}

MainUI& GameSessionFixture::UI() {
    return *Game().GetMainUI();
}

HeroBehaviour& GameSessionFixture::Hero(size_t index) {
    return *Instance().Heroes()->at(index);
}

int GameSessionFixture::HolderIndex() {
    return Level().CurrentHeroIndex();
}

} // namespace handoff::testing
