/*
 * Drives a level from set-up to ending. Init swaps the old level instance for a new one, hands
 * callbacks to its actors and resets the per-level state; it has to succeed before the other
 * methods may touch the ball, heroes or locator. From then on Update reads taps, refreshes the
 * receiver, moves the progress bar and hides what is far behind, while contacts arrive through the
 * callbacks. Both endings set isLevelEnded, share OnLevelEnd, and call the session's handler last.
 * The generation number ties each callback to the level it was made for.
 */
#include "game/LevelController.h"

#include "actors/BallBeh.h"
#include "actors/CameraController.h"
#include "actors/CoinBehaviour.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "analytics/AnalyticsController.h"
#include "game/LevelExitBeh.h"
#include "game/LineMarkerBeh.h"
#include "game/PrefabsLocator.h"
#include "game/SkinDresser.h"
#include "platform/Log.h"
#include "platform/audio/Sound.h"
#include "platform/haptics/Haptics.h"
#include "platform/core/BorrowedVector.h"
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/ui/UiSystem.h"
#include "ui/MainUI.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(LevelController);

namespace {

// The first camera that is active and enabled in the open scenes, or nullptr.
engine::Camera* FindActiveCamera() {
    engine::Camera* found = nullptr;
    engine::World::Current().ForEachObject(false, [&](engine::GameObject& object) {
        // The walk goes on after a match, so this test keeps the first camera from being
        // overwritten by a later one.
        if (found) return;
        if (engine::Camera* camera = object.GetComponent<engine::Camera>();
            camera && camera->IsActiveAndEnabled())
            found = camera;
    });
    return found;
}

} // namespace

LevelController::LevelController() = default;
LevelController::~LevelController() = default;

void LevelController::Init(int number, CompleteAction onCompleteAction, Action onFailAction, MainUI& ui,
                           int globalCoins) {
    SetEnabled(true);
    levelNumber = number;
    mainUI = engine::Ref<MainUI>(ui);
    // Raised before anything below can throw, so the old level's callbacks are stale even if this
    // set-up fails. Clearing isLevelEnded alone would let them pass IsCurrent again.
    ++levelGeneration;
    isLevelEnded = false;

    if (LevelInstancesLocator* previous = instancesLocator.Get()) {
        // Deactivated as well as destroyed, so the old level's camera no longer counts as active
        // when FindActiveCamera runs below.
        previous->GetGameObject().SetActive(false);
        engine::Destroy(previous->GetGameObject());
    }
    instancesLocator.Reset();

    // Looked up before the new level exists, so the level's own camera is never the one found.
    engine::Camera* sceneCamera = FindActiveCamera();

    std::shared_ptr<const engine::Template> levelTemplate;
    engine::GameObject* root = nullptr;
    try {
        levelTemplate = PrefabsLocator::Instance()->GetLevelPref(number);
        root = levelTemplate ? engine::Instantiate(*levelTemplate) : nullptr;
    } catch (...) {
        // The per-frame work would reach for the level that is not there.
        SetEnabled(false);
        throw;
    }
    LevelInstancesLocator* locator = root ? root->GetComponent<LevelInstancesLocator>() : nullptr;
    if (!locator) {
        // Nothing to play: stay inactive rather than run the per-frame work on nothing.
        if (root) engine::Destroy(*root);
        SetEnabled(false);
        throw engine::ContentError("level " + std::to_string(number) + ": its template could not be built");
    }
    instancesLocator = engine::Ref<LevelInstancesLocator>(locator);

    locator->Init();
    if (locator->Heroes()->empty()) {
        // Nothing could ever hold the ball: say which file, rather than fail on the first use.
        const std::string rootName = root->Name();
        // The name was copied first because the message is built after the root is destroyed;
        // levelTemplate is still held, so its file name can be read too.
        instancesLocator.Reset();
        engine::Destroy(*root);
        SetEnabled(false);
        throw engine::ContentError(levelTemplate->file + ": object '" + rootName +
                                   "': a level needs at least one hero (an object with a HeroBehaviour); it has none");
    }
    if (sceneCamera) locator->Camera()->ReplaceCamera(*sceneCamera);
    // The worn skins, before the level's first frame is drawn, and again whenever they change.
    root->AddComponent<SkinDresser>().Dress(*locator);
    // Stored only once the level has passed its checks, so a throw above leaves the earlier
    // handlers in place.
    onComplete = std::move(onCompleteAction);
    onFail = std::move(onFailAction);

    // The marker belongs to the controller rather than to a level: it is instantiated when there
    // is none and otherwise reused, rebound to the new heroes further down.
    if (!lineMarker) {
        std::shared_ptr<const engine::Template> markerTemplate =
            PrefabsLocator::Instance()->GetLineMarkerPref();
        engine::GameObject* marker = markerTemplate ? engine::Instantiate(*markerTemplate) : nullptr;
        lineMarker = engine::Ref<LineMarkerBeh>(marker ? marker->GetComponent<LineMarkerBeh>() : nullptr);
    }

    coinsCollectedCount = 0;
    // A streak of zero makes the first coin start a new run whatever lastCoinTime still holds from
    // the level before.
    coinStreak = 0;
    currentHero = locator->Heroes()->empty() ? engine::Ref<HeroBehaviour>() : locator->Heroes()->front();
    ball = engine::Ref<BallBeh>(locator->Ball());

    // Captured by value in the callbacks below. If this is level set-up 3, they carry 3 and fall
    // silent as soon as the next Init makes the member 4.
    const int generation = levelGeneration;
    engine::Ref<LevelController> self(this);
    for (const engine::Ref<EnemyBeh>& enemy : *locator->Enemies()) {
        enemy->Init(
            [self, generation](EnemyBeh& by, HeroBehaviour& hero) {
                LevelController* controller = self.Get();
                if (controller && controller->IsCurrent(generation)) controller->OnHeroIntercepted(by, hero);
            },
            [self, generation](EnemyBeh& by) {
                LevelController* controller = self.Get();
                if (controller && controller->IsCurrent(generation)) controller->OnBallTakedAway(by);
            });
    }
    locator->LevelExit()->Init(
        [self, generation](engine::Collider& other) {
            LevelController* controller = self.Get();
            if (controller && controller->IsCurrent(generation)) controller->OnExitContact(other);
        },
        [](engine::Collider&) {});

    heroes = locator->Heroes();
    for (const engine::Ref<HeroBehaviour>& hero : *heroes) {
        // The callback keeps its own Ref and tests it when called, instead of holding on to the
        // loop variable, which refers to an element of the list.
        engine::Ref<HeroBehaviour> bound = hero;
        hero->Init([self, generation, bound] {
            LevelController* controller = self.Get();
            HeroBehaviour* touched = bound.Get();
            if (controller && touched && controller->IsCurrent(generation))
                controller->OnHeroContact(*touched);
        });
    }

    coinsUI = engine::Ref<MainUI>(ui);
    globalCoinsCount = globalCoins;
    for (const engine::Ref<CoinBehaviour>& coin : *locator->Coins()) {
        coin->onPickedUp = [self, generation] {
            LevelController* controller = self.Get();
            // Compares the generation only, not IsCurrent, so a coin touched after the ending
            // still sounds and updates the counter; the count given to onComplete is the one at
            // the ending.
            if (controller && controller->levelGeneration == generation) controller->OnCoinPickedUp();
        };
    }

    // Needs the holder, the hero list, the locator and the marker, so it comes after all of them
    // are set.
    UpdateNextHero();
    ball->BindTo(currentHero->GetBallSpot(), true);
    SetLineMarkerShown(false);
    lineMarker->BindTo(&currentHero->GetTransform(), nextHero ? &nextHero->GetTransform() : nullptr);
    // The starting holder keeps the facing its template gave it; the other heroes and the enemies
    // get a local yaw of 180 degrees.
    for (const engine::Ref<HeroBehaviour>& hero : *heroes)
        if (hero.Get() != currentHero.Get()) hero->GetTransform().SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
    for (const engine::Ref<EnemyBeh>& enemy : *locator->Enemies())
        enemy->GetTransform().SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
    mainUI->DrawCoinsCount(coinsCollectedCount + globalCoinsCount);
    mainUI->SetTutorialWidgetActive(true);
    passHintShown = false;
    firstPassStarted = false;
    // Read after the ball is bound to the holder, so that any move made by the binding is already
    // in the bar's zero point.
    progressStartZ = ball->GetTransform().Position().z;
    if (engine::Transform* goal = locator->LevelExit()->GetTargetPoint()) progressGoalZ = goal->Position().z;
    progressShown = 0.0f;
    mainUI->SetLevelProgress(0.0f);
    isLevelStarted = false;
    locator->Ball()->SetFxActive(false);
}

int LevelController::CurrentHeroIndex() const {
    const HeroBehaviour* holder = CurrentHero();
    // There is no holder between a throw and its catch, which is an ordinary state and gives -1.
    if (!holder || !heroes) return -1;
    for (size_t i = 0; i < heroes->size(); ++i)
        if ((*heroes)[i].Get() == holder) return static_cast<int>(i);
    return -1;
}

void LevelController::Update() {
    const int frame = engine::Time::FrameCount();
    // UpdateNextHero dereferences the holder, which is empty while a pass is under way. The frame
    // count is the engine's, not the level's, so the first refresh may come up to four frames
    // after Init.
    if (frame % kNextHeroRefreshFrames == 0 && currentHero) UpdateNextHero();
    HandleTap();
    // An ending destroys the BallBeh that UpdateProgress reads without a check, so nothing below
    // may run after one.
    if (isLevelEnded) return;
    UpdateProgress();
    UpdatePassHint();
    if (frame % kCullFrames == 0) CullFarBehind();
}

void LevelController::UpdateProgress() {
    const float way = progressGoalZ - progressStartZ;
    // Also keeps the division below away from a zero way. With a start at z 2 and a goal at z 42
    // the way is 40, and a ball at z 12 gives a share of 0.25.
    if (!(way > 0.0f)) return;
    // The furthest point reached: the ball swinging in the hands or a throw's wind-up never
    // takes the bar back.
    const float share = (ball->GetTransform().Position().z - progressStartZ) / way;
    if (share <= progressShown) return;
    progressShown = std::min(share, 1.0f);
    mainUI->SetLevelProgress(progressShown);
}

void LevelController::UpdatePassHint() {
    if (levelNumber != 1 || !isLevelStarted || passHintShown || firstPassStarted || !currentHero) return;
    const glm::vec3 holder = currentHero->GetTransform().Position();
    for (const engine::Ref<EnemyBeh>& candidate : *instancesLocator->Enemies()) {
        const EnemyBeh* enemy = candidate.Get();
        if (!enemy) continue;
        const glm::vec3 at = enemy->GetTransform().Position();
        // Height is left out of the distance. With the holder at x 0, z 10, an enemy at x 3, z 17
        // is about 7.6 away and brings the hint; one at x 5, z 17 is about 8.6 away and does not.
        if (at.z <= holder.z || glm::distance(glm::vec2(at.x, at.z), glm::vec2(holder.x, holder.z)) > kPassHintDistance)
            continue;
        passHintShown = true;
        mainUI->SetTutorialWidgetActive(true);
        return;
    }
}

void LevelController::OnPassStarted() {
    // Stays set for the rest of the level and stops UpdatePassHint from showing the hint later,
    // even if the pass came from a contact before any enemy was near.
    firstPassStarted = true;
    mainUI->SetTutorialWidgetActive(false);
}

void LevelController::HandleTap() {
    // Taps that land on a window or a button belong to the UI, never to the game.
    if (!engine::UiSystem::GameTapThisFrame()) return;
    // Space reaches the game whatever is on screen; not while the player is in the settings.
    if (mainUI->IsSettingsOpen()) return;
    // A pass to a team-mate clears the holder as soon as its throw begins, so taps during the
    // wind-up are dropped here too, before the ball is in flight.
    if (ball->IsInFlight() || !currentHero) return;
    if (!isLevelStarted) {
        isLevelStarted = true;
        mainUI->SetTutorialWidgetActive(false);
        mainUI->SetShopButtonShown(false);
        SetLineMarkerShown(true);
        currentHero->StartRunning();
        engine::Sound::Play("RunStart");
        instancesLocator->Camera()->StartCameraChangingAnim();
        AnalyticsController::Instance().OnLevelStart(levelNumber);
        instancesLocator->Ball()->SetFxActive(true);
        return;
    }
    // The periodic choice can be some frames old, and both runners may have moved since; the pass
    // must go to whoever is nearest ahead now.
    UpdateNextHero();
    if (HeroBehaviour* receiver = nextHero.Get())
        StartBallPass(*currentHero, *receiver);
    else
        StartFinishBallPass(*currentHero);
    SetLineMarkerShown(false);
}

void LevelController::CullFarBehind() {
    engine::BorrowedVector<engine::GameObject*> gathered(cullCandidates);
    for (const engine::Ref<HeroBehaviour>& hero : *heroes)
        if (HeroBehaviour* h = hero.Get()) gathered->push_back(&h->GetGameObject());
    for (const engine::Ref<EnemyBeh>& enemy : *instancesLocator->Enemies())
        if (EnemyBeh* e = enemy.Get()) gathered->push_back(&e->GetGameObject());
    // With the rig at z 40, an actor at z 25 is 15 behind and gets hidden, while one at z 26 is
    // exactly 14 behind and stays. Nothing in this class shows a hidden actor again.
    const float rigZ = instancesLocator->Camera()->GetTransform().Position().z;
    for (engine::GameObject* object : *gathered)
        if (object->ActiveSelf() && rigZ - object->GetTransform().Position().z > kCullDistance)
            object->SetActive(false);
}

void LevelController::UpdateNextHero() {
    const glm::vec3 p = currentHero->GetTransform().Position();
    HeroBehaviour* best = nullptr;
    float bestDistance = 0.0f;
    for (const engine::Ref<HeroBehaviour>& candidate : *heroes) {
        HeroBehaviour* hero = candidate.Get();
        if (!hero) continue;
        const glm::vec3 position = hero->GetTransform().Position();
        // The holder is in the list as well and fails this test against its own z, so it is never
        // its own receiver.
        if (!(position.z > p.z)) continue;
        const float distance = glm::distance(position, p);
        // Full distance decides, not the lead in z: from the origin, a hero at (4, 0, 3) is 5 away
        // and beats one at (1, 0, 6), about 6.1 away.
        if (!best || distance < bestDistance) {
            best = hero;
            bestDistance = distance;
        }
    }
    if (best == nextHero.Get() || best == currentHero.Get()) return;
    // After a catch the previous choice is usually the hero now holding the ball, which loses its
    // highlight here.
    if (HeroBehaviour* previous = nextHero.Get()) previous->SetHighlighted(false);
    if (best) best->SetHighlighted(true);
    nextHero = engine::Ref<HeroBehaviour>(best);
    engine::Transform* target = best ? &best->GetTransform() : &instancesLocator->LevelExit()->GetTransform();
    lineMarker->BindTo(&currentHero->GetTransform(), target);
}

void LevelController::OnCoinPickedUp() {
    ++coinsCollectedCount;
    // Coins taken close together climb a semitone each, up to an octave; a pause starts over.
    const double now = engine::Time::GameTime();
    // The gap is measured from the previous coin, not from the start of the run: coins at 10.0,
    // 11.2 and 13.0 seconds give streaks 1, 2 and 1.
    coinStreak = (coinStreak > 0 && now - lastCoinTime <= kCoinStreakSeconds) ? coinStreak + 1 : 1;
    lastCoinTime = now;
    engine::Sound::Play("Coin", CoinPitch(coinStreak));
    coinsUI->PulseCoinsCounter();
    coinsUI->DrawCoinsCount(globalCoinsCount + coinsCollectedCount);
}

void LevelController::OnComplete() {
    if (isLevelEnded) return;
    // Set before any clean-up, so a contact reported during it fails IsCurrent and cannot end the
    // level a second time.
    isLevelEnded = true;
    progressShown = 1.0f;
    mainUI->SetLevelProgress(1.0f);
    AnalyticsController::Instance().OnLevelEnd(levelNumber, true);
    OnLevelEnd();
    // Kept last because the handler may go straight on to another Init, and work after it would
    // then fall on the new level.
    onComplete(coinsCollectedCount);
}

void LevelController::OnBallTakedAway(EnemyBeh& enemy) {
    if (isLevelEnded) return;
    isLevelEnded = true;
    AnalyticsController::Instance().OnLevelEnd(levelNumber, false);
    // Has to precede OnLevelEnd, which destroys the BallBeh; the ball's object then stays with the
    // enemy.
    ball->BindTo(enemy.GetBallSpot(), false);
    enemy.PlayCatchAnim();
    engine::Sound::Play("Intercept");
    engine::Haptics::Vibrate(engine::HapticStrength::Strong);
    OnLevelEnd();
    onFail();
}

void LevelController::OnLevelEnd() {
    isLevelEnded = true;
    // Whatever ended the level, nothing is aimed any more.
    SetLineMarkerShown(false);
    mainUI->SetTutorialWidgetActive(false);
    if (HeroBehaviour* holder = currentHero.Get()) holder->StopRunning();
    if (HeroBehaviour* receiver = nextHero.Get()) receiver->SetHighlighted(false);
    SetEnabled(false);
    if (BallBeh* b = ball.Get()) {
        engine::Transform& node = b->GetTransform();
        // A ball free in the scene would outlive the level; put it inside the instance.
        if (!node.Parent()) node.SetParent(&instancesLocator->GetTransform(), true);
        b->SetEnabled(false);
        // Removes the component and not its object, so a ball that reached the goal stays visible
        // and its settling tweens can finish.
        engine::Destroy(*b);
    }
    // Entries are tested because an enemy may be gone by now.
    for (const engine::Ref<EnemyBeh>& enemy : *instancesLocator->Enemies())
        if (EnemyBeh* e = enemy.Get()) e->DisableTrigger();
}

void LevelController::BurstConfetti(const glm::vec3& at) {
    std::shared_ptr<const engine::Template> confetti = PrefabsLocator::Instance()->GetConfettiPref();
    if (!confetti) return;
    // The emitters burst as they start, a frame later, from where the burst was placed.
    if (engine::GameObject* burst = engine::Instantiate(*confetti, &instancesLocator->GetTransform()))
        burst->GetTransform().SetPosition(at + glm::vec3(0.0f, 0.5f, 0.0f));
}

float LevelController::CoinPitch(int streak) {
    // Streaks 1, 4 and 13 give 0, 3 and 12 steps, so pitches 1.0, about 1.19 and 2.0. Longer runs
    // stay at 2.0, and a streak below 1 counts as 1.
    const int steps = std::min(std::max(streak, 1) - 1, kCoinStreakSemitones);
    return std::pow(2.0f, static_cast<float>(steps) / 12.0f);
}

void LevelController::SetLineMarkerShown(bool shown) {
    lineMarker->GetGameObject().SetActive(shown);
}

void LevelController::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("freeYAxis", freeYAxis);
}

} // namespace handoff
