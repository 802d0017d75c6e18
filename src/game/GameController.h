#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <functional>
#include <memory>

namespace engine {
class World;
}

namespace handoff {

class LevelController;
class MainUI;

// The game session: restores the saved level number and coin total, then runs the level
// cycle for the whole run. A cycle loads the level scene, hands the level to the level
// controller, shows the victory or the defeat window when it ends (saving the next level
// number and the new total at once after a win, in one transaction) and starts the next
// cycle, or the same level again, when the window is answered.
//
// It sits in the first scene and marks its own object to survive scene loads; the level
// controller must sit on a surviving object too (this one's tree). Scene fields:
// "levelController", "mainUI".
class GameController final : public engine::Component {
    ENGINE_COMPONENT(GameController)
public:
    enum class CycleState { Idle, Loading, Playing, Won, Lost };

    // The endings, in real seconds: a lost level plays on at this time scale for the hold,
    // the camera shaking, before the defeat window; a won level holds on the ball in the goal,
    // then its coins fly to the counter, then the victory window opens. The state (Won, Lost)
    // and the save happen at the ending itself, before the holds.
    static constexpr float kInterceptionTimeScale = 0.25f;
    static constexpr float kInterceptionHoldSeconds = 0.8f;
    static constexpr float kGoalHoldSeconds = 0.6f;

    GameController();
    ~GameController() override;

    // Restores the progress (or takes the command line's level) and starts the first cycle.
    // Once, from the start-up.
    void Init();
    // Starts one level cycle: the level scene loads in the background and the level starts
    // when it has loaded. Refused, with a log line, while a cycle is loading or playing: one
    // answered window starts one cycle.
    void InitLevel();

    CycleState State() const { return state; }
    // The level number of the running cycle (the one just won while the victory window is
    // shown); 0 before the first cycle.
    int CycleLevelNum() const { return cycleLevelNum; }
    int CurrentLevelNum() const { return currentLevelNum; }
    // The saved total; it does not include the coins picked up in the level being played.
    int CoinsCount() const { return coinsCount; }
    // False while a won level's progress could not be written to the store (the victory
    // window says so and its claim button tries again); true otherwise.
    bool ProgressSaved() const;
    // Reads the coin total again from the store (after the shop spent some) and shows it; the
    // next win adds its reward to that.
    void ReloadCoinsCount();
    // Cycles started so far.
    int CyclesStarted() const { return cyclesStarted; }
    LevelController* GetLevelController() const { return levelController.Get(); }
    MainUI* GetMainUI() const { return mainUI.Get(); }

    // The session controller of `world`'s scenes, or nullptr.
    static GameController* Find(engine::World& world);

    void Describe(engine::FieldVisitor& visitor) override;

    engine::Ref<LevelController> levelController;
    engine::Ref<MainUI> mainUI;
    int currentLevelNum = 0;
    int coinsCount = 0;

protected:
    void Start() override;

private:
    struct Cycle;
    void SetUpLevel(const std::shared_ptr<Cycle>& cycle);
    void OnLevelComplete(const std::shared_ptr<Cycle>& cycle, int coinsReward);
    // Writes the next level number and the new total in one transaction; raises the session's
    // own only when that worked. On failure: one log line naming the store and the cause, and
    // the victory window tells the player.
    bool SaveWonLevel(Cycle& cycle);
    void OnLevelFail(const std::shared_ptr<Cycle>& cycle);
    void ShowVictoryAfterCelebration(const std::shared_ptr<Cycle>& cycle, int coinsReward, int totalBefore);
    void ShowDefeatAfterHold(const std::shared_ptr<Cycle>& cycle);
    void OnClaim(const std::shared_ptr<Cycle>& cycle, const std::function<void()>& onSuccess);
    // The x2 offer: a rewarded video, whose reward saves the level's coins a second time.
    void OnDoubleClaim(const std::shared_ptr<Cycle>& cycle, const std::function<void()>& onSuccess);
    void GrantDoubleReward(const std::shared_ptr<Cycle>& cycle, const std::function<void()>& onSuccess);
    void OnRestart(const std::shared_ptr<Cycle>& cycle);
    void StartNextCycleLater();

    CycleState state = CycleState::Idle;
    int cycleLevelNum = 0;
    int cyclesStarted = 0;
    // The player has won a level, in this session or an earlier one (interstitials may come).
    bool hasWon = false;
    std::shared_ptr<Cycle> currentCycle;
};

} // namespace handoff
