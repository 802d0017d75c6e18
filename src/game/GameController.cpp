#include "game/GameController.h"

#include "actors/CameraController.h"
#include "ads/AdsController.h"
#include "foundation/Initializer.h"
#include "foundation/MainThreadDispatcher.h"
#include "game/LevelExitBeh.h"
#include "game/LevelInstancesLocator.h"
#include "game/LaunchOptions.h"
#include "game/LevelController.h"
#include "game/PlayerSettings.h"
#include "game/PrefabsLocator.h"
#include "game/ReadAhead.h"
#include "platform/core/SceneLoader.h"
#include "persistence/CurrencyType.h"
#include "persistence/GameParams.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/storage/StoreError.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/UiSystem.h"
#include "ui/MainUI.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(GameController);

// What one level cycle owns: its scene-loaded subscription and whether its window has been
// answered. The callbacks handed out for a cycle hold it, so a callback of an earlier cycle
// can tell that it is stale.
struct GameController::Cycle {
    int id = 0;
    int sceneLoadedListener = 0;
    bool answered = false;
    // After a win: the coins it earned, and whether the progress they make is in the store.
    int reward = 0;
    bool saved = true;
    // What the victory window says while the win is not saved.
    std::string notSavedMessage;
};

GameController::GameController() = default;
GameController::~GameController() = default;

void GameController::Start() {
    engine::DontDestroyOnLoad(GetGameObject());
    Init();
}

void GameController::Init() {
    engine::Time::SetTargetFrameRate(60);
    PlayerSettings::ApplySaved();
    mainUI->Init();
    const int savedLevel = MyPlayerPrefs::GetCurrentLevelNum();
    currentLevelNum = LaunchOptions::Current().levelOverride.value_or(savedLevel);
    // A saved level past the first means the player has won before.
    hasWon = savedLevel > 1;
    if (currentLevelNum > MyPlayerPrefs::LargestSavedInt) {
        engine::Log::Write("Level " + std::to_string(currentLevelNum) + " is past the last level a save can hold; playing level " +
                           std::to_string(MyPlayerPrefs::LargestSavedInt));
        currentLevelNum = MyPlayerPrefs::LargestSavedInt;
    }
    coinsCount = MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins);
    mainUI->DrawCoinsCount(coinsCount);
    // A practice run leaves the saved coins alone, purchases included.
    mainUI->SetShopAvailable(LaunchOptions::Current().saveProgress);
    engine::Ref<GameController> self(this);
    mainUI->SetCoinsSpentListener([self] {
        if (GameController* controller = self.Get()) controller->ReloadCoinsCount();
    });
    InitLevel();
}

void GameController::ReloadCoinsCount() {
    // The next win adds its reward to this total: a stale one would give the spent coins back.
    coinsCount = MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins);
    if (levelController) levelController->SetGlobalCoinsCount(coinsCount);
    mainUI->DrawCoinsCount(coinsCount);
}

void GameController::InitLevel() {
    // One cycle at a time: a level that is loading or being played is never replaced by a
    // second cycle, whoever asks.
    if (state == CycleState::Loading || state == CycleState::Playing) {
        engine::Log::Write("InitLevel refused: a level cycle is already running");
        return;
    }
    auto cycle = std::make_shared<Cycle>();
    cycle->id = ++cyclesStarted;
    currentCycle = cycle;
    state = CycleState::Loading;
    cycleLevelNum = currentLevelNum;

    engine::World& world = engine::World::Current();
    engine::Ref<GameController> self(this);
    cycle->sceneLoadedListener = world.AddSceneLoadedListener([self, cycle](engine::Scene&) {
        engine::World& loadedIn = engine::World::Current();
        GameController* controller = self.Get();
        if (!controller) {
            loadedIn.RemoveSceneLoadedListener(cycle->sceneLoadedListener);
            return;
        }
        // The set-up runs before the unsubscription, and once per cycle even when it fails.
        try {
            controller->SetUpLevel(cycle);
        } catch (...) {
            loadedIn.RemoveSceneLoadedListener(cycle->sceneLoadedListener);
            throw;
        }
        loadedIn.RemoveSceneLoadedListener(cycle->sceneLoadedListener);
    });
    GameParams& params = GameParams::Instance();
    // The worker that reads the level scene reads what its set-up will build too: the scene's
    // templates and the level's, with their models and animator controllers.
    const std::string levelTemplate = "Levels/" + std::to_string(PrefabsLocator::TemplateNumberForLevel(currentLevelNum));
    world.LoadSceneAsync(params.GetSceneBuildIndexByLevel(currentLevelNum),
                         [levelTemplate](const engine::ParsedScene& scene) {
                             ReadAhead(scene.objects);
                             ReadTemplateAhead(levelTemplate);
                         });
}

void GameController::SetUpLevel(const std::shared_ptr<Cycle>& cycle) {
    state = CycleState::Playing;
    mainUI->DrawCoinsCount(coinsCount);
    mainUI->SetCurrentLevelName(currentLevelNum);
    mainUI->SetLevelSceneUiActive(true);
    mainUI->SetSettingsButtonShown(true);
    mainUI->SetShopButtonShown(true);
    // Interstitials are paced from the player's first win on; once started the timer runs on
    // through every later level (starting it again keeps its count).
    if (hasWon)
        if (AdsController* ads = AdsController::RegisteredInstance().Get()) ads->StartInterstitialShowingTimer();
    engine::Ref<GameController> self(this);
    levelController->Init(
        currentLevelNum,
        [self, cycle](int coinsReward) {
            if (GameController* controller = self.Get()) controller->OnLevelComplete(cycle, coinsReward);
        },
        [self, cycle] {
            if (GameController* controller = self.Get()) controller->OnLevelFail(cycle);
        },
        *mainUI, coinsCount);
}

void GameController::OnLevelComplete(const std::shared_ptr<Cycle>& cycle, int coinsReward) {
    if (cycle != currentCycle || state != CycleState::Playing) return;
    engine::Log::Write("onComplete");
    state = CycleState::Won;
    hasWon = true;
    cycle->reward = coinsReward;
    // The counter stays up for the coins to fly to, back at the saved total: the level's
    // coins gather at the goal and are counted in as they land. The gear goes.
    mainUI->SetSettingsButtonShown(false);
    mainUI->SetShopButtonShown(false);
    const int totalBefore = coinsCount;
    mainUI->DrawCoinsCount(totalBefore);
    SaveWonLevel(*cycle);

    engine::Ref<GameController> self(this);
    Initializer::InvokeAfterRealTime(
        [self, cycle, coinsReward, totalBefore] {
            if (GameController* controller = self.Get())
                controller->ShowVictoryAfterCelebration(cycle, coinsReward, totalBefore);
        },
        kGoalHoldSeconds);
}

bool GameController::SaveWonLevel(Cycle& cycle) {
    // The session moves on only once the store has: a failed save leaves both where they were.
    // Both stop at the largest number a save reads back unchanged.
    const int nextLevel = currentLevelNum < MyPlayerPrefs::LargestSavedInt ? currentLevelNum + 1 : currentLevelNum;
    const int newTotal = cycle.reward < MyPlayerPrefs::LargestSavedInt - coinsCount ? coinsCount + cycle.reward
                                                                                     : MyPlayerPrefs::LargestSavedInt;
    // A practice run plays on without touching the player's saved progress.
    if (!LaunchOptions::Current().saveProgress) {
        currentLevelNum = nextLevel;
        coinsCount = newTotal;
        return true;
    }
    try {
        // Both writes land together: a kill between them would start the next level with the
        // old coin total.
        MyPlayerPrefs::Transaction progress;
        MyPlayerPrefs::SetCurrentLevelNum(nextLevel);
        MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, newTotal);
        progress.Commit();
    } catch (const engine::StoreError& error) {
        cycle.saved = false;
        const engine::KeyValueStore* store = engine::PlayerPrefs::Bound();
        engine::Log::Write("Progress not saved to '" + (store ? store->Path().string() : std::string("?")) +
                           "' (level " + std::to_string(nextLevel) + ", " + std::to_string(newTotal) +
                           " coins): " + error.what());
        cycle.notSavedMessage = std::string("Progress not saved: ") + engine::DescribeForPlayer(error.GetCause()) + ".";
        // The window opens after the celebration and shows it then; a claim retrying the save
        // shows it at once.
        if (VictoryWindow* window = mainUI->victoryWindow.Get(); window && window->GetGameObject().ActiveSelf())
            window->ShowNotSaved(cycle.notSavedMessage);
        return false;
    }
    cycle.saved = true;
    currentLevelNum = nextLevel;
    coinsCount = newTotal;
    return true;
}

void GameController::ShowVictoryAfterCelebration(const std::shared_ptr<Cycle>& cycle, int coinsReward,
                                                 int totalBefore) {
    if (cycle != currentCycle || state != CycleState::Won) return;
    // The coins leave the goal where the player sees it.
    glm::vec2 from = engine::UiSystem::Current().ScreenSize() * 0.5f;
    LevelInstancesLocator* level = levelController ? levelController->InstancesLocator() : nullptr;
    if (level && level->Camera() && level->Camera()->GetCamera() && level->LevelExit()) {
        const glm::vec3 goal = level->LevelExit()->GetTargetPoint()->Position();
        const glm::vec3 onScreen = MainUIBase::WorldToScreenPoint(*level->Camera()->GetCamera(), goal);
        if (onScreen.z > 0.0f) from = {onScreen.x, onScreen.y};
    }
    engine::Ref<GameController> self(this);
    const int levelNum = cycleLevelNum;
    mainUI->FlyCoinsToCounter(from, coinsReward, totalBefore, [self, cycle, coinsReward, levelNum] {
        GameController* controller = self.Get();
        if (!controller || cycle != controller->currentCycle || controller->state != CycleState::Won) return;
        controller->mainUI->SetLevelSceneUiActive(false);
        VictoryWindow::Args args(
            [self, cycle](std::function<void()> onSuccess) {
                if (GameController* c = self.Get()) c->OnClaim(cycle, onSuccess);
            },
            [] {}, coinsReward, levelNum);
        if (coinsReward > 0)
            args.onDoubleClicked = [self, cycle](std::function<void()> onSuccess) {
                if (GameController* c = self.Get()) c->OnDoubleClaim(cycle, onSuccess);
            };
        controller->mainUI->ShowVictoryWindow(args);
        if (!cycle->saved)
            if (VictoryWindow* window = controller->mainUI->victoryWindow.Get()) window->ShowNotSaved(cycle->notSavedMessage);
    });
}

void GameController::OnLevelFail(const std::shared_ptr<Cycle>& cycle) {
    if (cycle != currentCycle || state != CycleState::Playing) return;
    engine::Log::Write("onFail");
    state = CycleState::Lost;
    mainUI->SetLevelSceneUiActive(false);
    // The interception plays on slowed, the camera shaking, so that the knock-down reads.
    engine::Time::SetTimeScale(kInterceptionTimeScale);
    if (LevelInstancesLocator* level = levelController ? levelController->InstancesLocator() : nullptr)
        if (CameraController* rig = level->Camera()) rig->PlayShakingAnim();
    engine::Ref<GameController> self(this);
    Initializer::InvokeAfterRealTime(
        [self, cycle] {
            if (GameController* controller = self.Get()) controller->ShowDefeatAfterHold(cycle);
        },
        kInterceptionHoldSeconds);
}

void GameController::ShowDefeatAfterHold(const std::shared_ptr<Cycle>& cycle) {
    engine::Time::SetTimeScale(1.0f);
    if (cycle != currentCycle || state != CycleState::Lost) return;
    engine::Ref<GameController> self(this);
    mainUI->ShowDefeatWindow(DefeatWindow::Args([self, cycle] {
        if (GameController* controller = self.Get()) controller->OnRestart(cycle);
    }));
}

void GameController::OnClaim(const std::shared_ptr<Cycle>& cycle, const std::function<void()>& onSuccess) {
    if (cycle != currentCycle || cycle->answered) return;
    // While the win is not saved the claim button tries the save again; the window stays
    // until it works (or the player quits, and the next start replays the level).
    if (!cycle->saved && !SaveWonLevel(*cycle)) return;
    cycle->answered = true;
    onSuccess();
    StartNextCycleLater();
}

void GameController::OnDoubleClaim(const std::shared_ptr<Cycle>& cycle, const std::function<void()>& onSuccess) {
    if (cycle != currentCycle || cycle->answered) return;
    AdsController* ads = AdsController::RegisteredInstance().Get();
    // The video went away between the showing and the press: the plain claim.
    if (!ads || !ads->IsRewardVideoLoaded()) {
        OnClaim(cycle, onSuccess);
        return;
    }
    engine::Ref<GameController> self(this);
    ads->TryShowRewardedVideo(
        [self, cycle, onSuccess] {
            if (GameController* controller = self.Get()) controller->GrantDoubleReward(cycle, onSuccess);
        },
        RewardedVideoCase::extra_reward);
}

void GameController::GrantDoubleReward(const std::shared_ptr<Cycle>& cycle, const std::function<void()>& onSuccess) {
    if (cycle != currentCycle || cycle->answered) return;
    if (!cycle->saved) {
        // Nothing of the win is in the store yet: one save with twice the coins.
        cycle->reward *= 2;
        if (!SaveWonLevel(*cycle)) return;
    } else {
        // The win is saved already: the level and the doubled total are written again together.
        const int doubledTotal = cycle->reward < MyPlayerPrefs::LargestSavedInt - coinsCount
                                     ? coinsCount + cycle->reward
                                     : MyPlayerPrefs::LargestSavedInt;
        try {
            MyPlayerPrefs::Transaction progress;
            MyPlayerPrefs::SetCurrentLevelNum(currentLevelNum);
            MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, doubledTotal);
            progress.Commit();
        } catch (const engine::StoreError& error) {
            engine::Log::Write(std::string("Doubled coins not saved: ") + error.what());
            if (VictoryWindow* window = mainUI->victoryWindow.Get())
                window->ShowNotSaved(std::string("Coins not saved: ") + engine::DescribeForPlayer(error.GetCause()) + ".");
            return;
        }
        coinsCount = doubledTotal;
        cycle->reward *= 2;
    }
    mainUI->DrawCoinsCount(coinsCount);
    cycle->answered = true;
    onSuccess();
    StartNextCycleLater();
}

void GameController::OnRestart(const std::shared_ptr<Cycle>& cycle) {
    if (cycle != currentCycle || cycle->answered) return;
    cycle->answered = true;
    StartNextCycleLater();
}

void GameController::StartNextCycleLater() {
    // After the button's call has returned: never a new cycle inside the press.
    engine::Ref<GameController> self(this);
    MainThreadDispatcher::Instance()->Dispatch([self] {
        if (GameController* controller = self.Get()) controller->InitLevel();
    });
}

bool GameController::ProgressSaved() const {
    return !currentCycle || currentCycle->saved;
}

GameController* GameController::Find(engine::World& world) {
    GameController* found = nullptr;
    world.ForEachObject(true, [&](engine::GameObject& object) {
        if (!found) found = object.GetComponent<GameController>();
    });
    return found;
}

void GameController::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("levelController", levelController);
    visitor.Field("mainUI", mainUI);
    visitor.Field("currentLevelNum", currentLevelNum);
    visitor.Field("coinsCount", coinsCount);
}

} // namespace handoff
