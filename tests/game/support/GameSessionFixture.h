#pragma once

#include "support/StoreFixture.h"

#include "game/HeadlessSession.h"
#include "platform/Log.h"

#include <glm/vec2.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Button;
}

namespace handoff {
class HeroBehaviour;
class LevelController;
class LevelInstancesLocator;
class MainUI;
} // namespace handoff

namespace handoff::testing {

// A win of template 1 (the teaching level), the first tap in frame 5: the run, the pass before
// the defender in the first hero's way, two more passes and the pass into the goal (four
// throws), picking up the coins on the lanes. Template 1 has nothing that moves before the
// first tap, so this is `handoff --solve 1` moved earlier.
inline const std::vector<int> kWinTemplateOne = {5, 46, 216, 377, 522};

// A whole game session on the virtual clock, from the first scene, with its store in a fresh
// temporary directory and the log captured.
class GameSessionFixture : public StoreFixture {
protected:
    void TearDown() override;

    // Opens the first scene for level `level` and runs the first frame, at the end of which
    // the level scene has loaded and the level is set up.
    void Start(std::optional<int> level, std::vector<int> taps = {});
    void Step(int frames = 1) { session->Step(frames); }
    // A tap in the next frame, which is then run.
    void TapAndStep();
    // A press of the pointer at the centre of `button` as laid out now, in the next frame,
    // which is run. The button must be the one the UI's hit-testing finds there.
    void TapOn(const engine::Button& button);
    // A press of the pointer at `point` (pixels from the bottom-left) in the next frame, which is run.
    void PressAtAndStep(glm::vec2 point);
    // Space in the next frame, which is run.
    void SpaceAndStep();
    // Steps until `done` holds (checked after each frame); false after `maxFrames` frames.
    bool StepUntil(const std::function<bool()>& done, int maxFrames);
    int Frame() const { return session->Frame(); }

    GameController& Game() { return *session->Session(); }
    LevelController& Level() { return *session->Level(); }
    LevelInstancesLocator& Instance();
    MainUI& UI();
    HeroBehaviour& Hero(size_t index);
    // The index of the ball holder in the level's hero list; -1 for none.
    int HolderIndex();

    std::unique_ptr<HeadlessSession> session;
    engine::LogCapture log;
};

} // namespace handoff::testing
