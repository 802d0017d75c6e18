#pragma once

#include "game/LevelInstancesLocator.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Collider;
class Rigidbody;
class Transform;
} // namespace engine

namespace handoff {

class BallBeh;
class EnemyBeh;
class HeroBehaviour;
class LineMarkerBeh;
class MainUI;

// Plays one level at a time. Init instantiates the level's template and wires every actor
// to callbacks of this controller; the first tap starts the holder's run, every later tap
// passes to the nearest team-mate ahead (or into the exit when none is ahead); coins are
// counted; far-behind actors are hidden; and the level ends exactly once, with completion
// (the ball reached the exit) or failure (an enemy took the ball). After the ending the
// controller is disabled until the next Init.
//
// It sits on an object that survives scene loads (the session controller's tree) and is
// disabled in the scene until its first Init. Scene field: "freeYAxis" (the look-at axis
// constraint of a pass, 10 by default: no constraint).
class LevelController final : public engine::Component {
    ENGINE_COMPONENT(LevelController)
public:
    using CompleteAction = std::function<void(int coinsCollected)>;
    using Action = std::function<void()>;

    // Hidden actors: more than this many units behind the camera rig along z.
    static constexpr float kCullDistance = 14.0f;
    static constexpr int kNextHeroRefreshFrames = 5;
    static constexpr int kCullFrames = 100;
    // Interception: the holder is thrown from this high above the enemy, this hard.
    static constexpr float kKnockDownLift = 1.0f;
    static constexpr float kKnockDownForce = 700.0f;
    // Coin sounds: coins at most this far apart (game seconds) count as one run, whose pitch
    // climbs a semitone a coin up to this many.
    static constexpr double kCoinStreakSeconds = 1.5;
    static constexpr int kCoinStreakSemitones = 12;
    // Level 1 teaches the pass: once the run has started, the tapping hand comes back when the
    // holder is this close (world units) to a defender ahead of it, until the first pass.
    static constexpr float kPassHintDistance = 8.0f;

    // The coin sound's pitch for the `streak`-th coin of a run (1 for the first).
    static float CoinPitch(int streak);

    LevelController();
    ~LevelController() override;

    // Sets up and arms level `number` (the session's number; the template repeats after the
    // last). After it exactly one of `onComplete(coins picked up)` and `onFail()` runs, once.
    // `globalCoinsCount` is the saved total shown beside the level's coins. Throws
    // engine::ContentError, leaving the controller disabled, when the template is missing or
    // broken.
    void Init(int number, CompleteAction onComplete, Action onFail, MainUI& mainUI, int globalCoinsCount);
    // The saved total changed during the level (a purchase in the shop): later counter updates
    // show the level's coins beside this one.
    void SetGlobalCoinsCount(int total) { globalCoinsCount = total; }

    // Chooses the receiver of the next pass again: the nearest hero (3D distance) whose z is
    // strictly greater than the holder's, the earlier one in the list on a tie, none when
    // no hero is ahead; rebinds the aim line when the choice changed. Needs a holder.
    void UpdateNextHero();
    // Ends the level as won and reports the coins picked up.
    void OnComplete();
    // Ends the level as lost, `enemy` taking the ball. The ball-contact callback of every
    // enemy; the interception of the holder calls it too.
    void OnBallTakedAway(EnemyBeh& enemy);
    // The clean-up shared by both endings.
    void OnLevelEnd();

    // The pass flow (LevelControllerPasses.cpp). Both passes throw engine::PlainError, and
    // change nothing, when `from` is not the holder.
    void StartBallPass(HeroBehaviour& from, HeroBehaviour& to);
    void StartFinishBallPass(HeroBehaviour& from);
    // Makes `hero` the holder once the ball has reached it: catch, run, turn to +z, the
    // ball glides into its hands, the next target is chosen and the aim line shown.
    void InitiateBallCatching(HeroBehaviour& hero);
    // Turns `obj` about its vertical axis, relative to where it faces now, until it faces
    // `point` (flattened), over `duration` seconds; `onEnd` (optional) runs when the turn ends.
    void DoRotateTowards(engine::Rigidbody& obj, const glm::vec3& point, float duration, Action onEnd);

    // The callbacks handed to the actors at set-up (public so that their rules read here).
    // Another hero entered `hero`'s volume: an automatic pass to `hero` from the holder.
    void OnHeroContact(HeroBehaviour& hero);
    // Something entered the exit's volume: the holder's own collider starts the final pass.
    void OnExitContact(engine::Collider& other);
    // A hero entered an enemy's volume: when it is the holder, the level is lost and the
    // holder is knocked over, in that order.
    void OnHeroIntercepted(EnemyBeh& enemy, HeroBehaviour& hero);

    // State, for the session, the tools and tests.
    LevelInstancesLocator* InstancesLocator() const { return instancesLocator.Get(); }
    HeroBehaviour* CurrentHero() const { return currentHero.Get(); }
    // The holder's place in Heroes(); -1 while no hero holds the ball.
    int CurrentHeroIndex() const;
    HeroBehaviour* NextHero() const { return nextHero.Get(); }
    BallBeh* Ball() const { return ball.Get(); }
    LineMarkerBeh* LineMarker() const { return lineMarker.Get(); }
    const std::shared_ptr<HeroList>& Heroes() const { return heroes; }
    int CoinsCollectedCount() const { return coinsCollectedCount; }
    bool IsLevelStarted() const { return isLevelStarted; }
    // True from the ending until the next Init.
    bool IsLevelEnded() const { return isLevelEnded; }
    int LevelNumber() const { return levelNumber; }

    void Describe(engine::FieldVisitor& visitor) override;

    int freeYAxis = 10;

protected:
    void Update() override;

private:
    void HandleTap();
    // The ball's progress on the HUD's bar, and level 1's second showing of the hint.
    void UpdateProgress();
    void UpdatePassHint();
    // The first pass has gone (tapped or on contact): the hint's job is done.
    void OnPassStarted();
    void CullFarBehind();
    void OnCoinPickedUp();
    void SetLineMarkerShown(bool shown);
    // Confetti over the goal, inside the level's instance (gone with it).
    void BurstConfetti(const glm::vec3& at);
    // A continuation of this level that still may act: the level it was made for is the
    // one being played and it has not ended.
    bool IsCurrent(int generation) const { return generation == levelGeneration && !isLevelEnded; }

    engine::Ref<LevelInstancesLocator> instancesLocator;
    CompleteAction onComplete;
    Action onFail;
    engine::Ref<HeroBehaviour> currentHero;
    engine::Ref<BallBeh> ball;
    int coinsCollectedCount = 0;
    engine::Ref<LineMarkerBeh> lineMarker;
    std::shared_ptr<HeroList> heroes;
    // The actors CullFarBehind looks at, kept between frames so that it allocates nothing.
    std::vector<engine::GameObject*> cullCandidates;
    engine::Ref<HeroBehaviour> nextHero;
    bool isLevelStarted = false;
    engine::Ref<MainUI> mainUI;
    int levelNumber = 0;

    // The HUD and saved total of this level's Init, for its coin callback.
    engine::Ref<MainUI> coinsUI;
    int globalCoinsCount = 0;
    // Bumped by every Init, so that callbacks of an earlier level do nothing.
    int levelGeneration = 0;
    bool isLevelEnded = false;
    int coinStreak = 0;
    double lastCoinTime = 0.0;
    // The ball's z at the start and the goal's, and the furthest share of the way shown.
    float progressStartZ = 0.0f;
    float progressGoalZ = 1.0f;
    float progressShown = 0.0f;
    bool passHintShown = false;
    bool firstPassStarted = false;
};

} // namespace handoff
