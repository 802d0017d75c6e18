#pragma once

#include "game/GameController.h"
#include "platform/core/Ref.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class ScriptedInput;
class World;
} // namespace engine

namespace handoff {

class LevelController;

// The session as the headless runner, the bot and the tests see it after a frame.
struct SessionSnapshot {
    // The level of the running cycle (the one just won while its victory window is shown).
    int levelNum = 0;
    GameController::CycleState state = GameController::CycleState::Idle;
    // The saved total, plus the coins picked up while the level is not won (a won level's
    // reward is already in the saved total).
    int coins = 0;
    // Coins picked up in the level being played.
    int levelCoins = 0;

    bool Ended() const {
        return state == GameController::CycleState::Won || state == GameController::CycleState::Lost;
    }
};

// Reads a session controller; all zero for none.
SessionSnapshot ReadSession(const GameController* session);

// A whole game session on the virtual clock (exactly 1/60 s a frame, scripted taps): the
// world with the build list, the first scene, and through it the session and level
// controllers. A store must be bound to engine::PlayerPrefs for as long as the session runs.
class HeadlessSession {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    struct Settings {
        // Scene files by build index: the first scene, then the level scene.
        std::vector<std::string> buildList;
        // Play this level number instead of the saved one.
        std::optional<int> level;
        // Frames (as the frame counter reads them) at which the screen is tapped.
        std::vector<int> taps;
        // Animate every node, as a drawn run does, instead of only what something reads.
        bool animateEverything = false;
    };

    // Opens the first scene; its session controller starts in the first Step. Throws
    // std::runtime_error when the first scene does not load.
    explicit HeadlessSession(Settings settings);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    void Step(int frames = 1);
    // A tap at `frame`; a frame already run is never tapped.
    void TapAt(int frame);
    // Frames run so far.
    int Frame() const;
    SessionSnapshot Snapshot();
    // Steps until the level in play is won or lost, or `maxFrames` frames have run in all.
    SessionSnapshot RunUntilEnded(int maxFrames);

    engine::World& World() { return *world; }
    GameController* Session();
    LevelController* Level();

private:
    std::unique_ptr<engine::ScriptedInput> input;
    std::unique_ptr<engine::World> world;
    engine::Ref<GameController> session;
};

} // namespace handoff
